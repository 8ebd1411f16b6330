/*
 * Validates EAX property records and copies them between the byte layout a program passes through
 * a property set and the driver's own state records. Each table lists the fields of one wire
 * record, giving for each its offset there, its offset in the state record, a type, and a range or
 * flag mask. The EAX 2.0 tables write into the same state records as the newer tables. The *Run
 * functions turn a property identifier into a run of consecutive fields, or into none when the
 * identifier is unknown. DecodeRun checks a whole run before copying any of it into state, and
 * EncodeRun copies state back out; both address the wire bytes relative to the run's first field.
 */
#include "platform/sound/eax/eax_fields.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/sound/eax/eax_records.h"

namespace kalvona::platform::eax {
namespace {

using enum FieldType;

// Field of a layout whose wire record is W and state record is S.
#define KALVONA_FIELD(W, wf, S, sf, ...)              \
    FieldSpec {                                       \
        offsetof(W, wf), offsetof(S, sf), __VA_ARGS__ \
    }

// Vectors longer than this are refused: EFX pans are unit-length at most (a little slack for
// vectors a program normalised in single precision).
constexpr float kMaxPanLength = 1.0001f;

using Listener = EAXLISTENERPROPERTIES;
// The reverb record, field by field, with the ranges of EAX 3.0 and 4.0. ulEnvironment may be
// EAX_ENVIRONMENT_UNDEFINED: a record that is no preset (a blend of two).
constexpr FieldSpec kReverbFields[] = {
    KALVONA_FIELD(Listener, ulEnvironment, Listener, ulEnvironment, ULong, 0, 26),
    KALVONA_FIELD(Listener, flEnvironmentSize, Listener, flEnvironmentSize, Float, 1, 100),
    KALVONA_FIELD(Listener, flEnvironmentDiffusion, Listener, flEnvironmentDiffusion, Float, 0, 1),
    KALVONA_FIELD(Listener, lRoom, Listener, lRoom, Long, -10000, 0),
    KALVONA_FIELD(Listener, lRoomHF, Listener, lRoomHF, Long, -10000, 0),
    KALVONA_FIELD(Listener, lRoomLF, Listener, lRoomLF, Long, -10000, 0),
    KALVONA_FIELD(Listener, flDecayTime, Listener, flDecayTime, Float, 0.1f, 20),
    KALVONA_FIELD(Listener, flDecayHFRatio, Listener, flDecayHFRatio, Float, 0.1f, 2),
    KALVONA_FIELD(Listener, flDecayLFRatio, Listener, flDecayLFRatio, Float, 0.1f, 2),
    KALVONA_FIELD(Listener, lReflections, Listener, lReflections, Long, -10000, 1000),
    KALVONA_FIELD(Listener, flReflectionsDelay, Listener, flReflectionsDelay, Float, 0, 0.3f),
    KALVONA_FIELD(Listener, vReflectionsPan, Listener, vReflectionsPan, Vector, 0, kMaxPanLength),
    KALVONA_FIELD(Listener, lReverb, Listener, lReverb, Long, -10000, 2000),
    KALVONA_FIELD(Listener, flReverbDelay, Listener, flReverbDelay, Float, 0, 0.1f),
    KALVONA_FIELD(Listener, vReverbPan, Listener, vReverbPan, Vector, 0, kMaxPanLength),
    KALVONA_FIELD(Listener, flEchoTime, Listener, flEchoTime, Float, 0.075f, 0.25f),
    KALVONA_FIELD(Listener, flEchoDepth, Listener, flEchoDepth, Float, 0, 1),
    KALVONA_FIELD(Listener, flModulationTime, Listener, flModulationTime, Float, 0.04f, 4),
    KALVONA_FIELD(Listener, flModulationDepth, Listener, flModulationDepth, Float, 0, 1),
    KALVONA_FIELD(Listener, flAirAbsorptionHF, Listener, flAirAbsorptionHF, Float, -100, 0),
    KALVONA_FIELD(Listener, flHFReference, Listener, flHFReference, Float, 1000, 20000),
    KALVONA_FIELD(Listener, flLFReference, Listener, flLFReference, Float, 20, 1000),
    KALVONA_FIELD(Listener, flRoomRolloffFactor, Listener, flRoomRolloffFactor, Float, 0, 10),
    KALVONA_FIELD(Listener, ulFlags, Listener, ulFlags, Flags, 0, 0, kEax3ListenerFlagsMask),
};

using Listener2 = EAX20LISTENERPROPERTIES;
// EAX 2.0 knows 26 environments and no "undefined" one.
constexpr FieldSpec kEax2ListenerFields[] = {
    KALVONA_FIELD(Listener2, lRoom, Listener, lRoom, Long, -10000, 0),
    KALVONA_FIELD(Listener2, lRoomHF, Listener, lRoomHF, Long, -10000, 0),
    KALVONA_FIELD(Listener2, flRoomRolloffFactor, Listener, flRoomRolloffFactor, Float, 0, 10),
    KALVONA_FIELD(Listener2, flDecayTime, Listener, flDecayTime, Float, 0.1f, 20),
    KALVONA_FIELD(Listener2, flDecayHFRatio, Listener, flDecayHFRatio, Float, 0.1f, 2),
    KALVONA_FIELD(Listener2, lReflections, Listener, lReflections, Long, -10000, 1000),
    KALVONA_FIELD(Listener2, flReflectionsDelay, Listener, flReflectionsDelay, Float, 0, 0.3f),
    KALVONA_FIELD(Listener2, lReverb, Listener, lReverb, Long, -10000, 2000),
    KALVONA_FIELD(Listener2, flReverbDelay, Listener, flReverbDelay, Float, 0, 0.1f),
    KALVONA_FIELD(Listener2, dwEnvironment, Listener, ulEnvironment, ULong, 0, 25),
    KALVONA_FIELD(Listener2, flEnvironmentSize, Listener, flEnvironmentSize, Float, 1, 100),
    KALVONA_FIELD(Listener2, flEnvironmentDiffusion, Listener, flEnvironmentDiffusion, Float, 0, 1),
    KALVONA_FIELD(Listener2, flAirAbsorptionHF, Listener, flAirAbsorptionHF, Float, -100, 0),
    KALVONA_FIELD(Listener2, dwFlags, Listener, ulFlags, Flags, 0, 0, kEax2ListenerFlagsMask),
};

using Source = EAXBUFFERPROPERTIES;
// The source record in table order. SourceRun picks the obstruction, occlusion and exclusion runs
// by index into this table, so inserting or reordering a row moves those runs.
constexpr FieldSpec kSourceFields[] = {
    KALVONA_FIELD(Source, lDirect, Source, lDirect, Long, -10000, 1000),
    KALVONA_FIELD(Source, lDirectHF, Source, lDirectHF, Long, -10000, 0),
    KALVONA_FIELD(Source, lRoom, Source, lRoom, Long, -10000, 1000),
    KALVONA_FIELD(Source, lRoomHF, Source, lRoomHF, Long, -10000, 0),
    KALVONA_FIELD(Source, lObstruction, Source, lObstruction, Long, -10000, 0),
    KALVONA_FIELD(Source, flObstructionLFRatio, Source, flObstructionLFRatio, Float, 0, 1),
    KALVONA_FIELD(Source, lOcclusion, Source, lOcclusion, Long, -10000, 0),
    KALVONA_FIELD(Source, flOcclusionLFRatio, Source, flOcclusionLFRatio, Float, 0, 1),
    KALVONA_FIELD(Source, flOcclusionRoomRatio, Source, flOcclusionRoomRatio, Float, 0, 10),
    KALVONA_FIELD(Source, flOcclusionDirectRatio, Source, flOcclusionDirectRatio, Float, 0, 10),
    KALVONA_FIELD(Source, lExclusion, Source, lExclusion, Long, -10000, 0),
    KALVONA_FIELD(Source, flExclusionLFRatio, Source, flExclusionLFRatio, Float, 0, 1),
    KALVONA_FIELD(Source, lOutsideVolumeHF, Source, lOutsideVolumeHF, Long, -10000, 0),
    KALVONA_FIELD(Source, flDopplerFactor, Source, flDopplerFactor, Float, 0, 10),
    KALVONA_FIELD(Source, flRolloffFactor, Source, flRolloffFactor, Float, 0, 10),
    KALVONA_FIELD(Source, flRoomRolloffFactor, Source, flRoomRolloffFactor, Float, 0, 10),
    KALVONA_FIELD(Source, flAirAbsorptionFactor, Source, flAirAbsorptionFactor, Float, 0, 10),
    KALVONA_FIELD(Source, ulFlags, Source, ulFlags, Flags, 0, 0, kEaxBufferFlagsMask),
};

using Buffer2 = EAX20BUFFERPROPERTIES;
// The EAX 2.0 buffer record is decoded into the newer source state record. Fields it lacks, such
// as flDopplerFactor or lExclusion, are left untouched by DecodeRun and are not written by
// EncodeRun.
constexpr FieldSpec kEax2BufferFields[] = {
    KALVONA_FIELD(Buffer2, lDirect, Source, lDirect, Long, -10000, 1000),
    KALVONA_FIELD(Buffer2, lDirectHF, Source, lDirectHF, Long, -10000, 0),
    KALVONA_FIELD(Buffer2, lRoom, Source, lRoom, Long, -10000, 1000),
    KALVONA_FIELD(Buffer2, lRoomHF, Source, lRoomHF, Long, -10000, 0),
    KALVONA_FIELD(Buffer2, flRoomRolloffFactor, Source, flRoomRolloffFactor, Float, 0, 10),
    KALVONA_FIELD(Buffer2, lObstruction, Source, lObstruction, Long, -10000, 0),
    KALVONA_FIELD(Buffer2, flObstructionLFRatio, Source, flObstructionLFRatio, Float, 0, 1),
    KALVONA_FIELD(Buffer2, lOcclusion, Source, lOcclusion, Long, -10000, 0),
    KALVONA_FIELD(Buffer2, flOcclusionLFRatio, Source, flOcclusionLFRatio, Float, 0, 1),
    KALVONA_FIELD(Buffer2, flOcclusionRoomRatio, Source, flOcclusionRoomRatio, Float, 0, 10),
    KALVONA_FIELD(Buffer2, lOutsideVolumeHF, Source, lOutsideVolumeHF, Long, -10000, 0),
    KALVONA_FIELD(Buffer2, flAirAbsorptionFactor, Source, flAirAbsorptionFactor, Float, 0, 10),
    KALVONA_FIELD(Buffer2, dwFlags, Source, ulFlags, Flags, 0, 0, kEaxBufferFlagsMask),
};

using Eax1 = EAX_REVERBPROPERTIES;
// The EAX 1.0 reverb record; here the wire and state records are the same type.
constexpr FieldSpec kEax1Fields[] = {
    KALVONA_FIELD(Eax1, environment, Eax1, environment, ULong, 0, 25),
    KALVONA_FIELD(Eax1, fVolume, Eax1, fVolume, Float, 0, 1),
    KALVONA_FIELD(Eax1, fDecayTime_sec, Eax1, fDecayTime_sec, Float, 0.1f, 20),
    KALVONA_FIELD(Eax1, fDamping, Eax1, fDamping, Float, 0, 2),
};

using Context = EAXCONTEXTPROPERTIES;
// flDistanceFactor takes any positive normal float. FLT_MIN excludes zero, negatives and
// denormals, FLT_MAX excludes infinity, and NaN fails the range test.
constexpr FieldSpec kContextFields[] = {
    KALVONA_FIELD(Context, guidPrimaryFXSlotID, Context, guidPrimaryFXSlotID, SlotGuid),
    KALVONA_FIELD(Context, flDistanceFactor, Context, flDistanceFactor, Float, FLT_MIN, FLT_MAX),
    KALVONA_FIELD(Context, flAirAbsorptionHF, Context, flAirAbsorptionHF, Float, -100, 0),
    KALVONA_FIELD(Context, flHFReference, Context, flHFReference, Float, 1000, 20000),
};

using Slot = EAXFXSLOTPROPERTIES;
// guidLoadEffect is checked by CheckEffect rather than by a range. lLock accepts only values from
// EAXFXSLOT_UNLOCKED to EAXFXSLOT_LOCKED.
constexpr FieldSpec kFxSlotFields[] = {
    KALVONA_FIELD(Slot, guidLoadEffect, Slot, guidLoadEffect, EffectGuid),
    KALVONA_FIELD(Slot, lVolume, Slot, lVolume, Long, -10000, 0),
    KALVONA_FIELD(Slot, lLock, Slot, lLock, Long, EAXFXSLOT_UNLOCKED, EAXFXSLOT_LOCKED),
    KALVONA_FIELD(Slot, ulFlags, Slot, ulFlags, Flags, 0, 0, kEaxFxSlotFlagsMask),
};

using AllSend = EAXSOURCEALLSENDPROPERTIES;
// The send record's two levels, stored into the all-send state record.
constexpr FieldSpec kSendFields[] = {
    KALVONA_FIELD(EAXSOURCESENDPROPERTIES, lSend, AllSend, lSend, Long, -10000, 0),
    KALVONA_FIELD(EAXSOURCESENDPROPERTIES, lSendHF, AllSend, lSendHF, Long, -10000, 0),
};
constexpr FieldSpec kAllSendFields[] = {
    KALVONA_FIELD(AllSend, lSend, AllSend, lSend, Long, -10000, 0),
    KALVONA_FIELD(AllSend, lSendHF, AllSend, lSendHF, Long, -10000, 0),
    KALVONA_FIELD(AllSend, lOcclusion, AllSend, lOcclusion, Long, -10000, 0),
    KALVONA_FIELD(AllSend, flOcclusionLFRatio, AllSend, flOcclusionLFRatio, Float, 0, 1),
    KALVONA_FIELD(AllSend, flOcclusionRoomRatio, AllSend, flOcclusionRoomRatio, Float, 0, 10),
    KALVONA_FIELD(AllSend, flOcclusionDirectRatio, AllSend, flOcclusionDirectRatio, Float, 0, 10),
    KALVONA_FIELD(AllSend, lExclusion, AllSend, lExclusion, Long, -10000, 0),
    KALVONA_FIELD(AllSend, flExclusionLFRatio, AllSend, flExclusionLFRatio, Float, 0, 1),
};
using OcclusionSend = EAXOCCLUSIONSENDPROPERTIES;
// The occlusion send record here, and the exclusion send record below, write into the same
// all-send state fields that kAllSendFields uses.
constexpr FieldSpec kOcclusionSendFields[] = {
    KALVONA_FIELD(OcclusionSend, lOcclusion, AllSend, lOcclusion, Long, -10000, 0),
    KALVONA_FIELD(OcclusionSend, flOcclusionLFRatio, AllSend, flOcclusionLFRatio, Float, 0, 1),
    KALVONA_FIELD(OcclusionSend, flOcclusionRoomRatio, AllSend, flOcclusionRoomRatio, Float, 0, 10),
    KALVONA_FIELD(OcclusionSend, flOcclusionDirectRatio, AllSend, flOcclusionDirectRatio, Float, 0,
                  10),
};
using ExclusionSend = EAXEXCLUSIONSENDPROPERTIES;
constexpr FieldSpec kExclusionSendFields[] = {
    KALVONA_FIELD(ExclusionSend, lExclusion, AllSend, lExclusion, Long, -10000, 0),
    KALVONA_FIELD(ExclusionSend, flExclusionLFRatio, AllSend, flExclusionLFRatio, Float, 0, 1),
};

#undef KALVONA_FIELD

// Gives the bytes a field occupies on the wire and in state: 16 for a GUID, sizeof(EAXVECTOR) for
// a vector, and 4 for every long, unsigned long, float or flag word.
std::uint32_t FieldBytes(FieldType type) {
    switch (type) {
        case Vector:
            return sizeof(EAXVECTOR);
        case SlotGuid:
        case EffectGuid:
            return sizeof(GUID);
        default:
            return 4;
    }
}

// Run `first`..`first + count - 1` of a layout.
FieldRun Run(std::span<const FieldSpec> fields, std::size_t first, std::size_t count) {
    // first + count must not pass the table's end, which is a precondition of std::span::subspan;
    // the calls here stay within it.
    return FieldRun{fields.subspan(first, count)};
}

// A layout whose identifier `all` names the whole record and `firstField` + i field i.
std::optional<FieldRun> WholeOrField(std::span<const FieldSpec> fields, std::uint32_t id,
                                     std::uint32_t all, std::uint32_t firstField) {
    // For example, ReverbRun with DSPROPERTY_EAXLISTENER_ENVIRONMENT + 3 yields the single lRoom
    // field, and the identifier equal to `all` yields the whole table.
    if (id == all) return FieldRun{fields};
    // Identifiers below firstField, or at or past firstField + size, give no run.
    if (id >= firstField && id - firstField < fields.size()) return Run(fields, id - firstField, 1);
    return std::nullopt;
}

// Reads through memcpy, so the wire bytes need no particular alignment for T.
template <class T>
T Read(const std::byte* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

bool IsSlotGuid(const GUID& guid) {
    // Accepts the null GUID as well as each listed slot identifier.
    if (guid.IsNull()) return true;
    for (const GUID& slot : kEaxFxSlotIds) {
        if (guid == slot) return true;
    }
    return false;
}

HRESULT CheckEffect(const GUID& guid) {
    // Null or reverb is accepted. A known effect other than reverb gives E_NOTIMPL and any other
    // GUID gives DSERR_INVALIDPARAM, so callers can tell an unserved effect from a wrong one.
    if (guid.IsNull() || guid == EAX_REVERB_EFFECT) return DS_OK;
    for (const GUID& known :
         {EAX_AGCCOMPRESSOR_EFFECT, EAX_AUTOWAH_EFFECT, EAX_CHORUS_EFFECT, EAX_DISTORTION_EFFECT,
          EAX_ECHO_EFFECT, EAX_EQUALIZER_EFFECT, EAX_FLANGER_EFFECT, EAX_FREQUENCYSHIFTER_EFFECT,
          EAX_VOCALMORPHER_EFFECT, EAX_PITCHSHIFTER_EFFECT, EAX_RINGMODULATOR_EFFECT}) {
        if (guid == known) return E_NOTIMPL;
    }
    return DSERR_INVALIDPARAM;
}

HRESULT CheckField(const FieldSpec& field, const std::byte* at) {
    // Compares in double, which holds every int32, uint32 and float exactly, so ULong values above
    // INT32_MAX and the Long bounds compare without loss.
    const auto inRange = [&field](double value) {
        return value >= field.min && value <= field.max;
    };
    switch (field.type) {
        case Long:
            return inRange(Read<std::int32_t>(at)) ? DS_OK : DSERR_INVALIDPARAM;
        case ULong:
            return inRange(Read<std::uint32_t>(at)) ? DS_OK : DSERR_INVALIDPARAM;
        case Float:
            // NaN fails both comparisons.
            return inRange(Read<float>(at)) ? DS_OK : DSERR_INVALIDPARAM;
        // Only the length is tested against max; min is not used. (0.6, 0.8, 0) has length 1 and
        // passes, while (1, 1, 0) has length about 1.414 and fails.
        case Vector: {
            const auto v = Read<EAXVECTOR>(at);
            const double length =
                std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
            return length <= field.max ? DS_OK : DSERR_INVALIDPARAM;
        }
        // Any set bit outside the mask fails, and min and max play no part. With mask 0x7, 0x5
        // passes and 0x8 fails.
        case Flags:
            return (Read<std::uint32_t>(at) & ~field.mask) == 0 ? DS_OK : DSERR_INVALIDPARAM;
        case SlotGuid:
            return IsSlotGuid(Read<GUID>(at)) ? DS_OK : DSERR_INVALIDPARAM;
        case EffectGuid:
            return CheckEffect(Read<GUID>(at));
    }
    // Reached only for a type value that none of the cases names.
    return DSERR_INVALIDPARAM;
}

}  // namespace

// Sums the fields' wire sizes: the obstruction run gives 4 + 4 = 8, and the EAX 1.0 record gives
// 16.
std::uint32_t FieldRun::Bytes() const {
    std::uint32_t bytes = 0;
    for (const FieldSpec& field : fields) bytes += FieldBytes(field.type);
    return bytes;
}

// `data` points at the run's first field, not at the start of the whole record; each field is
// found at its wire offset minus the first field's. For the occlusion run of the source record,
// `data` starts at lOcclusion. The run must hold at least one field, since front() is read.
HRESULT DecodeRun(const FieldRun& run, const void* data, void* state) {
    const auto* wire = static_cast<const std::byte*>(data);
    const std::uint16_t base = run.fields.front().wireOffset;
    // All fields are checked before any is written, so a failing value leaves state unchanged even
    // when earlier fields in the run were valid.
    for (const FieldSpec& field : run.fields) {
        if (const HRESULT hr = CheckField(field, wire + (field.wireOffset - base)); FAILED(hr)) {
            return hr;
        }
    }
    // The state record is addressed from its start with absolute offsets, unlike the wire record.
    auto* target = static_cast<std::byte*>(state);
    for (const FieldSpec& field : run.fields) {
        const std::byte* from = wire + (field.wireOffset - base);
        std::byte* to = target + field.stateOffset;
        if (field.type == Flags) {
            // Bits of the state word outside the mask are kept and those inside are replaced:
            // state 0x19 with mask 0x7 and incoming 0x4 becomes 0x18 | 0x4 = 0x1C.
            const std::uint32_t kept = Read<std::uint32_t>(to) & ~field.mask;
            const std::uint32_t value = kept | Read<std::uint32_t>(from);
            std::memcpy(to, &value, sizeof value);
        } else {
            // Longs, floats, vectors and GUIDs were checked in the first pass and are copied byte
            // for byte.
            std::memcpy(to, from, FieldBytes(field.type));
        }
    }
    return DS_OK;
}

// The inverse of DecodeRun with the same addressing: `data` receives the run starting at its first
// field, and nothing is checked.
void EncodeRun(const FieldRun& run, const void* state, void* data) {
    const auto* source = static_cast<const std::byte*>(state);
    auto* wire = static_cast<std::byte*>(data);
    const std::uint16_t base = run.fields.front().wireOffset;
    for (const FieldSpec& field : run.fields) {
        const std::byte* from = source + field.stateOffset;
        std::byte* to = wire + (field.wireOffset - base);
        if (field.type == Flags) {
            // Only bits inside the mask are reported, so state bits outside it never reach the
            // program.
            const std::uint32_t value = Read<std::uint32_t>(from) & field.mask;
            std::memcpy(to, &value, sizeof value);
        } else {
            std::memcpy(to, from, FieldBytes(field.type));
        }
    }
}

// Each selector gives WholeOrField its table, the whole-record identifier and the first field's
// identifier; later fields follow in table order.
std::optional<FieldRun> Eax1ReverbRun(std::uint32_t id) {
    return WholeOrField(kEax1Fields, id, DSPROPERTY_EAX_ALL, DSPROPERTY_EAX_ENVIRONMENT);
}

// EAX 2.0 listener identifiers count from DSPROPERTY_EAX20LISTENER_ROOM in kEax2ListenerFields
// order, so field i is that identifier plus i.
std::optional<FieldRun> Eax2ListenerRun(std::uint32_t id) {
    return WholeOrField(kEax2ListenerFields, id, DSPROPERTY_EAX20LISTENER_ALLPARAMETERS,
                        DSPROPERTY_EAX20LISTENER_ROOM);
}

// Identifiers count from the environment field, which is the first row of kReverbFields.
std::optional<FieldRun> ReverbRun(std::uint32_t id) {
    return WholeOrField(kReverbFields, id, DSPROPERTY_EAXLISTENER_ALLPARAMETERS,
                        DSPROPERTY_EAXLISTENER_ENVIRONMENT);
}

// Per-field identifiers count from DSPROPERTY_EAX20BUFFER_DIRECT in kEax2BufferFields order.
std::optional<FieldRun> Eax2BufferRun(std::uint32_t id) {
    return WholeOrField(kEax2BufferFields, id, DSPROPERTY_EAX20BUFFER_ALLPARAMETERS,
                        DSPROPERTY_EAX20BUFFER_DIRECT);
}

std::optional<FieldRun> SourceRun(std::uint32_t id) {
    // The sub-records: obstruction (lObstruction, flObstructionLFRatio), occlusion (four
    // fields from lOcclusion) and exclusion (lExclusion, flExclusionLFRatio).
    switch (id) {
        // The sub-record identifiers are matched before WholeOrField is reached, so they never
        // fall into the per-field mapping.
        case DSPROPERTY_EAXBUFFER_OBSTRUCTIONPARAMETERS:
            return Run(kSourceFields, 4, 2);
        case DSPROPERTY_EAXBUFFER_OCCLUSIONPARAMETERS:
            return Run(kSourceFields, 6, 4);
        case DSPROPERTY_EAXBUFFER_EXCLUSIONPARAMETERS:
            return Run(kSourceFields, 10, 2);
        default:
            return WholeOrField(kSourceFields, id, DSPROPERTY_EAXBUFFER_ALLPARAMETERS,
                                DSPROPERTY_EAXBUFFER_DIRECT);
    }
}

// Context identifiers: field i is EAXCONTEXT_PRIMARYFXSLOTID + i.
std::optional<FieldRun> ContextRun(std::uint32_t id) {
    return WholeOrField(kContextFields, id, EAXCONTEXT_ALLPARAMETERS, EAXCONTEXT_PRIMARYFXSLOTID);
}

// Slot identifiers: field i is EAXFXSLOT_LOADEFFECT + i, so lLock is EAXFXSLOT_LOADEFFECT + 2.
std::optional<FieldRun> FxSlotRun(std::uint32_t id) {
    return WholeOrField(kFxSlotFields, id, EAXFXSLOT_ALLPARAMETERS, EAXFXSLOT_LOADEFFECT);
}

// Send identifiers have no per-field form: each names a whole send record and is returned with its
// fields and the size of the whole wire record.
std::optional<SendLayout> SendRun(std::uint32_t id) {
    switch (id) {
        case EAXSOURCE_SENDPARAMETERS:
            return SendLayout{{kSendFields}, sizeof(EAXSOURCESENDPROPERTIES)};
        case EAXSOURCE_ALLSENDPARAMETERS:
            return SendLayout{{kAllSendFields}, sizeof(EAXSOURCEALLSENDPROPERTIES)};
        case EAXSOURCE_OCCLUSIONSENDPARAMETERS:
            return SendLayout{{kOcclusionSendFields}, sizeof(EAXOCCLUSIONSENDPROPERTIES)};
        case EAXSOURCE_EXCLUSIONSENDPARAMETERS:
            return SendLayout{{kExclusionSendFields}, sizeof(EAXEXCLUSIONSENDPROPERTIES)};
        default:
            return std::nullopt;
    }
}

}  // namespace kalvona::platform::eax
