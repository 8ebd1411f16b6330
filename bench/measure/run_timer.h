// The stopwatch that bounds each measurement: Begin or BeginFor a duration, poll IsRunning,
// End, then read ElapsedMs. All values are milliseconds.
//
// Constructing a RunTimer makes its clock calibration (ClockCalibration: the bases its clocks
// measure from), then calls timeBeginPeriod(1); destroying it calls timeEndPeriod(1). The
// timer resolution is therefore raised for exactly the scope that owns the timer, and the
// calls stay balanced on every path out of that scope; callers must not end the period
// themselves. Each timer has a calibration of its own; another clock that should share it
// (a display of the time since the start) is made on Calibration().
#pragma once

#include <cstdint>
#include <memory>

#include "bench/measure/precision_clock.h"

namespace kalvona {

class RunTimer {
  public:
    RunTimer();
    ~RunTimer();
    RunTimer(const RunTimer&) = delete;
    RunTimer& operator=(const RunTimer&) = delete;

    // Creates the clock and takes the start reading (0 ms at that moment).
    void Begin();
    // As Begin, and runs for `durationMs`.
    void BeginFor(uint64_t durationMs);
    // True while the clock reads below start + duration. False before Begin and after End.
    bool IsRunning();
    // Takes the stop reading, stores the elapsed time and frees the clock. Without a clock
    // (never begun, or ended already) the readings stay as they are.
    void End();
    // Stop reading − start reading.
    uint64_t ElapsedMs() const { return stopReading_ - startReading_; }
    // The calibration the timer's clocks read; it lives as long as the timer.
    ClockCalibration& Calibration() { return calibration_; }

  private:
    ClockCalibration calibration_;  // made first: the constructor raises the resolution after
    std::unique_ptr<PrecisionClock> clock_;
    uint64_t startReading_ = 0;
    uint64_t durationMs_ = 0;
    uint64_t stopReading_ = 0;
    uint64_t elapsedMs_ = 0;
};

}  // namespace kalvona
