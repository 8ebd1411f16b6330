// A secondary buffer: one AL source playing one AL buffer, with a CPU-side copy of the sound
// that Lock hands out and Unlock uploads. One object serves three facets, sharing one
// reference count: IDirectSoundBuffer8 (and IDirectSoundBuffer), IDirectSound3DBuffer8 (only
// with DSBCAPS_CTRL3D) and IKsPropertySet.
//
// A 3D buffer is a world-positioned mono source with DirectSound's distance model (reference
// distance = minimum distance, default 1 m; maximum distance 1e9 m; rolloff 1). A 2D buffer
// plays unspatialised: listener-relative at the origin with no distance attenuation (a mono
// buffer comes out equally on both channels), stereo channels straight to the outputs
// (AL_SOFT_direct_channels).
//
// DirectSound's Stop keeps the play position: it pauses the source. Positions of a buffer
// that is not playing or paused are kept here and given to the source when it starts.
// DS3D_DEFERRED settings are applied at once, as DS3D_IMMEDIATE ones: nothing commits them
// later, and the programs never defer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/direct_sound.h"
#include "platform/sound/openal/al_support.h"
#include "platform/sound/openal/device_core.h"

namespace kalvona::platform::openal {

class SecondaryBuffer final : public IDirectSoundBuffer8,
                              public IDirectSound3DBuffer8,
                              public IKsPropertySet {
  public:
    // Makes a buffer for a description that passed ValidateBufferDescription. When the device
    // has no source left: DSERR_ALLOCATED for DSBCAPS_LOCHARDWARE, DSERR_OUTOFMEMORY for any
    // other buffer (every buffer needs a source of the device's fixed pool).
    static HRESULT Create(const std::shared_ptr<DeviceCore>& core, const DSBUFFERDESC& description,
                          IDirectSoundBuffer** buffer);

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    HRESULT QueryInterface(InterfaceId id, Unknown** facet) override;

    HRESULT GetCaps(std::uint32_t* flags, std::uint32_t* bufferBytes) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT GetFormat(WAVEFORMATEX* format) override;
    HRESULT SetVolume(std::int32_t volume) override;
    HRESULT GetVolume(std::int32_t* volume) override;
    HRESULT GetStatus(std::uint32_t* status) override;
    HRESULT GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) override;
    HRESULT Lock(std::uint32_t offset, std::uint32_t bytes, void** region1, std::uint32_t* bytes1,
                 void** region2, std::uint32_t* bytes2, std::uint32_t flags) override;
    HRESULT Unlock(void* region1, std::uint32_t bytes1, void* region2,
                   std::uint32_t bytes2) override;
    HRESULT Play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags) override;
    HRESULT Stop() override;
    HRESULT SetCurrentPosition(std::uint32_t position) override;
    HRESULT ReleaseLocalCopy() override;

    HRESULT SetPosition(float x, float y, float z, std::uint32_t apply) override;
    HRESULT GetPosition(D3DVECTOR* position) override;
    HRESULT SetMinDistance(float distance, std::uint32_t apply) override;
    HRESULT GetMinDistance(float* distance) override;

    HRESULT QuerySupport(const GUID& set, std::uint32_t id, std::uint32_t* support) override;
    HRESULT Set(const GUID& set, std::uint32_t id, const void* instanceData,
                std::uint32_t instanceLength, const void* data, std::uint32_t dataLength) override;
    HRESULT Get(const GUID& set, std::uint32_t id, const void* instanceData,
                std::uint32_t instanceLength, void* data, std::uint32_t dataLength,
                std::uint32_t* bytesReturned) override;

  private:
    SecondaryBuffer(std::shared_ptr<DeviceCore> core, const DSBUFFERDESC& description);
    ~SecondaryBuffer() override;
    // With the device's Guard held.
    HRESULT MakeSource();
    bool Upload();
    ALint SourceState() const;
    std::uint32_t PlayPosition() const;
    bool Is3D() const { return (flags_ & DSBCAPS_CTRL3D) != 0; }
    PropertyTarget Target() const { return {source_.id(), flags_}; }

    std::atomic<std::uint32_t> references_{1};
    const std::shared_ptr<DeviceCore> core_;
    const std::uint32_t flags_;
    const WAVEFORMATEX format_;
    // The sound as the program wrote it; never resized, so locked regions stay valid.
    // The samples as the caller writes them; empty after ReleaseLocalCopy, until a Lock.
    std::vector<std::uint8_t> data_;
    std::uint32_t size_ = 0;  // bytes, as created
    // The rest is guarded by the device's Guard.
    AlBuffer buffer_;
    AlSource source_;
    bool registered_ = false;  // the device counts the source and its handler knows it
    std::int32_t volume_ = 0;
    bool looping_ = false;
    std::uint32_t restPosition_ = 0;  // bytes; the position while neither playing nor paused
    D3DVECTOR position_{};
    float minDistance_ = 1.0f;
};

}  // namespace kalvona::platform::openal
