/*
 * Builds the dummy buffer on a device, then asks it for its property set. Each step that fails is
 * logged under its own name by ReportDSError, and its failure is returned at once. So the property
 * set is only asked for once a buffer exists.
 */
#include "common/dummy_buffer.h"

#include <cstdint>

#include "common/ds_error.h"
#include "platform/sound/wave_format.h"

namespace kalvona {
namespace {

using namespace platform;

constexpr std::uint32_t kDummyBufferBytes = 40;
constexpr std::uint32_t kDummyBufferFlags = DSBCAPS_STATIC | DSBCAPS_CTRL3D;  // 0x12
constexpr std::uint32_t kDummyRate = 8000;  // Hz, 8-bit mono: 8000 bytes per second

}  // namespace

Status CreateDummyBuffer(IDirectSound8& device, Ref<IDirectSoundBuffer>& buffer,
                         Ref<IKsPropertySet>& propertySet) {
    // At 8000 Hz, 8-bit mono, each byte is one sample, so the 40 bytes hold 5 ms of sound.
    const WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 1, kDummyRate, 8);

    DSBUFFERDESC description;
    description.dwSize = kBufferDescriptionSize;
    description.dwFlags = kDummyBufferFlags;
    description.dwBufferBytes = kDummyBufferBytes;
    description.lpwfxFormat = &format;
    description.guid3DAlgorithm = DS3DALG_DEFAULT;

    if (Status status = Status::Of(CreateSoundBuffer(device, description, buffer)); !status) {
        return ReportDSError("CreateDummy", status);
    }
    if (Status status = Status::Of(QueryInterface(buffer.get(), propertySet)); !status) {
        return ReportDSError("QueryInteface:IID_IKsPropertySet", status);
    }
    return Status::Ok();
}

}  // namespace kalvona
