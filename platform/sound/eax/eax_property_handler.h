// EAX 1.0 to 4.0 through IKsPropertySet, rendered with OpenAL Soft's EFX: the property handler
// the OpenAL Soft driver gives every device it opens (the default factory of
// property_handler.h), so every program gets EAX on EFX-capable devices.
//
// Served on a device whose context has ALC_EXT_EFX with at least two auxiliary sends per source
// (EAX 4.0 lets a source feed two slots at once): the EAX 1.0 reverb, EAX 2.0 and 3.0 listener
// and buffer, and EAX 4.0 context, effect slot (with the reverb) and source property sets, every
// identifier of each; QuerySupport answers KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET for
// them. A device without EFX gets no handler, so every property answers E_NOTIMPL there.
//
// Listener, context and slot properties may come through any buffer (programs use a small 3D
// buffer that never plays); buffer and source properties need a secondary buffer and answer
// E_NOTIMPL on the primary buffer. Set refuses values outside the EAX ranges with
// DSERR_INVALIDPARAM and data shorter than the record with DSERR_INVALIDPARAM; Get returns what
// was set (see eax_state.h for what a Set does beyond storing).
#pragma once

#include <memory>

#include "platform/sound/property_handler.h"

namespace kalvona::platform::eax {

// The decision a device's handler rests on.
struct EfxCapabilities {
    bool efxExtension = false;  // ALC_EXT_EFX on the device
    int auxiliarySends = 0;     // sends per source the context was made with
    bool entryPoints = false;   // the EFX functions are there
};
bool ServesEax(const EfxCapabilities& capabilities);

// What the device offers, as ServesEax needs it.
EfxCapabilities CapabilitiesOf(PropertyDevice& device);

// The factory: an EAX handler for `device`, or null when the device cannot serve EAX (or its
// EFX objects cannot be made). Called with the device's context current.
std::unique_ptr<PropertyHandler> MakeEaxPropertyHandler(PropertyDevice& device);

}  // namespace kalvona::platform::eax
