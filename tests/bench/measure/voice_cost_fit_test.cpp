#include "bench/measure/voice_cost_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kalvona::bench {
namespace {

TEST(VoiceCostFit, LinesThroughScriptedPoints) {
    struct Case {
        const char* name;
        std::vector<VoiceCostPoint> points;
        bool valid;
        double costPerVoice;  // µs per second
        double fixedCost;
        double tolerance;
        std::optional<double> voicesPerCore;
        bool projected;
    };
    const Case cases[] = {
        // 500 µs fixed plus 20 µs per voice: (1e6 − 500) / 20 voices fill a processor.
        {"exact line",
         {{8, 660}, {16, 820}, {32, 1140}, {64, 1780}, {128, 3060}},
         true,
         20.0,
         500.0,
         1e-9,
         49975.0,
         true},
        // The same line with readings ±30 µs around it.
        {"noisy line",
         {{8, 690}, {16, 790}, {32, 1170}, {64, 1750}, {128, 3090}},
         true,
         20.0,
         500.0,
         3.0,
         49975.0,
         true},
        {"too few counts", {{8, 660}, {16, 820}, {16, 830}}, false, 0, 0, 0, std::nullopt, false},
        // The cost does not rise with voices: no voices per core.
        {"flat cost",
         {{8, 1000}, {16, 1000}, {32, 1000}},
         true,
         0.0,
         1000.0,
         1e-9,
         std::nullopt,
         false},
        // A batch on a device with 32 hardware voices plays 32 twice (the fifth step is cut to
        // the device); the line still has four counts, and a mixer this costly fills its
        // processor within the counts measured: no projection.
        {"count beyond the device",
         {{8, 320000}, {16, 640000}, {24, 960000}, {32, 1280000}, {32, 1280000}},
         true,
         40000.0,
         0.0,
         1e-3,
         25.0,
         false},
    };
    for (const Case& c : cases) {
        const VoiceCostFit fit = FitVoiceCost(c.points);
        ASSERT_EQ(fit.valid, c.valid) << c.name;
        if (!c.valid) {
            EXPECT_EQ(fit.reason, "fewer than 3 different voice counts") << c.name;
            EXPECT_FALSE(fit.voicesPerCore) << c.name;
            continue;
        }
        EXPECT_NEAR(fit.costPerVoiceUs, c.costPerVoice, c.tolerance) << c.name;
        EXPECT_NEAR(fit.fixedCostUs, c.fixedCost, c.tolerance * 40) << c.name;
        ASSERT_EQ(fit.voicesPerCore.has_value(), c.voicesPerCore.has_value()) << c.name;
        if (c.voicesPerCore) {
            EXPECT_NEAR(*fit.voicesPerCore, *c.voicesPerCore, *c.voicesPerCore * 0.02) << c.name;
            EXPECT_NEAR(*fit.voicesPerHalfCore, (5e5 - fit.fixedCostUs) / fit.costPerVoiceUs, 1e-6)
                << c.name;
        }
        EXPECT_EQ(fit.projected, c.projected) << c.name;
    }
}

TEST(VoiceCostFit, TheIntervalCoversTheTrueCostAndNarrowsWithExactPoints) {
    const std::vector<VoiceCostPoint> exact = {{8, 660}, {16, 820}, {32, 1140}};
    const VoiceCostFit exactFit = FitVoiceCost(exact);
    EXPECT_NEAR(exactFit.intervalUs, 0.0, 1e-9);
    EXPECT_NEAR(*exactFit.rSquared, 1.0, 1e-12);

    // Residuals +30, −30, −30, +30: slope 20, residual variance 3600 over 2 degrees of
    // freedom, Sxx = 5, so the half-width is t(2) · sqrt(1800 / 5) = 4.303 · 18.97.
    const std::vector<VoiceCostPoint> noisy = {{1, 550}, {2, 510}, {3, 530}, {4, 610}};
    const VoiceCostFit fit = FitVoiceCost(noisy);
    EXPECT_NEAR(fit.costPerVoiceUs, 20.0, 1e-9);
    EXPECT_NEAR(fit.intervalUs, 4.303 * std::sqrt(1800.0 / 5.0), 1e-9);
    EXPECT_LT(*fit.rSquared, 1.0);
}

TEST(VoiceCostFit, SoundTimeIsMixerAudioAndServerOverTheWholeMachine) {
    SoundAttribution a;
    a.valid = true;
    a.mixer = 2.0;  // percent of a 2-processor machine
    a.audio = 0.25;
    a.server = 0.25;
    a.rest = 10.0;  // not the sound's
    a.irq = 5.0;
    EXPECT_DOUBLE_EQ(SoundMicroseconds(a, 2), 50000.0);

    VoiceCostCollector collector;
    for (const int voices : {8, 16, 32}) {
        a.mixer = voices * 0.01;
        collector.Add("DirectSound 2D", voices, a, 2);
    }
    collector.Add("DirectSound 3D + EAX", 8, a, 2);
    const auto fits = collector.Fits();
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_EQ(fits[0].first, "DirectSound 2D");
    EXPECT_NEAR(fits[0].second.costPerVoiceUs, 200.0, 1e-9);  // 0.01 % of 2 processors
    EXPECT_FALSE(fits[1].second.valid);
    const std::string table = VoiceCostTable(fits);
    EXPECT_NE(table.find("DirectSound 3D + EAX           1  fewer than 3 different voice counts"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("* projection"), std::string::npos) << table;
    EXPECT_EQ(VoiceCostTable({}), "");
}

TEST(VoiceCostFit, StepsWhoseMixerDidNotKeepUpAreShownButLeftOutOfTheLine) {
    // 500 µs fixed plus 20 µs per voice up to 1024; the 2048 and 4096 steps read less than
    // their voices need (a saturated mixer), which would bend the line and its projection.
    const std::vector<VoiceCostPoint> points = {
        {256, 5620}, {512, 10740}, {1024, 20980}, {2048, 30000, true}, {4096, 31000, true}};
    const VoiceCostFit fit = FitVoiceCost(points);
    ASSERT_TRUE(fit.valid);
    EXPECT_NEAR(fit.costPerVoiceUs, 20.0, 1e-9);
    EXPECT_NEAR(fit.fixedCostUs, 500.0, 1e-6);
    EXPECT_EQ(fit.points, 3);
    EXPECT_EQ(fit.largestCount, 1024);
    EXPECT_EQ(fit.measuredCapacity, 1024);
    EXPECT_EQ(fit.saturatedCounts, (std::vector<int>{2048, 4096}));

    // Saturated from the start: nothing kept up, no line.
    const std::vector<VoiceCostPoint> none = {{8, 1, true}, {16, 1, true}, {32, 1, true}};
    const VoiceCostFit empty = FitVoiceCost(none);
    EXPECT_FALSE(empty.valid);
    EXPECT_FALSE(empty.measuredCapacity);
}

TEST(VoiceCostFit, TheMixersLimitsDecideWhichTestsAreSaturated) {
    struct Case {
        const char* name;
        double mixerCorePercent;
        bool deadlineMeasured;
        unsigned latePeriods;
        unsigned periods;
        const char* reason;
    };
    const Case cases[] = {
        {"within both limits", 79.9, true, 2, 200, ""},
        {"mixer over its core limit", 95.04, true, 0, 200,
         "the mixer took 95.0 % of its processor (limit 80 %)"},
        {"more than 1 % late", 40.0, true, 23, 218, "23 of 218 periods were mixed late"},
        {"late periods not measured", 40.0, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        CoreFigures figures;
        figures.valid = true;
        figures.processors = 2;
        figures.mixerCorePercent = c.mixerCorePercent;
        figures.deadline.measured = c.deadlineMeasured;
        figures.deadline.latePeriods = c.latePeriods;
        figures.deadline.periods = c.periods;
        EXPECT_EQ(SaturationReason(figures), c.reason) << c.name;
    }

    // Through the collector: the saturated step stays out of the line, and the table tells
    // the measured capacity, why the ramp ended and what was left out.
    SoundAttribution a;
    a.valid = true;
    CoreFigures kept;
    kept.valid = true;
    kept.mixerCorePercent = 10.0;
    CoreFigures saturated = kept;
    saturated.mixerCorePercent = 95.0;
    VoiceCostCollector collector;
    for (const int voices : {8, 16, 32, 64}) {
        a.mixer = voices * 0.01;
        collector.Add("DirectSound 2D", voices, a, 2, voices == 64 ? &saturated : &kept);
    }
    collector.SetStopReason("DirectSound 2D",
                            "stopped at 64 voices: the mixer took 95.0 % of its processor "
                            "(limit 80 %)");
    const auto fits = collector.Fits();
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_NEAR(fits[0].second.costPerVoiceUs, 200.0, 1e-9);
    EXPECT_EQ(fits[0].second.measuredCapacity, 32);
    const std::string table = VoiceCostTable(fits);
    EXPECT_NE(table.find("      measured capacity 32 voices; stopped at 64 voices: the mixer "
                         "took 95.0 % of its processor (limit 80 %); left out of the line "
                         "(mixer did not keep up): 64\n"),
              std::string::npos)
        << table;
}

}  // namespace
}  // namespace kalvona::bench
