// The EFX objects one device's EAX state sounds through: four auxiliary effect slots (the four
// EAX 4.0 FX slots; slot 0 is also the listener's environment), one effect per slot, and one
// low-pass filter used as a template (a source copies a filter's values when it is attached).
// Every call needs the device's context current on the calling thread.
//
// Sends: a source's EFX send i feeds the i-th slot of its active-slot list when that slot
// renders (by default the primary slot, slot 0, through send 0); other sends are disconnected,
// so a device whose programs use no EAX mixes no wet path at all.
#pragma once

#include <AL/al.h>
#include <AL/efx.h>

#include <memory>

#include "platform/sound/eax/eax_state.h"

namespace kalvona::platform::eax {

// The EFX entry points (alGetProcAddress); Complete() when every one is there.
struct EfxFunctions {
    LPALGENEFFECTS genEffects = nullptr;
    LPALDELETEEFFECTS deleteEffects = nullptr;
    LPALEFFECTI effecti = nullptr;
    LPALEFFECTF effectf = nullptr;
    LPALEFFECTFV effectfv = nullptr;
    LPALGENFILTERS genFilters = nullptr;
    LPALDELETEFILTERS deleteFilters = nullptr;
    LPALFILTERI filteri = nullptr;
    LPALFILTERF filterf = nullptr;
    LPALGENAUXILIARYEFFECTSLOTS genSlots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS deleteSlots = nullptr;
    LPALAUXILIARYEFFECTSLOTI sloti = nullptr;
    LPALAUXILIARYEFFECTSLOTF slotf = nullptr;
    bool Complete() const;
};
const EfxFunctions& Efx();

class EfxRenderer {
  public:
    // Makes the objects in the current context for sources with `sends` auxiliary sends; null
    // when the entry points are missing or the objects cannot be made. Uses the EAX reverb
    // effect, or the standard reverb where the library lacks it.
    static std::unique_ptr<EfxRenderer> Create(int sends);
    ~EfxRenderer();
    EfxRenderer(const EfxRenderer&) = delete;
    EfxRenderer& operator=(const EfxRenderer&) = delete;

    bool UsesEaxReverb() const { return eaxReverb_; }

    void ApplySlot(int index, const EaxSlot& slot);
    void ApplyContext(const EAXCONTEXTPROPERTIES& context);
    // Connects `source`'s sends; with `properties`, also its direct filter and the source
    // properties its EAX record stands for (left at OpenAL's defaults until a program sets an
    // EAX source property).
    void ApplySource(ALuint source, const EaxSource& eax, const EaxState& state, bool properties);
    // Disconnects a source that is about to be deleted from the slots.
    void DetachSource(ALuint source);

  private:
    explicit EfxRenderer(int sends) : sends_(sends) {}
    void LoadReverb(ALuint effect, const EAXREVERBPROPERTIES& reverb);

    int sends_;
    bool eaxReverb_ = true;
    ALuint slots_[EAX_MAX_FXSLOTS] = {};
    ALuint effects_[EAX_MAX_FXSLOTS] = {};
    ALuint filter_ = 0;
};

}  // namespace kalvona::platform::eax
