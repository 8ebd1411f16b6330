// A millisecond clock on the high-resolution performance counter that, on a one-processor
// machine, moves to the processor's time-stamp counter once it has calibrated it.
//
// Process-wide state (set by InitClock): the bases of both counters, the counter frequency,
// the calibration point 2000 ms after InitClock and whether the process runs on exactly one
// processor. On one processor a clock read at or after the calibration point computes the
// time-stamp frequency against the performance counter (over everything since InitClock),
// then reads only the time-stamp counter for the next 2000 ms of time-stamp time, and
// recalibrates after that. With more processors (whose time-stamp counters need not agree) it
// reads only the performance counter. The performance counter is never allowed to go back: a
// lower value than the last one seen repeats the last one.
//
// No high-resolution counter (frequency 0): the clock falls back to the millisecond tick
// count, extended to 64 bits across its wraps, as a counter of frequency 1000, so a clock
// always exists and callers need not check for one.
//
// Threads: InitClock and clock reads may come from any thread; the process-wide state is
// behind a mutex (in practice the test driver's thread does all of it).
#pragma once

#include <cstdint>

namespace kalvona {

// Re-bases the process-wide clock state and raises the timer resolution with
// timeBeginPeriod(1). Every call must be balanced by timeEndPeriod(1); RunTimer does both.
void InitClock();

// One clock: milliseconds since its creation. Creating it records the performance counter,
// then the time-stamp counter (after the serialising identification instruction).
class PrecisionClock {
  public:
    PrecisionClock();

    // Milliseconds since creation.
    uint64_t Read();

    static constexpr uint64_t kUnitPerSecond = 1000;

  private:
    uint64_t startCounter_;
    uint64_t startTimeStamp_;
    uint64_t lastCounter_;
    uint64_t lastTimeStamp_;
    bool useTimeStamp_ = false;
    int processorKind_;
    uint64_t lastResult_ = 0;
};

}  // namespace kalvona
