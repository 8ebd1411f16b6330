// The one check of what a wave header lets the programs do with the data, and the emitter's
// conversion that relies on it.
#include "common/wave_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/buffer_validation.h"

namespace kalvona {
namespace {

using platform::WAVEFORMATEX;

WAVEFORMATEX Format(std::uint16_t channels, std::uint16_t blockAlign) {
    WAVEFORMATEX format;
    format.wFormatTag = platform::WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = 22050;
    format.nBlockAlign = blockAlign;
    format.wBitsPerSample = 16;
    return format;
}

TEST(PlanWave, SizesEveryConversionOrSaysWhyNot) {
    constexpr std::uint64_t kMax = platform::kMaxBufferBytes;
    struct Case {
        const char* what;
        WAVEFORMATEX format;
        std::uint64_t bytes;
        WaveUse use;
        std::uint32_t frames;
        const char* fault;
    };
    const Case cases[] = {
        {"mono", Format(1, 2), 10, WaveUse::MixToMono, 5, ""},
        {"stereo", Format(2, 4), 10, WaveUse::MixToMono, 2, ""},
        {"no channels: mono", Format(0, 2), 10, WaveUse::MixToMono, 5, ""},
        {"block smaller than a stereo frame", Format(2, 2), 8, WaveUse::MixToMono, 3, ""},
        {"block larger than the data", Format(2, 1000), 8, WaveUse::MixToMono, 0, ""},
        {"block of one byte", Format(1, 1), 4, WaveUse::MixToMono, 3, ""},
        {"block alignment 0", Format(2, 0), 8, WaveUse::MixToMono, 0, "block alignment 0"},
        {"block alignment 0 without data", Format(1, 0), 0, WaveUse::MixToMono, 0,
         "block alignment 0"},
        {"blocks of one byte beyond a buffer", Format(1, 1), kMax / 2 + 2, WaveUse::MixToMono, 0,
         "134217728 samples, more than a sound buffer holds (268435455 bytes)"},
        {"data beyond a buffer", Format(1, 2), kMax + 1, WaveUse::MixToMono, 0,
         "data chunk of 268435456 bytes, more than a sound buffer holds (268435455 bytes)"},
        {"buffer bytes", Format(0, 0), 6, WaveUse::AsBufferBytes, 3, ""},
        {"the largest buffer", Format(1, 2), kMax - 1, WaveUse::AsBufferBytes,
         static_cast<std::uint32_t>((kMax - 1) / 2), ""},
        {"empty", Format(1, 2), 0, WaveUse::AsBufferBytes, 0, "empty data chunk"},
        {"one byte", Format(1, 2), 1, WaveUse::AsBufferBytes, 0,
         "data chunk of 1 byte, not a whole number of 16-bit samples"},
        {"one sample", Format(1, 2), 2, WaveUse::AsBufferBytes, 0,
         "data chunk of 2 bytes, less than a sound buffer holds (4 bytes)"},
        {"odd", Format(1, 2), 4095, WaveUse::AsBufferBytes, 0,
         "data chunk of 4095 bytes, not a whole number of 16-bit samples"},
        {"as bytes beyond a buffer", Format(1, 2), 1ull << 32, WaveUse::AsBufferBytes, 0,
         "data chunk of 4294967296 bytes, more than a sound buffer holds (268435455 bytes)"},
    };
    for (const Case& c : cases) {
        const WavePlan plan = PlanWave(c.format, c.bytes, c.use);
        EXPECT_EQ(plan.fault, c.fault) << c.what;
        EXPECT_EQ(plan.frames, c.frames) << c.what;
        EXPECT_EQ(plan.bufferBytes, c.frames * 2u) << c.what;
    }
    WavePlan refused;
    refused.fault = "block alignment 0";
    EXPECT_EQ(WaveFaultBoxText(refused), "Bad Format in Wave file!\nblock alignment 0");
    EXPECT_EQ(WaveFaultLogLine(refused), "ERROR: Bad Format in Wave file: block alignment 0 \n");
}

TEST(MixToMono, GivesNoSamplesForABlockAlignmentOfZero) {
    const std::vector<std::uint8_t> data = {1, 0, 3, 0, 5, 0, 7, 0};
    EXPECT_TRUE(MixToMono(data.data(), data.size(), Format(2, 0)).empty());
    EXPECT_EQ(MixToMono(data.data(), data.size(), Format(2, 2)),
              (std::vector<std::int16_t>{2, 4, 6}));
}

}  // namespace
}  // namespace kalvona
