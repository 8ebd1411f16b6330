/*
 * Carries out each EAX property call on the device state: Set and Get first ask Serves whether the
 * identifier exists, then dispatch on the set's kind to the EAX 1.0 record, a slot's reverb or
 * slot record, the context, or the calling source's record, active-slot list or per-slot sends.
 * Most setters decode into a copy and store it only when decoding succeeds, so a failed call
 * leaves the state as it was. Set reports what it touched in Changes so the renderer can redo only
 * that. EAX 1.0, 2.0 and 3.0 listener calls all land on slot 0, whose reverb an EAX 1.0 call
 * rebuilds through ReverbFromEax1.
 */
#include "platform/sound/eax/eax_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sound/eax/eax_fields.h"
#include "platform/sound/eax/eax_presets.h"

namespace kalvona::platform::eax {
namespace {

// The size of the slot GUID that leads every per-slot record and of each entry in the active-slot
// array.
constexpr std::uint32_t kGuidBytes = sizeof(GUID);

// Copies instead of casting because the caller's buffer may place a GUID at any alignment.
GUID ReadGuid(const void* at) {
    GUID guid;
    std::memcpy(&guid, at, sizeof guid);
    return guid;
}

// Levels in millibels move by 20·log10(ratio) dB for a linear ratio.
std::int32_t MillibelsOf(double ratio) {
    // Example: a ratio of 0.5 gives 2000 · log10(0.5) = -602.06, rounded to -602 mB; a ratio of 2
    // gives +602.
    return static_cast<std::int32_t>(std::lround(2000.0 * std::log10(ratio)));
}

// Takes a 64-bit level so that adding or subtracting a delta cannot overflow before the clamp;
// -10000 + (-602) = -10602 clamps to -10000.
std::int32_t ClampLevel(std::int64_t level, std::int32_t min, std::int32_t max) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(level, min, max));
}

// Multiplies in double, then clamps in float; a decay of 1.49 s times 2 gives 2.98 s, inside
// 0.1..20.
float Scaled(float value, double ratio, float min, float max) {
    return std::clamp(static_cast<float>(value * ratio), min, max);
}

// A new slot holds `effect` at 0 mB, unlocked, with the environment flag and the first preset's
// reverb; `live` stays false, so it renders nothing until a program sets one of its properties.
EaxSlot MakeSlot(const GUID& effect) {
    EaxSlot slot;
    slot.properties = {effect, 0, EAXFXSLOT_UNLOCKED, EAXFXSLOTFLAGS_ENVIRONMENT};
    slot.reverb = kEaxEnvironmentPresets[0];
    return slot;
}

// Set or Get on a whole run of fields, with the length check every property call makes.
HRESULT SetRun(const std::optional<FieldRun>& run, const void* data, std::uint32_t length,
               void* state) {
    // No run means the identifier has no field layout. Data shorter than the run is refused;
    // longer data is accepted, and only the run's bytes are decoded.
    if (!run) return E_NOTIMPL;
    if (length < run->Bytes()) return DSERR_INVALIDPARAM;
    return DecodeRun(*run, data, state);
}

HRESULT GetRun(const std::optional<FieldRun>& run, const void* state, void* data,
               std::uint32_t length, std::uint32_t& returned) {
    // On success exactly the run's bytes are written and reported; on failure `returned` keeps
    // whatever the caller set (Get zeroes it first).
    if (!run) return E_NOTIMPL;
    if (length < run->Bytes()) return DSERR_INVALIDPARAM;
    EncodeRun(*run, state, data);
    returned = run->Bytes();
    return DS_OK;
}

}  // namespace

