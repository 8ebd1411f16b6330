// The rules every sound driver applies to a buffer description before it makes a buffer, so
// that a program sees the same result code from any driver for the same mistake.
//
// Primary buffer (DSBCAPS_PRIMARYBUFFER): no size and no format; frequency control, position
// notification, effects and deferred location are not available on it.
// Secondary buffer: integer PCM with 1 or 2 channels of 8 or 16 bits, a consistent block
// alignment (channels x bits / 8) and byte rate (rate x block alignment), a sample rate from
// kMinBufferRate to kMaxBufferRate, a size from kMinBufferBytes to kMaxBufferBytes that is a
// whole number of blocks; a 3D buffer is mono and has no pan control; a 3D algorithm is only
// named for a 3D buffer.
// Either kind: dwSize is 36 (or 20, the older description without 3D algorithm), no unknown
// flag bits, at most one of DSBCAPS_LOCHARDWARE, DSBCAPS_LOCSOFTWARE and DSBCAPS_LOCDEFER.
//
// A format the drivers cannot play (tag, channel count, sample size) gives DSERR_BADFORMAT;
// every other broken rule gives DSERR_INVALIDPARAM. What depends on the device (cooperative
// level, free sources for DSBCAPS_LOCHARDWARE) is the driver's own check.
#pragma once

#include <cstdint>

#include "platform/sound/direct_sound.h"

namespace kalvona::platform {

// Sample rates a secondary buffer may have, in Hz (the classic software mixer limits).
inline constexpr std::uint32_t kMinBufferRate = 100;
inline constexpr std::uint32_t kMaxBufferRate = 200000;
// Sizes a secondary buffer may have, in bytes.
inline constexpr std::uint32_t kMinBufferBytes = 4;
inline constexpr std::uint32_t kMaxBufferBytes = 0x0FFFFFFF;
// dwSize of the older description that ends before guid3DAlgorithm.
inline constexpr std::uint32_t kShortBufferDescriptionSize = 20;

// DS_OK when `description` may be given to CreateSoundBuffer, else the failure code.
HRESULT ValidateBufferDescription(const DSBUFFERDESC& description);

// DS_OK when `format` is a PCM format a secondary buffer (or, with the same rules, the primary
// buffer's SetFormat) accepts: DSERR_BADFORMAT or DSERR_INVALIDPARAM otherwise.
HRESULT ValidatePcmFormat(const WAVEFORMATEX& format);

}  // namespace kalvona::platform
