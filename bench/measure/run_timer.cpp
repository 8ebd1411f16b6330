/*
 * Raises the timer resolution for the timer's lifetime and makes a fresh clock on the timer's own
 * calibration for each span from Begin to End.
 */
#include "bench/measure/run_timer.h"

#include "platform/system/system_services.h"

namespace kalvona {

RunTimer::RunTimer() {
    platform::timeBeginPeriod(1);
}

RunTimer::~RunTimer() {
    platform::timeEndPeriod(1);
}

void RunTimer::Begin() {
    clock_ = std::make_unique<PrecisionClock>(calibration_);
    startReading_ = clock_->Read();
}

void RunTimer::BeginFor(uint64_t durationMs) {
    Begin();
    durationMs_ = durationMs;
}

bool RunTimer::IsRunning() {
    return clock_ != nullptr && clock_->Read() < startReading_ + durationMs_;
}

void RunTimer::End() {
    if (clock_ == nullptr) return;
    stopReading_ = clock_->Read();
    elapsedMs_ = stopReading_ - startReading_;
    // Freeing the clock makes IsRunning false and a second End do nothing.
    clock_.reset();
}

}  // namespace kalvona
