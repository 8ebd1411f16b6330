// What EAX sounds like on the software renderer: reverb tails, filtered direct paths, slot
// volumes and reverb pans, measured on the mixed samples.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/sound/eax/eax_property_sets.h"
#include "platform/sound/eax/eax_records.h"
#include "tests/sound/eax_test_support.h"

namespace kalvona::platform {
namespace {

using test::BytesOf;

// 0.1 s of mixing.
constexpr std::size_t kFrames = 4410;
// Two tones that loop seamlessly in 4410 samples: one well below EFX's 5 kHz high-frequency
// reference, one above it.
constexpr double kLow = 441.0;
constexpr double kHigh = 7056.0;
// "Room": a short, lively reverb (0.4 s decay), so that tails die out quickly between cases.
constexpr std::uint32_t kRoom = 2;

double Decibels(double ratio) {
    return 20.0 * std::log10(ratio);
}

// The amplitude of `frequency` in one channel, over whole cycles of both tones.
double ToneLevel(const test::Rendered& rendered, int channel, double frequency) {
    double in = 0.0;
    double quadrature = 0.0;
    const double step = 2.0 * std::numbers::pi * frequency / rendered.rate;
    for (std::size_t i = 0; i < rendered.Frames(); ++i) {
        in += rendered.At(i, channel) * std::sin(step * static_cast<double>(i));
        quadrature += rendered.At(i, channel) * std::cos(step * static_cast<double>(i));
    }
    return 2.0 * std::hypot(in, quadrature) / static_cast<double>(rendered.Frames());
}

double Rms(const test::Rendered& rendered) {
    return std::hypot(rendered.Rms(0), rendered.Rms(1)) / std::numbers::sqrt2;
}

class EaxRenderingTest : public test::EaxScene {
  protected:
    void SetUp() override {
        EaxScene::SetUp();
        std::vector<std::int16_t> tones = test::Sine(kLow, kFrames, 8000);
        const std::vector<std::int16_t> high = test::Sine(kHigh, kFrames, 8000);
        for (std::size_t i = 0; i < tones.size(); ++i) tones[i] += high[i];
        tones_ = tones;
    }

    IKsPropertySet& Dummy() { return *dummyProperties_.get(); }

