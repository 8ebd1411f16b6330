/*
 * Speaks EAX 2 and EAX 3 to the device through IKsPropertySet. The support probes walk a property
 * table and ask each entry for both get and set support. Every setter packs one typed value and
 * sends it in a single Set call, on propertySet_ for the listener or on the `source` passed in for
 * the emitter. A missing listener set makes a setter fail, while a missing source makes it succeed
 * without a call.
 */
#include "positioning/sound/eax_listener.h"

#include <cmath>

#include "platform/sound/eax/eax_property_sets.h"
#include "platform/sound/eax/eax_records.h"
#include "positioning/sound/eax3_interpolation.h"
#include "positioning/sound/eax_environments.h"

namespace kalvona::positioning {

using namespace platform;

namespace {

// Asked twice; the first answer is thrown away.
bool SupportedOnSecondAsking(IKsPropertySet& propertySet, const EaxPropertyRef& property) {
    std::uint32_t support = 0;
    propertySet.QuerySupport(property.set, property.id, &support);
    support = 0;
    const Status status = Status::Of(propertySet.QuerySupport(property.set, property.id, &support));
    // Both bits are needed: a property that can only be read, or only written, counts as
    // unsupported.
    constexpr std::uint32_t kBoth = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    return status.ok() && (support & kBoth) == kBoth;
}

// N is the array's declared size, so a probe table passed by name is walked in full, in its order,
// up to the first property not served; a null property set is never supported.
template <std::size_t N>
bool AllSupported(IKsPropertySet* propertySet, const EaxPropertyRef (&properties)[N]) {
    if (propertySet == nullptr) return false;
    for (const EaxPropertyRef& property : properties) {
        if (!SupportedOnSecondAsking(*propertySet, property)) return false;
    }
    return true;
}

// Why a listener call was not made.
const char* const kNoPropertySet = "no property set";
const char* const kNoEnvironment = "no such environment";

template <class T>
Status SetValue(IKsPropertySet& target, const GUID& set, std::uint32_t id, const T& value) {
    // No instance data is passed and the payload is `value` itself with sizeof value, so the
    // argument's C++ type fixes the size the driver receives: std::int32_t for millibels,
    // EAXVECTOR for pans, the listener record for a blend.
    return Status::Of(target.Set(set, id, nullptr, 0, &value, sizeof value));
}

Status SetMillibels(IKsPropertySet* source, const GUID& set, std::uint32_t id, float amount,
                    float factor) {
    // Unlike the listener setters, a missing source is no failure: an emitter made outside the EAX
    // modes carries no property set.
    if (source == nullptr) return Status::Ok();
    // For example obstruction 0.5 with factor −9000 sends −4500 millibels; an amount of 0 sends 0.
    const std::int32_t millibels = TruncToInt32(amount * factor);
    return SetValue(*source, set, id, millibels);
}

}  // namespace

bool EaxListener::Eax2Supported() const {
    return AllSupported(propertySet_, kEax2ProbeProperties);
}

bool EaxListener::Eax3Supported() const {
    return AllSupported(propertySet_, kEax3ProbeProperties);
}

Status EaxListener::SetEax2Environment(std::uint32_t environment) const {
    if (propertySet_ == nullptr) return Status::Failed(kNoPropertySet);
    return SetValue(*propertySet_, DSPROPSETID_EAX20_ListenerProperties,
                    DSPROPERTY_EAX20LISTENER_ENVIRONMENT, environment);
}

Status EaxListener::SetEax3Environments(std::uint32_t environment1, std::uint32_t environment2,
                                        float ratio) const {
    // Both presets are looked up before the property set is checked, so a null property set is
    // reported ahead of an unknown environment.
    const EAXLISTENERPROPERTIES* first = EnvironmentPreset(environment1);
    const EAXLISTENERPROPERTIES* second = EnvironmentPreset(environment2);
    if (propertySet_ == nullptr) return Status::Failed(kNoPropertySet);
    if (first == nullptr || second == nullptr) return Status::Failed(kNoEnvironment);
    EAXLISTENERPROPERTIES blended;
    // The built-in presets always pass the check; a record that did not would be sent
    // nowhere rather than half-blended.
    if (!InterpolateEax3Listener(*first, *second, ratio, blended, true)) {
        return Status::Failed("environments out of range");
    }
    return SetValue(*propertySet_, DSPROPSETID_EAX30_ListenerProperties,
                    DSPROPERTY_EAXLISTENER_ALLPARAMETERS, blended);
}

Status EaxListener::SetEax3Pan(float angle, float magnitude) const {
    if (propertySet_ == nullptr) return Status::Failed(kNoPropertySet);
    float length = magnitude;
    // For example 0.05 becomes 0.2, 0.15 and 0.4 pass unchanged, 0.9 becomes 0.7.
    if (magnitude < 0.1f) {
        length = 0.2f;
    } else if (magnitude > 0.7f) {
        length = 0.7f;
    }
    const float radians = angle * kRadiansPerDegree;
    // Angle 0 points along +y and 90 degrees along +x: angle 90 with magnitude 0.5 gives about
    // (0.5, 0, 0). The same vector goes to both pans.
    const EAXVECTOR pan{length * std::sin(radians), length * std::cos(radians), 0.0f};
    if (Status status = SetValue(*propertySet_, DSPROPSETID_EAX30_ListenerProperties,
                                 DSPROPERTY_EAXLISTENER_REFLECTIONSPAN, pan);
        !status) {
        // A failure here skips the reverb pan; a failure of the later call leaves the reflections
        // pan already sent.
        return status;
    }
    return SetValue(*propertySet_, DSPROPSETID_EAX30_ListenerProperties,
                    DSPROPERTY_EAXLISTENER_REVERBPAN, pan);
}

Status EaxListener::SetEax2Occlusion(IKsPropertySet* source, float amount) const {
    return SetMillibels(source, DSPROPSETID_EAX20_BufferProperties,
                        DSPROPERTY_EAX20BUFFER_OCCLUSION, amount, -3000.0f);
}

Status EaxListener::SetEax2Obstruction(IKsPropertySet* source, float amount) const {
    return SetMillibels(source, DSPROPSETID_EAX20_BufferProperties,
                        DSPROPERTY_EAX20BUFFER_OBSTRUCTION, amount, -9000.0f);
}

Status EaxListener::SetEax3Occlusion(IKsPropertySet* source, float amount) const {
    return SetMillibels(source, DSPROPSETID_EAX30_BufferProperties, DSPROPERTY_EAXBUFFER_OCCLUSION,
                        amount, -3000.0f);
}

Status EaxListener::SetEax3Obstruction(IKsPropertySet* source, float amount) const {
    return SetMillibels(source, DSPROPSETID_EAX30_BufferProperties,
                        DSPROPERTY_EAXBUFFER_OBSTRUCTION, amount, -9000.0f);
}

Status EaxListener::SetEax3Exclusion(IKsPropertySet* source, float amount) const {
    return SetMillibels(source, DSPROPSETID_EAX30_BufferProperties, DSPROPERTY_EAXBUFFER_EXCLUSION,
                        amount, -7000.0f);
}

}  // namespace kalvona::positioning
