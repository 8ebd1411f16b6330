// The primary buffer: the device's output format and, when made with DSBCAPS_CTRL3D, the 3D
// listener. It has no data of its own (OpenAL Soft mixes into its own buffers, which cannot be
// locked), so Lock answers DSERR_PRIOLEVELNEEDED below DSSCL_WRITEPRIMARY and
// DSERR_UNSUPPORTED at it, and the play cursor cannot be read or set. Facets, one reference
// count: IDirectSoundBuffer, IDirectSound3DListener (CTRL3D only), IKsPropertySet (listener
// level: its target has no source).
//
// The listener starts at the origin facing front (0, 0, 1) with top (0, 1, 0), in DirectSound
// coordinates; DS3D_DEFERRED settings are applied at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/sound/direct_sound.h"
#include "platform/sound/openal/device_core.h"

namespace kalvona::platform::openal {

class PrimaryBuffer final : public IDirectSoundBuffer,
                            public IDirectSound3DListener,
                            public IKsPropertySet {
  public:
    static HRESULT Create(const std::shared_ptr<DeviceCore>& core, const DSBUFFERDESC& description,
                          IDirectSoundBuffer** buffer);

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    HRESULT QueryInterface(InterfaceId id, Unknown** facet) override;

    HRESULT GetCaps(std::uint32_t* flags, std::uint32_t* bufferBytes) override;
    // Needs DSSCL_PRIORITY or above (DSERR_PRIOLEVELNEEDED).
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT GetFormat(WAVEFORMATEX* format) override;
    // The listener's gain (AL_GAIN); needs DSBCAPS_CTRLVOLUME.
    HRESULT SetVolume(std::int32_t volume) override;
    HRESULT GetVolume(std::int32_t* volume) override;
    // Playing and looping while Play has been called or any secondary buffer plays.
    HRESULT GetStatus(std::uint32_t* status) override;
    HRESULT GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) override;
    HRESULT Lock(std::uint32_t offset, std::uint32_t bytes, void** region1, std::uint32_t* bytes1,
                 void** region2, std::uint32_t* bytes2, std::uint32_t flags) override;
    HRESULT Unlock(void* region1, std::uint32_t bytes1, void* region2,
                   std::uint32_t bytes2) override;
    // Keeps the output running; the flags must ask for looping.
    HRESULT Play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags) override;
    HRESULT Stop() override;
    HRESULT SetCurrentPosition(std::uint32_t position) override;

    HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override;
    HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                           float topZ, std::uint32_t apply) override;
    HRESULT SetPosition(float x, float y, float z, std::uint32_t apply) override;
    HRESULT GetPosition(D3DVECTOR* position) override;

    HRESULT QuerySupport(const GUID& set, std::uint32_t id, std::uint32_t* support) override;
    HRESULT Set(const GUID& set, std::uint32_t id, const void* instanceData,
                std::uint32_t instanceLength, const void* data, std::uint32_t dataLength) override;
    HRESULT Get(const GUID& set, std::uint32_t id, const void* instanceData,
                std::uint32_t instanceLength, void* data, std::uint32_t dataLength,
                std::uint32_t* bytesReturned) override;

  private:
    PrimaryBuffer(std::shared_ptr<DeviceCore> core, std::uint32_t flags)
        : core_(std::move(core)), flags_(flags) {}
    ~PrimaryBuffer() override = default;
    PropertyTarget Target() const { return {0, flags_}; }

    std::atomic<std::uint32_t> references_{1};
    const std::shared_ptr<DeviceCore> core_;
    const std::uint32_t flags_;
};

}  // namespace kalvona::platform::openal
