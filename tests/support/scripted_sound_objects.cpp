/*
 * Implements the scripted driver's device and buffer operations, which keep all of their state in
 * memory. Each call takes the driver's mutex and logs itself through the driver's Record before
 * anything else, and it returns Record's failure when the script supplies one. Only after that
 * does it check its arguments and change state. CreateSoundBuffer builds a BufferObject, places it
 * in hardware or software from the device's current caps, and counts the hardware slots it uses.
 * It then gives the object to the driver's objects_ map and hands back the object's
 * DirectSoundBuffer facet. Buffer operations go through Begin, which keeps the lock until the
 * operation returns. Lock and Unlock must come in pairs. Playback only sets flags, because no time
 * passes here.
 */
#include "tests/support/scripted_sound_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "common/format_text.h"
#include "platform/sound/buffer_validation.h"

namespace kalvona::test {

namespace scripted {

// Collects the variadic arguments and hands them to FormatTextV, so callers can build log text
// printf-style; va_end runs only after the text is made.
std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

// Gives the name that log entries use, as in "QueryInterface:DirectSoundBuffer8". The switch has
// no default, so any value outside the five enumerators falls through to "Unknown".
const char* FacetName(InterfaceId id) {
    switch (id) {
        case InterfaceId::DirectSoundBuffer:
            return "DirectSoundBuffer";
        case InterfaceId::DirectSoundBuffer8:
            return "DirectSoundBuffer8";
        case InterfaceId::DirectSound3DBuffer:
            return "DirectSound3DBuffer";
        case InterfaceId::DirectSound3DListener:
            return "DirectSound3DListener";
        case InterfaceId::KsPropertySet:
            return "KsPropertySet";
    }
    return "Unknown";
}

// True only when none of the three components is NaN or infinite; the 3D setters use it to reject
// a vector before storing it.
bool Finite(float x, float y, float z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// Uses exact comparison, so -0.0f also counts as zero; the listener uses it to refuse an
// orientation vector with no direction.
bool IsZero(float x, float y, float z) {
    return x == 0.0f && y == 0.0f && z == 0.0f;
}

}  // namespace scripted

// ---------------------------------------------------------------------------------------------
// Device operations

HRESULT ScriptedSoundDriver::DeviceObject::CreateSoundBuffer(const DSBUFFERDESC* description,
                                                             IDirectSoundBuffer** buffer) {
    // The lock covers the whole creation, including the buffer-number counter, the hardware
    // counters and the insertion into objects_.
    std::lock_guard lock(driver_.mutex_);
    // Log text for the call, for example "flags=0x80 bytes=4096 rate=22050", or "null" when no
    // description is given.
    std::string args = "null";
    if (description != nullptr) {
        args = scripted::Printf("flags=0x%X bytes=%u", description->dwFlags,
                                description->dwBufferBytes);
        if (description->lpwfxFormat != nullptr) {
            args += scripted::Printf(" rate=%u", description->lpwfxFormat->nSamplesPerSec);
        }
    }
    // Record runs before any argument check, so every call reaches the log, even one with bad
    // pointers, and a scripted failure takes precedence over validation.
    if (HRESULT hr = driver_.Record("CreateSoundBuffer", device_, args); FAILED(hr)) return hr;
    // On this path *buffer is left untouched. From the next line on, every failure leaves it null.
    if (buffer == nullptr || description == nullptr) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    // The remaining checks on the description come from the sound layer's shared validation, so
    // this driver refuses whatever that validation refuses.
    if (HRESULT hr = ValidateBufferDescription(*description); FAILED(hr)) return hr;

    const std::uint32_t flags = description->dwFlags;
    const bool primary = (flags & DSBCAPS_PRIMARYBUFFER) != 0;
    BufferObject::Hardware hardware = BufferObject::Hardware::None;
    if (primary) {
        // A primary buffer needs SetCooperativeLevel to have run on this device first; 0 is the
        // starting value of the shared level.
        if (*cooperativeLevel_ == 0) return DSERR_PRIOLEVELNEEDED;
    } else {
        // The caps are read from the driver for this device at the moment of the call, not cached
        // on the device object.
        const DSCAPS caps = driver_.CurrentCaps(device_);
        const std::uint32_t rate = description->lpwfxFormat->nSamplesPerSec;
        // The rate bounds are inclusive. With a minimum of 8000 and a maximum of 48000, a rate of
        // 48000 is accepted and 48001 returns DSERR_INVALIDPARAM.
        if (rate < caps.dwMinSecondarySampleRate || rate > caps.dwMaxSecondarySampleRate) {
            return DSERR_INVALIDPARAM;
        }
        // A buffer goes into hardware when it may and one is free; a LOCHARDWARE buffer must.
        if ((flags & DSBCAPS_LOCSOFTWARE) == 0) {
            const bool is3D = (flags & DSBCAPS_CTRL3D) != 0;
            // A 3D buffer draws on the free 3D pool and any other buffer on the mixing pool. For
            // example, a CTRL3D buffer with no free 3D slots becomes software (Hardware::None),
            // unless it asked for LOCHARDWARE, which returns DSERR_ALLOCATED. Primary buffers
            // never take a slot.
            const std::uint32_t free =
                is3D ? caps.dwFreeHw3DAllBuffers : caps.dwFreeHwMixingAllBuffers;
            if (free > 0) {
                hardware = is3D ? BufferObject::Hardware::ThreeD : BufferObject::Hardware::Mixing;
            } else if ((flags & DSBCAPS_LOCHARDWARE) != 0) {
                return DSERR_ALLOCATED;
            }
        }
    }

    // The number comes from a counter on the driver that is incremented after use, so no two
    // buffers from this driver share a number; it names the buffer in the log as "buffer=N".
    auto object = std::make_unique<BufferObject>(driver_, device_, driver_.nextBufferNumber_++);
    object->flags_ = flags;
    object->hardware_ = hardware;
    // The buffer shares the device's level through the same shared_ptr. A later
    // SetCooperativeLevel is therefore seen by this buffer's SetFormat and Lock, even after the
    // device object is gone.
    object->cooperativeLevel_ = cooperativeLevel_;
    if (primary) {
        // The primary buffer starts as 16-bit stereo PCM at 44100 Hz: block align 4 is 2 channels
        // × 2 bytes, and the byte rate is 44100 × 4. It gets no data_, so GetCaps reports 0 bytes
        // for it.
        object->format_ = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    } else {
        object->format_ = *description->lpwfxFormat;
        // A secondary buffer's memory is zero-filled at exactly the requested size; Lock and
        // SetCurrentPosition measure against this size.
        object->data_.assign(description->dwBufferBytes, 0);
    }
    // device_ indexes the driver's per-device counters.
    const auto index = static_cast<std::size_t>(device_);
    if (hardware == BufferObject::Hardware::Mixing) ++driver_.hwMixingInUse_[index];
    if (hardware == BufferObject::Hardware::ThreeD) ++driver_.hw3DInUse_[index];
    *buffer = &object->bufferFacet_;
    // The key is read before the unique_ptr is emptied, because std::move only casts and the
    // actual transfer happens inside emplace. From here on the driver's map owns the object.
    driver_.objects_.emplace(object.get(), std::move(object));
    return DS_OK;
}

// ---------------------------------------------------------------------------------------------
// Buffer operations

HRESULT ScriptedSoundDriver::BufferObject::QueryInterface(InterfaceId id, Unknown** facet) {
    // call holds the driver's lock until this method returns, so the facet lookup and the
    // reference increment happen under it.
    auto call = Begin(std::string("QueryInterface:") + scripted::FacetName(id));
    if (FAILED(call.hr)) return call.hr;
    if (facet == nullptr) return DSERR_INVALIDPARAM;
    *facet = nullptr;
    // The facet offered depends on the creation flags. DirectSoundBuffer and KsPropertySet are
    // always offered. DirectSoundBuffer8 is offered only for secondary buffers. The 3D buffer
    // facet needs a secondary buffer with CTRL3D, and the listener needs a primary buffer with
    // CTRL3D.
    Unknown* found = nullptr;
    switch (id) {
        case InterfaceId::DirectSoundBuffer:
            found = static_cast<IDirectSoundBuffer*>(&bufferFacet_);
            break;
        case InterfaceId::DirectSoundBuffer8:
            if (!Primary()) found = static_cast<IDirectSoundBuffer8*>(&buffer8Facet_);
            break;
        case InterfaceId::DirectSound3DBuffer:
            if (!Primary() && Has3D()) found = &buffer3DFacet_;
            break;
        case InterfaceId::DirectSound3DListener:
            if (Primary() && Has3D()) found = &listenerFacet_;
            break;
        case InterfaceId::KsPropertySet:
            found = &propertySetFacet_;
            break;
    }
    if (found == nullptr) return E_NOINTERFACE;
    // All facets share one refs_. The increment happens directly rather than through AddRef, so a
    // successful query adds no separate AddRef entry to the log.
    ++refs_;
    *facet = found;
    return DS_OK;
}

HRESULT ScriptedSoundDriver::BufferObject::BufferFacet::GetCaps(std::uint32_t* flags,
                                                                std::uint32_t* bufferBytes) {
    // The "Buffer:" prefix keeps this call apart from the device's GetCaps in the log.
    auto call = owner_.Begin("Buffer:GetCaps");
    if (FAILED(call.hr)) return call.hr;
    if (flags == nullptr || bufferBytes == nullptr) return DSERR_INVALIDPARAM;
    *flags = owner_.flags_;
    *bufferBytes = static_cast<std::uint32_t>(owner_.data_.size());
    return DS_OK;
}

HRESULT ScriptedSoundDriver::BufferObject::BufferFacet::SetFormat(const WAVEFORMATEX* format) {
    auto call = owner_.Begin(
        "SetFormat", format == nullptr
                         ? "null"
                         : scripted::Printf("channels=%u rate=%u bits=%u", format->nChannels,
                                            format->nSamplesPerSec, format->wBitsPerSample));
    if (FAILED(call.hr)) return call.hr;
    if (format == nullptr) return DSERR_INVALIDPARAM;
    // The checks run in order: only the primary buffer takes a format, then the priority level,
    // then the shared PCM validation. The level test relies on the levels being ordered
    // numerically, as SetCooperativeLevel's range check also does.
    if (!owner_.Primary()) return DSERR_INVALIDCALL;
    if (*owner_.cooperativeLevel_ < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (HRESULT hr = ValidatePcmFormat(*format); FAILED(hr)) return hr;
    owner_.format_ = *format;
    // Clearing cbSize means the stored format never claims extra bytes beyond the structure that
    // GetFormat copies out.
    owner_.format_.cbSize = 0;
    return DS_OK;
}

HRESULT ScriptedSoundDriver::BufferObject::BufferFacet::GetFormat(WAVEFORMATEX* format) {
    auto call = owner_.Begin("GetFormat");
    if (FAILED(call.hr)) return call.hr;
    if (format == nullptr) return DSERR_INVALIDPARAM;
    *format = owner_.format_;
    return DS_OK;
}

HRESULT ScriptedSoundDriver::BufferObject::BufferFacet::SetVolume(std::int32_t volume) {
    auto call = owner_.Begin("SetVolume", scripted::Printf("volume=%d", volume));
    if (FAILED(call.hr)) return call.hr;
    // The control flag is checked before the range, so a buffer without CTRLVOLUME returns
    // DSERR_CONTROLUNAVAIL even for an out-of-range volume; both range ends are accepted.
    if ((owner_.flags_ & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    owner_.volume_ = volume;
    return DS_OK;
}

HRESULT ScriptedSoundDriver::BufferObject::BufferFacet::GetVolume(std::int32_t* volume) {
    auto call = owner_.Begin("GetVolume");
    if (FAILED(call.hr)) return call.hr;
    if (volume == nullptr) return DSERR_INVALIDPARAM;
    if ((owner_.flags_ & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    *volume = owner_.volume_;
    return DS_OK;
}

HRESULT ScriptedSoundDriver::BufferObject::BufferFacet::GetStatus(std::uint32_t* status) {
    auto call = owner_.Begin("GetStatus");
    if (FAILED(call.hr)) return call.hr;
    if (status == nullptr) return DSERR_INVALIDPARAM;
    *status = 0;
    if (owner_.playing_) *status |= DSBSTATUS_PLAYING;
    if (owner_.playing_ && owner_.looping_) *status |= DSBSTATUS_LOOPING;
    return DS_OK;
}

HRESULT ScriptedSoundDriver::BufferObject::BufferFacet::GetCurrentPosition(std::uint32_t* play,
                                                                           std::uint32_t* write) {
    auto call = owner_.Begin("GetCurrentPosition");
    if (FAILED(call.hr)) return call.hr;
    // The primary buffer is refused before the pointers are checked. Either output pointer may be
    // null, but not both.
    if (owner_.Primary()) return DSERR_UNSUPPORTED;
    if (play == nullptr && write == nullptr) return DSERR_INVALIDPARAM;
    // No time passes, so the write cursor sits on the play cursor.
    if (play != nullptr) *play = owner_.playPosition_;
    if (write != nullptr) *write = owner_.playPosition_;
    return DS_OK;
}

HRESULT ScriptedSoundDriver::BufferObject::BufferFacet::Lock(std::uint32_t offset,
                                                             std::uint32_t bytes, void** region1,
                                                             std::uint32_t* bytes1, void** region2,
                                                             std::uint32_t* bytes2,
                                                             std::uint32_t flags) {
    auto call = owner_.Begin(
        "Lock", scripted::Printf("offset=%u bytes=%u flags=0x%X", offset, bytes, flags));
    if (FAILED(call.hr)) return call.hr;
    // The primary buffer's memory is the mixer's own: not even DSSCL_WRITEPRIMARY reaches it.
    if (owner_.Primary()) {
        return *owner_.cooperativeLevel_ < DSSCL_WRITEPRIMARY ? DSERR_PRIOLEVELNEEDED
                                                              : DSERR_UNSUPPORTED;
    }
    if (region1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
    // Only one lock at a time is allowed; a second Lock before Unlock returns DSERR_INVALIDCALL.
    if (owner_.locked_) return DSERR_INVALIDCALL;
    const auto size = static_cast<std::uint32_t>(owner_.data_.size());
    // DSBLOCK_FROMWRITECURSOR ignores the given offset and uses the play position, which is also
    // the write cursor here.
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) offset = owner_.playPosition_;
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) bytes = size;
    // With size 0, every offset fails here. A request longer than the whole buffer is refused
    // rather than clipped.
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // A lock that passes the end wraps to the start. For example, with size 1000, offset 800 and
    // 300 bytes, region 1 is 200 bytes at data+800 and region 2 is 100 bytes at data+0.
    const std::uint32_t first = std::min(bytes, size - offset);
    const std::uint32_t second = bytes - first;
    // The second-region pointers are required only when the lock actually wraps; otherwise they
    // may be null and receive null and 0.
    if (second > 0 && (region2 == nullptr || bytes2 == nullptr)) return DSERR_INVALIDPARAM;
    owner_.locked_ = true;
    // The regions handed out are stored so that Unlock can check the caller returns the same
    // pointers.
    owner_.lockedRegion1_ = *region1 = owner_.data_.data() + offset;
    owner_.lockedBytes1_ = *bytes1 = first;
    owner_.lockedRegion2_ = second > 0 ? owner_.data_.data() : nullptr;
    owner_.lockedBytes2_ = second;
    if (region2 != nullptr) *region2 = owner_.lockedRegion2_;
    if (bytes2 != nullptr) *bytes2 = second;
    return DS_OK;
}

HRESULT ScriptedSoundDriver::BufferObject::BufferFacet::Unlock(void* region1, std::uint32_t bytes1,
                                                               void* region2,
                                                               std::uint32_t bytes2) {
    auto call = owner_.Begin("Unlock", scripted::Printf("bytes1=%u bytes2=%u", bytes1, bytes2));
    if (FAILED(call.hr)) return call.hr;
    if (!owner_.locked_) return DSERR_INVALIDCALL;
    // region1 must match exactly, and each byte count may be at most what Lock gave, since writing
    // less is allowed. region2 may be null or the locked one. After the wrap example above,
    // Unlock(data+800, 150, nullptr, 0) succeeds. On failure the buffer stays locked.
    if (region1 != owner_.lockedRegion1_ || bytes1 > owner_.lockedBytes1_ ||
        (region2 != nullptr && region2 != owner_.lockedRegion2_) || bytes2 > owner_.lockedBytes2_) {
        return DSERR_INVALIDPARAM;
    }
    owner_.locked_ = false;
    return DS_OK;
}

HRESULT ScriptedSoundDriver::BufferObject::BufferFacet::Play(std::uint32_t reserved,
                                                             std::uint32_t priority,
                                                             std::uint32_t flags) {
    auto call = owner_.Begin("Play", scripted::Printf("flags=0x%X", flags));
    if (FAILED(call.hr)) return call.hr;
    // The reserved argument must be 0.
    if (reserved != 0) return DSERR_INVALIDPARAM;
    // Only deferred-location buffers take a voice priority; the primary buffer always loops.
    if (priority != 0 && (owner_.flags_ & DSBCAPS_LOCDEFER) == 0) return DSERR_INVALIDPARAM;
    // The primary buffer accepts Play only with DSBPLAY_LOOPING.
    if (owner_.Primary() && (flags & DSBPLAY_LOOPING) == 0) return DSERR_INVALIDPARAM;
    owner_.playing_ = true;
    // Play sets the looping mode again on each call and does not move playPosition_.
    owner_.looping_ = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT ScriptedSoundDriver::BufferObject::BufferFacet::Stop() {
    auto call = owner_.Begin("Stop");
    if (FAILED(call.hr)) return call.hr;
    // Stop clears only playing_. The position and looping_ stay as they were, so a later Play
    // resumes from the same position.
    owner_.playing_ = false;
    return DS_OK;
}

HRESULT ScriptedSoundDriver::BufferObject::BufferFacet::SetCurrentPosition(std::uint32_t position) {
    auto call = owner_.Begin("SetCurrentPosition", scripted::Printf("position=%u", position));
    if (FAILED(call.hr)) return call.hr;
    // The primary buffer has no position to set. The position must be strictly inside data_: with
    // 1000 bytes, 999 is accepted and 1000 returns DSERR_INVALIDPARAM.
    if (owner_.Primary()) return DSERR_INVALIDCALL;
    if (position >= owner_.data_.size()) return DSERR_INVALIDPARAM;
    owner_.playPosition_ = position;
    return DS_OK;
}

}  // namespace kalvona::test
