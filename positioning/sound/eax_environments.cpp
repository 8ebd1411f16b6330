/*
 * Looks up environment presets and names, slot GUIDs and effect GUIDs by number. Bounds checks
 * turn unknown numbers into null, empty-name or null-GUID answers. It also converts floats to
 * 32-bit integers without undefined behaviour.
 */
#include "positioning/sound/eax_environments.h"

#include <cmath>

namespace kalvona::positioning {

using namespace platform;

const EAXLISTENERPROPERTIES* EnvironmentPreset(std::uint32_t environment) {
    return environment < kEnvironmentCount ? &kEaxEnvironmentPresets[environment] : nullptr;
}

const char* EnvironmentName(std::uint32_t environment) {
    return environment < kEnvironmentCount ? environmentNames[environment] : "";
}

GUID SlotGuid(std::uint32_t slot) {
    // Every number from 4 to 254 and every number above 255 maps to the primary slot, so slot 4
    // addresses the primary slot.
    if (slot < 4) return kEaxFxSlotIds[slot];
    if (slot == kNullSlot) return EAX_NULL_GUID;
    return EAX_PrimaryFXSlotID;
}

namespace {

constexpr GUID kEffects[kEffectCount] = {
    EAX_REVERB_EFFECT,       EAX_AGCCOMPRESSOR_EFFECT, EAX_AUTOWAH_EFFECT,
    EAX_CHORUS_EFFECT,       EAX_DISTORTION_EFFECT,    EAX_ECHO_EFFECT,
    EAX_EQUALIZER_EFFECT,    EAX_FLANGER_EFFECT,       EAX_FREQUENCYSHIFTER_EFFECT,
    EAX_VOCALMORPHER_EFFECT, EAX_PITCHSHIFTER_EFFECT,  EAX_RINGMODULATOR_EFFECT,
};

}  // namespace

GUID EffectGuid(int effect) {
    return effect >= 0 && effect < kEffectCount ? kEffects[effect] : EAX_NULL_GUID;
}

int EffectNumber(const GUID& guid) {
    // A linear search over the twelve GUIDs; the first match wins.
    for (int effect = 0; effect < kEffectCount; ++effect) {
        if (kEffects[effect] == guid) return effect;
    }
    return -1;
}

std::int32_t TruncToInt32(float value) {
    if (std::isnan(value)) return 0;
    // 2147483648 is exactly representable; anything at or beyond it saturates.
    if (value >= 2147483648.0f) return INT32_MAX;
    // −2147483648 is INT32_MIN itself, so this boundary returns it exactly.
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace kalvona::positioning
