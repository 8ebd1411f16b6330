// Blending two EAX 3 listener records into one, so that a device with a single EAX 3 listener
// can still play a mix of two environments; and the range check that guards the blend.
#pragma once

#include "platform/sound/eax/eax_records.h"

namespace kalvona::positioning {

// Shortens `vector` to unit length when it is longer; leaves it alone otherwise.
void ClampVector(platform::EAXVECTOR& vector);

// True when every field of `record` (the pan vectors excepted) lies in the range an EAX 3
// listener accepts, bounds included.
bool CheckEax3Listener(const platform::EAXLISTENERPROPERTIES& record);

// The listener record `ratio` of the way from `start` to `finish` (0 gives `start`, 1 gives
// `finish`, each unchanged). Sizes, times and reference frequencies blend geometrically, the
// two delays geometrically with a 0.0001 s offset, levels and the other factors linearly,
// pans through their unit-length copies; the flags are those both records have. A blend is
// environment 26 ("none of the presets"). When `check` is set and either record is out of
// range, false is returned and `result` is left untouched.
bool InterpolateEax3Listener(const platform::EAXLISTENERPROPERTIES& start,
                             const platform::EAXLISTENERPROPERTIES& finish, float ratio,
                             platform::EAXLISTENERPROPERTIES& result, bool check);

}  // namespace kalvona::positioning
