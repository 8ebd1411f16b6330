/*
 * Drives the EFX objects behind the EAX emulation, using entry points that Efx() looks up once and
 * that every renderer shares. Create makes four slots, four effects and one low-pass filter in the
 * current context, settling on the EAX reverb or the standard reverb. ApplySlot loads and attaches
 * a slot's reverb, and ApplyContext sets the listener's distance scale. ApplySource turns a
 * source's EAX record into filters and send connections through efx_mapping. The single filter
 * object is rewritten for every use, so each attach must read its values before the next write.
 */
#include "platform/sound/eax/efx_renderer.h"

#include "platform/sound/eax/efx_mapping.h"

namespace kalvona::platform::eax {
namespace {

template <class Function>
Function Lookup(const char* name) {
    // Yields null for an entry point the library does not export, which Complete() then rejects.
    return reinterpret_cast<Function>(alGetProcAddress(name));
}

ALint AlBool(bool value) {
    return value ? AL_TRUE : AL_FALSE;
}

}  // namespace

bool EfxFunctions::Complete() const {
    // All thirteen pointers must be non-null; a partial set makes Create refuse.
    return genEffects && deleteEffects && effecti && effectf && effectfv && genFilters &&
           deleteFilters && filteri && filterf && genSlots && deleteSlots && sloti && slotf;
}

const EfxFunctions& Efx() {
    // Initialized on the first call only, thread-safely under the language's rule for
    // function-local statics; later calls return the same table.
    static const EfxFunctions functions = [] {
        EfxFunctions f;
        f.genEffects = Lookup<LPALGENEFFECTS>("alGenEffects");
        f.deleteEffects = Lookup<LPALDELETEEFFECTS>("alDeleteEffects");
        f.effecti = Lookup<LPALEFFECTI>("alEffecti");
        f.effectf = Lookup<LPALEFFECTF>("alEffectf");
        f.effectfv = Lookup<LPALEFFECTFV>("alEffectfv");
        f.genFilters = Lookup<LPALGENFILTERS>("alGenFilters");
        f.deleteFilters = Lookup<LPALDELETEFILTERS>("alDeleteFilters");
        f.filteri = Lookup<LPALFILTERI>("alFilteri");
        f.filterf = Lookup<LPALFILTERF>("alFilterf");
        f.genSlots = Lookup<LPALGENAUXILIARYEFFECTSLOTS>("alGenAuxiliaryEffectSlots");
        f.deleteSlots = Lookup<LPALDELETEAUXILIARYEFFECTSLOTS>("alDeleteAuxiliaryEffectSlots");
        f.sloti = Lookup<LPALAUXILIARYEFFECTSLOTI>("alAuxiliaryEffectSloti");
        f.slotf = Lookup<LPALAUXILIARYEFFECTSLOTF>("alAuxiliaryEffectSlotf");
        return f;
    }();
    return functions;
}

std::unique_ptr<EfxRenderer> EfxRenderer::Create(int sends) {
    const EfxFunctions& efx = Efx();
    // A renderer with no send could feed no slot, so sends below 1 make no renderer.
    if (!efx.Complete() || sends < 1) return nullptr;
    std::unique_ptr<EfxRenderer> made(new EfxRenderer(sends));
    // Clears any earlier error, so the checks below see only errors from the generation calls.
    alGetError();
    efx.genSlots(EAX_MAX_FXSLOTS, made->slots_);
    if (alGetError() != AL_NO_ERROR) {
        // A failed step zeroes its own ids so the destructor skips them. The destructor runs when
        // the return drops `made`, and it still deletes the objects from the earlier steps.
        std::fill(std::begin(made->slots_), std::end(made->slots_), 0u);
        return nullptr;
    }
    efx.genEffects(EAX_MAX_FXSLOTS, made->effects_);
    if (alGetError() != AL_NO_ERROR) {
        std::fill(std::begin(made->effects_), std::end(made->effects_), 0u);
        return nullptr;
    }
    efx.genFilters(1, &made->filter_);
    if (alGetError() != AL_NO_ERROR) {
        made->filter_ = 0;
        return nullptr;
    }
    efx.filteri(made->filter_, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    // If the library rejects the EAX reverb type, the check clears the error and the effect falls
    // back to the standard reverb; LoadReverb then writes only the standard parameters.
    efx.effecti(made->effects_[0], AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    if (alGetError() != AL_NO_ERROR) {
        made->eaxReverb_ = false;
        efx.effecti(made->effects_[0], AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    }
    // A failure here, in the filter type or the fallback type, drops `made`, whose destructor
    // deletes everything generated so far.
    return alGetError() == AL_NO_ERROR ? std::move(made) : nullptr;
}

EfxRenderer::~EfxRenderer() {
    const EfxFunctions& efx = Efx();
    // Slots first: they hold copies of the effects, and no source feeds them any more.
    if (slots_[0] != 0) efx.deleteSlots(EAX_MAX_FXSLOTS, slots_);
    if (effects_[0] != 0) efx.deleteEffects(EAX_MAX_FXSLOTS, effects_);
    if (filter_ != 0) efx.deleteFilters(1, &filter_);
}

void EfxRenderer::LoadReverb(ALuint effect, const EAXREVERBPROPERTIES& reverb) {
    const EfxFunctions& efx = Efx();
    const EfxReverbParameters p = ToEfxReverb(reverb);
    // The type is set again on each load, and the branch follows the type Create settled on,
    // because the EAX reverb parameter names belong to the EAX reverb type only.
    if (eaxReverb_) {
        efx.effecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        efx.effectf(effect, AL_EAXREVERB_DENSITY, p.density);
        efx.effectf(effect, AL_EAXREVERB_DIFFUSION, p.diffusion);
        efx.effectf(effect, AL_EAXREVERB_GAIN, p.gain);
        efx.effectf(effect, AL_EAXREVERB_GAINHF, p.gainHF);
        efx.effectf(effect, AL_EAXREVERB_GAINLF, p.gainLF);
        efx.effectf(effect, AL_EAXREVERB_DECAY_TIME, p.decayTime);
        efx.effectf(effect, AL_EAXREVERB_DECAY_HFRATIO, p.decayHFRatio);
        efx.effectf(effect, AL_EAXREVERB_DECAY_LFRATIO, p.decayLFRatio);
        efx.effectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, p.reflectionsGain);
        efx.effectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, p.reflectionsDelay);
        efx.effectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, p.reflectionsPan.data());
        efx.effectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, p.lateReverbGain);
        efx.effectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, p.lateReverbDelay);
        efx.effectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, p.lateReverbPan.data());
        efx.effectf(effect, AL_EAXREVERB_ECHO_TIME, p.echoTime);
        efx.effectf(effect, AL_EAXREVERB_ECHO_DEPTH, p.echoDepth);
        efx.effectf(effect, AL_EAXREVERB_MODULATION_TIME, p.modulationTime);
        efx.effectf(effect, AL_EAXREVERB_MODULATION_DEPTH, p.modulationDepth);
        efx.effectf(effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.airAbsorptionGainHF);
        efx.effectf(effect, AL_EAXREVERB_HFREFERENCE, p.hfReference);
        efx.effectf(effect, AL_EAXREVERB_LFREFERENCE, p.lfReference);
        efx.effectf(effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.roomRolloffFactor);
        efx.effecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, AlBool(p.decayHFLimit));
        return;
    }
    // The standard reverb has no low-frequency, pan, echo, modulation or reference controls.
    efx.effecti(effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    efx.effectf(effect, AL_REVERB_DENSITY, p.density);
    efx.effectf(effect, AL_REVERB_DIFFUSION, p.diffusion);
    efx.effectf(effect, AL_REVERB_GAIN, p.gain);
    efx.effectf(effect, AL_REVERB_GAINHF, p.gainHF);
    efx.effectf(effect, AL_REVERB_DECAY_TIME, p.decayTime);
    efx.effectf(effect, AL_REVERB_DECAY_HFRATIO, p.decayHFRatio);
    efx.effectf(effect, AL_REVERB_REFLECTIONS_GAIN, p.reflectionsGain);
    efx.effectf(effect, AL_REVERB_REFLECTIONS_DELAY, p.reflectionsDelay);
    efx.effectf(effect, AL_REVERB_LATE_REVERB_GAIN, p.lateReverbGain);
    efx.effectf(effect, AL_REVERB_LATE_REVERB_DELAY, p.lateReverbDelay);
    efx.effectf(effect, AL_REVERB_AIR_ABSORPTION_GAINHF, p.airAbsorptionGainHF);
    efx.effectf(effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, p.roomRolloffFactor);
    efx.effecti(effect, AL_REVERB_DECAY_HFLIMIT, AlBool(p.decayHFLimit));
}