// A slot set also yields its index into kEaxFxSlotIds; an unknown GUID yields kind None, which
// Serves refuses.
SetRef ClassifySet(const GUID& set) {
    if (set == DSPROPSETID_EAX_ReverbProperties) return {SetKind::Eax1Reverb};
    if (set == DSPROPSETID_EAX20_ListenerProperties) return {SetKind::Eax2Listener};
    if (set == DSPROPSETID_EAX20_BufferProperties) return {SetKind::Eax2Buffer};
    if (set == DSPROPSETID_EAX30_ListenerProperties) return {SetKind::Eax3Listener};
    if (set == DSPROPSETID_EAX30_BufferProperties) return {SetKind::Eax3Buffer};
    if (set == EAXPROPERTYID_EAX40_Context) return {SetKind::Eax4Context};
    if (set == EAXPROPERTYID_EAX40_Source) return {SetKind::Eax4Source};
    for (int k = 0; k < EAX_MAX_FXSLOTS; ++k) {
        if (set == kEaxFxSlotIds[k]) return {SetKind::Eax4Slot, k};
    }
    return {};
}

bool IsSourceSet(SetKind kind) {
    return kind == SetKind::Eax2Buffer || kind == SetKind::Eax3Buffer ||
           kind == SetKind::Eax4Source;
}

// Only slot 0 starts with the reverb effect loaded; slots 1 to 3 start empty, and no slot is live
// yet.
EaxState::EaxState()
    : eax1_(kEax1EnvironmentPresets[0]),
      slots_{MakeSlot(EAX_REVERB_EFFECT), MakeSlot(EAX_NULL_GUID), MakeSlot(EAX_NULL_GUID),
             MakeSlot(EAX_NULL_GUID)} {}

int EaxState::ResolveSlot(const GUID& guid) const {
    // The primary-slot alias is replaced by the context's current primary slot before the lookup,
    // so a source naming the alias follows later changes of the primary slot.
    const GUID& named = guid == EAX_PrimaryFXSlotID ? context_.guidPrimaryFXSlotID : guid;
    for (int k = 0; k < EAX_MAX_FXSLOTS; ++k) {
        if (named == kEaxFxSlotIds[k]) return k;
    }
    return -1;
}

// Each set's identifiers run from 0 up to its last one, so one upper bound per set is enough (the
// identifiers are unsigned). For slot sets, identifiers at or above EAXFXSLOT_NONE are slot
// properties and those below are reverb properties, served only while the slot holds the reverb;
// that is how other loaded effects answer E_NOTIMPL.
bool EaxState::Serves(SetRef set, std::uint32_t id) const {
    switch (set.kind) {
        case SetKind::None:
            return false;
        case SetKind::Eax1Reverb:
            return id <= DSPROPERTY_EAX_DAMPING;
        case SetKind::Eax2Listener:
            return id <= DSPROPERTY_EAX20LISTENER_FLAGS;
        case SetKind::Eax2Buffer:
            return id <= DSPROPERTY_EAX20BUFFER_FLAGS;
        case SetKind::Eax3Listener:
            return id <= DSPROPERTY_EAXLISTENER_FLAGS;
        case SetKind::Eax3Buffer:
            return id <= DSPROPERTY_EAXBUFFER_FLAGS;
        case SetKind::Eax4Context:
            return id <= EAXCONTEXT_HFREFERENCE;
        case SetKind::Eax4Source:
            return id <= EAXSOURCE_ACTIVEFXSLOTID;
        case SetKind::Eax4Slot:
            if (id >= EAXFXSLOT_NONE) return id <= EAXFXSLOT_FLAGS;
            return id <= EAXREVERB_FLAGS && slots_[set.slot].HoldsReverb();
    }
    return false;
}

