/*
 * Turns a wave format header into the open dialog's panel texts and a flag for greying them.
 * DescribeWave takes the extensible sub-format's tag when one is given, names it through
 * WaveFormatName's linear search of a fixed table, and spells out the channel count. It derives
 * duration and sample count only for PCM, and guards the zero divisors a broken header can hold.
 */
#include "positioning/wave/wave_info.h"

#include <cstdio>

namespace kalvona::positioning {

namespace {

struct FormatName {
    std::uint16_t tag;
    const char* name;
};

constexpr FormatName kFormatNames[] = {
    {0x0001, "PCM"},
    {0x0002, "ADPCM"},
    {0x0003, "IEEE_FLOAT"},
    {0x0005, "IBM_CVSD"},
    {0x0006, "ALAW"},
    {0x0007, "MULAW"},
    {0x0010, "OKI_ADPCM"},
    {0x0011, "IMA_ADPCM/DVI_ADPCM"},
    {0x0014, "G723_ADPCM"},
    {0x0015, "DIGISTD"},
    {0x0016, "DIGIFIX"},
    {0x0020, "YAMAHA_ADPCM"},
    {0x0021, "SONARC"},
    {0x0022, "DSPGROUP_TRUESPEECH"},
    {0x0023, "ECHOSC1"},
    {0x0024, "AUDIOFILE_AF18"},
    {0x0030, "DOLBY_AC2"},
    {0x0031, "GSM610"},
    {0x0040, "G721_ADPCM"},
    {0x0050, "MPEG"},
    {0x0055, "MPEG"},
    {0x0101, "IBM_MULAW"},
    {0x0102, "IBM_ALAW"},
    {0x0103, "IBM_ADPCM"},
    {0x0200, "CREATIVE_ADPCM"},
};

}  // namespace

// Returns a pointer into the static table, so it stays valid for the program's life;
// JudgeEmitterWave compares the result against "UNKNOWN".
const char* WaveFormatName(std::uint16_t formatTag) {
    for (const FormatName& entry : kFormatNames) {
        if (entry.tag == formatTag) return entry.name;
    }
    return "UNKNOWN";
}

WaveInfoTexts DescribeWave(const platform::WAVEFORMATEX& format, std::uint32_t dataSize,
                           std::uint16_t sampleTag) {
    WaveInfoTexts texts;
    // WAVE_FORMAT_EXTENSIBLE is named by what its samples are.
    const std::uint16_t formatTag = sampleTag != 0 ? sampleTag : format.wFormatTag;
    const bool pcm = formatTag == platform::WAVE_FORMAT_PCM;
    // Greys any non-PCM tag and 32-bit PCM; both texts are still filled in below.
    texts.enabled = pcm && format.wBitsPerSample != 32;

    // Sized for the longest name and three 10-digit numbers.
    char line[128];
    // The channel count as it is: a file of three or more channels is not stereo.
    char channels[32];
    if (format.nChannels == 1) {
        std::snprintf(channels, sizeof channels, "Mono");
    } else if (format.nChannels == 2) {
        std::snprintf(channels, sizeof channels, "Stereo");
    } else {
        std::snprintf(channels, sizeof channels, "%u channels",
                      static_cast<unsigned>(format.nChannels));
    }
    std::snprintf(line, sizeof line, "%s, %u Hz, %u bit, %s", WaveFormatName(formatTag),
                  format.nSamplesPerSec, static_cast<unsigned>(format.wBitsPerSample), channels);
    texts.format = line;

    if (pcm) {
        // E.g. 176400 data bytes at 176400 bytes per second give 1.00 sec, and a block align of 4
        // gives 44100 samples.
        const double seconds = format.nAvgBytesPerSec == 0
                                   ? 0.0
                                   : static_cast<double>(dataSize) / format.nAvgBytesPerSec;
        // Integer division drops a trailing partial block.
        const std::uint32_t samples = format.nBlockAlign == 0 ? 0 : dataSize / format.nBlockAlign;
        std::snprintf(line, sizeof line, "%3.2f sec ( %u bytes / %u samples )", seconds, dataSize,
                      samples);
    } else {
        // Only the byte count is shown, because a duration is derived for PCM alone.
        std::snprintf(line, sizeof line, "%u bytes", dataSize);
    }
    texts.length = line;
    return texts;
}

}  // namespace kalvona::positioning
