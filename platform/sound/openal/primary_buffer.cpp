/*
 * Implements the primary buffer as a front for state held in the shared DeviceCore: the output
 * format, the listener's volume, position and orientation, and a playing flag. It keeps no audio
 * data of its own, so the calls for data and cursors only return errors. The setters check their
 * arguments, take the core's guard, write the core's listener fields and call ApplyListener. Each
 * change therefore reaches the core at once, whatever the apply flag says. Property-set calls are
 * passed to the core together with this buffer's target.
 */
#include "platform/sound/openal/primary_buffer.h"

#include <cmath>

#include "platform/sound/buffer_validation.h"

namespace kalvona::platform::openal {
namespace {

// Rejects NaN and infinities before they are stored in the listener.
bool Finite(float x, float y, float z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// This is an exact zero test, so a vector with any non-zero component, however small, passes.
bool Zero(float x, float y, float z) {
    return x == 0.0f && y == 0.0f && z == 0.0f;
}

}  // namespace

HRESULT PrimaryBuffer::Create(const std::shared_ptr<DeviceCore>& core,
                              const DSBUFFERDESC& description, IDirectSoundBuffer** buffer) {
    // The object owns itself from here: its last Release deletes it.
    *buffer = static_cast<IDirectSoundBuffer*>(new PrimaryBuffer(core, description.dwFlags));
    return DS_OK;
}

std::uint32_t PrimaryBuffer::AddRef() {
    return ++references_;
}

std::uint32_t PrimaryBuffer::Release() {
    const std::uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT PrimaryBuffer::QueryInterface(InterfaceId id, Unknown** facet) {
    if (facet == nullptr) return E_INVALIDARG;
    *facet = nullptr;
    // Every facet shares the one reference count, so each successful query adds a reference to the
    // whole object.
    switch (id) {
        case InterfaceId::DirectSoundBuffer:
            *facet = static_cast<IDirectSoundBuffer*>(this);
            break;
        case InterfaceId::DirectSound3DListener:
            // Without DSBCAPS_CTRL3D the listener facet is refused.
            if ((flags_ & DSBCAPS_CTRL3D) == 0) return E_NOINTERFACE;
            *facet = static_cast<IDirectSound3DListener*>(this);
            break;
        case InterfaceId::KsPropertySet:
            *facet = static_cast<IKsPropertySet*>(this);
            break;
        // These facets belong to secondary buffers, so they are refused here.
        case InterfaceId::DirectSoundBuffer8:
        case InterfaceId::DirectSound3DBuffer:
            return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT PrimaryBuffer::GetCaps(std::uint32_t* flags, std::uint32_t* bufferBytes) {
    // Either out pointer may be null, but not both at once.
    if (flags == nullptr && bufferBytes == nullptr) return DSERR_INVALIDPARAM;
    if (flags != nullptr) *flags = flags_;
    // The size is reported as 0 bytes because the buffer has no storage.
    if (bufferBytes != nullptr) *bufferBytes = 0;
    return DS_OK;
}

HRESULT PrimaryBuffer::SetFormat(const WAVEFORMATEX* format) {
    if (format == nullptr) return DSERR_INVALIDPARAM;
    // The level is checked before the format, so a caller whose level is too low gets
    // DSERR_PRIOLEVELNEEDED even when the format is bad.
    if (core_->CooperativeLevel() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (const HRESULT hr = ValidatePcmFormat(*format); FAILED(hr)) return hr;
    DeviceCore::Guard guard(*core_);
    // The core decides whether the format is accepted, and its result is returned unchanged.
    return core_->SetPrimaryFormat(*format);
}

HRESULT PrimaryBuffer::GetFormat(WAVEFORMATEX* format) {
    if (format == nullptr) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    *format = core_->PrimaryFormat();
    return DS_OK;
}

HRESULT PrimaryBuffer::SetVolume(std::int32_t volume) {
    if ((flags_ & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    // The control check comes first, so a buffer without CTRLVOLUME gets DSERR_CONTROLUNAVAIL even
    // for an out-of-range value.
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    // The core stores the DirectSound millibel value, and ApplyListener is the step that passes it
    // on.
    core_->listener.volume = volume;
    core_->ApplyListener();
    return DS_OK;
}

HRESULT PrimaryBuffer::GetVolume(std::int32_t* volume) {
    if (volume == nullptr) return DSERR_INVALIDPARAM;
    // A null pointer is reported before a missing control.
    if ((flags_ & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    DeviceCore::Guard guard(*core_);
    *volume = core_->listener.volume;
    return DS_OK;
}

HRESULT PrimaryBuffer::GetStatus(std::uint32_t* status) {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    // A playing secondary buffer keeps the primary reported as playing, even after Stop.
    const bool playing = core_->primaryPlaying || core_->AnySourcePlaying();
    *status = playing ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0u;
    return DS_OK;
}

HRESULT PrimaryBuffer::GetCurrentPosition(std::uint32_t*, std::uint32_t*) {
    return DSERR_UNSUPPORTED;
}

HRESULT PrimaryBuffer::Lock(std::uint32_t, std::uint32_t, void**, std::uint32_t*, void**,
                            std::uint32_t*, std::uint32_t) {
    // Lock never succeeds here; the cooperative level only decides which error comes back.
    return core_->CooperativeLevel() < DSSCL_WRITEPRIMARY ? DSERR_PRIOLEVELNEEDED
                                                          : DSERR_UNSUPPORTED;
}

HRESULT PrimaryBuffer::Unlock(void*, std::uint32_t, void*, std::uint32_t) {
    return DSERR_INVALIDCALL;
}

HRESULT PrimaryBuffer::Play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags) {
    // All three conditions must hold: reserved and priority must both be zero, and the looping
    // flag must be set.
    if (reserved != 0 || priority != 0 || (flags & DSBPLAY_LOOPING) == 0) {
        return DSERR_INVALIDPARAM;
    }
    DeviceCore::Guard guard(*core_);
    core_->primaryPlaying = true;
    return DS_OK;
}

HRESULT PrimaryBuffer::Stop() {
    DeviceCore::Guard guard(*core_);
    // Stop only clears the flag that GetStatus reads; it leaves the sources alone.
    core_->primaryPlaying = false;
    return DS_OK;
}

HRESULT PrimaryBuffer::SetCurrentPosition(std::uint32_t) {
    return DSERR_INVALIDCALL;
}

HRESULT PrimaryBuffer::GetOrientation(D3DVECTOR* front, D3DVECTOR* top) {
    if (front == nullptr || top == nullptr) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    *front = core_->listener.front;
    *top = core_->listener.top;
    return DS_OK;
}

HRESULT PrimaryBuffer::SetOrientation(float frontX, float frontY, float frontZ, float topX,
                                      float topY, float topZ, std::uint32_t apply) {
    // apply must not exceed DS3D_DEFERRED, and both vectors must be finite and not all zero.
    if (apply > DS3D_DEFERRED || !Finite(frontX, frontY, frontZ) || !Finite(topX, topY, topZ) ||
        Zero(frontX, frontY, frontZ) || Zero(topX, topY, topZ)) {
        return DSERR_INVALIDPARAM;
    }
    DeviceCore::Guard guard(*core_);
    core_->listener.front = {frontX, frontY, frontZ};
    core_->listener.top = {topX, topY, topZ};
    core_->ApplyListener();
    return DS_OK;
}

HRESULT PrimaryBuffer::SetPosition(float x, float y, float z, std::uint32_t apply) {
    // Unlike the orientation vectors, a position may be zero, because the origin is a valid place.
    if (apply > DS3D_DEFERRED || !Finite(x, y, z)) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    core_->listener.position = {x, y, z};
    core_->ApplyListener();
    return DS_OK;
}

HRESULT PrimaryBuffer::GetPosition(D3DVECTOR* position) {
    if (position == nullptr) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    *position = core_->listener.position;
    return DS_OK;
}

HRESULT PrimaryBuffer::QuerySupport(const GUID& set, std::uint32_t id, std::uint32_t* support) {
    // All three property calls go to the core without any checks here, tagged with this buffer's
    // Target.
    return core_->QuerySupport(Target(), set, id, support);
}

HRESULT PrimaryBuffer::Set(const GUID& set, std::uint32_t id, const void* instanceData,
                           std::uint32_t instanceLength, const void* data,
                           std::uint32_t dataLength) {
    return core_->Set(Target(), set, id, instanceData, instanceLength, data, dataLength);
}

HRESULT PrimaryBuffer::Get(const GUID& set, std::uint32_t id, const void* instanceData,
                           std::uint32_t instanceLength, void* data, std::uint32_t dataLength,
                           std::uint32_t* bytesReturned) {
    return core_->Get(Target(), set, id, instanceData, instanceLength, data, dataLength,
                      bytesReturned);
}

}  // namespace kalvona::platform::openal
