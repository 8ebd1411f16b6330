// What the software renderer mixes: real OpenAL Soft output, measured on its samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sound/direct_sound.h"
#include "platform/sound/wave_format.h"
#include "tests/sound/sound_test_support.h"

namespace kalvona::platform {
namespace {

// 0.1 s of mixing: ten of the renderer's periods.
constexpr std::size_t kFrames = 4410;

double Decibels(double ratio) {
    return 20.0 * std::log10(ratio);
}

class RenderedSoundTest : public testing::Test {
  protected:
    void SetUp() override {
        test::OpenSoftwareRenderer(device_);
        DSBUFFERDESC description;
        description.dwSize = kBufferDescriptionSize;
        description.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
        ASSERT_EQ(CreateSoundBuffer(*device_.get(), description, primary_), DS_OK);
        ASSERT_EQ(QueryInterface(primary_.get(), listener_), DS_OK);
    }

    Ref<IDirectSound8> device_;
    Ref<IDirectSoundBuffer> primary_;
    Ref<IDirectSound3DListener> listener_;
    test::RenderCapture capture_;
};

TEST_F(RenderedSoundTest, SilentUntilABufferPlaysAndAfterItStops) {
    // 441 Hz: exactly 100 samples a cycle, so the looped buffer has no seam.
    Ref<IDirectSoundBuffer8> buffer =
        test::MakeMonoBuffer(*device_.get(), 0x48080, test::Sine(441, 4410, 16000));
    ASSERT_TRUE(buffer);
    const test::Rendered before = capture_.Next(kFrames);
    EXPECT_EQ(before.Peak(), 0.0f);
    EXPECT_EQ(before.rate, 44100u);

    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const test::Rendered playing = capture_.Next(kFrames);
    EXPECT_GT(playing.Rms(0), 0.05);
    EXPECT_LT(playing.Peak(), 1.0f);

    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_EQ(capture_.Next(kFrames).Peak(), 0.0f);
}

// A buffer written once gives up the driver's own copy of its samples: it plays on from the
// library's, and a later Lock starts from silence rather than from freed memory.
TEST_F(RenderedSoundTest, ABufferWithoutItsLocalCopyPlaysOnAndLocksAfresh) {
    Ref<IDirectSoundBuffer8> buffer =
        test::MakeMonoBuffer(*device_.get(), 0x48080, test::Sine(441, 4410, 16000));
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->ReleaseLocalCopy(), DS_OK);
    std::uint32_t flags = 0, bytes = 0;
    ASSERT_EQ(buffer->GetCaps(&flags, &bytes), DS_OK);
    EXPECT_EQ(bytes, 4410u * 2);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_GT(capture_.Next(kFrames).Rms(0), 0.05);

