// The default wave: where the program finds it, and what the build's generator put into it.
#include "positioning/wave/default_wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "common/wave_file.h"
#include "platform/ui/user_interface.h"
#include "tests/support/temp_dir.h"

namespace kalvona::positioning {
namespace {

namespace fs = std::filesystem;

// The copy the build writes beside the programs, and so beside this test.
std::string BuiltWavePath() {
    return (fs::path(platform::OwnExecutablePath()).parent_path() / kDefaultWaveFileName).string();
}

TEST(DefaultWaveTest, PrefersTheCurrentDirectoryThenTheInstalledCopy) {
    const std::string installed = platform::FindInstalledDataFile(kDefaultWaveFileName);
    ASSERT_EQ(installed, BuiltWavePath()) << "the build puts loop1.wav beside the programs";

    enum class InCurrentDir { File, Directory, Nothing };
    const struct {
        InCurrentDir present;
        std::string expected;
    } cases[] = {
        {InCurrentDir::File, kDefaultWaveFileName},
        {InCurrentDir::Directory, installed},
        {InCurrentDir::Nothing, installed},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        test::ScopedCurrentDir inDir(dir.Path());
        if (c.present == InCurrentDir::File) std::ofstream(kDefaultWaveFileName) << "RIFF";
        if (c.present == InCurrentDir::Directory) fs::create_directory(kDefaultWaveFileName);
        EXPECT_EQ(DefaultWavePath(), c.expected) << static_cast<int>(c.present);
    }
}

// A program that keeps its files in another folder finds the wave there, by its path, and not
// in the current directory.
TEST(DefaultWaveTest, AProgramKeepingItsFilesElsewhereLooksThere) {
    test::TempDir start;
    test::TempDir folder;
    test::ScopedCurrentDir inStart(start.Path());
    std::ofstream(kDefaultWaveFileName) << "RIFF";
    const std::string installed = platform::FindInstalledDataFile(kDefaultWaveFileName);
    EXPECT_EQ(DefaultWavePath(folder.Path().string()), installed);
    const std::string there = (fs::path(folder.Path()) / kDefaultWaveFileName).string();
    std::ofstream(there) << "RIFF";
    EXPECT_EQ(DefaultWavePath(folder.Path().string()), there);
}

// The built loop's samples, read as the program reads waves.
class LoopWaveTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        WaveFile file;
        ASSERT_TRUE(file.Open(BuiltWavePath()));
        format_ = file.format;
        std::vector<std::uint8_t> bytes(file.AvailableDataBytes());
        ASSERT_EQ(file.AvailableDataBytes(), file.dataSize);
        ASSERT_TRUE(file.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        samples_.clear();
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            samples_.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }

    void SetUp() override { ASSERT_FALSE(samples_.empty()); }

    static double Seconds() { return static_cast<double>(samples_.size()) / kRate; }

    // Energies of consecutive frames of `frameSamples` (a last partial frame is left out).
    static std::vector<double> FrameEnergies(std::size_t frameSamples) {
        std::vector<double> energies;
        for (std::size_t start = 0; start + frameSamples <= samples_.size();
             start += frameSamples) {
            double energy = 0.0;
            for (std::size_t i = start; i < start + frameSamples; ++i)
                energy += static_cast<double>(samples_[i]) * samples_[i];
            energies.push_back(energy);
        }
        return energies;
    }

