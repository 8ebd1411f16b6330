// How property data crosses between a program's record and the device's state: each wire
// layout (an EAX 2.0 listener record, an EAX 3.0 buffer record, ...) is a list of fields, each
// with its place in the wire record, its place in the state record it is kept in, its type and
// the range a device accepts. A property is a run of consecutive fields of one layout: the whole
// record, a sub-record (occlusion parameters) or one field.
//
// Several layouts share one state record: the EAX 2.0 listener, the EAX 3.0 listener and the
// EAX 4.0 reverb all read and write one reverb record (EAXLISTENERPROPERTIES); the EAX 2.0
// buffer, EAX 3.0 buffer and EAX 4.0 source one source record (EAXBUFFERPROPERTIES).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/sound/result_codes.h"

namespace kalvona::platform::eax {

enum class FieldType : std::uint8_t {
    Long,        // signed 32-bit, range min..max
    ULong,       // unsigned 32-bit, range min..max
    Float,       // 32-bit float, range min..max
    Vector,      // three floats; length at most max
    Flags,       // unsigned 32-bit with only the bits of `mask`; other state bits are kept
    SlotGuid,    // an effect slot: the null GUID or one of the four slot GUIDs
    EffectGuid,  // an effect: the null GUID or the reverb (other effects are not served)
};

struct FieldSpec {
    std::uint16_t wireOffset;   // bytes into the wire record
    std::uint16_t stateOffset;  // bytes into the state record
    FieldType type;
    float min = 0.0f;
    float max = 0.0f;
    std::uint32_t mask = 0;  // Flags only
};

// A run of fields: the fields [first, first + count) of a layout, consecutive on the wire.
struct FieldRun {
    std::span<const FieldSpec> fields;
    // Bytes the run takes in the wire record.
    std::uint32_t Bytes() const;
};

// Checks every field of `run` in `data` (at least run.Bytes() bytes) and, when all are in
// range, writes them into `state`. DSERR_INVALIDPARAM (nothing written) when one is out of
// range, E_NOTIMPL when an effect GUID names an effect this device does not render.
HRESULT DecodeRun(const FieldRun& run, const void* data, void* state);
// Writes the fields of `run` from `state` into `data` (at least run.Bytes() bytes).
void EncodeRun(const FieldRun& run, const void* state, void* data);

// The layouts and which run each property identifier addresses (none: not a field property).
std::optional<FieldRun> Eax1ReverbRun(std::uint32_t id);    // EAX_REVERBPROPERTIES
std::optional<FieldRun> Eax2ListenerRun(std::uint32_t id);  // EAX20LISTENERPROPERTIES
std::optional<FieldRun> ReverbRun(std::uint32_t id);        // EAX 3.0 listener, EAX 4.0 reverb
std::optional<FieldRun> Eax2BufferRun(std::uint32_t id);    // EAX20BUFFERPROPERTIES
std::optional<FieldRun> SourceRun(std::uint32_t id);        // EAX 3.0 buffer, EAX 4.0 source 0-22
std::optional<FieldRun> ContextRun(std::uint32_t id);       // EAXCONTEXTPROPERTIES
std::optional<FieldRun> FxSlotRun(std::uint32_t id);        // EAXFXSLOTPROPERTIES

// The per-slot source records after their slot GUID (state: EAXSOURCEALLSENDPROPERTIES), for
// EAXSOURCE_SENDPARAMETERS, _ALLSENDPARAMETERS, _OCCLUSIONSENDPARAMETERS and
// _EXCLUSIONSENDPARAMETERS; `recordBytes` is the whole record's size, GUID included.
struct SendLayout {
    FieldRun run;
    std::uint32_t recordBytes;
};
std::optional<SendLayout> SendRun(std::uint32_t id);

}  // namespace kalvona::platform::eax
