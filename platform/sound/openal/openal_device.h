// IDirectSound8 over one OpenAL Soft device.
//
// Capabilities (GetCaps): OpenAL Soft mixes every source itself, so "hardware" here means the
// device's fixed pool of sources: maximum mixing buffers = all sources of the context, maximum
// 3D buffers = its mono sources (all of them: the driver asks only for mono sources, and
// OpenAL Soft plays stereo buffers from the same pool), free counts = what this device's
// buffers have not taken. Secondary rates kMinBufferRate..kMaxBufferRate with continuous
// resampling; 8/16-bit, mono/stereo for primary and secondary buffers. No sound memory
// (memory counts 0), no separate transfer or software-mixing cost to report (0).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/sound/direct_sound.h"
#include "platform/sound/openal/device_core.h"

namespace kalvona::platform::openal {

class OpenAlDevice final : public IDirectSound8 {
  public:
    explicit OpenAlDevice(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {}

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    // The device object has no facet of the buffer kinds: E_NOINTERFACE.
    HRESULT QueryInterface(InterfaceId id, Unknown** facet) override;

    HRESULT GetCaps(DSCAPS* caps) override;
    // Levels DSSCL_NORMAL..DSSCL_WRITEPRIMARY; the window is only remembered (there is no
    // focus-dependent muting on this platform).
    HRESULT SetCooperativeLevel(WindowHandle window, std::uint32_t level) override;
    // The rules of ValidateBufferDescription; then the primary buffer needs a cooperative
    // level (DSERR_PRIOLEVELNEEDED), while secondary buffers may be made before one is set
    // (device probing makes its dummy buffer right after GetCaps); then the buffer kinds' own
    // limits.
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description,
                              IDirectSoundBuffer** buffer) override;
    // ALC_HRTF_STATUS_SOFT of the device.
    HRESULT GetHeadphoneStatus(HeadphoneStatus* status) override;
    // HRTF status, resampler of a new source, output rate and period, read back.
    HRESULT GetMixReport(MixReport* report) override;
    // The software renderer's counter; DSERR_UNSUPPORTED for a system device, whose periods
    // the library mixes out of our sight.
    HRESULT GetMixDeadline(MixDeadlineCounter** counter) override;

  private:
    ~OpenAlDevice() override = default;

    std::atomic<std::uint32_t> references_{1};
    const std::shared_ptr<DeviceCore> core_;
    std::atomic<WindowHandle> window_{nullptr};
};

}  // namespace kalvona::platform::openal
