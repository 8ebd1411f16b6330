/*
 * Serves EAX property sets by pairing an EaxState, which stores and checks the records, with an
 * EfxRenderer, which turns them into EFX objects. Set and Get classify the set GUID, reject
 * targets the set cannot reach, remove the deferred bit where it applies, and hand the work to
 * EaxState. A Set fills a Changes summary, and Apply turns it into renderer calls for changed
 * slots, the context and the affected sources. Sources live in a map from SourceCreated to
 * SourceDestroyed. The mask of slots that make sound is kept so that a change in it re-applies
 * every source.
 */
#include "platform/sound/eax/eax_property_handler.h"

#include <unordered_map>

#include "platform/sound/eax/eax_state.h"
#include "platform/sound/eax/efx_renderer.h"

namespace kalvona::platform::eax {
namespace {

// EAX 4.0 sources feed up to two slots at once, one send each.
constexpr int kSendsNeeded = EAX_MAX_ACTIVE_FXSLOTS;

// EAX 2.0 and 3.0 identifiers may carry the deferred bit; changes apply at once either way.
std::uint32_t PlainId(SetRef set, std::uint32_t id) {
    switch (set.kind) {
        case SetKind::Eax2Listener:
        case SetKind::Eax2Buffer:
        case SetKind::Eax3Listener:
        case SetKind::Eax3Buffer:
            return id & ~DSPROPERTY_EAX_DEFERRED;
        default:
            return id;
    }
}

class EaxPropertyHandler final : public PropertyHandler {
  public:
    explicit EaxPropertyHandler(std::unique_ptr<EfxRenderer> renderer)
        : renderer_(std::move(renderer)) {
        // Every slot is pushed to the renderer once, so the EFX slots match state_ before any Set
        // arrives.
        for (int k = 0; k < EAX_MAX_FXSLOTS; ++k) renderer_->ApplySlot(k, state_.Slot(k));
    }

    HRESULT QuerySupport(const PropertyTarget& target, const GUID& set, std::uint32_t id,
                         std::uint32_t* support) override {
        *support = 0;
        const SetRef ref = ClassifySet(set);
        // support is cleared first, so it reads 0 whenever E_NOTIMPL is returned; otherwise both
        // get and set are reported together.
        if (!Addressable(ref, target) || !state_.Serves(ref, PlainId(ref, id))) return E_NOTIMPL;
        *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
        return S_OK;
    }

    HRESULT Set(const PropertyTarget& target, const GUID& set, std::uint32_t id, const void*,
                std::uint32_t, const void* data, std::uint32_t dataLength) override {
        const SetRef ref = ClassifySet(set);
        if (!Addressable(ref, target)) return E_NOTIMPL;
        // Addressable has already required a known source for source sets, so entry can be null
        // only for listener, context and slot sets.
        Entry* entry = Find(target.source);
        Changes changes;
        const HRESULT hr = state_.Set(ref, PlainId(ref, id), entry ? &entry->eax : nullptr, data,
                                      dataLength, changes);
        if (FAILED(hr)) return hr;
        // touched is sticky for the entry's lifetime; later re-applies of every source pass it to
        // the renderer.
        if (changes.source) entry->touched = true;
        Apply(changes, target.source);
        return hr;
    }

    HRESULT Get(const PropertyTarget& target, const GUID& set, std::uint32_t id, const void*,
                std::uint32_t, void* data, std::uint32_t dataLength,
                std::uint32_t* bytesReturned) override {
        const SetRef ref = ClassifySet(set);
        if (!Addressable(ref, target)) return E_NOTIMPL;
        const Entry* entry = Find(target.source);
        return state_.Get(ref, PlainId(ref, id), entry ? &entry->eax : nullptr, data, dataLength,
                          *bytesReturned);
    }

    void SourceCreated(const PropertyTarget& target) override {
        Entry& entry = sources_[target.source];
        // When no slot renders, the new source is left alone; it is applied, with touched false,
        // once a later Set changes the rendering mask.
        if (renderingSlots_ != 0) renderer_->ApplySource(target.source, entry.eax, state_, false);
    }

