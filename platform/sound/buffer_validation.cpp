/*
 * Checks a buffer description and then its PCM format against fixed rules, and returns DS_OK or
 * the code of the first rule that fails. The primary buffer returns after its own branch; a
 * secondary buffer goes on to the format checks in ValidatePcmFormat and then to its size.
 */
#include "platform/sound/buffer_validation.h"

namespace kalvona::platform {
namespace {

// Every flag a description may carry; any other set bit is refused.
constexpr std::uint32_t kKnownFlags =
    DSBCAPS_PRIMARYBUFFER | DSBCAPS_STATIC | DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE |
    DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
    DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFX | DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS |
    DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_MUTE3DATMAXDISTANCE | DSBCAPS_LOCDEFER;

// Flags refused on a primary buffer.
constexpr std::uint32_t kNotOnPrimary =
    DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFX | DSBCAPS_LOCDEFER;

// Each step clears the lowest set bit, so the loop runs once per set bit: 0x0C gives 2.
int CountBits(std::uint32_t bits) {
    int count = 0;
    for (; bits != 0; bits &= bits - 1) ++count;
    return count;
}

}  // namespace

HRESULT ValidatePcmFormat(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM) return DSERR_BADFORMAT;
    if (format.nChannels != 1 && format.nChannels != 2) return DSERR_BADFORMAT;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return DSERR_BADFORMAT;
    // Bytes per frame: stereo 16-bit gives 2 * 16 / 8 = 4, and mono 8-bit gives 1.
    const std::uint32_t align = format.nChannels * format.wBitsPerSample / 8u;
    if (format.nBlockAlign != align) return DSERR_INVALIDPARAM;
    if (format.nSamplesPerSec < kMinBufferRate || format.nSamplesPerSec > kMaxBufferRate) {
        return DSERR_INVALIDPARAM;
    }
    // With align 4 at 44100 Hz, the byte rate must be exactly 176400.
    if (format.nAvgBytesPerSec != format.nSamplesPerSec * align) return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT ValidateBufferDescription(const DSBUFFERDESC& description) {
    if (description.dwSize != kBufferDescriptionSize &&
        description.dwSize != kShortBufferDescriptionSize) {
        return DSERR_INVALIDPARAM;
    }
    const std::uint32_t flags = description.dwFlags;
    if ((flags & ~kKnownFlags) != 0) return DSERR_INVALIDPARAM;
    // LOCHARDWARE together with LOCSOFTWARE masks to 0x0C, which has two bits set, so it is
    // refused.
    if (CountBits(flags & (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE | DSBCAPS_LOCDEFER)) > 1) {
        return DSERR_INVALIDPARAM;
    }

    // Primary buffers return from this branch, so none of the secondary checks below apply to
    // them.
    if ((flags & DSBCAPS_PRIMARYBUFFER) != 0) {
        if (description.dwBufferBytes != 0 || description.lpwfxFormat != nullptr) {
            return DSERR_INVALIDPARAM;
        }
        return (flags & kNotOnPrimary) != 0 ? DSERR_INVALIDPARAM : DS_OK;
    }

    const bool is3D = (flags & DSBCAPS_CTRL3D) != 0;
    if (is3D && (flags & DSBCAPS_CTRLPAN) != 0) return DSERR_INVALIDPARAM;
    // The short description has no algorithm field: whatever the struct holds is not read.
    if (!is3D && description.dwSize == kBufferDescriptionSize &&
        !description.guid3DAlgorithm.IsNull()) {
        return DSERR_INVALIDPARAM;
    }
    if (description.lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
    const WAVEFORMATEX& format = *description.lpwfxFormat;
    // Format failures pass through unchanged, so DSERR_BADFORMAT stays distinct from
    // DSERR_INVALIDPARAM.
    if (const HRESULT hr = ValidatePcmFormat(format); FAILED(hr)) return hr;
    if (is3D && format.nChannels != 1) return DSERR_INVALIDPARAM;
    // nBlockAlign is nonzero because the format passed, so the modulo is defined; with align 4,
    // 4096 bytes pass and 4098 fail.
    if (description.dwBufferBytes < kMinBufferBytes ||
        description.dwBufferBytes > kMaxBufferBytes ||
        description.dwBufferBytes % format.nBlockAlign != 0) {
        return DSERR_INVALIDPARAM;
    }
    return DS_OK;
}

}  // namespace kalvona::platform