    test::EaxBuffer Playing() {
        test::EaxBuffer source = MakeSource(tones_);
        EXPECT_TRUE(source.buffer);
        if (source.buffer) {
            EXPECT_EQ(source.buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        }
        return source;
    }

    // Plays `source` until any reverb has built up, stops it, and returns the first 0.1 s
    // after the stop; then waits until that tail has died away.
    test::Rendered TailAfterStop(test::EaxBuffer& source) {
        EXPECT_EQ(source.buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        capture_.Next(2 * kFrames);
        EXPECT_EQ(source.buffer->Stop(), DS_OK);
        test::Rendered tail = capture_.Next(kFrames, 0);
        capture_.Next(kFrames, 6 * kFrames);
        return tail;
    }

    void SetEax3Environment(std::uint32_t environment) {
        ASSERT_EQ(Set(Dummy(), DSPROPSETID_EAX30_ListenerProperties,
                      DSPROPERTY_EAXLISTENER_ENVIRONMENT, BytesOf(environment)),
                  DS_OK);
    }

    std::vector<std::int16_t> tones_;
    test::RenderCapture capture_;
};

TEST_F(EaxRenderingTest, AnEax2EnvironmentAddsAReverbTail) {
    test::EaxBuffer source = Playing();
    const double dry = Rms(capture_.Next(kFrames));
    EXPECT_EQ(TailAfterStop(source).Peak(), 0.0f) << "no environment, no tail";
    for (const std::uint32_t environment : {11u /* Carpet Hallway */, 7u /* Concert Hall */}) {
        ASSERT_EQ(Set(Dummy(), DSPROPSETID_EAX20_ListenerProperties,
                      DSPROPERTY_EAX20LISTENER_ENVIRONMENT, BytesOf(environment)),
                  DS_OK);
        const double tail = Rms(TailAfterStop(source));
        EXPECT_GT(Decibels(tail / dry), -50.0) << "environment " << environment;
    }
}

struct DirectCase {
    const char* what;
    GUID set;
    std::uint32_t id;
    test::Bytes data;
    double lowDrop[2];   // expected range of the low tone's drop, dB
    double minHighDrop;  // the high tone drops at least this much, dB
};

TEST_F(EaxRenderingTest, OcclusionAndObstructionLowerTheDirectPath) {
    // Obstruction keeps the low frequencies (its LF ratio is 0 by default); occlusion takes a
    // quarter of its level off them (LF ratio 0.25). EFX's filter is a shelf at 5 kHz: a very
    // strong obstruction (-90 dB) also dulls 441 Hz.
    const EAXOCCLUSIONSENDPROPERTIES occludedSlot0{EAXPROPERTYID_EAX40_FXSlot0, -3000, 0.25f, 1.5f,
                                                   1.0f};
    const DirectCase cases[] = {
        {"EAX 2.0 full obstruction",
         DSPROPSETID_EAX20_BufferProperties,
         DSPROPERTY_EAX20BUFFER_OBSTRUCTION,
         BytesOf(std::int32_t{-9000}),
         {0.0, 20.0},
         50.0},
        {"EAX 3.0 obstruction",
         DSPROPSETID_EAX30_BufferProperties,
         DSPROPERTY_EAXBUFFER_OBSTRUCTION,
         BytesOf(std::int32_t{-3000}),
         {-0.5, 1.0},
         25.0},
        {"EAX 4.0 obstruction",
         EAXPROPERTYID_EAX40_Source,
         EAXSOURCE_OBSTRUCTIONPARAMETERS,
         BytesOf(EAXOBSTRUCTIONPROPERTIES{-3000, 0.0f}),
         {-0.5, 1.0},
         25.0},
        {"EAX 2.0 occlusion",
         DSPROPSETID_EAX20_BufferProperties,
         DSPROPERTY_EAX20BUFFER_OCCLUSION,
         BytesOf(std::int32_t{-3000}),
         {6.5, 8.5},
         25.0},
        {"EAX 3.0 occlusion",
         DSPROPSETID_EAX30_BufferProperties,
         DSPROPERTY_EAXBUFFER_OCCLUSION,
         BytesOf(std::int32_t{-3000}),
         {6.5, 8.5},
         25.0},
        {"EAX 4.0 occlusion of the slot fed",
         EAXPROPERTYID_EAX40_Source,
         EAXSOURCE_OCCLUSIONSENDPARAMETERS,
         BytesOf(occludedSlot0),
         {6.5, 8.5},
         25.0},
    };
    for (const DirectCase& c : cases) {
        test::EaxBuffer source = Playing();
        const test::Rendered open = capture_.Next(kFrames);
        ASSERT_EQ(Set(*source.properties.get(), c.set, c.id, c.data), DS_OK) << c.what;
        const test::Rendered blocked = capture_.Next(kFrames);
        const double lowDrop = Decibels(ToneLevel(open, 0, kLow) / ToneLevel(blocked, 0, kLow));
        const double highDrop = Decibels(ToneLevel(open, 0, kHigh) / ToneLevel(blocked, 0, kHigh));
        EXPECT_GE(lowDrop, c.lowDrop[0]) << c.what;
        EXPECT_LE(lowDrop, c.lowDrop[1]) << c.what;
        EXPECT_GE(highDrop, c.minHighDrop) << c.what;
        EXPECT_GE(highDrop, lowDrop + 20.0) << c.what;
        ASSERT_EQ(source.buffer->Stop(), DS_OK);
    }
}

TEST_F(EaxRenderingTest, ExclusionLowersTheReverbButNotTheDirectPath) {
    test::EaxBuffer source = Playing();
    const double direct = ToneLevel(capture_.Next(kFrames), 0, kLow);
    SetEax3Environment(kRoom);
    const double tail = Rms(TailAfterStop(source));
    IKsPropertySet& properties = *source.properties.get();
    // -20 dB of exclusion at all frequencies (its low-frequency ratio is 1 by default).
    ASSERT_EQ(Set(properties, DSPROPSETID_EAX30_BufferProperties, DSPROPERTY_EAXBUFFER_EXCLUSION,
                  BytesOf(std::int32_t{-2000})),
              DS_OK);
    EXPECT_NEAR(Decibels(Rms(TailAfterStop(source)) / tail), -20.0, 1.0);
    // Fully excluded, the reverb is gone and what is left is the direct path as it was.
    ASSERT_EQ(Set(properties, DSPROPSETID_EAX30_BufferProperties, DSPROPERTY_EAXBUFFER_EXCLUSION,
                  BytesOf(std::int32_t{-10000})),
              DS_OK);
    EXPECT_LT(Decibels(Rms(TailAfterStop(source)) / tail), -60.0);
    ASSERT_EQ(source.buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_NEAR(Decibels(ToneLevel(capture_.Next(kFrames), 0, kLow) / direct), 0.0, 0.1);
}

TEST_F(EaxRenderingTest, Eax4SlotVolumeSilencesThatSlotsReverb) {
    const GUID& slot2 = EAXPROPERTYID_EAX40_FXSlot2;
    ASSERT_EQ(Set(Dummy(), slot2, EAXFXSLOT_LOADEFFECT, BytesOf(EAX_REVERB_EFFECT)), DS_OK);
    ASSERT_EQ(Set(Dummy(), slot2, EAXREVERB_ENVIRONMENT, BytesOf(kRoom)), DS_OK);
    // Slot 0 carries the listener's environment too: the source feeds slot 2 only.
    SetEax3Environment(kRoom);
    test::EaxBuffer source = Playing();
    ASSERT_EQ(Set(*source.properties.get(), EAXPROPERTYID_EAX40_Source, EAXSOURCE_ACTIVEFXSLOTID,
                  BytesOf(EAXACTIVEFXSLOTS{{slot2, EAX_NULL_GUID}})),
              DS_OK);
    EXPECT_GT(Rms(TailAfterStop(source)), 1e-3);
    ASSERT_EQ(Set(Dummy(), slot2, EAXFXSLOT_VOLUME, BytesOf(std::int32_t{-10000})), DS_OK);
    EXPECT_EQ(TailAfterStop(source).Peak(), 0.0f);
}

TEST_F(EaxRenderingTest, AReverbPanMovesTheTailToOneSide) {
    SetEax3Environment(kRoom);
    test::EaxBuffer source = Playing();
    enum Side { kLeft, kCentre, kRight };
    struct Case {
        float x;  // DirectSound: +x is the listener's right
        Side side;
    };
    for (const Case& c : {Case{0.0f, kCentre}, Case{1.0f, kRight}, Case{-1.0f, kLeft}}) {
        for (const std::uint32_t id :
             {DSPROPERTY_EAXLISTENER_REFLECTIONSPAN, DSPROPERTY_EAXLISTENER_REVERBPAN}) {
            ASSERT_EQ(Set(Dummy(), DSPROPSETID_EAX30_ListenerProperties, id,
                          BytesOf(EAXVECTOR{c.x, 0.0f, 0.0f})),
                      DS_OK);
        }
        const test::Rendered tail = TailAfterStop(source);
        const double balance = Decibels(tail.Rms(1) / tail.Rms(0));  // right over left
        switch (c.side) {
            case kLeft:
                EXPECT_LT(balance, -10.0) << c.x;
                break;
            case kCentre:
                EXPECT_NEAR(balance, 0.0, 4.0) << c.x;
                break;
            case kRight:
                EXPECT_GT(balance, 10.0) << c.x;
                break;
        }
    }
}

}  // namespace
}  // namespace kalvona::platform
