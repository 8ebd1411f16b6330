/*
 * Picks the wave the emitter starts with: a regular file in the given folder or the current
 * directory, then the installed copy, else the bare name.
 */
#include "positioning/wave/default_wave.h"

#include <filesystem>
#include <system_error>

#include "platform/ui/user_interface.h"

namespace kalvona::positioning {

std::string DefaultWavePath(const std::string& folder) {
    const std::string here =
        folder.empty() ? std::string(kDefaultWaveFileName)
                       : (std::filesystem::path(folder) / kDefaultWaveFileName).string();
    std::error_code ec;
    // The error_code overload returns false instead of throwing when the check fails.
    if (std::filesystem::is_regular_file(here, ec)) return here;
    std::string installed = platform::FindInstalledDataFile(kDefaultWaveFileName);
    return installed.empty() ? std::string(kDefaultWaveFileName) : installed;
}

}  // namespace kalvona::positioning
