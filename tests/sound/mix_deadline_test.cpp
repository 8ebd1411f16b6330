#include "platform/sound/mix_deadline.h"

#include <gtest/gtest.h>

namespace kalvona::platform {
namespace {

using namespace std::chrono_literals;

TEST(MixDeadline, CountsLatePeriodsAndTheLongestMixOnAScriptedClock) {
    MixDeadlineCounter counter;
    const MixDeadlineCounter::TimePoint start{};
    constexpr std::uint64_t kPeriodNs = 10'000'000;  // 10 ms
    const MixDeadlineTotals before = counter.Read();
    EXPECT_FALSE(DeadlineBetween(before, counter.Read()).measured)
        << "no period mixed: not measured, never 0";

    // Mixes of 2 ms, 10 ms (exactly the period: in time), 12 ms (late) and 4 ms.
    auto now = start;
    for (const auto mix : {2ms, 10ms, 12ms, 4ms}) {
        counter.Record(now, now + mix, kPeriodNs);
        now += 10ms;
    }
    const MixDeadlineSpan span = DeadlineBetween(before, counter.Read());
    EXPECT_TRUE(span.measured);
    EXPECT_EQ(span.periods, 4u);
    EXPECT_EQ(span.latePeriods, 1u);
    EXPECT_DOUBLE_EQ(span.longestMixShare, 1.2);

    // A new span: the counts go on, the longest mix starts again.
    counter.RestartLongest();
    const MixDeadlineTotals second = counter.Read();
    counter.Record(now, now + 3ms, kPeriodNs);
    const MixDeadlineSpan next = DeadlineBetween(second, counter.Read());
    EXPECT_EQ(next.periods, 1u);
    EXPECT_EQ(next.latePeriods, 0u);
    EXPECT_DOUBLE_EQ(next.longestMixShare, 0.3);

    // A clock that went backwards counts as a mix of no time.
    counter.Record(now + 5ms, now, kPeriodNs);
    EXPECT_EQ(counter.Read().latePeriods, 1u);
}

}  // namespace
}  // namespace kalvona::platform
