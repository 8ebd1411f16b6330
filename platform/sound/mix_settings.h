// Settings of the OpenAL Soft mixer that move what a voice costs, for measuring their effect:
// HRTF (ALC_SOFT_HRTF), the resampler sources use (AL_SOFT_source_resampler), the output
// (mixing) rate and the mixing period. A device is asked for them when it is opened
// (DeviceOptions::mix, direct_sound.h) and keeps them for its life. Unset fields keep the
// driver's own behaviour (HRTF only where asked for headphones, the library's default resampler,
// the primary format's rate, 10 ms periods on the software renderer and the library's update size
// elsewhere).
//
// What a device really uses is read back from the library (MixReport, through
// IDirectSound8::GetMixReport), never taken from what was asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvona::platform {

struct MixSettings {
    std::optional<bool> hrtf;
    std::optional<std::string> resampler;  // a name the library offers (OfferedResamplers)
    std::optional<std::uint32_t> mixRate;  // Hz
    std::optional<std::uint32_t> periodFrames;
    friend bool operator==(const MixSettings&, const MixSettings&) = default;
};

// What an open device mixes with, as the library reports it.
struct MixReport {
    std::string hrtf;  // "on", "off", "denied", "unsupported format", "unavailable"
    bool hrtfActive = false;
    std::string resampler;           // the name of the resampler a new source gets; "" when unknown
    std::uint32_t mixRate = 0;       // ALC_FREQUENCY, Hz
    std::uint32_t periodFrames = 0;  // frames mixed per period (0: unknown)
};

// The resamplers the sound driver in force offers: OpenAL Soft's in its order
// (AL_RESAMPLER_NAME_SOFT); empty where the extension is missing, no device opens, or the
// driver has none.
std::vector<std::string> OfferedResamplers();

}  // namespace kalvona::platform
