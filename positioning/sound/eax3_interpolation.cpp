/*
 * Blends two EAX 3 listener records field by field, after an optional range check. At ratio 0 or
 * 1, InterpolateEax3Listener returns the matching end record unchanged. Otherwise it starts from a
 * copy of the start record and overwrites each field with the Blend rule that suits its kind.
 * ClampVector shortens the pan vectors before they are mixed. Apart from the environment number,
 * any field the two records agree on passes through untouched, and the two delays are capped after
 * blending.
 */
#include "positioning/sound/eax3_interpolation.h"

#include <cmath>

#include "positioning/sound/eax_environments.h"

namespace kalvona::positioning {

using namespace platform;

// A vector of length 1 or less is kept as it is; (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0).
void ClampVector(EAXVECTOR& vector) {
    const float length = std::sqrt(vector.x * vector.x + vector.y * vector.y + vector.z * vector.z);
    if (length > 1.0f) {
        vector.x /= length;
        vector.y /= length;
        vector.z /= length;
    }
}

namespace {

// Inclusive on both bounds; a NaN float fails both comparisons and so counts as out of range.
template <class T>
bool Within(T value, T low, T high) {
    return value >= low && value <= high;
}

}  // namespace

bool CheckEax3Listener(const EAXLISTENERPROPERTIES& r) {
    // ulEnvironment may be any number up to EAX_ENVIRONMENT_UNDEFINED, and the flags must fit in 8
    // bits.
    return r.ulEnvironment <= EAX_ENVIRONMENT_UNDEFINED &&
           Within(r.flEnvironmentSize, 1.0f, 100.0f) &&
           Within(r.flEnvironmentDiffusion, 0.0f, 1.0f) && Within(r.lRoom, -10000, 0) &&
           Within(r.lRoomHF, -10000, 0) && Within(r.lRoomLF, -10000, 0) &&
           Within(r.flDecayTime, 0.1f, 20.0f) && Within(r.flDecayHFRatio, 0.1f, 2.0f) &&
           Within(r.flDecayLFRatio, 0.1f, 2.0f) && Within(r.lReflections, -10000, 1000) &&
           Within(r.flReflectionsDelay, 0.0f, 0.3f) && Within(r.lReverb, -10000, 2000) &&
           Within(r.flReverbDelay, 0.0f, 0.1f) && Within(r.flEchoTime, 0.075f, 0.25f) &&
           Within(r.flEchoDepth, 0.0f, 1.0f) && Within(r.flModulationTime, 0.04f, 4.0f) &&
           Within(r.flModulationDepth, 0.0f, 1.0f) && Within(r.flAirAbsorptionHF, -100.0f, 0.0f) &&
           Within(r.flHFReference, 1000.0f, 20000.0f) && Within(r.flLFReference, 20.0f, 1000.0f) &&
           Within(r.flRoomRolloffFactor, 0.0f, 10.0f) && r.ulFlags < 256;
}

namespace {

// One blend step; each blend leaves a field alone when both records agree on it, so equal
// values come through bit for bit.
struct Blend {
    float r;  // share of the finish record
    float q;  // share of the start record, 1 - r

