// Whether the emitter can play a wave file, decided from its format record alone, so that the
// Open Sound dialog can refuse a file before the playing wave is given up for it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sound/wave_format.h"

namespace kalvona::positioning {

// What the file's header says.
struct WaveHeader {
    platform::WAVEFORMATEX format{};
    // False: the file has a format but no "data" chunk.
    bool hasData = true;
    // Data bytes the file really holds.
    std::uint32_t dataBytes = 0;
};

// "" when the emitter can play the wave: 16-bit PCM, mono or stereo, a block size that fits
// the format, a rate a sound buffer takes, a data chunk holding at least one frame. Otherwise
// the reason in a short sentence for the dialog, e.g. "8-bit data is not supported".
std::string UnplayableReason(const WaveHeader& header);

// The header of the file at `path`, read without telling the user anything; false when the
// file is no RIFF WAVE file with a format at all.
bool ReadWaveHeader(const std::string& path, WaveHeader& header);

}  // namespace kalvona::positioning
