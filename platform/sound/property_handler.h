// The extension point behind IKsPropertySet: driver property sets (EAX) are served by a
// handler that the OpenAL Soft driver gives each device it opens.
//
// The factory in force starts as the EAX layer's (eax/eax_property_handler.h: EAX 1.0 to 4.0
// over EFX), so every program gets EAX without a call at start-up; tests may install another,
// or an empty one. Every device the OpenAL Soft driver opens calls the factory once, right after
// its context is made, and keeps the handler until the device's last object is released.
// Without a factory (or when it returns null) every QuerySupport, Set and Get answers
// E_NOTIMPL.
//
// Threads and context: the driver calls the factory and every handler function, including
// the destructor, with the device's lock held and its ALC context current on the calling
// thread (ALC_EXT_thread_local_context), so a handler may make AL and EFX calls directly
// (alGenEffects, alGenAuxiliaryEffectSlots, alSource3i(source, AL_AUXILIARY_SEND_FILTER, ...),
// alGetProcAddress for the EFX entry points). A handler must not call back into the sound
// layer's objects (that would wait for the lock it runs under) and must not keep the context
// current past its call. The destructor runs before the context is destroyed: delete the EFX
// objects there.
//
// Targets: each call names the buffer whose IKsPropertySet was used. A secondary buffer has
// its own AL source; the primary buffer has none (source 0): properties that belong to the
// listener, context or effect slots are the handler's whichever buffer carries them (the
// programs send them through a small 3D "dummy" buffer that never plays), and properties of
// a source should be refused for source 0.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/sound/direct_sound.h"

namespace kalvona::platform {

// The buffer a property call came through.
struct PropertyTarget {
    ALuint source = 0;        // the buffer's AL source; 0 for a primary buffer
    std::uint32_t flags = 0;  // the buffer's DSBCAPS_* flags as created
};

// What a device offers its handler; valid for the handler's whole life.
class PropertyDevice {
  public:
    virtual ALCdevice* Device() const = 0;
    virtual ALCcontext* Context() const = 0;
    // Auxiliary sends per source the context was created with (ALC_MAX_AUXILIARY_SENDS; the
    // driver asks for 4 when ALC_EXT_EFX is present, 0 without it).
    virtual int AuxiliarySends() const = 0;

  protected:
    ~PropertyDevice() = default;
};

class PropertyHandler {
  public:
    virtual ~PropertyHandler() = default;

    // As IKsPropertySet's functions; pointers are checked by the driver (a non-null `data`
    // for a non-zero length, a non-null `support` and `bytesReturned`).
    virtual HRESULT QuerySupport(const PropertyTarget& target, const GUID& set, std::uint32_t id,
                                 std::uint32_t* support) = 0;
    virtual HRESULT Set(const PropertyTarget& target, const GUID& set, std::uint32_t id,
                        const void* instanceData, std::uint32_t instanceLength, const void* data,
                        std::uint32_t dataLength) = 0;
    virtual HRESULT Get(const PropertyTarget& target, const GUID& set, std::uint32_t id,
                        const void* instanceData, std::uint32_t instanceLength, void* data,
                        std::uint32_t dataLength, std::uint32_t* bytesReturned) = 0;

    // A secondary buffer's source was made (already set up as a 2D or 3D source, not yet
    // playing) or is about to be deleted (stopped, still valid).
    virtual void SourceCreated(const PropertyTarget& target) { (void)target; }
    virtual void SourceDestroyed(const PropertyTarget& target) { (void)target; }
};

using PropertyHandlerFactory = std::function<std::unique_ptr<PropertyHandler>(PropertyDevice&)>;

// Installs the factory for devices opened from now on and returns the previous one; an empty
// function gives devices no handler.
PropertyHandlerFactory InstallPropertyHandlerFactory(PropertyHandlerFactory factory);

// The factory in force (a copy).
PropertyHandlerFactory CurrentPropertyHandlerFactory();

}  // namespace kalvona::platform
