#include "positioning/wave/default_wave.h"

#include <filesystem>
#include <system_error>

#include "platform/ui/user_interface.h"

namespace kalvona::positioning {

std::string DefaultWavePath() {
    std::error_code ec;
    if (std::filesystem::is_regular_file(kDefaultWaveFileName, ec)) return kDefaultWaveFileName;
    std::string installed = platform::FindInstalledDataFile(kDefaultWaveFileName);
    return installed.empty() ? std::string(kDefaultWaveFileName) : installed;
}

}  // namespace kalvona::positioning
