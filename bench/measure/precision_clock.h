// A millisecond clock on the high-resolution performance counter that, on a one-processor
// machine, moves to the processor's time-stamp counter once it has calibrated it.
//
// The clocks read a calibration their caller owns (ClockCalibration; a RunTimer owns the one
// of its measurement): the bases of both counters, the counter frequency, the calibration
// point 2000 ms after the calibration was made and whether the process runs on exactly one
// processor. On one processor a clock read at or after the calibration point computes the
// time-stamp frequency against the performance counter (over everything since the
// calibration was made), then reads only the time-stamp counter for the next 2000 ms of
// time-stamp time, and recalibrates after that; the clocks of one calibration share the
// frequency so found. With more processors (whose time-stamp counters need not agree) it
// reads only the performance counter. The performance counter is never allowed to go back: a
// lower value than the last one seen repeats the last one.
//
// No high-resolution counter (frequency 0): the clock falls back to the millisecond tick
// count, extended to 64 bits across its wraps, as a counter of frequency 1000, so a clock
// always exists and callers need not check for one.
//
// Threads: a calibration and its clocks may be used from any thread; the calibration's state
// is behind its mutex (in practice the test driver's thread does all of it). Nothing here is
// process-wide: two calibrations, and the clocks of each, know nothing of one another.
#pragma once

#include <cstdint>
#include <mutex>

namespace kalvona {

// The state the clocks of one measurement share. Making it records the bases of both counters
// and the processor count; it must outlive every clock made on it. It leaves the timer
// resolution alone (RunTimer raises it).
class ClockCalibration {
  public:
    ClockCalibration();
    ClockCalibration(const ClockCalibration&) = delete;
    ClockCalibration& operator=(const ClockCalibration&) = delete;

  private:
    friend class PrecisionClock;

    // The performance counter, or the extended tick count when there is none. Caller holds
    // the mutex.
    uint64_t ReadCounter();

    std::mutex mutex_;
    uint64_t counterBase_ = 0;
    uint64_t timeStampBase_ = 0;
    uint64_t counterFrequency_ = 1000;  // counts per second
    bool tickFallback_ = false;
    uint64_t calibrationPoint_ = 0;
    int processorKind_ = 2;            // 1: exactly one processor
    uint64_t timeStampFrequency_ = 0;  // 0: not calibrated yet
    uint64_t timeStampValidUntil_ = 0;
    // The tick count extended to 64 bits, for the fallback counter.
    uint32_t lastTick_ = 0;
    uint64_t extendedTicks_ = 0;
};

// One clock: milliseconds since its creation. Creating it records the performance counter,
// then the time-stamp counter (after the serialising identification instruction).
class PrecisionClock {
  public:
    explicit PrecisionClock(ClockCalibration& calibration);

    // Milliseconds since creation.
    uint64_t Read();

    static constexpr uint64_t kUnitPerSecond = 1000;

  private:
    ClockCalibration& calibration_;
    uint64_t startCounter_;
    uint64_t startTimeStamp_;
    uint64_t lastCounter_;
    uint64_t lastTimeStamp_;
    bool useTimeStamp_ = false;
    int processorKind_;
    uint64_t lastResult_ = 0;
};

}  // namespace kalvona
