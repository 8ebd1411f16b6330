/*
 * Tests the capacity ramp: how CapacityCounts plans doubling buffer counts, how CapacityStepCounts
 * cuts that plan to a mode and to what the device grants, and how CapacityStopReason turns one
 * step's core figures into a stop message. The last test runs a real short ramp through
 * RealRunTest on the software renderer. A RunReporter records each ended test, and the test then
 * reads the saved documents and, after ShutDown, the log.
 */
#include "bench/run/capacity_run.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

#include "bench/run/bench_driver.h"
#include "tests/bench/run/real_run_fixture.h"

namespace kalvona::bench {
namespace {

// CapacityCounts doubles from 8 and ends with the maximum itself, so 100 gives 8, 16, 32, 64 and
// then 100 rather than 128, and 0 plans nothing. CapacityStepCounts then cuts the plan: EAX with
// 40 stops at 40 after 32, while 3D hardware with no 3D buffers yields a single 0 rather than an
// empty list.
TEST(CapacityRun, TheRampDoublesUpToWhatTheDeviceAllows) {
    EXPECT_EQ(CapacityCounts(128), (std::vector<int>{8, 16, 32, 64, 128}));
    EXPECT_EQ(CapacityCounts(100), (std::vector<int>{8, 16, 32, 64, 100}));
    EXPECT_EQ(CapacityCounts(0), std::vector<int>{});
    const std::vector<int> planned = CapacityCounts(128);
    EXPECT_EQ(CapacityStepCounts(planned, BenchMode::Mode2D, 0), planned)
        << "2D is limited by the buffer slots only";
    EXPECT_EQ(CapacityStepCounts(planned, BenchMode::Mode3DEax, 40),
              (std::vector<int>{8, 16, 32, 40}));
    EXPECT_EQ(CapacityStepCounts(planned, BenchMode::Mode3DHardware, 0), std::vector<int>{0});
}

// Beyond the ordinary 128 slots the ramp goes as far as the device grants: mixing buffers for
// every voice, 3D buffers for the 3D modes, one buffer less for EAX (its dummy buffer), and
// never beyond kCapacityMaxVoices.
TEST(CapacityRun, TheRampGoesOnToWhatTheLibraryGrants) {
    const std::vector<int> planned = CapacityCounts(kCapacityMaxVoices);
    const std::vector<int> upTo256 = {8, 16, 32, 64, 128, 256};
    // Appends the counts past 256 to the shared prefix, so with({300}) is 8 through 256 followed
    // by 300.
    auto with = [&upTo256](std::initializer_list<int> more) {
        std::vector<int> counts = upTo256;
        counts.insert(counts.end(), more);
        return counts;
    };
    struct Case {
        const char* name;
        BenchMode mode;
        VoiceLimits limits;
        std::vector<int> counts;
    };
    const Case cases[] = {
        {"300 granted, 2D", BenchMode::Mode2D, {300, 300}, with({300})},
        {"300 granted, EAX", BenchMode::Mode3DEax, {300, 300}, with({299})},
        {"256 granted, 3D", BenchMode::Mode3DHardware, {256, 256}, upTo256},
        {"2D ignores 3D buffers", BenchMode::Mode2D, {1024, 40}, with({512, 1024})},
        {"3D buffers cut", BenchMode::Mode3DHardware, {1024, 40}, {8, 16, 32, 40}},
        {"the library's usual 256, EAX",
         BenchMode::Mode3DEax,
         {256, 256},
         {8, 16, 32, 64, 128, 255}},
        {"more than the ramp takes",
         BenchMode::Mode3DEax,
         {1u << 20, 1u << 20},
         with({512, 1024, 2048, 4096})},
        {"nothing granted", BenchMode::Mode2D, {0, 0}, {0}},
    };
    for (const Case& c : cases) {
        // CapacityVoiceLimit reduces the granted limits to one number for the mode. The 3D buffer
        // count is passed separately as well, so a 3D mode granted 1024 voices but only 40 3D
        // buffers ramps 8, 16, 32, 40, while 2D ignores it and reaches 1024.
        const int limit = CapacityVoiceLimit(c.mode, c.limits);
        EXPECT_EQ(CapacityStepCounts(planned, c.mode, c.limits.buffers3D,
                                     static_cast<std::uint32_t>(limit)),
                  c.counts)
            << c.name;
    }
}

TEST(CapacityRun, TheRampStopsWhenTheMixerFillsItsCoreOrMissesItsDeadline) {
    struct Case {
        const char* name;
        bool valid;
        double mixerCore;
        platform::MixDeadlineSpan deadline;
        std::string reason;
    };
    // An empty reason means the ramp goes on. A mixer share of exactly 80 passes while 80.5 stops.
    // One late period in 500 is tolerated while 6 stop. An unmeasured deadline gives no reason,
    // and neither do invalid figures, even with a zero share.
    const Case cases[] = {
        {"far from the limit", true, 12.0, {true, 500, 0, 0.2}, ""},
        {"at the limit exactly", true, 80.0, {true, 500, 0, 0.9}, ""},
        {"past the limit",
         true,
         80.5,
         {true, 500, 0, 0.9},
         "the mixer took 80.5 % of its processor (limit 80 %)"},
        {"one late period in 500 (a scheduler's hiccup)", true, 10.0, {true, 500, 1, 3.0}, ""},
        {"late periods", true, 10.0, {true, 500, 6, 1.5}, "6 of 500 periods were mixed late"},
        {"deadline not measured", true, 10.0, {}, ""},
        {"no figures at all", false, 0.0, {}, ""},
    };
    for (const Case& c : cases) {
        CoreFigures figures;
        figures.valid = c.valid;
        figures.mixerCorePercent = c.mixerCore;
        figures.deadline = c.deadline;
        EXPECT_EQ(CapacityStopReason(figures), c.reason) << c.name;
    }
}

// Small counts keep the real run to seconds; kCounts[i] is checked against saved document i and
// ended test i + 1.
constexpr int kCounts[] = {4, 8, 16};

// An empty subclass gives the real-run fixture its own suite name for TEST_F.
class CapacityRealRun : public test::RealRunTest {};

// A real capacity run on the software renderer, kept to a few seconds: 2D, three short steps.
TEST_F(CapacityRealRun, ARealShortRampOnTheSoftwareRenderer) {
    // Keeps the progress of every ended test: the empty CPU test first, then one entry per ramp
    // step.
    struct Observer : RunReporter {
        std::vector<TestProgress> ended;
        void OnTestEnded(const TestProgress& progress, std::span<const float>) override {
            ended.push_back(progress);
        }
    } observer;
    // Few calibration iterations and a short settle keep the run brief. logCoreFigures asks for
    // the mixer-share and late-period lines that the log checks at the end look for.
    DriverOptions options;
    options.calibrationIterations = 20000;
    options.settleMs = 100;
    options.logCoreFigures = true;
    // Build already records a failed expectation when no software renderer is listed; the
    // assertion stops the test there.
    ASSERT_TRUE(Build(options));
    // Added before the run so that the empty test's end is seen too.
    Driver().AddReporter(observer);

    BenchSettings settings;
    settings.deviceIndex = RendererIndex();
    settings.modes = ModeSelection::Of({BenchMode::Mode2D});
    CapacityPlan plan;
    plan.counts.assign(std::begin(kCounts), std::end(kCounts));
    plan.testSeconds = 1;
    plan.emptyTestSeconds = 1;
    // On a result other than 1 the log is printed, to show how far the run got.
    ASSERT_EQ(Driver().RunCapacity(settings, false, plan), 1) << Log();
    const std::vector<std::string> saved = Driver().SavedDocuments();
    ShutDown();
    const std::string log = Log();

    // Each step that ran left a document of the empty test and its own count (the ramp may
    // stop early on a busy machine, never before its first step).
    ASSERT_GE(saved.size(), 1u);
    // One ended test more than documents, because the empty test comes first. Step i's document
    // and observer.ended[i + 1] both describe kCounts[i].
    ASSERT_EQ(observer.ended.size(), saved.size() + 1);
    EXPECT_EQ(observer.ended[0].testNumber, 0);
    for (std::size_t step = 0; step < saved.size(); ++step) {
        EXPECT_TRUE(saved[step].starts_with("Batch_Kalvona_")) << saved[step];
        TiXmlDocument document;
        ASSERT_TRUE(document.LoadFile(dir_.File(saved[step]).c_str()));
        const TiXmlElement* first = document.RootElement()->FirstChildElement("ResultsSet");
        ASSERT_NE(first, nullptr);
        // Each step's document holds two ResultsSets: the empty CPU test, then the step itself
        // with its nBuffers.
        EXPECT_STREQ(first->FirstChildElement("TestMode")->GetText(), "Empty CPU test");
        const TiXmlElement* second = first->NextSiblingElement("ResultsSet");
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(std::string(second->FirstChildElement("nBuffers")->GetText()),
                  std::to_string(kCounts[step]));
        const TestProgress& test = observer.ended[step + 1];
        EXPECT_EQ(test.bufferCount, kCounts[step]);
        // The software renderer's own loop: its deadline is measured, and its mixer is a
        // real, non-zero share of a processor.
        EXPECT_TRUE(test.core.deadline.measured) << step;
        EXPECT_GT(test.core.deadline.periods, 0u) << step;
        EXPECT_TRUE(test.core.valid) << step;
        EXPECT_GT(test.core.mixerCorePercent, 0.0) << step;
    }
    EXPECT_NE(log.find("CAPACITY: START\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Capacity: 4 Buffers\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Mixer core share: "), std::string::npos) << log;
    EXPECT_NE(log.find("Late periods: "), std::string::npos) << log;
    // At least one line must read not measured, because the empty test opens no device, while the
    // steps' lines carry real counts.
    EXPECT_NE(log.find("Late periods: not measured\r\n"), std::string::npos)
        << "the empty test opens no device";
    EXPECT_NE(log.find("CAPACITY: END.\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace kalvona::bench