    void SourceDestroyed(const PropertyTarget& target) override {
        // The renderer detaches the source before its entry and EAX record are dropped from the
        // map.
        renderer_->DetachSource(target.source);
        sources_.erase(target.source);
    }

  private:
    struct Entry {
        EaxSource eax;
        bool touched = false;  // a program set one of its EAX properties
    };

    // Source sets need a secondary buffer the handler knows.
    bool Addressable(SetRef ref, const PropertyTarget& target) const {
        if (ref.kind == SetKind::None) return false;
        return !IsSourceSet(ref.kind) || sources_.contains(target.source);
    }

    Entry* Find(ALuint source) {
        const auto found = sources_.find(source);
        return found == sources_.end() ? nullptr : &found->second;
    }

    std::uint32_t RenderingSlots() const {
        std::uint32_t mask = 0;
        for (int k = 0; k < EAX_MAX_FXSLOTS; ++k) {
            // For example, slots 0 and 2 rendering gives mask 0b101 = 5.
            if (state_.Slot(k).Renders()) mask |= 1u << k;
        }
        return mask;
    }

    void Apply(const Changes& changes, ALuint source) {
        for (int k = 0; k < EAX_MAX_FXSLOTS; ++k) {
            if (changes.slots & (1u << k)) renderer_->ApplySlot(k, state_.Slot(k));
        }
        if (changes.context) renderer_->ApplyContext(state_.Context());
        // Sends follow which slots make sound and which slot is the primary one.
        const std::uint32_t rendering = RenderingSlots();
        const bool renderingChanged = rendering != renderingSlots_;
        renderingSlots_ = rendering;
        // A change in the mask re-applies every source, because their sends depend on which slots
        // sound. For example, the mask goes from 1 to 3 when slot 1 starts rendering.
        if (changes.allSources || renderingChanged) {
            for (const auto& [id, entry] : sources_) {
                renderer_->ApplySource(id, entry.eax, state_, entry.touched);
            }
        } else if (changes.source) {
            // at() is used because changes.source only follows a Set that had this source's entry.
            const Entry& entry = sources_.at(source);
            renderer_->ApplySource(source, entry.eax, state_, true);
        }
    }

    std::unique_ptr<EfxRenderer> renderer_;
    EaxState state_;
    std::unordered_map<ALuint, Entry> sources_;
    std::uint32_t renderingSlots_ = 0;  // bit k: slot k makes sound (EaxSlot::Renders)
};

}  // namespace

bool ServesEax(const EfxCapabilities& capabilities) {
    // All three conditions are needed: the extension, the loaded EFX functions, and enough sends
    // per source for the most slots an EAX 4.0 source feeds at once.
    return capabilities.efxExtension && capabilities.entryPoints &&
           capabilities.auxiliarySends >= kSendsNeeded;
}

EfxCapabilities CapabilitiesOf(PropertyDevice& device) {
    EfxCapabilities capabilities;
    capabilities.efxExtension = device.Device() != nullptr &&
                                alcIsExtensionPresent(device.Device(), "ALC_EXT_EFX") == ALC_TRUE;
    capabilities.auxiliarySends = device.AuxiliarySends();
    capabilities.entryPoints = Efx().Complete();
    return capabilities;
}

std::unique_ptr<PropertyHandler> MakeEaxPropertyHandler(PropertyDevice& device) {
    // The capability check comes before any EFX object is made; a null handler leaves the device
    // without EAX.
    if (!ServesEax(CapabilitiesOf(device))) return nullptr;
    std::unique_ptr<EfxRenderer> renderer = EfxRenderer::Create(device.AuxiliarySends());
    if (!renderer) return nullptr;
    return std::make_unique<EaxPropertyHandler>(std::move(renderer));
}

}  // namespace kalvona::platform::eax