void EfxRenderer::ApplySlot(int index, const EaxSlot& slot) {
    const EfxFunctions& efx = Efx();
    // index must lie in 0..EAX_MAX_FXSLOTS-1; the slot's effect object has the same index.
    const ALuint target = slots_[index];
    if (slot.Renders()) {
        LoadReverb(effects_[index], slot.reverb);
        // The slot takes a copy of the effect's values: attach again after every change.
        efx.sloti(target, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effects_[index]));
    } else {
        // A slot that does not render carries the null effect, so anything still sending to it
        // adds nothing to the wet path.
        efx.sloti(target, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    }
    efx.slotf(target, AL_EFFECTSLOT_GAIN, MillibelsToGain(slot.properties.lVolume));
    // The EFX automatic send adjustment follows the slot's environment flag.
    efx.sloti(target, AL_EFFECTSLOT_AUXILIARY_SEND_AUTO,
              AlBool((slot.properties.ulFlags & EAXFXSLOTFLAGS_ENVIRONMENT) != 0));
}

void EfxRenderer::ApplyContext(const EAXCONTEXTPROPERTIES& context) {
    // Scales OpenAL's distance units to metres for the current context's listener.
    alListenerf(AL_METERS_PER_UNIT, context.flDistanceFactor);
}

void EfxRenderer::ApplySource(ALuint source, const EaxSource& eax, const EaxState& state,
                              bool properties) {
    const EfxFunctions& efx = Efx();
    // A source takes a copy of the filter's values when it is attached.
    const auto attachFilter = [&](const LowPass& filter) -> ALint {
        // An identity filter is not attached at all, which leaves the path unfiltered.
        if (filter.IsIdentity()) return AL_FILTER_NULL;
        efx.filterf(filter_, AL_LOWPASS_GAIN, filter.gain);
        efx.filterf(filter_, AL_LOWPASS_GAINHF, filter.gainHF);
        return static_cast<ALint>(filter_);
    };
    if (properties) {
        // Arguments are evaluated before alSourcei, so the filter already holds the direct-path
        // values when the source copies them.
        alSourcei(source, AL_DIRECT_FILTER, attachFilter(DirectPath(eax, state)));
        const SourceExtras extras = ToSourceExtras(eax, state.Context());
        alSourcef(source, AL_AIR_ABSORPTION_FACTOR, extras.airAbsorptionFactor);
        alSourcef(source, AL_ROOM_ROLLOFF_FACTOR, extras.roomRolloffFactor);
        alSourcef(source, AL_CONE_OUTER_GAINHF, extras.coneOuterGainHF);
        alSourcei(source, AL_DIRECT_FILTER_GAINHF_AUTO, AlBool(extras.directHFAuto));
        alSourcei(source, AL_AUXILIARY_SEND_FILTER_GAIN_AUTO, AlBool(extras.sendGainAuto));
        alSourcei(source, AL_AUXILIARY_SEND_FILTER_GAINHF_AUTO, AlBool(extras.sendHFAuto));
    }
    const auto active = ActiveSlots(eax, state);
    for (int send = 0; send < sends_ && send < EAX_MAX_FXSLOTS; ++send) {
        // Send i feeds active entry i. Example: with 2 sends and an active list resolving to 0, 2,
        // -1, 1, send 0 feeds slot 0, send 1 feeds slot 2, and slot 1 is not fed. Sends past the
        // active list, or to a slot that does not render, are disconnected.
        const int slot = send < EAX_MAX_ACTIVE_FXSLOTS ? active[send] : -1;
        if (slot >= 0 && state.Slot(slot).Renders()) {
            // SendPath's values are written into the shared filter just before this call reads it,
            // so each send gets its own values despite the single filter object.
            alSource3i(source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slots_[slot]), send,
                       attachFilter(SendPath(eax, slot)));
        } else {
            alSource3i(source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, send, AL_FILTER_NULL);
        }
    }
}

void EfxRenderer::DetachSource(ALuint source) {
    // Clears every send the renderer may have connected, over the same range that ApplySource
    // walks.
    for (int send = 0; send < sends_ && send < EAX_MAX_FXSLOTS; ++send) {
        alSource3i(source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, send, AL_FILTER_NULL);
    }
}

}  // namespace kalvona::platform::eax