HRESULT EaxState::Set(SetRef set, std::uint32_t id, EaxSource* source, const void* data,
                      std::uint32_t length, Changes& changes) {
    if (!Serves(set, id)) return E_NOTIMPL;
    HRESULT hr = DS_OK;
    switch (set.kind) {
        case SetKind::None:
            return E_NOTIMPL;
        case SetKind::Eax1Reverb:
            hr = SetEax1(id, data, length);
            // Bit 0: slot 0's reverb changed.
            if (SUCCEEDED(hr)) changes.slots |= 1u;
            return hr;
        case SetKind::Eax2Listener:
        case SetKind::Eax3Listener:
            // Identifier 0 (with or without the deferred bit) commits deferred changes: there
            // are none.
            if (id == 0) return DS_OK;
            // EAX 2.0 and 3.0 listeners both write slot 0's reverb, through their own field
            // layouts.
            hr = SetReverb(0, set.kind == SetKind::Eax2Listener, id, data, length);
            if (SUCCEEDED(hr)) changes.slots |= 1u;
            return hr;
        case SetKind::Eax4Slot:
            if (id == EAXFXSLOT_NONE || id == EAXREVERB_NONE) return DS_OK;
            // Identifiers above EAXFXSLOT_NONE go to the slot record, the rest to its reverb; the
            // change bit is 1 << slot, so slot 2 sets 0x4.
            hr = id > EAXFXSLOT_NONE ? SetSlot(set.slot, id, data, length)
                                     : SetReverb(set.slot, false, id, data, length);
            if (SUCCEEDED(hr)) changes.slots |= 1u << set.slot;
            return hr;
        case SetKind::Eax4Context: {
            if (id == EAXCONTEXT_NONE) return DS_OK;
            // Decoding into a copy lets the old and new values be compared: a new primary slot or
            // air absorption affects every source, and a new distance factor affects the context.
            // A change of the HF reference alone raises neither flag, and both flags are assigned
            // rather than combined with earlier values.
            EAXCONTEXTPROPERTIES context = context_;
            hr = SetRun(ContextRun(id), data, length, &context);
            if (FAILED(hr)) return hr;
            changes.allSources = context.guidPrimaryFXSlotID != context_.guidPrimaryFXSlotID ||
                                 context.flAirAbsorptionHF != context_.flAirAbsorptionHF;
            changes.context = context.flDistanceFactor != context_.flDistanceFactor;
            context_ = context;
            return DS_OK;
        }
        case SetKind::Eax2Buffer:
        case SetKind::Eax3Buffer:
        case SetKind::Eax4Source:
            break;
    }
    // Source sets need the calling buffer's record; identifier 0 commits and does nothing.
    if (source == nullptr) return E_NOTIMPL;
    if (id == 0) return DS_OK;
    if (set.kind == SetKind::Eax2Buffer) {
        hr = SetRun(Eax2BufferRun(id), data, length, &source->properties);
    } else if (id <= EAXSOURCE_FLAGS) {
        hr = SetRun(SourceRun(id), data, length, &source->properties);
    } else if (id == EAXSOURCE_ACTIVEFXSLOTID) {
        // One or two whole GUIDs are taken; with one, the second entry stays null. Every GUID is
        // checked before `source->active` changes, so an unknown one leaves the list as it was.
        if (length % kGuidBytes != 0 || length < kGuidBytes || length > sizeof(EAXACTIVEFXSLOTS)) {
            return DSERR_INVALIDPARAM;
        }
        EAXACTIVEFXSLOTS active{};
        for (std::uint32_t i = 0; i < length / kGuidBytes; ++i) {
            const GUID guid = ReadGuid(static_cast<const std::byte*>(data) + i * kGuidBytes);
            const bool known = guid.IsNull() || guid == EAX_PrimaryFXSlotID ||
                               std::find(std::begin(kEaxFxSlotIds), std::end(kEaxFxSlotIds),
                                         guid) != std::end(kEaxFxSlotIds);
            if (!known) return DSERR_INVALIDPARAM;
            active.guidActiveFXSlots[i] = guid;
        }
        source->active = active;
    } else {
        hr = SetSends(*source, id, data, length);
    }
    if (SUCCEEDED(hr)) changes.source = true;
    return hr;
}

