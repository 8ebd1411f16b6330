// EAX values in EFX terms, as the EFX reverb and filters define them. Pure functions.
//
// Reverb: levels in millibels become linear gains 10^(mB/2000); the environment size becomes
// the late-reverb modal density size³/16 (at most 1); the air absorption in mB per metre
// becomes a gain per metre; diffusion, times, ratios, references, rolloff and the HF-limit flag
// carry over; the pan vectors change from DirectSound's left-handed coordinates to OpenAL's
// right-handed ones (z negated).
//
// Sources: EAX describes the direct path and each effect-slot send by a level at low
// frequencies and one at high frequencies (the HF reference, 5 kHz in EFX's low-pass); an EFX
// low-pass filter carries the low-frequency level as its gain and the difference as its HF gain.
// - direct, LF: lDirect + lObstruction·obstructionLFRatio + occlusion·occlusionLFRatio·directRatio
//   direct, HF: lDirect + lDirectHF + lObstruction + occlusion·directRatio
// - send to slot k, LF: lRoom + lSend + occlusion·occlusionLFRatio·roomRatio +
//   lExclusion·exclusionLFRatio; HF: adds lRoomHF, lSendHF and the full occlusion·roomRatio and
//   lExclusion.
// The source's own occlusion and exclusion apply to all its sends and its per-slot occlusion and
// exclusion to that slot's send only; the direct path is heard once, so of the per-slot
// occlusions it takes the strongest direct share among the slots the source feeds. EFX filters
// cannot boost: positive levels (lDirect, lRoom up to +1000 mB) are heard as 0 mB.
#pragma once

#include <array>
#include <cstdint>

#include "platform/sound/eax/eax_records.h"
#include "platform/sound/eax/eax_state.h"
#include "platform/sound/sound_units.h"

namespace kalvona::platform::eax {

struct EfxReverbParameters {
    float density = 1.0f;
    float diffusion = 1.0f;
    float gain = 0.32f;
    float gainHF = 0.89f;
    float gainLF = 1.0f;
    float decayTime = 1.49f;
    float decayHFRatio = 0.83f;
    float decayLFRatio = 1.0f;
    float reflectionsGain = 0.05f;
    float reflectionsDelay = 0.007f;
    std::array<float, 3> reflectionsPan{};
    float lateReverbGain = 1.26f;
    float lateReverbDelay = 0.011f;
    std::array<float, 3> lateReverbPan{};
    float echoTime = 0.25f;
    float echoDepth = 0.0f;
    float modulationTime = 0.25f;
    float modulationDepth = 0.0f;
    float airAbsorptionGainHF = 0.994f;
    float hfReference = 5000.0f;
    float lfReference = 250.0f;
    float roomRolloffFactor = 0.0f;
    bool decayHFLimit = true;
};

// Each value within the EFX EAX-reverb range.
EfxReverbParameters ToEfxReverb(const EAXREVERBPROPERTIES& reverb);

// An EFX low-pass filter: gain at all frequencies, and the extra gain at high frequencies.
struct LowPass {
    float gain = 1.0f;
    float gainHF = 1.0f;
    bool IsIdentity() const { return gain == 1.0f && gainHF == 1.0f; }
};
// From the levels at low and at high frequencies, in millibels.
LowPass ToLowPass(double lowMillibels, double highMillibels);

// The slots a source feeds, in the order of its active-slot list (no slot twice), as slot
// numbers 0..3; -1 for an empty entry.
std::array<int, EAX_MAX_ACTIVE_FXSLOTS> ActiveSlots(const EaxSource& source, const EaxState& state);

LowPass DirectPath(const EaxSource& source, const EaxState& state);
LowPass SendPath(const EaxSource& source, int slot);

// The OpenAL source properties that EAX source fields stand for.
struct SourceExtras {
    float airAbsorptionFactor = 1.0f;  // AL_AIR_ABSORPTION_FACTOR (0.994 per metre at 1)
    float roomRolloffFactor = 0.0f;    // AL_ROOM_ROLLOFF_FACTOR
    float coneOuterGainHF = 1.0f;      // AL_CONE_OUTER_GAINHF
    bool directHFAuto = true;          // AL_DIRECT_FILTER_GAINHF_AUTO
    bool sendGainAuto = true;          // AL_AUXILIARY_SEND_FILTER_GAIN_AUTO
    bool sendHFAuto = true;            // AL_AUXILIARY_SEND_FILTER_GAINHF_AUTO
};
SourceExtras ToSourceExtras(const EaxSource& source, const EAXCONTEXTPROPERTIES& context);

}  // namespace kalvona::platform::eax
