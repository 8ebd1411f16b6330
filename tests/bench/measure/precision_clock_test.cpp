#include "bench/measure/precision_clock.h"

#include <gtest/gtest.h>

#include <vector>

#include "bench/measure/run_timer.h"
#include "platform/system/system_services.h"
#include "tests/bench/support/fake_counters.h"

namespace kalvona {
namespace {

struct Step {
    uint64_t counter;
    uint64_t timeStamp;
    uint64_t expectedMs;
};

// The calibration is made at counter 0 and time stamp 0; the clock itself starts at
// `startCounter` and `startTimeStamp`; then each step sets both counters and reads.
void RunSteps(test::FakeCounters& fake, uint64_t startCounter, uint64_t startTimeStamp,
              const std::vector<Step>& steps) {
    platform::ScopedSystemServices scoped(fake);
    ClockCalibration calibration;
    fake.counter = startCounter;
    fake.timeStamp = startTimeStamp;
    PrecisionClock clock(calibration);
    for (size_t i = 0; i < steps.size(); ++i) {
        fake.counter = steps[i].counter;
        fake.timeStamp = steps[i].timeStamp;
        EXPECT_EQ(clock.Read(), steps[i].expectedMs) << "step " << i;
    }
}

TEST(PrecisionClock, OneProcessorMovesToTheTimeStampCounterAndRecalibrates) {
    test::FakeCounters fake;
    fake.processors = {0};
    RunSteps(fake, 500, 1000,
             {
                 {1500, 777777, 1000},  // before 2000 ms: performance counter only
                 {2000, 4000, 1500},    // calibration: 2000 counts/s, valid up to 8000
                 {10, 6000, 2500},      // time stamp only; the counter is not consulted
                 {10, 8000, 3500},      // at valid-until: still the time stamp
                 {4200, 12600, 3866},   // beyond: recalibrated to 3000 counts/s
                 {10, 15600, 4866},     // the new frequency is in use
             });
}

TEST(PrecisionClock, TwoProcessorsUseOnlyThePerformanceCounterWhichNeverGoesBack) {
    test::FakeCounters fake;
    fake.processors = {0, 1};
    fake.timeStamp = 5;
    RunSteps(fake, 0, 5,
             {
                 {500, 6, 500},
                 {400, 7, 500},  // lower than the last value: ignored
                 {3000, 8, 3000},
                 {9000, 9, 9000},
             });
    // Read once by the calibration and once by the clock's creation, never by a reading.
    EXPECT_EQ(fake.timeStampReads, 2);
}

TEST(PrecisionClock, WithoutPerformanceCounterCountsTicksAcrossTheirWrap) {
    test::FakeCounters fake;
    fake.frequency = 0;
    fake.processors = {0, 1};
    platform::ScopedSystemServices scoped(fake);
    fake.tick = 0xFFFFFF00u;
    ClockCalibration calibration;
    PrecisionClock clock(calibration);
    fake.tick = 0x00000064u;
    EXPECT_EQ(clock.Read(), 356u);
}

TEST(PrecisionClock, EachCalibrationKeepsItsOwnBasesAndFrequency) {
    test::FakeCounters fake;
    fake.processors = {0};
    platform::ScopedSystemServices scoped(fake);
    ClockCalibration first;  // counter 0, time stamp 0: calibration point at 2000
    PrecisionClock early(first);
    fake.counter = 1000;
    fake.timeStamp = 3000;
    ClockCalibration second;  // calibration point at 3000
    PrecisionClock late(second);
    // The first calibration's point is reached, the second's not: only `early` moves to the
    // time stamp (4000 counts/s over its 2000 ms).
    fake.counter = 2000;
    fake.timeStamp = 8000;
    EXPECT_EQ(early.Read(), 2000u);
    EXPECT_EQ(late.Read(), 1000u);
    // The time stamp alone moves: only the clock on the calibrated frequency sees it.
    fake.timeStamp = 10000;
    EXPECT_EQ(early.Read(), 2500u);
    EXPECT_EQ(late.Read(), 1000u);
}

TEST(RunTimer, RunsForItsDurationAndKeepsTheElapsedTimeAfterEnd) {
    test::FakeCounters fake;
    fake.processors = {0, 1};
    platform::ScopedSystemServices scoped(fake);
    RunTimer timer;
    EXPECT_FALSE(timer.IsRunning());  // not begun
    fake.counter = 100;
    timer.BeginFor(500);
    fake.counter = 599;
    EXPECT_TRUE(timer.IsRunning());
    fake.counter = 600;
    EXPECT_FALSE(timer.IsRunning());
    fake.counter = 700;
    timer.End();
    EXPECT_EQ(timer.ElapsedMs(), 600u);
    fake.counter = 5000;
    EXPECT_FALSE(timer.IsRunning());
    timer.End();  // no clock any more: nothing changes
    EXPECT_EQ(timer.ElapsedMs(), 600u);
}

TEST(RunTimer, EveryTimerRaisesTheTimerResolutionForItsOwnScope) {
    test::FakeCounters fake;
    platform::ScopedSystemServices scoped(fake);
    {
        RunTimer outer;
        EXPECT_EQ(fake.ActiveTimerPeriods(), 1);
        {
            RunTimer inner;
            inner.Begin();
            inner.End();
            EXPECT_EQ(fake.ActiveTimerPeriods(), 2);
        }
        EXPECT_EQ(fake.ActiveTimerPeriods(), 1);
    }
    EXPECT_EQ(fake.ActiveTimerPeriods(), 0);
}

}  // namespace
}  // namespace kalvona