HRESULT EaxState::Get(SetRef set, std::uint32_t id, const EaxSource* source, void* data,
                      std::uint32_t length, std::uint32_t& returned) const {
    // Zeroed first, so every early return reports that nothing was written.
    returned = 0;
    if (!Serves(set, id)) return E_NOTIMPL;
    switch (set.kind) {
        case SetKind::None:
            return E_NOTIMPL;
        case SetKind::Eax1Reverb:
            return GetRun(Eax1ReverbRun(id), &eax1_, data, length, returned);
        case SetKind::Eax2Listener:
            if (id == 0) return DS_OK;
            // EAX 2.0 listener Gets read slot 0's reverb through the EAX 2.0 layout.
            return GetRun(Eax2ListenerRun(id), &slots_[0].reverb, data, length, returned);
        case SetKind::Eax3Listener:
            if (id == 0) return DS_OK;
            return GetRun(ReverbRun(id), &slots_[0].reverb, data, length, returned);
        case SetKind::Eax4Slot: {
            if (id == EAXFXSLOT_NONE || id == EAXREVERB_NONE) return DS_OK;
            const EaxSlot& slot = slots_[set.slot];
            return id > EAXFXSLOT_NONE
                       ? GetRun(FxSlotRun(id), &slot.properties, data, length, returned)
                       : GetRun(ReverbRun(id), &slot.reverb, data, length, returned);
        }
        case SetKind::Eax4Context:
            if (id == EAXCONTEXT_NONE) return DS_OK;
            return GetRun(ContextRun(id), &context_, data, length, returned);
        case SetKind::Eax2Buffer:
        case SetKind::Eax3Buffer:
        case SetKind::Eax4Source:
            break;
    }
    if (source == nullptr) return E_NOTIMPL;
    if (id == 0) return DS_OK;
    if (set.kind == SetKind::Eax2Buffer) {
        return GetRun(Eax2BufferRun(id), &source->properties, data, length, returned);
    }
    if (id <= EAXSOURCE_FLAGS) {
        return GetRun(SourceRun(id), &source->properties, data, length, returned);
    }
    if (id == EAXSOURCE_ACTIVEFXSLOTID) {
        if (length < kGuidBytes) return DSERR_INVALIDPARAM;
        // Rounds down to whole GUIDs and caps at the array: a length of 20 returns 16 bytes (the
        // first entry only), and 48 returns 32.
        returned =
            std::min<std::uint32_t>(length / kGuidBytes * kGuidBytes, sizeof(EAXACTIVEFXSLOTS));
        std::memcpy(data, &source->active, returned);
        return DS_OK;
    }
    return GetSends(*source, id, data, length, returned);
}

HRESULT EaxState::SetReverb(int slot, bool eax2, std::uint32_t id, const void* data,
                            std::uint32_t length) {
    // The old size is kept before decoding, because a size change rescales by new size over old.
    EAXREVERBPROPERTIES reverb = slots_[slot].reverb;
    const float oldSize = reverb.flEnvironmentSize;
    const HRESULT hr = SetRun(eax2 ? Eax2ListenerRun(id) : ReverbRun(id), data, length, &reverb);
    if (FAILED(hr)) return hr;
    const std::uint32_t environmentId = eax2 ? std::uint32_t{DSPROPERTY_EAX20LISTENER_ENVIRONMENT}
                                             : std::uint32_t{DSPROPERTY_EAXLISTENER_ENVIRONMENT};
    const std::uint32_t sizeId = eax2 ? std::uint32_t{DSPROPERTY_EAX20LISTENER_ENVIRONMENTSIZE}
                                      : std::uint32_t{DSPROPERTY_EAXLISTENER_ENVIRONMENTSIZE};
    // A preset index replaces the whole record, the index just set included; 26 (undefined) keeps
    // the other fields. Because the identifier check is exact, ALLPARAMETERS is stored as it is,
    // with neither preset nor rescaling.
    if (id == environmentId && reverb.ulEnvironment < EAX_ENVIRONMENT_COUNT) {
        reverb = kEaxEnvironmentPresets[reverb.ulEnvironment];
    } else if (id == sizeId) {
        ScaleForEnvironmentSize(reverb, oldSize);
    }
    slots_[slot].reverb = reverb;
    slots_[slot].live = true;
    return DS_OK;
}

