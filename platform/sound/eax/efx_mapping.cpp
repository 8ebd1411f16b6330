/*
 * Converts EAX listener, slot and source records into the values that EFX's reverb effect,
 * low-pass filters and OpenAL source properties take. ToEfxReverb clamps each reverb field into
 * its EFX range. DirectPath and SendPath work in millibels: each sums a source's EAX levels into
 * one level for low and one for high frequencies, and ToLowPass turns that pair into a filter.
 * ActiveSlots resolves the source's active-slot list against the state, and DirectPath uses it to
 * pick the per-slot occlusion. ToSourceExtras maps the remaining source fields, and none of the
 * functions keeps state.
 */
#include "platform/sound/eax/efx_mapping.h"

#include <algorithm>
#include <cmath>

#include "platform/sound/sound_units.h"

namespace kalvona::platform::eax {
namespace {

// EFX's EAX-reverb ranges.
constexpr float kMaxReflectionsGain = 3.16f;
constexpr float kMaxLateReverbGain = 10.0f;
constexpr float kMinAirAbsorptionGainHF = 0.892f;
// OpenAL's fixed air absorption at AL_AIR_ABSORPTION_FACTOR 1 is 0.994 per metre, that is
// EAX's default of -5 mB per metre.
constexpr float kDefaultAirAbsorptionMillibels = -5.0f;
constexpr float kMaxAirAbsorptionFactor = 10.0f;

std::array<float, 3> ToOpenAlPan(const EAXVECTOR& v) {
    return ToOpenAlSpace(v.x, v.y, v.z);
}

// std::clamp needs min <= max, which every call here meets with its constant bounds.
float Limit(float value, float min, float max) {
    return std::clamp(value, min, max);
}

}  // namespace

EfxReverbParameters ToEfxReverb(const EAXREVERBPROPERTIES& r) {
    EfxReverbParameters p;
    const double size = r.flEnvironmentSize;
    // Cube of the size over 16, capped at 1: a size of 2 gives 8/16 = 0.5, and a size of 3 gives
    // 27/16, which is held at 1.
    p.density = static_cast<float>(std::min(1.0, size * size * size / 16.0));
    p.diffusion = Limit(r.flEnvironmentDiffusion, 0.0f, 1.0f);
    p.gain = Limit(MillibelsToGain(r.lRoom), 0.0f, 1.0f);
    p.gainHF = Limit(MillibelsToGain(r.lRoomHF), 0.0f, 1.0f);
    p.gainLF = Limit(MillibelsToGain(r.lRoomLF), 0.0f, 1.0f);
    p.decayTime = Limit(r.flDecayTime, 0.1f, 20.0f);
    p.decayHFRatio = Limit(r.flDecayHFRatio, 0.1f, 2.0f);
    p.decayLFRatio = Limit(r.flDecayLFRatio, 0.1f, 2.0f);
    p.reflectionsGain = Limit(MillibelsToGain(r.lReflections), 0.0f, kMaxReflectionsGain);
    p.reflectionsDelay = Limit(r.flReflectionsDelay, 0.0f, 0.3f);
    p.reflectionsPan = ToOpenAlPan(r.vReflectionsPan);
    p.lateReverbGain = Limit(MillibelsToGain(r.lReverb), 0.0f, kMaxLateReverbGain);
    p.lateReverbDelay = Limit(r.flReverbDelay, 0.0f, 0.1f);
    p.lateReverbPan = ToOpenAlPan(r.vReverbPan);
    p.echoTime = Limit(r.flEchoTime, 0.075f, 0.25f);
    p.echoDepth = Limit(r.flEchoDepth, 0.0f, 1.0f);
    p.modulationTime = Limit(r.flModulationTime, 0.04f, 4.0f);
    p.modulationDepth = Limit(r.flModulationDepth, 0.0f, 1.0f);
    p.airAbsorptionGainHF =
        Limit(MillibelsToGain(r.flAirAbsorptionHF), kMinAirAbsorptionGainHF, 1.0f);
    p.hfReference = Limit(r.flHFReference, 1000.0f, 20000.0f);
    p.lfReference = Limit(r.flLFReference, 20.0f, 1000.0f);
    p.roomRolloffFactor = Limit(r.flRoomRolloffFactor, 0.0f, 10.0f);
    // Only the HF-limit bit of the listener flags is carried over.
    p.decayHFLimit = (r.ulFlags & EAXLISTENERFLAGS_DECAYHFLIMIT) != 0;
    return p;
}

LowPass ToLowPass(double lowMillibels, double highMillibels) {
    LowPass filter;
    // Positive levels are cut to 0 mB before conversion, so the filter never boosts: a low level
    // of +500 mB gives the same gain as 0 mB.
    filter.gain = Limit(MillibelsToGain(std::min(lowMillibels, 0.0)), 0.0f, 1.0f);
    // With a zero gain the HF gain stays at its default of 1. Example: low -600 mB and high -1800
    // mB give a gain for -600 mB and an HF gain for the -1200 mB difference, while a high level
    // above the low one gives an HF gain of 1.
    if (filter.gain > 0.0f) {
        // The high frequencies' level relative to the low ones; a filter cannot make the high
        // frequencies louder than the low ones.
        filter.gainHF =
            Limit(MillibelsToGain(std::min(highMillibels, 0.0) - std::min(lowMillibels, 0.0)), 0.0f,
                  1.0f);
    }
    return filter;
}

std::array<int, EAX_MAX_ACTIVE_FXSLOTS> ActiveSlots(const EaxSource& source,
                                                    const EaxState& state) {
    // Every entry starts empty (-1), so the duplicate test below also treats unwritten entries as
    // empty.
    std::array<int, EAX_MAX_ACTIVE_FXSLOTS> slots;
    slots.fill(-1);
    for (int i = 0; i < EAX_MAX_ACTIVE_FXSLOTS; ++i) {
        const int slot = state.ResolveSlot(source.active.guidActiveFXSlots[i]);
        // An entry is written only when its slot is not yet anywhere in the array: a list
        // resolving to 0, 2, 0, 1 yields 0, 2, -1, 1, and a resolved -1 leaves its entry at -1.
        if (std::find(slots.begin(), slots.end(), slot) == slots.end()) slots[i] = slot;
    }
    return slots;
}

LowPass DirectPath(const EaxSource& source, const EaxState& state) {
    const EAXBUFFERPROPERTIES& p = source.properties;
    // The strongest per-slot occlusion among the fed slots, in its direct share.
    double slotOcclusionHF = 0.0;
    double slotOcclusionLF = 0.0;
    // Keeps the most negative direct share, with the LF part of that same slot's occlusion; zero
    // or positive occlusions change nothing, since both totals start at 0. Example: slot A at
    // -2000 mB with ratio 0.5 gives -1000, slot B at -1500 with ratio 1 gives -1500, so B is
    // taken.
    for (const int slot : ActiveSlots(source, state)) {
        if (slot < 0) continue;
        const EAXSOURCEALLSENDPROPERTIES& send = source.sends[slot];
        const double hf = static_cast<double>(send.lOcclusion) * send.flOcclusionDirectRatio;
        if (hf < slotOcclusionHF) {
            slotOcclusionHF = hf;
            slotOcclusionLF = hf * send.flOcclusionLFRatio;
        }
    }
    const double occlusionHF = static_cast<double>(p.lOcclusion) * p.flOcclusionDirectRatio;
    const double low = static_cast<double>(p.lDirect) +
                       static_cast<double>(p.lObstruction) * p.flObstructionLFRatio +
                       occlusionHF * p.flOcclusionLFRatio + slotOcclusionLF;
    // The high level takes lObstruction and the occlusion in full, while the low level takes only
    // their LF-ratio shares, so the difference becomes the filter's HF cut.
    const double high = static_cast<double>(p.lDirect) + p.lDirectHF + p.lObstruction +
                        occlusionHF + slotOcclusionHF;
    return ToLowPass(low, high);
}

// slot must be a valid index into source.sends; ApplySource passes only non-negative entries of
// ActiveSlots.
LowPass SendPath(const EaxSource& source, int slot) {
    const EAXBUFFERPROPERTIES& p = source.properties;
    const EAXSOURCEALLSENDPROPERTIES& send = source.sends[slot];
    const double occlusion = static_cast<double>(p.lOcclusion) * p.flOcclusionRoomRatio;
    const double slotOcclusion = static_cast<double>(send.lOcclusion) * send.flOcclusionRoomRatio;
    const double low = static_cast<double>(p.lRoom) + send.lSend +
                       occlusion * p.flOcclusionLFRatio + slotOcclusion * send.flOcclusionLFRatio +
                       static_cast<double>(p.lExclusion) * p.flExclusionLFRatio +
                       static_cast<double>(send.lExclusion) * send.flExclusionLFRatio;
    const double high = static_cast<double>(p.lRoom) + p.lRoomHF + send.lSend + send.lSendHF +
                        occlusion + slotOcclusion + p.lExclusion + send.lExclusion;
    return ToLowPass(low, high);
}

SourceExtras ToSourceExtras(const EaxSource& source, const EAXCONTEXTPROPERTIES& context) {
    const EAXBUFFERPROPERTIES& p = source.properties;
    SourceExtras extras;
    // Scales the source's factor by the context's HF absorption relative to the -5 mB per metre
    // that OpenAL gives at factor 1. A context of -10 mB with factor 1 gives 2, and a positive
    // context value gives a negative product, which is clamped to 0.
    extras.airAbsorptionFactor =
        Limit(p.flAirAbsorptionFactor * context.flAirAbsorptionHF / kDefaultAirAbsorptionMillibels,
              0.0f, kMaxAirAbsorptionFactor);
    extras.roomRolloffFactor = p.flRoomRolloffFactor;
    // Unlike the reverb gains, this one is not clamped here.
    extras.coneOuterGainHF = MillibelsToGain(p.lOutsideVolumeHF);
    extras.directHFAuto = (p.ulFlags & EAXBUFFERFLAGS_DIRECTHFAUTO) != 0;
    extras.sendGainAuto = (p.ulFlags & EAXBUFFERFLAGS_ROOMAUTO) != 0;
    extras.sendHFAuto = (p.ulFlags & EAXBUFFERFLAGS_ROOMHFAUTO) != 0;
    return extras;
}

}  // namespace kalvona::platform::eax
