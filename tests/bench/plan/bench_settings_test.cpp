#include "bench/plan/bench_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/plan/sample_store.h"

namespace kalvona {
namespace {

TEST(BenchSettings, DefaultsAreTheWindowDefaults) {
    const BenchSettings s;
    EXPECT_EQ(s.deviceIndex, 0);
    EXPECT_EQ(s.sampleRate, 44100);
    EXPECT_EQ(s.modes.Count(), 3);
    EXPECT_EQ(s.bufferCount, 16);
    EXPECT_EQ(s.testSeconds, 120);
}

TEST(BenchSettings, ModeTexts) {
    struct Case {
        BenchMode mode;
        std::string name;
        std::string word;
    };
    const std::vector<Case> cases = {
        {BenchMode::Mode2D, "DirectSound 2D", " use2D"},
        {BenchMode::Mode3DSoftware, "DirectSound 3D software", " use3DSW"},
        {BenchMode::Mode3DHardware, "DirectSound 3D hardware", " use3DHW"},
        {BenchMode::Mode3DEax, "DirectSound 3D + EAX", " useEAX"},
        {BenchMode::Mode3DLocHardware, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TestModeName(c.mode), c.name);
        EXPECT_EQ(ModeLogWord(c.mode), c.word);
    }
}

TEST(TestPlan, SelectionByMode) {
    ModeSelection onlyEax = ModeSelection::All();
    onlyEax.Set(BenchMode::Mode2D, false);
    onlyEax.Set(BenchMode::Mode3DHardware, false);
    std::vector<bool> runs;
    for (const TestModeRow& row : TestModes()) runs.push_back(onlyEax.Has(row.mode));
    EXPECT_EQ(runs, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(onlyEax, ModeSelection::Of({BenchMode::Mode3DEax}));
    EXPECT_TRUE(onlyEax.Any());
    EXPECT_EQ(onlyEax.Count(), 1);

    // Modes that are no test mode are never selected.
    onlyEax.Set(BenchMode::Mode3DSoftware);
    EXPECT_FALSE(onlyEax.Has(BenchMode::Mode3DSoftware));
    EXPECT_EQ(onlyEax.Count(), 1);

    ModeSelection none = onlyEax;
    none.Set(BenchMode::Mode3DEax, false);
    EXPECT_FALSE(none.Any());
}

// The rows of the test modes against each other, against the results format's list of
// names and against the enum: a new mode's row must fit in all of them.
TEST(TestPlan, TestModeRowsAreConsistent) {
    const std::span<const TestModeRow> rows = TestModes();
    ASSERT_EQ(rows.size(), kTestModeCount);
    // The results format's list: the empty test, then the modes' names in plan order.
    ASSERT_EQ(std::size(results_format::kTestModes), rows.size() + 1);
    EXPECT_EQ(results_format::kTestModes[0], kEmptyTestModeName);
    std::set<std::string_view> names{kEmptyTestModeName}, tokens, labels;
    std::set<int> numbers{kEmptyTestNumber};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TestModeRow& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.name, results_format::kTestModes[i + 1]);
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_TRUE(tokens.insert(row.token).second);
        EXPECT_TRUE(labels.insert(row.label).second);
        EXPECT_TRUE(numbers.insert(row.testNumber).second);
        EXPECT_EQ(TestModeIndex(row.mode), i);
        EXPECT_EQ(TestModeName(row.mode), row.name);
        EXPECT_EQ(ModeLogWord(row.mode), std::string_view(row.logWord));
        EXPECT_FALSE(row.token.empty());
        EXPECT_FALSE(std::string_view(row.boxCaption).empty());
        // A mode's test numbers grow in plan order, as the log lists them.
        if (i > 0) {
            EXPECT_GT(row.testNumber, rows[i - 1].testNumber);
        }
    }
    // Every BenchMode is a test mode with exactly one row, or a buffer kind of the device
    // report with none.
    for (const BenchMode mode :
         {BenchMode::Mode2D, BenchMode::Mode3DSoftware, BenchMode::Mode3DHardware,
          BenchMode::Mode3DEax, BenchMode::Mode3DLocHardware}) {
        const auto count = std::count_if(
            rows.begin(), rows.end(), [mode](const TestModeRow& row) { return row.mode == mode; });
        const bool reportOnly =
            mode == BenchMode::Mode3DSoftware || mode == BenchMode::Mode3DLocHardware;
        EXPECT_EQ(count, reportOnly ? 0 : 1) << static_cast<int>(mode);
    }
}

TEST(TestPlan, EffectiveBufferCount) {
    struct Case {
        int requested;
        BenchMode mode;
        std::uint32_t hw3D;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {500, BenchMode::Mode2D, 0, 128},  // 2D is limited by the slots only
        {16, BenchMode::Mode2D, 8, 16},
        {16, BenchMode::Mode3DHardware, 8, 8},  // not more than the free 3D buffers
        {16, BenchMode::Mode3DEax, 0, 0},       // a device without 3D buffers plays none
        {8, BenchMode::Mode3DHardware, 8, 8},
        {7, BenchMode::Mode3DHardware, 8, 7},
        {0, BenchMode::Mode3DEax, 32, 0},
        {200, BenchMode::Mode3DHardware, 200, 128},  // then the slots
        {-1, BenchMode::Mode2D, 0, 128},             // unsigned comparison
        {-1, BenchMode::Mode3DHardware, 20, 20},
        {40, BenchMode::Mode3DSoftware, 20, 40},  // software 3D is not limited by hardware
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EffectiveBufferCount(c.requested, c.mode, c.hw3D), c.expected)
            << c.requested << " buffers, mode " << static_cast<int>(c.mode) << ", hw " << c.hw3D;
    }
}