    void Geometric(float& out, float a, float b) const {
        // Interpolates in log space: with a = 1, b = 100 and r = 0.5 the result is exp(0.5 × ln
        // 100) = 10, not 50.5.
        if (a != b) out = std::exp(r * std::log(b) + q * std::log(a));
    }
    // Delays may be 0, so they are blended with an offset that stays in the result.
    void GeometricDelay(float& out, float a, float b) const {
        // With a = 0, b = 0.1 and r = 0.5 the result is sqrt(0.0001 × 0.1001), about 0.0032.
        if (a != b) out = std::exp(r * std::log(b + 0.0001f) + q * std::log(a + 0.0001f));
    }
    void Linear(float& out, float a, float b) const {
        if (a != b) out = r * b + q * a;
    }
    void Level(std::int32_t& out, std::int32_t a, std::int32_t b) const {
        if (a != b) {
            // Truncates toward zero: with a = −10000, b = 0 and r = 0.25 the result is 0.75 ×
            // −10000 = −7500.
            out = TruncToInt32(q * static_cast<float>(a) + r * static_cast<float>(b));
        }
    }
    void Pan(EAXVECTOR& out, const EAXVECTOR& a, const EAXVECTOR& b) const {
        EAXVECTOR as = a;
        EAXVECTOR bs = b;
        ClampVector(as);
        ClampVector(bs);
        // bs + q × (as − bs) equals r × bs + q × as. The clamped copies are what get mixed, but
        // the test compares the raw components, so a component that is left alone keeps start's
        // unclamped value.
        if (a.x != b.x) out.x = bs.x + q * (as.x - bs.x);
        if (a.y != b.y) out.y = bs.y + q * (as.y - bs.y);
        if (a.z != b.z) out.z = bs.z + q * (as.z - bs.z);
    }
};

}  // namespace

bool InterpolateEax3Listener(const EAXLISTENERPROPERTIES& start,
                             const EAXLISTENERPROPERTIES& finish, float ratio,
                             EAXLISTENERPROPERTIES& result, bool check) {
    if (check && (!CheckEax3Listener(start) || !CheckEax3Listener(finish))) return false;
    // The end cases return before any blending, so ratio 1 keeps finish's environment number
    // rather than the undefined one, and ratios above 1 or below 0 act as 1 or 0.
    if (ratio >= 1.0f) {
        result = finish;
        return true;
    }
    if (ratio <= 0.0f) {
        result = start;
        return true;
    }

    const Blend blend{ratio, 1.0f - ratio};
    const EAXLISTENERPROPERTIES& a = start;
    const EAXLISTENERPROPERTIES& b = finish;
    // Starting from start means that every field the two records agree on keeps start's exact
    // value.
    EAXLISTENERPROPERTIES out = start;
    // A blended record matches no preset, so it is marked undefined even when both inputs name the
    // same environment.
    out.ulEnvironment = EAX_ENVIRONMENT_UNDEFINED;

    blend.Geometric(out.flEnvironmentSize, a.flEnvironmentSize, b.flEnvironmentSize);
    blend.Geometric(out.flDecayTime, a.flDecayTime, b.flDecayTime);
    blend.Geometric(out.flDecayHFRatio, a.flDecayHFRatio, b.flDecayHFRatio);
    blend.Geometric(out.flDecayLFRatio, a.flDecayLFRatio, b.flDecayLFRatio);
    blend.Geometric(out.flEchoTime, a.flEchoTime, b.flEchoTime);
    blend.Geometric(out.flModulationTime, a.flModulationTime, b.flModulationTime);
    blend.Geometric(out.flHFReference, a.flHFReference, b.flHFReference);
    blend.Geometric(out.flLFReference, a.flLFReference, b.flLFReference);

    blend.GeometricDelay(out.flReflectionsDelay, a.flReflectionsDelay, b.flReflectionsDelay);
    blend.GeometricDelay(out.flReverbDelay, a.flReverbDelay, b.flReverbDelay);

    blend.Linear(out.flEnvironmentDiffusion, a.flEnvironmentDiffusion, b.flEnvironmentDiffusion);
    blend.Linear(out.flEchoDepth, a.flEchoDepth, b.flEchoDepth);
    blend.Linear(out.flModulationDepth, a.flModulationDepth, b.flModulationDepth);
    blend.Linear(out.flAirAbsorptionHF, a.flAirAbsorptionHF, b.flAirAbsorptionHF);
    blend.Linear(out.flRoomRolloffFactor, a.flRoomRolloffFactor, b.flRoomRolloffFactor);

    blend.Level(out.lRoom, a.lRoom, b.lRoom);
    blend.Level(out.lRoomHF, a.lRoomHF, b.lRoomHF);
    blend.Level(out.lRoomLF, a.lRoomLF, b.lRoomLF);
    blend.Level(out.lReflections, a.lReflections, b.lReflections);
    blend.Level(out.lReverb, a.lReverb, b.lReverb);

    blend.Pan(out.vReflectionsPan, a.vReflectionsPan, b.vReflectionsPan);
    blend.Pan(out.vReverbPan, a.vReverbPan, b.vReverbPan);

    // Only the flags set in both records survive.
    out.ulFlags = a.ulFlags & b.ulFlags;

    // The offset of the delay blend can carry a delay past what a listener accepts.
    if (out.flReflectionsDelay > 0.3f) out.flReflectionsDelay = 0.3f;
    if (out.flReverbDelay > 0.1f) out.flReverbDelay = 0.1f;
    result = out;
    return true;
}

}  // namespace kalvona::positioning
