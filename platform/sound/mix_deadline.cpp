/*
 * Keeps a mixing loop's deadline figures in atomics, which the mixing thread updates and any
 * thread may read. It also compares two readings to describe the span between them.
 */
#include "platform/sound/mix_deadline.h"

namespace kalvona::platform {

void MixDeadlineCounter::Record(TimePoint begin, TimePoint end, std::uint64_t periodNs) {
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count();
    // A begin after the end counts as a zero-length mix rather than wrapping the unsigned value.
    const std::uint64_t mixNs = took > 0 ? static_cast<std::uint64_t>(took) : 0;
    periodNs_.store(periodNs, std::memory_order_relaxed);
    if (mixNs > periodNs) latePeriods_.fetch_add(1, std::memory_order_relaxed);
    std::uint64_t longest = longestMixNs_.load(std::memory_order_relaxed);
    // compare_exchange_weak reloads longest on failure, so the loop ends once this mix is stored
    // or another thread has stored a longer one.
    while (mixNs > longest &&
           !longestMixNs_.compare_exchange_weak(longest, mixNs, std::memory_order_relaxed)) {
    }
    // Last, so that a reader that sees the period also sees its lateness.
    periods_.fetch_add(1, std::memory_order_release);
}

MixDeadlineTotals MixDeadlineCounter::Read() const {
    MixDeadlineTotals totals;
    totals.periods = periods_.load(std::memory_order_acquire);
    totals.latePeriods = latePeriods_.load(std::memory_order_relaxed);
    totals.longestMixNs = longestMixNs_.load(std::memory_order_relaxed);
    totals.periodNs = periodNs_.load(std::memory_order_relaxed);
    return totals;
}

MixDeadlineSpan DeadlineBetween(const MixDeadlineTotals& before, const MixDeadlineTotals& after) {
    MixDeadlineSpan span;
    if (after.periods <= before.periods || after.periodNs == 0) return span;
    span.measured = true;
    span.periods = after.periods - before.periods;
    // Kept at 0 if the later count is below the earlier one, rather than wrapping the unsigned
    // difference.
    span.latePeriods =
        after.latePeriods >= before.latePeriods ? after.latePeriods - before.latePeriods : 0;
    // Uses the later reading only: a longest mix of 12 ms over a 10 ms period gives 1.2.
    span.longestMixShare =
        static_cast<double>(after.longestMixNs) / static_cast<double>(after.periodNs);
    return span;
}

}  // namespace kalvona::platform