HRESULT EaxState::SetEax1(std::uint32_t id, const void* data, std::uint32_t length) {
    EAX_REVERBPROPERTIES eax1 = eax1_;
    const HRESULT hr = SetRun(Eax1ReverbRun(id), data, length, &eax1);
    if (FAILED(hr)) return hr;
    // Setting the environment replaces volume, decay and damping with that preset's values, so
    // ReverbFromEax1 returns the preset's reverb record unchanged.
    if (id == DSPROPERTY_EAX_ENVIRONMENT) eax1 = kEax1EnvironmentPresets[eax1.environment];
    eax1_ = eax1;
    // Slot 0's whole reverb is rebuilt, dropping changes that earlier listener calls made.
    slots_[0].reverb = ReverbFromEax1(eax1);
    slots_[0].live = true;
    return DS_OK;
}

HRESULT EaxState::SetSlot(int slot, std::uint32_t id, const void* data, std::uint32_t length) {
    EaxSlot& target = slots_[slot];
    EAXFXSLOTPROPERTIES properties = target.properties;
    const HRESULT hr = SetRun(FxSlotRun(id), data, length, &properties);
    if (FAILED(hr)) return hr;
    // The lock checked is the one in force before the call, so a call that writes lock and effect
    // together cannot unlock and swap in one step. Changing the effect resets the reverb to the
    // first preset.
    if (properties.guidLoadEffect != target.properties.guidLoadEffect) {
        if (target.properties.lLock == EAXFXSLOT_LOCKED) return DSERR_INVALIDCALL;
        target.reverb = kEaxEnvironmentPresets[0];
    }
    target.properties = properties;
    target.live = true;
    return DS_OK;
}

HRESULT EaxState::SetSends(EaxSource& source, std::uint32_t id, const void* data,
                           std::uint32_t length) {
    const std::optional<SendLayout> layout = SendRun(id);
    if (!layout) return E_NOTIMPL;
    // Whole records only: with 24-byte records, 48 bytes are two records and 30 bytes are refused.
    if (length < layout->recordBytes || length % layout->recordBytes != 0) {
        return DSERR_INVALIDPARAM;
    }
    // All records or none: check and apply on a copy.
    EaxSource changed = source;
    for (std::uint32_t offset = 0; offset < length; offset += layout->recordBytes) {
        const auto* record = static_cast<const std::byte*>(data) + offset;
        // Each record's leading GUID picks the slot; the rest is decoded into that slot's send
        // entry, whose stored GUID field is not touched.
        const int slot = ResolveSlot(ReadGuid(record));
        if (slot < 0) return DSERR_INVALIDPARAM;
        const HRESULT hr = DecodeRun(layout->run, record + kGuidBytes, &changed.sends[slot]);
        if (FAILED(hr)) return hr;
    }
    source = changed;
    return DS_OK;
}

HRESULT EaxState::GetSends(const EaxSource& source, std::uint32_t id, void* data,
                           std::uint32_t length, std::uint32_t& returned) const {
    const std::optional<SendLayout> layout = SendRun(id);
    if (!layout) return E_NOTIMPL;
    // Bytes beyond the last whole record are ignored: 50 bytes of 24-byte records fill two records
    // and report 48.
    if (length < layout->recordBytes) return DSERR_INVALIDPARAM;
    // The caller names the slots in the records' GUIDs; the rest of each record is filled in.
    const std::uint32_t records = length / layout->recordBytes;
    for (std::uint32_t i = 0; i < records; ++i) {
        auto* record = static_cast<std::byte*>(data) + i * layout->recordBytes;
        // Every GUID is checked before any record is written, so a bad one leaves the whole buffer
        // unwritten.
        if (ResolveSlot(ReadGuid(record)) < 0) return DSERR_INVALIDPARAM;
    }
    for (std::uint32_t i = 0; i < records; ++i) {
        auto* record = static_cast<std::byte*>(data) + i * layout->recordBytes;
        EncodeRun(layout->run, &source.sends[ResolveSlot(ReadGuid(record))], record + kGuidBytes);
    }
    returned = records * layout->recordBytes;
    return DS_OK;
}

