// How close a paced mixing loop comes to its deadline: each period must be mixed within the
// period's own length, or the output (a sound card pulling at a fixed rate) runs dry. The
// counter is told when each mix began and ended and counts the periods, the late ones (the mix
// took longer than the period) and the longest mix. It reads no clock itself, so the loop
// hands it the times it already took and tests hand it scripted ones. Every loop has a counter
// of its own: the software renderer's belongs to its device, which hands it out through
// IDirectSound8::GetMixDeadline (direct_sound.h), so two devices never add up their periods.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kalvona::platform {

// Totals since the counter started; durations in ns.
struct MixDeadlineTotals {
    std::uint64_t periods = 0;
    std::uint64_t latePeriods = 0;
    std::uint64_t longestMixNs = 0;  // since the latest RestartLongest
    std::uint64_t periodNs = 0;      // the latest period's length
};

// Safe to read from any thread while the mixing thread records.
class MixDeadlineCounter {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // One period of `periodNs` whose mix ran from `begin` to `end`.
    void Record(TimePoint begin, TimePoint end, std::uint64_t periodNs);
    MixDeadlineTotals Read() const;
    // Starts a new span for the longest mix (the counts keep running).
    void RestartLongest() { longestMixNs_.store(0, std::memory_order_relaxed); }

  private:
    std::atomic<std::uint64_t> periods_{0};
    std::atomic<std::uint64_t> latePeriods_{0};
    std::atomic<std::uint64_t> longestMixNs_{0};
    std::atomic<std::uint64_t> periodNs_{0};
};

// The deadline figures of one span between two reads of the same counter: what a test
// reports. Not measured when no period was mixed in the span (no paced mixing loop ran).
struct MixDeadlineSpan {
    bool measured = false;
    std::uint64_t periods = 0;
    std::uint64_t latePeriods = 0;
    double longestMixShare = 0.0;  // the longest mix over the period's length, 1.0 = all of it
};
MixDeadlineSpan DeadlineBetween(const MixDeadlineTotals& before, const MixDeadlineTotals& after);

}  // namespace kalvona::platform
