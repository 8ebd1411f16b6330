// The texts of the open dialog's information panel: what a selected wave file is, in the
// words of the platform's wave format tags, and how long it plays.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sound/wave_format.h"

namespace kalvona::positioning {

// The name of a wave format tag ("PCM", "IEEE_FLOAT", ...); "UNKNOWN" for a tag not in
// the table.
const char* WaveFormatName(std::uint16_t formatTag);

struct WaveInfoTexts {
    // "PCM, 44100 Hz, 16 bit, Stereo"
    std::string format;
    // PCM: "1.00 sec ( 176400 bytes / 44100 samples )"; other formats: "176400 bytes".
    std::string length;
    // False for a format other than PCM or of 32 bits per sample: the panel greys the texts
    // and their labels (they are still filled in).
    bool enabled = true;
};

// The panel's texts for `format` with a data chunk of `dataSize` bytes. A format with no
// bytes per second or no block size (a broken header) counts as 0 seconds and 0 samples
// rather than dividing by zero.
// `sampleTag`, when not 0, is what the samples of a WAVE_FORMAT_EXTENSIBLE file are (1 for
// PCM): the texts name that format. Three or more channels are named by their count
// ("6 channels").
WaveInfoTexts DescribeWave(const platform::WAVEFORMATEX& format, std::uint32_t dataSize,
                           std::uint16_t sampleTag = 0);

}  // namespace kalvona::positioning
