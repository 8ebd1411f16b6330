/*
 * Tells which EAX levels a device serves by asking a borrowed property set whether each probe
 * property of a level supports both get and set, and selects the EAX 2.0 listener environment. The
 * four level checks differ only in the probe list they hand to one shared check.
 */
#include "bench/device/eax_support.h"

#include <span>

#include "platform/sound/eax/eax_property_sets.h"

namespace kalvona::bench {
namespace {

using namespace platform;

// Both the get and the set bit must be reported.
constexpr std::uint32_t kGetAndSet = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;

bool Supports(IKsPropertySet* propertySet, std::span<const EaxPropertyRef> properties) {
    if (propertySet == nullptr) return false;
    for (const EaxPropertyRef& property : properties) {
        std::uint32_t support = 0;
        // A property that reports only the get bit leaves support & kGetAndSet unequal to
        // kGetAndSet, so the whole level is refused.
        if (!Status::Of(propertySet->QuerySupport(property.set, property.id, &support)) ||
            (support & kGetAndSet) != kGetAndSet) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool EaxSupport::HasEax1() const {
    return Supports(propertySet_, kEax1ProbeProperties);
}

bool EaxSupport::HasEax2() const {
    return Supports(propertySet_, kEax2ProbeProperties);
}

bool EaxSupport::HasEax3() const {
    return Supports(propertySet_, kEax3ProbeProperties);
}

bool EaxSupport::HasEax4() const {
    return Supports(propertySet_, kEax4ProbeProperties);
}

Status EaxSupport::SetEnvironment(std::uint32_t index) const {
    if (propertySet_ == nullptr) return Status::Ok();
    // The preset index goes by address with its size as the property's value; no instance data is
    // passed.
    return Status::Of(propertySet_->Set(DSPROPSETID_EAX20_ListenerProperties,
                                        DSPROPERTY_EAX20LISTENER_ENVIRONMENT, nullptr, 0, &index,
                                        sizeof index));
}

}  // namespace kalvona::bench
