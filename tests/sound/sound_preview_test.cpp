// The preview player on OpenAL Soft's null output (which plays in real time), and the sample
// formats it turns into 16-bit samples.
#include "platform/sound/sound_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/sound/openal_diagnostics.h"

namespace kalvona::platform {
namespace {

WAVEFORMATEX Format(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits,
                    std::uint32_t rate = 44100) {
    return MakeWaveFormat(tag, channels, rate, bits);
}

// What the player did with a source.
struct SourceLog {
    std::atomic<std::size_t> bytesRead{0};
    std::atomic<int> destroyed{0};  // the player has let go of the source
};

constexpr std::size_t kEndless = SIZE_MAX;

// `bytes` of silence in `format` (kEndless: silence that never ends).
class SilenceSource final : public PreviewSource {
  public:
    SilenceSource(WAVEFORMATEX format, std::size_t bytes, SourceLog* log = nullptr)
        : format_(format), left_(bytes), log_(log) {}
    ~SilenceSource() override {
        if (log_ != nullptr) ++log_->destroyed;
    }
    WAVEFORMATEX Format() const override { return format_; }
    std::size_t Read(std::uint8_t* dest, std::size_t capacity) override {
        const std::size_t count = std::min(capacity, left_);
        std::memset(dest, format_.wBitsPerSample == 8 ? 128 : 0, count);
        if (left_ != kEndless) left_ -= count;
        if (log_ != nullptr) log_->bytesRead += count;
        return count;
    }

