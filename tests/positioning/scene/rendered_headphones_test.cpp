// Headphone rendering (HRTF) on the real software renderer: an emitter straight ahead of the
// listener and one straight behind reach the ears with spectra of the same shape in plain
// stereo (at most a level apart), and with spectra of different shapes when HRTF is on; the
// device reports HRTF in use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "positioning/scene/scene.h"
#include "tests/positioning/positioning_fixture.h"
#include "tests/sound/sound_test_support.h"

namespace kalvona::positioning {
namespace {

using test::PositioningTest;

// Tones at whole multiples of 441 Hz from 441 Hz to 17.6 kHz, so that a window of 4400 frames
// at 44100 Hz holds whole cycles of each and the one-second wave loops without a click.
constexpr int kToneMultiples[] = {1, 2, 3, 4, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 36, 40};
constexpr std::size_t kWindow = 4400;

class RenderedHeadphonesTest : public PositioningTest {
  protected:
    // The real OpenAL Soft driver, chosen over the fixture's scripted one for the test.
    platform::ScopedSoundDriverChoice openAl_{platform::kOpenAlSoftDriverName};

    std::string WriteToneComb() {
        std::vector<int16_t> samples(44100);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            double sum = 0.0;
            for (std::size_t k = 0; k < std::size(kToneMultiples); ++k) {
                const double frequency = 441.0 * kToneMultiples[k];
                // Spread phases keep the peak of the sum low.
                const double phase = 2.0 * std::numbers::pi * static_cast<double>(k * k) / 17.0;
                sum += 1500.0 * std::sin(2.0 * std::numbers::pi * frequency *
                                             static_cast<double>(i) / 44100.0 +
                                         phase);
            }
            samples[i] = static_cast<int16_t>(std::lround(sum));
        }
        return WriteFile("comb.wav", test::WaveBytes(1, 44100, 16, test::Samples16(samples)));
    }

    // The level in dB of each tone at each ear (left tones first, then right).
    static std::vector<double> ToneLevels(const test::Rendered& rendered) {
        std::vector<double> levels;
        for (int channel = 0; channel < 2; ++channel) {
            for (const int multiple : kToneMultiples) {
                const double w = 2.0 * std::numbers::pi * 441.0 * multiple / rendered.rate;
                double re = 0.0;
                double im = 0.0;
                for (std::size_t i = 0; i < kWindow; ++i) {
                    re += rendered.At(i, channel) * std::cos(w * static_cast<double>(i));
                    im -= rendered.At(i, channel) * std::sin(w * static_cast<double>(i));
                }
                levels.push_back(10.0 * std::log10((re * re + im * im) + 1e-20));
            }
        }
        return levels;
    }

    struct Comparison {
        platform::HeadphoneStatus status;
        // Level behind minus level ahead, averaged over the tones, per ear (dB).
        double levelChange[2];
        // The largest departure of one tone's change from its ear's average: how far the shape
        // of the spectrum differs between ahead and behind (dB).
        double shapeChange;
    };

    // Plays the comb ahead of the listener and then behind it, as the pad places them.
    Comparison FrontAgainstBehind(bool headphones) {
        PositionalDevice device;
        const platform::GUID renderer = test::SoftwareRendererGuid();
        const DeviceList& devices = device.devices();
        std::uint32_t index = devices.count;
        for (std::uint32_t i = 0; i < devices.count; ++i) {
            if (devices[i].guid == renderer) index = i;
        }
        EXPECT_LT(index, devices.count);
        test::RenderCapture capture;
        device.SetHeadphones(headphones);
        EXPECT_TRUE(device.Open(index, nullptr));
        EXPECT_TRUE(device.ReloadEmitter(0, WriteToneComb(), false));
        test::RecordingPointer pointer;
        Scene scene(device, pointer);
        std::vector<double> levels[2];
        for (const int side : {0, 1}) {
            scene.pad.x = PositionPad::kCentre;
            scene.pad.y = side == 0 ? 0 : scene.pad.rangeY;  // top of the pad: ahead
            EXPECT_TRUE(scene.Frame(0.0f));
            const test::Rendered rendered = capture.Next(kWindow, 8820);
            EXPECT_GT(rendered.Rms(0) + rendered.Rms(1), 1e-3);
            levels[side] = ToneLevels(rendered);
        }
        Comparison comparison{device.headphoneStatus(), {0.0, 0.0}, 0.0};
        const std::size_t tones = std::size(kToneMultiples);
        for (std::size_t ear = 0; ear < 2; ++ear) {
            std::vector<double> change(tones);
            double mean = 0.0;
            for (std::size_t k = 0; k < tones; ++k) {
                change[k] = levels[1][ear * tones + k] - levels[0][ear * tones + k];
                mean += change[k] / static_cast<double>(tones);
            }
            comparison.levelChange[ear] = mean;
            for (const double c : change) {
                comparison.shapeChange = std::max(comparison.shapeChange, std::abs(c - mean));
            }
        }
        device.ReleaseEmitter(0);
        device.Close();
        return comparison;
    }
};

TEST_F(RenderedHeadphonesTest, HrtfTellsAheadFromBehind) {
    const Comparison plain = FrontAgainstBehind(false);
    const Comparison hrtf = FrontAgainstBehind(true);
    std::printf(
        "behind against ahead: plain stereo %+.2f/%+.2f dB (left/right), shape %.2f dB;"
        " HRTF %+.2f/%+.2f dB, shape %.2f dB\n",
        plain.levelChange[0], plain.levelChange[1], plain.shapeChange, hrtf.levelChange[0],
        hrtf.levelChange[1], hrtf.shapeChange);
    EXPECT_EQ(plain.status, platform::HeadphoneStatus::Off);
    // Plain stereo may make a source behind quieter, but never changes its colour.
    EXPECT_LT(plain.shapeChange, 0.5);
    EXPECT_EQ(hrtf.status, platform::HeadphoneStatus::Active);
    EXPECT_EQ(HeadphoneStatusText(true, hrtf.status), "HRTF");
    EXPECT_GT(hrtf.shapeChange, 3.0);
    EXPECT_NE(Log().find("Headphones: HRTF\r\n"), std::string::npos);
    EXPECT_TRUE(ui_.Messages().empty());
}

}  // namespace
}  // namespace kalvona::positioning
