// The positioning program's view of the EAX data: the 26 environments it offers (names and
// reverb records, shared with the sound layer's presets), the effect slots and effects named
// by number, and the conversions every EAX call of the program uses.
#pragma once

#include <cstdint>

#include "platform/sound/eax/eax_presets.h"
#include "platform/sound/eax/eax_property_sets.h"
#include "platform/sound/eax/eax_records.h"

namespace kalvona::positioning {

// "Generic" to "Psychotic", in EAX environment number order; the window's menu and the view
// show these.
using platform::environmentNames;
inline constexpr std::uint32_t kEnvironmentCount = platform::EAX_ENVIRONMENT_COUNT;

// The reverb record of environment `environment` (0 to 25): the EAX 3 listener record and
// the EAX 4 reverb record alike. Null for any other number.
const platform::EAXLISTENERPROPERTIES* EnvironmentPreset(std::uint32_t environment);

// The name of environment `environment`, "" for a number outside 0 to 25.
const char* EnvironmentName(std::uint32_t environment);

// An effect slot by number: 0 to 3 the four slots, 255 the null GUID, anything else the
// context's primary slot.
inline constexpr std::uint32_t kNullSlot = 255;
platform::GUID SlotGuid(std::uint32_t slot);

// Effects by number: 0 reverb, 1 AGC compressor, 2 auto-wah, 3 chorus, 4 distortion, 5 echo,
// 6 equaliser, 7 flanger, 8 frequency shifter, 9 vocal morpher, 10 pitch shifter, 11 ring
// modulator; the null GUID for any other number.
inline constexpr int kReverbEffect = 0;
inline constexpr int kEffectCount = 12;
platform::GUID EffectGuid(int effect);
// The number of the effect whose GUID is `guid`, −1 when it is none of the twelve.
int EffectNumber(const platform::GUID& guid);

// Degrees to radians as every pan of the program converts them.
inline constexpr float kRadiansPerDegree = 0.017453292f;

// Conversion to a 32-bit integer by truncation toward zero, as the EAX amounts and levels are
// converted. Values beyond the 32-bit range saturate and NaN gives 0, so hostile or broken
// inputs cannot make the conversion undefined.
std::int32_t TruncToInt32(float value);

}  // namespace kalvona::positioning