TEST(TestPlan, BatchCounts) {
    EXPECT_EQ(BatchBufferCounts(0), (std::array<int, 5>{8, 16, 24, 32, 0}));
    EXPECT_EQ(BatchBufferCounts(32), (std::array<int, 5>{8, 16, 24, 32, 32}));
    EXPECT_EQ(BatchBufferCounts(1000), (std::array<int, 5>{8, 16, 24, 32, 128}));
}

TEST(TestPlan, TestTime) {
    struct Case {
        int requested;
        int seconds;
        std::uint32_t ms;
        bool limited;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, false},
        {1, 1, 1000, false},
        {120, 120, 120000, false},
        {511, 511, 511000, false},
        {512, 511, 511000, true},
        {4294968, 511, 511000, true},  // × 1000 would not fit in 32 bits
        {INT_MAX, 511, 511000, true},
        {-5, 0, 0, true},
    };
    for (const auto& c : cases) {
        const TestTime t = PlanTestTime(c.requested);
        EXPECT_EQ(t.seconds, c.seconds) << c.requested;
        EXPECT_EQ(t.milliseconds, c.ms) << c.requested;
        EXPECT_EQ(t.limited, c.limited) << c.requested;
    }
    // The longest test, one sample at the start and one per 500 ms, fits the store.
    EXPECT_LE(static_cast<std::size_t>(2 * kMaxTestSeconds + 1), kMaxSamplesPerTest);
}

TEST(SampleStore, RefusesPastTheEnd) {
    SampleStore store;
    for (std::size_t i = 0; i < kMaxSamplesPerTest; ++i)
        ASSERT_TRUE(store.Add(static_cast<float>(i)));
    EXPECT_TRUE(store.Full());
    EXPECT_FALSE(store.Add(1.0f));
    EXPECT_EQ(store.Count(), kMaxSamplesPerTest);
    EXPECT_EQ(store[kMaxSamplesPerTest - 1], static_cast<float>(kMaxSamplesPerTest - 1));
}

}  // namespace
}  // namespace kalvona
