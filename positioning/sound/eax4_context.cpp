/*
 * Drives the EAX 4 effect slots and the per-source sends through the device's IKsPropertySet. The
 * constructor fills the volume table, probes for support and loads the reverb into slot 2. Every
 * slot call then passes the available_ gate, the SlotUsable check and SetSlotProperty, which
 * records its status in lastResult_. SetEnvironments and SetPan map the mix and the angles onto
 * slots 0 and 2, and the source calls send occlusion, obstruction and exclusion to those same two
 * slots.
 */
#include "positioning/sound/eax4_context.h"

#include <cmath>

#include "common/ds_error.h"
#include "platform/sound/eax/eax_property_sets.h"
#include "positioning/sound/eax_environments.h"

namespace kalvona::positioning {

using namespace platform;

namespace {

// Shown when the reverb cannot be loaded into slot 2 at start: a code no call returns.
Status NoResult() {
    return Status::Failed(MakeResult(0xDEADBEEFu));
}

// The slots the program uses: the first environment plays in 0, the second in 2.
constexpr std::uint32_t kFirstSlot = 0;
constexpr std::uint32_t kSecondSlot = 2;
constexpr std::uint32_t kLastSlot = 4;

// Maps a 0-to-1 level to a gain-table index by truncating and clamping: 0.5 gives trunc(127.5) =
// 127, and negative levels or levels above 1 give 0 or 255.
std::uint32_t Index255(float level) {
    const std::int32_t index = TruncToInt32(level * 255.0f);
    return static_cast<std::uint32_t>(index < 0 ? 0 : (index > 255 ? 255 : index));
}

}  // namespace

Eax4Context::Eax4Context(IKsPropertySet* propertySet, bool probe) : propertySet_(propertySet) {
    // Entry i is trunc(2000 × log10(i / 255)) millibels: i = 255 gives 0, i = 128 gives −598, and
    // entry 0 gives 2000 × −5 = −10000.
    for (std::size_t i = 0; i < gainTable_.size(); ++i) {
        // The level steps are single-precision multiples of 1/255; level 0 stands in as
        // 0.00001, i.e. −100 dB.
        const float level = i == 0 ? 0.00001f : static_cast<float>(i) * 0.003921569f;
        gainTable_[i] = TruncToInt32(static_cast<float>(2000.0 * std::log10(double{level})));
    }
    // Probing must come before LoadEffect, because LoadEffect returns true without a call while
    // available_ is false; without probe the context stays unavailable.
    available_ = probe && Probe();
    // Verification reads the effect back, and a mismatch or a failed read is shown with NoResult's
    // status rather than the device's.
    if (!LoadEffect(kSecondSlot, kReverbEffect, true)) {
        ShowDSError("ERROR: Load Reverb Effect to Slot2\n", NoResult());
    }
}

bool Eax4Context::Probe() const {
    if (propertySet_ == nullptr) return false;
    constexpr std::uint32_t kBoth = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    for (const EaxPropertyRef& property : kEax4ProbeProperties) {
        std::uint32_t support = 0;
        // A property counts only when the query succeeds and reports both get and set support; the
        // first one that falls short fails the whole probe.
        if (!Status::Of(propertySet_->QuerySupport(property.set, property.id, &support)) ||
            (support & kBoth) != kBoth) {
            return false;
        }
    }
    return true;
}

bool Eax4Context::SlotUsable(std::uint32_t slot) const {
    return propertySet_ != nullptr && slot <= kLastSlot;
}

Status Eax4Context::SetSlotProperty(std::uint32_t slot, std::uint32_t id, const void* data,
                                    std::uint32_t bytes) {
    // The status of every slot call is kept, success included, so lastResult reflects the most
    // recent one.
    lastResult_ = Status::Of(propertySet_->Set(SlotGuid(slot), id, nullptr, 0, data, bytes));
    return lastResult_;
}

bool Eax4Context::LoadEffect(std::uint32_t slot, int effect, bool verify) {
    if (!available_) return true;
    if (!SlotUsable(slot)) return false;
    const GUID guid = EffectGuid(effect);
    if (!SetSlotProperty(slot, EAXFXSLOT_LOADEFFECT, &guid, sizeof guid)) {
        ShowDSError("Set: EAXFXSLOT_LOADEFFECT", lastResult_);
        return false;
    }
    // Without verify a successful set is enough; with it, a failed read gives −1 and therefore
    // false.
    return !verify || LoadedEffect(slot) == effect;
}

int Eax4Context::LoadedEffect(std::uint32_t slot) {
    if (!available_ || !SlotUsable(slot)) return 0;
    GUID guid{};
    std::uint32_t returned = 0;
    lastResult_ = Status::Of(propertySet_->Get(SlotGuid(slot), EAXFXSLOT_LOADEFFECT, nullptr, 0,
                                               &guid, sizeof guid, &returned));
    if (!lastResult_) {
        ShowDSError("Get: EAXFXSLOT_LOADEFFECT", lastResult_);
        return -1;
    }
    return EffectNumber(guid);
}

bool Eax4Context::SetSlotVolume(std::uint32_t slot, std::int32_t millibels) {
    if (!available_) return true;
    if (!SlotUsable(slot)) return false;
    if (!SetSlotProperty(slot, EAXFXSLOT_VOLUME, &millibels, sizeof millibels)) {
        // A failed volume set is shown but not reported to the caller.
        ShowDSError("EAXFXSLOT_VOLUME", lastResult_);
    }
    return true;
}

bool Eax4Context::SetSlotPan(std::uint32_t slot, const EAXVECTOR& vector) {
    if (!available_) return true;
    if (!SlotUsable(slot)) return false;
    if (!SetSlotProperty(slot, EAXREVERB_REVERBPAN, &vector, sizeof vector)) {
        ShowDSError("Set: EAXREVERB_REVERBPAN", lastResult_);
        return false;
    }
    // The reflections pan is set only after the reverb pan succeeded.
    if (!SetSlotProperty(slot, EAXREVERB_REFLECTIONSPAN, &vector, sizeof vector)) {
        ShowDSError("Set: EAXREVERB_REFLECTIONSPAN", lastResult_);
        return false;
    }
    return true;
}

bool Eax4Context::SetSlotReverb(std::uint32_t slot, std::uint32_t environment) {
    if (!available_) return true;
    const EAXREVERBPROPERTIES* preset = EnvironmentPreset(environment);
    if (!SlotUsable(slot) || preset == nullptr) return false;
    // The environment's listener record is sent whole, sizeof *preset bytes, as
    // EAXREVERB_ALLPARAMETERS.
    if (!SetSlotProperty(slot, EAXREVERB_ALLPARAMETERS, preset, sizeof *preset)) {
        ShowDSError("Set: REVERB", lastResult_);
        return false;
    }
    return true;
}

void Eax4Context::SetEnvironments(std::uint32_t environment1, std::uint32_t environment2,
                                  float mix) {
    // The volumes cross-fade: mix 0.25 gives slot 0 index trunc(191.25) = 191 and slot 2 index
    // trunc(63.75) = 63. Both volumes are set before the reverb records.
    SetSlotVolume(kFirstSlot, gainTable_[Index255(1.0f - mix)]);
    SetSlotVolume(kSecondSlot, gainTable_[Index255(mix)]);
    SetSlotReverb(kFirstSlot, environment1);
    SetSlotReverb(kSecondSlot, environment2);
}

void Eax4Context::SetPan(float angle1, float magnitude, float angle2, bool sameEnvironment) {
    const float radians1 = angle1 * kRadiansPerDegree;
    const float radians2 = angle2 * kRadiansPerDegree;
    // When both slots play the same environment, magnitude 0.7 gives slot 2 a length of 0.3.
    const float magnitude2 = sameEnvironment ? 1.0f - magnitude : magnitude;
    // Angle 0 gives (0, magnitude, 0), and 90 degrees gives about (magnitude, 0, 0).
    SetSlotPan(kFirstSlot,
               EAXVECTOR{magnitude * std::sin(radians1), magnitude * std::cos(radians1), 0.0f});
    SetSlotPan(kSecondSlot,
               EAXVECTOR{magnitude2 * std::sin(radians2), magnitude2 * std::cos(radians2), 0.0f});
}

Status Eax4Context::SetSourceProperty(IKsPropertySet& source, std::uint32_t id, const void* data,
                                      std::uint32_t bytes, const char* name) {
    const Status status =
        Status::Of(source.Set(EAXPROPERTYID_EAX40_Source, id, nullptr, 0, data, bytes));
    // Any answer but S_OK is shown, success codes such as S_FALSE too.
    if (status.result() != S_OK) {
        lastResult_ = status;
        ShowDSError(name, status);
    }
    return status;
}

Status Eax4Context::SetOcclusion(IKsPropertySet* source, float amount) {
    if (!available_ || source == nullptr) return Status::Ok();
    // Amount 0.5 gives −1500 mB with ratios 0.125, 0.75 and 0.5; both sends carry the same values
    // and differ only in the slot GUID.
    const std::int32_t millibels = TruncToInt32(amount * -3000.0f);
    EAXOCCLUSIONSENDPROPERTIES sends[2];
    for (int i = 0; i < 2; ++i) {
        sends[i] = {SlotGuid(i == 0 ? kFirstSlot : kSecondSlot), millibels, 0.25f * amount,
                    1.5f * amount, amount};
    }
    return SetSourceProperty(*source, EAXSOURCE_OCCLUSIONSENDPARAMETERS, sends, sizeof sends,
                             "EAXSOURCE_OCCLUSIONSENDPARAMETERS\n");
}

Status Eax4Context::SetObstruction(IKsPropertySet* source, float amount) {
    if (!available_ || source == nullptr) return Status::Ok();
    // Amount 0.5 gives −4500 mB, with the second field 0.
    const EAXOBSTRUCTIONPROPERTIES obstruction{TruncToInt32(amount * -9000.0f), 0.0f};
    return SetSourceProperty(*source, EAXSOURCE_OBSTRUCTIONPARAMETERS, &obstruction,
                             sizeof obstruction, "EAXSOURCE_OBSTRUCTIONPARAMETERS\n");
}

Status Eax4Context::SetExclusion(IKsPropertySet* source, float amount) {
    if (!available_ || source == nullptr) return Status::Ok();
    // Amount 0.5 gives −500 mB for both slots.
    const std::int32_t millibels = TruncToInt32(amount * -1000.0f);
    EAXEXCLUSIONSENDPROPERTIES sends[2];
    for (int i = 0; i < 2; ++i) {
        sends[i] = {SlotGuid(i == 0 ? kFirstSlot : kSecondSlot), millibels, amount};
    }
    return SetSourceProperty(*source, EAXSOURCE_EXCLUSIONSENDPARAMETERS, sends, sizeof sends,
                             "EAXSOURCE_EXCLUSIONSENDPARAMETERS\n");
}

bool Eax4Context::InitSends(IKsPropertySet* source) {
    if (!available_) return true;
    if (source == nullptr) return false;
    // Slots 0 and 2 become the source's active slots before their send parameters are set.
    const EAXACTIVEFXSLOTS active{{SlotGuid(kFirstSlot), SlotGuid(kSecondSlot)}};
    Status status = Status::Of(source->Set(EAXPROPERTYID_EAX40_Source, EAXSOURCE_ACTIVEFXSLOTID,
                                           nullptr, 0, &active, sizeof active));
    if (!status) ShowDSError("EAXSOURCE_ACTIVEFXSLOTID\n", status);
    const EAXSOURCESENDPROPERTIES sends[2] = {{SlotGuid(kFirstSlot), 0, 0},
                                              {SlotGuid(kSecondSlot), 0, 0}};
    status = Status::Of(source->Set(EAXPROPERTYID_EAX40_Source, EAXSOURCE_SENDPARAMETERS, nullptr,
                                    0, sends, sizeof sends));
    if (!status) ShowDSError("EAXSOURCE_SENDPARAMETERS\n", status);
    // Each failure is shown and the next set still runs, so the result is true whenever a source
    // is given.
    return true;
}

}  // namespace kalvona::positioning
