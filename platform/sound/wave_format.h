// The format block of a wave file: the first 16 bytes of a RIFF "fmt " chunk, with the
// field names sound programmers know from the format's documentation.
#pragma once

#include <cstdint>

namespace kalvona::platform {

// Format tag of uncompressed integer PCM.
inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
// Floating-point samples of 32 or 64 bits.
inline constexpr std::uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;

struct WAVEFORMATEX {
    std::uint16_t wFormatTag = 0;       // WAVE_FORMAT_PCM or a compressed format
    std::uint16_t nChannels = 0;        // 1 mono, 2 stereo, ...
    std::uint32_t nSamplesPerSec = 0;   // sample frames per second (Hz)
    std::uint32_t nAvgBytesPerSec = 0;  // bytes per second of playback
    std::uint16_t nBlockAlign = 0;      // bytes per sample frame, all channels
    std::uint16_t wBitsPerSample = 0;   // bits per sample of one channel
    std::uint16_t cbSize = 0;           // bytes of extra format data; never read from a file
};

// A format of `channels` interleaved samples of `bits` bits at `rate` frames per second, with the
// block size and byte rate that follow from them.
inline WAVEFORMATEX MakeWaveFormat(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                                   std::uint16_t bits) {
    WAVEFORMATEX format;
    format.wFormatTag = tag;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

}  // namespace kalvona::platform
