// The OpenAL Soft driver: the sound devices of this machine as DirectSound lists them.
//
// Enumeration order: the primary sound driver entry (no GUID, "Primary Sound Driver", module
// ""), then every OpenAL Soft playback device (ALC_ALL_DEVICES_SPECIFIER where
// ALC_ENUMERATE_ALL_EXT is present, else ALC_DEVICE_SPECIFIER; module "OpenAL Soft"), then,
// always last, the software renderer ("No audio output (software renderer)", module
// "kalvona-soft"): a real OpenAL Soft mix on a loopback device, paced in real time, whose
// output is discarded, so that machines without sound hardware have a device.
//
// A device's GUID is a hash of its driver and name (DeviceGuid), the same in every run. Create
// with no GUID opens the default OpenAL Soft device; a GUID that names no present device gives
// DSERR_NODRIVER.
#pragma once

#include <memory>
#include <string_view>

#include "platform/sound/direct_sound.h"
#include "platform/sound/sound_drivers.h"

namespace kalvona::platform::openal {

// The GUID of a device, from its module and description: 128 bits of two FNV-1a hashes,
// marked as a name-based RFC 4122 identifier of version 8.
GUID DeviceGuid(std::string_view module, std::string_view description);

class OpenAlDriver final : public SoundDriver {
  public:
    HRESULT Enumerate(const DSEnumCallback& callback) override;
    HRESULT Create(const GUID* guid, IDirectSound8** device) override;
    // Headphones: the device is made with HRTF asked for (ALC_HRTF_SOFT) on its stereo output.
    HRESULT CreateWithOptions(const GUID* guid, const DeviceOptions& options,
                              IDirectSound8** device) override;
    // AL_SOFT_source_resampler's names, from a loopback device's context.
    std::vector<std::string> Resamplers() override;
};

// A new OpenAL Soft driver: what the driver list makes under kOpenAlSoftDriverName.
std::unique_ptr<SoundDriver> MakeOpenAlDriver();

}  // namespace kalvona::platform::openal