EAXREVERBPROPERTIES ReverbFromEax1(const EAX_REVERBPROPERTIES& eax1) {
    // Starts from the environment's full reverb record and adjusts only the EAX 1.0 fields that
    // differ from that environment's EAX 1.0 preset.
    const EAX_REVERBPROPERTIES& preset1 = kEax1EnvironmentPresets[eax1.environment];
    EAXREVERBPROPERTIES reverb = kEaxEnvironmentPresets[eax1.environment];
    if (eax1.fVolume != preset1.fVolume) {
        // A volume of 0 or below goes straight to -10000 mB, avoiding the logarithm of zero.
        // Example: preset volume 0.5 and volume 0.25 give a ratio of 0.5, so the room level drops
        // by 602 mB, kept within -10000..0.
        reverb.lRoom = eax1.fVolume <= 0.0f
                           ? -10000
                           : ClampLevel(std::int64_t{reverb.lRoom} +
                                            MillibelsOf(eax1.fVolume / double{preset1.fVolume}),
                                        -10000, 0);
    }
    if (eax1.fDecayTime_sec != preset1.fDecayTime_sec) {
        reverb.flDecayTime = std::clamp(eax1.fDecayTime_sec, 0.1f, 20.0f);
    }
    if (eax1.fDamping != preset1.fDamping) {
        reverb.flDecayHFRatio = std::clamp(eax1.fDamping, 0.1f, 2.0f);
    }
    return reverb;
}

void ScaleForEnvironmentSize(EAXREVERBPROPERTIES& reverb, float oldSize) {
    // Example: size 7.5 to 15 gives a ratio of 2; with the flags set, a decay of 1.49 s becomes
    // 2.98 s and the reflection and reverb levels each drop by 602 mB, each field clamped to its
    // own range.
    const double ratio = double{reverb.flEnvironmentSize} / oldSize;
    const std::uint32_t flags = reverb.ulFlags;
    if (flags & EAXLISTENERFLAGS_DECAYTIMESCALE) {
        reverb.flDecayTime = Scaled(reverb.flDecayTime, ratio, 0.1f, 20.0f);
    }
    if (flags & EAXLISTENERFLAGS_REFLECTIONSSCALE) {
        reverb.lReflections =
            ClampLevel(std::int64_t{reverb.lReflections} - MillibelsOf(ratio), -10000, 1000);
    }
    if (flags & EAXLISTENERFLAGS_REFLECTIONSDELAYSCALE) {
        reverb.flReflectionsDelay = Scaled(reverb.flReflectionsDelay, ratio, 0.0f, 0.3f);
    }
    if (flags & EAXLISTENERFLAGS_REVERBSCALE) {
        reverb.lReverb =
            ClampLevel(std::int64_t{reverb.lReverb} - MillibelsOf(ratio), -10000, 2000);
    }
    if (flags & EAXLISTENERFLAGS_REVERBDELAYSCALE) {
        reverb.flReverbDelay = Scaled(reverb.flReverbDelay, ratio, 0.0f, 0.1f);
    }
    if (flags & EAXLISTENERFLAGS_ECHOTIMESCALE) {
        reverb.flEchoTime = Scaled(reverb.flEchoTime, ratio, 0.075f, 0.25f);
    }
    if (flags & EAXLISTENERFLAGS_MODULATIONTIMESCALE) {
        reverb.flModulationTime = Scaled(reverb.flModulationTime, ratio, 0.04f, 4.0f);
    }
}

}  // namespace kalvona::platform::eax