  private:
    WAVEFORMATEX format_;
    std::size_t left_;
    SourceLog* log_;
};

const WAVEFORMATEX kStereo16 = Format(WAVE_FORMAT_PCM, 2, 16);

std::unique_ptr<PreviewSource> Endless(SourceLog* log = nullptr) {
    return std::make_unique<SilenceSource>(kStereo16, kEndless, log);
}

// Waits (at most a minute, so a fault fails instead of hanging) until `done` holds.
template <class Predicate>
bool Eventually(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(SoundPreviewFormats, PlaysCommonPcmAndFloatLayoutsOnly) {
    WAVEFORMATEX misaligned = kStereo16;
    misaligned.nBlockAlign = 6;
    const struct {
        const char* what;
        WAVEFORMATEX format;
        bool playable;
    } cases[] = {
        {"8-bit mono", Format(WAVE_FORMAT_PCM, 1, 8, 8000), true},
        {"16-bit stereo", kStereo16, true},
        {"24-bit stereo", Format(WAVE_FORMAT_PCM, 2, 24, 96000), true},
        {"32-bit mono", Format(WAVE_FORMAT_PCM, 1, 32), true},
        {"float stereo", Format(WAVE_FORMAT_IEEE_FLOAT, 2, 32, 48000), true},
        {"double mono", Format(WAVE_FORMAT_IEEE_FLOAT, 1, 64), true},
        {"12-bit", Format(WAVE_FORMAT_PCM, 1, 12), false},
        {"16-bit float", Format(WAVE_FORMAT_IEEE_FLOAT, 1, 16), false},
        {"compressed", Format(2, 1, 4), false},
        {"no channels", Format(WAVE_FORMAT_PCM, 0, 16), false},
        {"six channels", Format(WAVE_FORMAT_PCM, 6, 16), false},
        {"block size lies", misaligned, false},
        {"no rate", Format(WAVE_FORMAT_PCM, 2, 16, 0), false},
        {"absurd rate", Format(WAVE_FORMAT_PCM, 2, 16, 4000000), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPreviewPlayable(c.format), c.playable) << c.what;
}

TEST(SoundPreviewFormats, SamplesBecomeSigned16Bit) {
    const struct {
        const char* what;
        WAVEFORMATEX format;
        std::vector<std::uint8_t> bytes;
        std::vector<std::int16_t> samples;
    } cases[] = {
        {"8-bit is unsigned", Format(WAVE_FORMAT_PCM, 1, 8), {0, 128, 255}, {-32768, 0, 32512}},
        {"16-bit little-endian",
         Format(WAVE_FORMAT_PCM, 2, 16),
         {0x34, 0x12, 0x00, 0x80, 0xFF, 0xFF},
         {0x1234, -32768}},  // the partial frame is left out
        {"24-bit keeps its top",
         Format(WAVE_FORMAT_PCM, 1, 24),
         {0xFF, 0x34, 0x12, 0x00, 0x00, 0x80},
         {0x1234, -32768}},
        {"32-bit keeps its top", Format(WAVE_FORMAT_PCM, 1, 32), {0xFF, 0xFF, 0xFF, 0x7F}, {32767}},
        // 1.0, -0.5, 2.0 (clipped), NaN
        {"float",
         Format(WAVE_FORMAT_IEEE_FLOAT, 1, 32),
         {0, 0, 0x80, 0x3F, 0, 0, 0, 0xBF, 0, 0, 0, 0x40, 0, 0, 0xC0, 0x7F},
         {32767, -16384, 32767, 0}},
        {"double",
         Format(WAVE_FORMAT_IEEE_FLOAT, 1, 64),
         {0, 0, 0, 0, 0, 0, 0xF0, 0xBF},
         {-32767}},  // -1.0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeToPcm16(c.format, c.bytes.data(), c.bytes.size()), c.samples) << c.what;
    }
}

TEST(SoundPreview, PlaysInTheBackgroundUntilStopped) {
    SourceLog log;
    {
        SoundPreview preview;
        ASSERT_TRUE(preview.Play(Endless(&log)));
        EXPECT_TRUE(preview.Playing());
        ASSERT_TRUE(Eventually([&] { return preview.SoundsStarted() == 1; }));
        // The default output holds one source fed by a small queue of buffers.
        const OpenAlObjectCounts live = LiveOpenAlObjects();
        EXPECT_EQ(live.devices, 1);
        EXPECT_EQ(live.contexts, 1);
        EXPECT_EQ(live.sources, 1);
        EXPECT_GE(live.buffers, 2);
        EXPECT_TRUE(preview.Playing());

        preview.Stop();
        EXPECT_FALSE(preview.Playing());
        // Idle means the endless sound was cut off and the output closed again.
        preview.WaitUntilIdle();
        EXPECT_EQ(log.destroyed, 1);
        EXPECT_EQ(LiveOpenAlObjects(), OpenAlObjectCounts{});
        preview.Stop();  // nothing plays: nothing happens
        EXPECT_FALSE(preview.Playing());
    }
    EXPECT_EQ(log.destroyed, 1);
}

TEST(SoundPreview, ASoundPlaysToItsEndOnce) {
    SourceLog log;
    SoundPreview preview;
    // 0.75 s of 8-bit mono: longer than the player keeps queued, and not a whole number of
    // its pieces.
    const std::size_t bytes = 16538;
    ASSERT_TRUE(preview.Play(
        std::make_unique<SilenceSource>(Format(WAVE_FORMAT_PCM, 1, 8, 22050), bytes, &log)));
    preview.WaitUntilIdle();
    EXPECT_EQ(preview.SoundsStarted(), 1);
    EXPECT_EQ(log.bytesRead, bytes);
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_FALSE(preview.Playing());
    EXPECT_EQ(LiveOpenAlObjects(), OpenAlObjectCounts{});
}

TEST(SoundPreview, ANewSoundReplacesThePlayingOne) {
    SourceLog log;
    SoundPreview preview;
    ASSERT_TRUE(preview.Play(Endless(&log)));
    ASSERT_TRUE(Eventually([&] { return preview.SoundsStarted() == 1; }));
    ASSERT_TRUE(preview.Play(std::make_unique<SilenceSource>(kStereo16, 4410 * 4)));
    EXPECT_TRUE(preview.Playing());
    // The endless sound must have been cut off for the player ever to become idle.
    preview.WaitUntilIdle();
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(preview.SoundsStarted(), 2);
    EXPECT_FALSE(preview.Playing());
}

TEST(SoundPreview, WhatCannotPlayIsDroppedQuietly) {
    SourceLog log;
    {
        SoundPreview preview;
        ASSERT_TRUE(preview.Play(Endless(&log)));
        ASSERT_TRUE(Eventually([&] { return preview.SoundsStarted() == 1; }));
        // An unplayable format is refused at once, and stops what was playing.
        EXPECT_FALSE(preview.Play(std::make_unique<SilenceSource>(Format(2, 1, 4), 100)));
        EXPECT_FALSE(preview.Playing());
        EXPECT_FALSE(preview.Play(nullptr));
        // A sound without samples starts nothing.
        EXPECT_TRUE(preview.Play(std::make_unique<SilenceSource>(kStereo16, 0)));
        preview.WaitUntilIdle();
        EXPECT_FALSE(preview.Playing());
        EXPECT_EQ(log.destroyed, 1);
        EXPECT_EQ(preview.SoundsStarted(), 1);
    }
    {
        // An output that does not open: the sound is dropped, nothing is left held.
        SoundPreview preview("No such output");
        EXPECT_TRUE(preview.Play(Endless(&log)));
        preview.WaitUntilIdle();
        EXPECT_FALSE(preview.Playing());
        EXPECT_EQ(preview.SoundsStarted(), 0);
        EXPECT_EQ(log.destroyed, 2);
    }
    EXPECT_EQ(LiveOpenAlObjects(), OpenAlObjectCounts{});
}

TEST(SoundPreview, DestroyingThePlayerStopsItsSound) {
    SourceLog log;
    {
        SoundPreview preview;
        ASSERT_TRUE(preview.Play(Endless(&log)));
        ASSERT_TRUE(Eventually([&] { return preview.SoundsStarted() == 1; }));
    }
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(LiveOpenAlObjects(), OpenAlObjectCounts{});
}

}  // namespace
}  // namespace kalvona::platform