    static constexpr double kRate = 44100.0;
    static inline platform::WAVEFORMATEX format_;
    static inline std::vector<std::int16_t> samples_;
};

TEST_F(LoopWaveTest, IsSixteenBitMonoPcmOfOneToFourSeconds) {
    EXPECT_EQ(format_.wFormatTag, platform::WAVE_FORMAT_PCM);
    EXPECT_EQ(format_.nChannels, 1);
    EXPECT_EQ(format_.nSamplesPerSec, 44100u);
    EXPECT_EQ(format_.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(format_.nBlockAlign, 2);
    EXPECT_EQ(format_.wBitsPerSample, 16);
    EXPECT_GE(Seconds(), 1.0);
    EXPECT_LE(Seconds(), 4.0);
    // The canonical header: the samples start right behind 44 bytes.
    EXPECT_EQ(fs::file_size(BuiltWavePath()), 44 + 2 * samples_.size());
}

TEST_F(LoopWaveTest, PeaksNearMinusThreeDbfsWithoutDcOffset) {
    int peak = 0;
    double sum = 0.0;
    for (const std::int16_t sample : samples_) {
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
        sum += sample;
    }
    const double peakDbfs = 20.0 * std::log10(peak / 32768.0);
    EXPECT_GT(peakDbfs, -6.0);
    EXPECT_LT(peakDbfs, -1.0);
    // Mean within one least significant bit of zero.
    EXPECT_LT(std::abs(sum / static_cast<double>(samples_.size())), 1.0);
}

TEST_F(LoopWaveTest, LoopsWithoutASeam) {
    std::vector<int> steps;
    for (std::size_t i = 1; i < samples_.size(); ++i)
        steps.push_back(std::abs(samples_[i] - samples_[i - 1]));
    std::sort(steps.begin(), steps.end());
    const int typicalStep = steps[steps.size() * 95 / 100];
    EXPECT_LE(std::abs(samples_.front() - samples_.back()), typicalStep);
}

// Energy share above 2 kHz and below 1 kHz, from Hann-windowed 512-point spectra of frames
// spread over the whole loop.
TEST_F(LoopWaveTest, IsBroadbandWithALittleTonalBody) {
    constexpr std::size_t kSize = 512;
    constexpr std::size_t kHop = 1024;
    std::vector<double> window(kSize), cosines(kSize), sines(kSize);
    for (std::size_t t = 0; t < kSize; ++t) {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(t) / kSize;
        window[t] = 0.5 - 0.5 * std::cos(phase);
        cosines[t] = std::cos(phase);
        sines[t] = std::sin(phase);
    }
    std::vector<double> power(kSize / 2, 0.0);
    std::vector<double> frame(kSize);
    for (std::size_t start = 0; start + kSize <= samples_.size(); start += kHop) {
        for (std::size_t t = 0; t < kSize; ++t) frame[t] = samples_[start + t] * window[t];
        for (std::size_t k = 0; k < kSize / 2; ++k) {
            double re = 0.0;
            double im = 0.0;
            for (std::size_t t = 0; t < kSize; ++t) {
                re += frame[t] * cosines[(k * t) % kSize];
                im -= frame[t] * sines[(k * t) % kSize];
            }
            power[k] += re * re + im * im;
        }
    }
    double total = 0.0;
    double high = 0.0;
    double low = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double hz = static_cast<double>(k) * kRate / kSize;
        total += power[k];
        if (hz >= 2000.0) high += power[k];
        if (hz < 1000.0) low += power[k];
    }
    ASSERT_GT(total, 0.0);
    EXPECT_GT(high / total, 0.4) << "mostly noise and clicks, which the ear locates well";
    EXPECT_GT(low / total, 0.05) << "a tone under the beats";
    EXPECT_LT(low / total, 0.5);
}

// Short sounds with gaps between them, starting four to eight times a second.
TEST_F(LoopWaveTest, IsRhythmic) {
    const std::vector<double> energies = FrameEnergies(882);  // 20 ms
    ASSERT_GE(energies.size(), 50u);
    const double loudest = *std::max_element(energies.begin(), energies.end());
    const double quietest = *std::min_element(energies.begin(), energies.end());
    EXPECT_GT(loudest, 10.0 * quietest);

    // An onset: a frame at most 40 dB below the loudest with four times the energy of the
    // frame before it (counted around the loop's wrap too).
    int onsets = 0;
    for (std::size_t i = 0; i < energies.size(); ++i) {
        const double before = energies[(i + energies.size() - 1) % energies.size()];
        if (energies[i] > loudest * 1e-4 && energies[i] > 4.0 * before) ++onsets;
    }
    EXPECT_GE(onsets / Seconds(), 4.0);
    EXPECT_LE(onsets / Seconds(), 8.5);
}

}  // namespace
}  // namespace kalvona::positioning
