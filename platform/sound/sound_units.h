// Units that cross between the DirectSound-style interfaces and OpenAL: levels in millibels
// and the handedness of space. Shared by the device layer and the EAX mapping, so that each
// conversion exists once.
#pragma once

#include <array>
#include <cmath>

namespace kalvona::platform {

// Attenuation in hundredths of a decibel (mB) to a linear gain, 10^(mB/2000); -10000 mB
// (DSBVOLUME_MIN, EAX's minimum) and below is silence.
inline float MillibelsToGain(double millibels) {
    if (millibels <= -10000.0) return 0.0f;
    return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

// DirectSound (and EAX) is left-handed with +z ahead, OpenAL right-handed with -z ahead: the
// one place where positions and direction vectors cross between the two.
inline std::array<float, 3> ToOpenAlSpace(float x, float y, float z) {
    return {x, y, -z};
}

}  // namespace kalvona::platform
