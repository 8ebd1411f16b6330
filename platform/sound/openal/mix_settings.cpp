/*
 * Lists and looks up the resampler names that OpenAL Soft offers through AL_SOFT_source_resampler.
 * OfferedResamplers asks whichever driver is current. The OpenAL driver opens a loopback device,
 * makes a stereo float 44100 Hz context current on this thread while it reads, and gets the names
 * from ResamplerNames. FindResampler turns a name into the library's index with a case-insensitive
 * match, and it needs a context already current on the calling thread.
 */
#include "platform/sound/mix_settings.h"

#include <algorithm>
#include <cctype>

#include "platform/sound/direct_sound.h"
#include "platform/sound/openal/al_support.h"
#include "platform/sound/openal/mix_settings_al.h"
#include "platform/sound/openal/openal_driver.h"
#include "platform/sound/sound_drivers.h"

namespace kalvona::platform {
// The answer depends entirely on the driver that CurrentSoundDriver returns at the time of the
// call.
std::vector<std::string> OfferedResamplers() {
    return CurrentSoundDriver().Resamplers();
}

namespace openal {

std::vector<std::string> OpenAlDriver::Resamplers() {
    // A loopback device needs no sound hardware; its context answers the question.
    openal::DeviceHandle device = openal::OpenLoopbackDevice();
    // A missing device or context gives an empty list, the same answer as a library without the
    // extension.
    if (!device) return {};
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 44100,
                                 0};
    openal::ContextHandle context = openal::CreateContext(device.get(), attributes);
    if (!context) return {};
    // ResamplerNames reads from the current context, so this binding must outlive the call. The
    // locals are destroyed in reverse order: first the thread binding, then the context, then the
    // device.
    openal::ScopedThreadContext current(context.get());
    return openal::ResamplerNames();
}

std::vector<std::string> ResamplerNames() {
    using GetStringi = const ALchar*(AL_APIENTRY*)(ALenum, ALsizei);
    if (alIsExtensionPresent("AL_SOFT_source_resampler") != AL_TRUE) return {};
    // alGetStringiSOFT is not a plain export: it is looked up by name at run time, and the lookup
    // may fail.
    const auto getStringi = reinterpret_cast<GetStringi>(alGetProcAddress("alGetStringiSOFT"));
    if (getStringi == nullptr) return {};
    // A count of zero or less skips the loop and gives an empty list.
    const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    std::vector<std::string> names;
    for (ALint i = 0; i < count; ++i) {
        const ALchar* name = getStringi(AL_RESAMPLER_NAME_SOFT, i);
        // A null name still takes a slot, so that each position in the vector keeps matching the
        // library's index.
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}

int FindResampler(const std::string& name) {
    // Any case: "cubic" is the library's "Cubic".
    const auto same = [](const std::string& a, const std::string& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) ==
                   std::tolower(static_cast<unsigned char>(y));
        });
    };
    const std::vector<std::string> names = ResamplerNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first match wins, and -1 comes back when nothing matches or the list is empty. The
        // four-iterator std::equal compares lengths too, so "cubic" matches "Cubic" but not
        // "Cubic2".
        if (same(names[i], name)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace openal
}  // namespace kalvona::platform
