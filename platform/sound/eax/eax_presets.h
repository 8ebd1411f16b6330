// The environment presets every EAX device offers, compiled in: for each of the 26 environments
// its name, its reverb record (EAX 3.0 listener layout, also the EAX 4.0 reverb and the source
// of the EAX 2.0 listener's values) and its EAX 1.0 preset. Record i has environment number i.
// Data only; eax_presets.cpp is generated from the tables in data/ by
// scripts/generate-eax-presets.
#pragma once

#include <cstddef>

#include "platform/sound/eax/eax_records.h"

namespace kalvona::platform {

inline constexpr std::size_t kEaxEnvironmentPresetCount = EAX_ENVIRONMENT_COUNT;

// "Generic", "Padded Cell", ... "Psychotic".
extern const char* const environmentNames[kEaxEnvironmentPresetCount];
extern const EAXLISTENERPROPERTIES kEaxEnvironmentPresets[kEaxEnvironmentPresetCount];
extern const EAX_REVERBPROPERTIES kEax1EnvironmentPresets[kEaxEnvironmentPresetCount];

}  // namespace kalvona::platform