    void* region = nullptr;
    std::uint32_t locked = 0;
    ASSERT_EQ(buffer->Lock(0, bytes, &region, &locked, nullptr, nullptr, 0), DS_OK);
    ASSERT_EQ(locked, bytes);
    const auto* samples = static_cast<const std::int16_t*>(region);
    EXPECT_TRUE(std::all_of(samples, samples + locked / 2, [](std::int16_t s) { return s == 0; }));
    // Unlocked as it came: silence from now on.
    ASSERT_EQ(buffer->Unlock(region, locked, nullptr, 0), DS_OK);
    EXPECT_EQ(capture_.Next(kFrames).Peak(), 0.0f);
}

TEST_F(RenderedSoundTest, FlatBuffersAreUnspatialised) {
    // A mono 2D buffer comes out equally on both sides, wherever the listener is and looks.
    ASSERT_EQ(listener_->SetPosition(5, 0, 0, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(listener_->SetOrientation(1, 0, 0, 0, 1, 0, DS3D_IMMEDIATE), DS_OK);
    Ref<IDirectSoundBuffer8> mono =
        test::MakeMonoBuffer(*device_.get(), 0x48080, test::Sine(441, 4410, 16000));
    ASSERT_TRUE(mono);
    ASSERT_EQ(mono->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const test::Rendered centred = capture_.Next(kFrames);
    EXPECT_GT(centred.Rms(0), 0.1);
    for (std::size_t i = 0; i < centred.Frames(); ++i) {
        ASSERT_FLOAT_EQ(centred.At(i, 0), centred.At(i, 1)) << "frame " << i;
    }
    ASSERT_EQ(mono->Stop(), DS_OK);

    // A stereo buffer's channels go straight to the outputs: left only stays left.
    std::vector<std::int16_t> leftOnly(2 * 4410);
    const std::vector<std::int16_t> tone = test::Sine(441, 4410, 16000);
    for (std::size_t i = 0; i < tone.size(); ++i) leftOnly[2 * i] = tone[i];
    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16);
    DSBUFFERDESC description;
    description.dwSize = kBufferDescriptionSize;
    description.dwFlags = DSBCAPS_CTRLVOLUME;
    description.dwBufferBytes = static_cast<std::uint32_t>(leftOnly.size() * 2);
    description.lpwfxFormat = &format;
    Ref<IDirectSoundBuffer> stereo;
    ASSERT_EQ(CreateSoundBuffer(*device_.get(), description, stereo), DS_OK);
    void* region = nullptr;
    std::uint32_t bytes = 0;
    ASSERT_EQ(stereo->Lock(0, description.dwBufferBytes, &region, &bytes, nullptr, nullptr, 0),
              DS_OK);
    std::memcpy(region, leftOnly.data(), bytes);
    ASSERT_EQ(stereo->Unlock(region, bytes, nullptr, 0), DS_OK);
    ASSERT_EQ(stereo->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const test::Rendered sided = capture_.Next(kFrames);
    EXPECT_GT(sided.Rms(0), 0.1);
    EXPECT_EQ(sided.Rms(1), 0.0);
}

TEST_F(RenderedSoundTest, VolumeAttenuatesInHundredthsOfADecibel) {
    Ref<IDirectSoundBuffer8> buffer =
        test::MakeMonoBuffer(*device_.get(), 0x48080, test::Sine(441, 4410, 16000));
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const double full = capture_.Next(kFrames).Rms(0);
    struct Case {
        std::int32_t volume;
        double decibels;
    };
    for (const Case& c : {Case{-600, -6.0}, Case{-2000, -20.0}}) {
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        EXPECT_NEAR(Decibels(capture_.Next(kFrames).Rms(0) / full), c.decibels, 0.2) << c.volume;
    }
    ASSERT_EQ(buffer->SetVolume(DSBVOLUME_MIN), DS_OK);
    EXPECT_EQ(capture_.Next(kFrames).Peak(), 0.0f);
}

TEST_F(RenderedSoundTest, PositionedBufferIsHeardOnTheListenersSide) {
    Ref<IDirectSoundBuffer8> buffer =
        test::MakeMonoBuffer(*device_.get(), 0x8098, test::Sine(441, 4410, 16000));
    ASSERT_TRUE(buffer);
    Ref<IDirectSound3DBuffer8> buffer3D;
    ASSERT_EQ(QueryInterface(buffer.get(), buffer3D), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    enum Side { kLeft, kRight, kAhead };
    struct Case {
        const char* what;
        D3DVECTOR front, top, position;
        Side side;
    };
    for (const Case& c : {
             Case{"default, right", {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, kRight},
             Case{"default, left", {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, kLeft},
             Case{"default, ahead", {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, kAhead},
             // Turned round and upside down: x = +1 is still on the listener's right.
             Case{"turned, right", {0, 0, -1}, {0, -1, 0}, {1, 0, 0}, kRight},
             Case{"turned, left", {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, kLeft},
             // Facing +x (a quarter turn right): its right is -z.
             Case{"facing +x, right", {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, kRight},
             Case{"facing +x, left", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, kLeft},
         }) {
        ASSERT_EQ(listener_->SetOrientation(c.front.x, c.front.y, c.front.z, c.top.x, c.top.y,
                                            c.top.z, DS3D_IMMEDIATE),
                  DS_OK);
        ASSERT_EQ(buffer3D->SetPosition(c.position.x, c.position.y, c.position.z, DS3D_IMMEDIATE),
                  DS_OK);
        const test::Rendered rendered = capture_.Next(kFrames);
        const double balance = Decibels(rendered.Rms(1) / rendered.Rms(0));  // right over left
        switch (c.side) {
            case kRight:
                EXPECT_GT(balance, 6.0) << c.what;
                break;
            case kLeft:
                EXPECT_LT(balance, -6.0) << c.what;
                break;
            case kAhead:
                EXPECT_NEAR(balance, 0.0, 0.5) << c.what;
                break;
        }
    }
}

TEST_F(RenderedSoundTest, DistanceBeyondTheMinimumAttenuatesInversely) {
    Ref<IDirectSoundBuffer8> buffer =
        test::MakeMonoBuffer(*device_.get(), 0x8098, test::Sine(441, 4410, 16000));
    ASSERT_TRUE(buffer);
    Ref<IDirectSound3DBuffer8> buffer3D;
    ASSERT_EQ(QueryInterface(buffer.get(), buffer3D), DS_OK);
    ASSERT_EQ(buffer3D->SetPosition(0, 0, 1, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const double atOne = capture_.Next(kFrames).Rms(0);
    ASSERT_EQ(buffer3D->SetPosition(0, 0, 4, DS3D_IMMEDIATE), DS_OK);
    EXPECT_NEAR(Decibels(capture_.Next(kFrames).Rms(0) / atOne), Decibels(0.25), 0.3);
    // Within the minimum distance the level is that at the minimum distance.
    ASSERT_EQ(buffer3D->SetMinDistance(4, DS3D_IMMEDIATE), DS_OK);
    EXPECT_NEAR(Decibels(capture_.Next(kFrames).Rms(0) / atOne), 0.0, 0.3);
}

// The benchmark's built-in signal: 65,536 32-bit words, word n = v * 65793 with
// v = (n mod 256) AND (n div 256), played as 16-bit mono samples.
std::vector<std::int16_t> BenchmarkSignal() {
    std::vector<std::int16_t> samples(131072);
    for (std::uint32_t n = 0; n < 65536; ++n) {
        const std::uint32_t word = ((n % 256) & (n / 256)) * 65793u;
        std::memcpy(&samples[2 * n], &word, 4);  // little-endian, as on the original platform
    }
    return samples;
}

TEST_F(RenderedSoundTest, BenchmarkSignalComesOutAsItWentIn) {
    const std::vector<std::int16_t> signal = BenchmarkSignal();
    // As a benchmark 2D test plays it: 44100 Hz into a 44100 Hz mix, volume -1000.
    Ref<IDirectSoundBuffer8> buffer = test::MakeMonoBuffer(*device_.get(), 0x48080, signal);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->SetVolume(-1000), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const test::Rendered rendered = capture_.Next(3 * kFrames);
    EXPECT_LT(rendered.Peak(), 1.0f);
    EXPECT_GT(rendered.Rms(0), 0.01);

    // Find where in the signal the capture is (the signal loops every 131072 samples): the
    // lag whose window correlates best with a window of the output, chosen where it is loud.
    const std::size_t window = 600;  // longer than one 512-sample row of the pattern
    std::size_t start = 0;
    double loudest = 0;
    for (std::size_t s = 0; s + window <= rendered.Frames(); s += window) {
        double energy = 0;
        for (std::size_t i = 0; i < window; ++i)
            energy += rendered.At(s + i, 0) * rendered.At(s + i, 0);
        if (energy > loudest) loudest = energy;
        if (energy == loudest) start = s;
    }
    const std::size_t period = signal.size();
    double bestScore = -1;
    std::size_t bestLag = 0;
    for (std::size_t lag = 0; lag < period; ++lag) {
        double dot = 0;
        double input = 0;
        for (std::size_t i = 0; i < window; ++i) {
            const double x = signal[(lag + i) % period];
            dot += x * rendered.At(start + i, 0);
            input += x * x;
        }
        const double score = input > 0 ? dot / std::sqrt(input) : 0;
        if (score > bestScore) {
            bestScore = score;
            bestLag = lag;
        }
    }
    // Over the whole capture the output is the signal times one gain, on both channels.
    const std::size_t offset = (bestLag + period - start % period) % period;
    double dot = 0;
    double input = 0;
    for (std::size_t i = 0; i < rendered.Frames(); ++i) {
        const double x = signal[(offset + i) % period] / 32768.0;
        dot += x * rendered.At(i, 0);
        input += x * x;
    }
    const double gain = dot / input;
    double residual = 0;
    double output = 0;
    for (std::size_t i = 0; i < rendered.Frames(); ++i) {
        const double expected = gain * signal[(offset + i) % period] / 32768.0;
        for (int channel : {0, 1}) {
            const double error = rendered.At(i, channel) - expected;
            residual += error * error;
            output += double{rendered.At(i, channel)} * rendered.At(i, channel);
        }
    }
    EXPECT_LT(residual / output, 1e-6) << "the output is not the signal";
    // -10 dB of volume and at most -6 dB of centre panning.
    EXPECT_GT(Decibels(gain), -16.5);
    EXPECT_LT(Decibels(gain), -9.5);
}

TEST_F(RenderedSoundTest, PrimaryFormatSetsTheMixingRate) {
    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 22050, 16);
    ASSERT_EQ(primary_->SetFormat(&format), DS_OK);
    Ref<IDirectSoundBuffer8> buffer =
        test::MakeMonoBuffer(*device_.get(), 0x48080, test::Sine(441, 4410, 16000));
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const test::Rendered rendered = capture_.Next(2205, 2205);
    EXPECT_EQ(rendered.rate, 22050u);
    // 441 Hz at 22050 Hz: 50 frames a cycle, so 44 rising zero crossings in 2205 frames.
    int rising = 0;
    for (std::size_t i = 1; i < rendered.Frames(); ++i) {
        rising += rendered.At(i - 1, 0) < 0 && rendered.At(i, 0) >= 0;
    }
    EXPECT_NEAR(rising, 44, 1);
}

}  // namespace
}  // namespace kalvona::platform
