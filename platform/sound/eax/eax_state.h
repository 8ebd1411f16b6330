// What an EAX device remembers, and what each property call does to it: the EAX 4.0 context,
// its four effect slots (slot 0 is also the EAX 1.0, 2.0 and 3.0 listener's reverb), the EAX 1.0
// reverb record, and per source its EAX source record, its share of each slot and the slots it
// feeds. No OpenAL here: EfxRenderer turns the state into sound.
//
// Decisions a program can see:
// - Changes take effect at once. The "deferred" bit of EAX 2.0 and 3.0 identifiers is accepted
//   and ignored (a deferred change is applied immediately; the commit, identifier 0, does
//   nothing), since the renderer applies a change in one step anyway.
// - A slot renders nothing until a program first sets one of its properties (for slot 0: any
//   listener property), so programs that never use EAX hear and pay for no reverb.
// - Slot 0 starts with the reverb loaded, slots 1 to 3 empty; all start unlocked. Only the
//   reverb can be loaded (other EAX effects answer E_NOTIMPL). A locked slot refuses to change
//   its effect (DSERR_INVALIDCALL). Loading another effect resets the reverb to "Generic".
// - Setting an environment (EAX 2.0 listener ENVIRONMENT, EAX 3.0 listener or EAX 4.0 reverb
//   ENVIRONMENT) loads that preset's whole record; 26 (undefined) keeps the other fields.
//   Setting the environment size alone rescales the fields its flags name; the whole record
//   (ALLPARAMETERS) is taken as it is.
// - EAX 1.0: an environment brings its EAX 1.0 preset and the preset's full reverb record;
//   volume, decay time and damping that differ from the preset then adjust that record (see
//   ReverbFromEax1). Each EAX 1.0 call rebuilds slot 0's reverb from the EAX 1.0 record, and
//   its Get returns that record as last set, whatever later listener calls changed.
// - Set takes data longer than the record and ignores the rest (a later EAX version's longer
//   record, for instance); Get writes the record and reports its size. Arrays of per-slot
//   records must be whole records.
#pragma once

#include <cstdint>

#include "platform/sound/eax/eax_records.h"
#include "platform/sound/result_codes.h"

namespace kalvona::platform::eax {

// Which property set a GUID names.
enum class SetKind {
    None,
    Eax1Reverb,
    Eax2Listener,
    Eax2Buffer,
    Eax3Listener,
    Eax3Buffer,
    Eax4Context,
    Eax4Slot,
    Eax4Source,
};
struct SetRef {
    SetKind kind = SetKind::None;
    int slot = -1;  // Eax4Slot: 0..3
};
SetRef ClassifySet(const GUID& set);
// The sets whose properties belong to one source (a secondary buffer).
bool IsSourceSet(SetKind kind);

struct EaxSlot {
    EAXFXSLOTPROPERTIES properties;
    EAXREVERBPROPERTIES reverb;  // kept whichever effect is loaded
    bool live = false;           // a program has set one of its properties
    bool HoldsReverb() const { return properties.guidLoadEffect == EAX_REVERB_EFFECT; }
    // The slot makes sound: it is live and holds an effect.
    bool Renders() const { return live && HoldsReverb(); }
};

struct EaxSource {
    EAXBUFFERPROPERTIES properties = kEaxDefaultSource;
    EAXSOURCEALLSENDPROPERTIES sends[EAX_MAX_FXSLOTS] = {kEaxDefaultSend, kEaxDefaultSend,
                                                         kEaxDefaultSend, kEaxDefaultSend};
    EAXACTIVEFXSLOTS active = kEaxDefaultActiveSlots;
};

// What a Set changed, for the renderer.
struct Changes {
    std::uint32_t slots = 0;  // bit k: slot k's effect, volume or flags
    bool source = false;      // the source the call came through
    bool allSources = false;  // every source (the primary slot or the air absorption changed)
    bool context = false;     // the distance factor
};

class EaxState {
  public:
    EaxState();

    // Whether `id` of `set` is served (identifiers already without the deferred bit).
    bool Serves(SetRef set, std::uint32_t id) const;

    // `source` is the calling buffer's record (null for the primary buffer); the caller
    // refuses source sets without one. Data lengths: at least the record's size.
    HRESULT Set(SetRef set, std::uint32_t id, EaxSource* source, const void* data,
                std::uint32_t length, Changes& changes);
    HRESULT Get(SetRef set, std::uint32_t id, const EaxSource* source, void* data,
                std::uint32_t length, std::uint32_t& returned) const;

    const EaxSlot& Slot(int index) const { return slots_[index]; }
    const EAXCONTEXTPROPERTIES& Context() const { return context_; }
    // The slot a GUID names for a source (0..3): a slot GUID, or the primary slot's; -1 for the
    // null GUID, a null primary slot or anything else.
    int ResolveSlot(const GUID& guid) const;

  private:
    HRESULT SetReverb(int slot, bool eax2, std::uint32_t id, const void* data,
                      std::uint32_t length);
    HRESULT SetEax1(std::uint32_t id, const void* data, std::uint32_t length);
    HRESULT SetSlot(int slot, std::uint32_t id, const void* data, std::uint32_t length);
    HRESULT SetSends(EaxSource& source, std::uint32_t id, const void* data, std::uint32_t length);
    HRESULT GetSends(const EaxSource& source, std::uint32_t id, void* data, std::uint32_t length,
                     std::uint32_t& returned) const;

    EAXCONTEXTPROPERTIES context_ = kEaxDefaultContext;
    EAX_REVERBPROPERTIES eax1_;
    EaxSlot slots_[EAX_MAX_FXSLOTS];
};

// The reverb record an EAX 1.0 record stands for: the environment's preset record, with the
// room level moved by the ratio of `eax1`'s volume to the preset's (a linear level), and the
// decay time and HF decay ratio taken from `eax1` (decay time in seconds; damping as the HF
// decay ratio, clamped to 0.1..2) where they differ from the environment's EAX 1.0 preset.
EAXREVERBPROPERTIES ReverbFromEax1(const EAX_REVERBPROPERTIES& eax1);

// `reverb` after its environment size changed from `oldSize` to reverb.flEnvironmentSize: the
// fields its flags name follow the size (times in proportion, reflection and reverb levels
// down by 20·log10 of the ratio in dB), kept within their ranges.
void ScaleForEnvironmentSize(EAXREVERBPROPERTIES& reverb, float oldSize);

}  // namespace kalvona::platform::eax
