/*
 * Implements the shared clock calibration and the clocks read against it. Each Read holds the
 * calibration's mutex and uses the time-stamp counter while the shared calibration is valid.
 * Otherwise it uses the performance counter, which never goes back, and calibrates once that
 * counter passes the calibration point on one processor.
 */
#include "bench/measure/precision_clock.h"

#include "platform/system/system_services.h"

namespace kalvona {
namespace {

namespace pf = platform;

// Time after the calibration is made at which the time-stamp counter is first calibrated,
// and how long one calibration is used, in milliseconds.
constexpr uint64_t kCalibrationDelayMs = 2000;
constexpr uint64_t kValidityMs = 2000;

// The identification instruction runs first so that earlier instructions finish before the
// time-stamp counter is read; its result is discarded.
uint64_t ReadTimeStampSerialized() {
    (void)pf::Cpuid(0);
    return pf::ReadTimeStampCounter();
}

}  // namespace

ClockCalibration::ClockCalibration() {
    const uint64_t frequency = pf::QueryPerformanceFrequency();
    tickFallback_ = frequency == 0;
    counterFrequency_ = tickFallback_ ? 1000 : frequency;
    lastTick_ = pf::GetTickCount();
    counterBase_ = ReadCounter();
    timeStampBase_ = ReadTimeStampSerialized();
    // Counter value 2000 ms after the base; at 10,000,000 counts per second that is the base plus
    // 20,000,000.
    calibrationPoint_ = counterBase_ + counterFrequency_ * kCalibrationDelayMs / 1000;
    processorKind_ = pf::ProcessorCount() == 1 ? 1 : 2;
}

uint64_t ClockCalibration::ReadCounter() {
    if (!tickFallback_) return pf::QueryPerformanceCounter();
    const uint32_t now = pf::GetTickCount();
    // Unsigned 32-bit subtraction gives the right step across a wrap: now 5 after 4294967290 adds
    // 11.
    extendedTicks_ += static_cast<uint32_t>(now - lastTick_);
    lastTick_ = now;
    return extendedTicks_;
}

PrecisionClock::PrecisionClock(ClockCalibration& calibration) : calibration_(calibration) {
    std::lock_guard lock(calibration_.mutex_);
    startCounter_ = calibration_.ReadCounter();
    startTimeStamp_ = ReadTimeStampSerialized();
    lastCounter_ = startCounter_;
    lastTimeStamp_ = startTimeStamp_;
    processorKind_ = calibration_.processorKind_;
}

uint64_t PrecisionClock::Read() {
    ClockCalibration& state = calibration_;
    std::lock_guard lock(state.mutex_);
    if (useTimeStamp_ && state.timeStampFrequency_ != 0) {
        lastTimeStamp_ = ReadTimeStampSerialized();
        // Past the end of validity this falls through to the counter path, which recalibrates
        // because the calibration point has already passed.
        if (lastTimeStamp_ <= state.timeStampValidUntil_) {
            lastResult_ =
                (lastTimeStamp_ - startTimeStamp_) * kUnitPerSecond / state.timeStampFrequency_;
            return lastResult_;
        }
    }
    const uint64_t counter = state.ReadCounter();
    // Keeping the highest value seen makes a lower reading repeat the last one.
    if (counter > lastCounter_) lastCounter_ = counter;

    if (processorKind_ == 1 && lastCounter_ >= state.calibrationPoint_) {
        const uint64_t timeStamp = ReadTimeStampSerialized();
        // Ticks since the base times counts per second over counts since the base: 6,000,000,000
        // ticks over 20,000,000 counts at 10,000,000 per second gives 3,000,000,000 per second.
        const double frequency = static_cast<double>(timeStamp - state.timeStampBase_) *
                                 static_cast<double>(state.counterFrequency_) /
                                 static_cast<double>(lastCounter_ - state.counterBase_);
        const auto timeStampFrequency = static_cast<uint64_t>(frequency);
        // A time-stamp counter that did not move cannot be used; stay on the counter.
        if (timeStampFrequency != 0) {
            useTimeStamp_ = true;
            lastTimeStamp_ = timeStamp;
            state.timeStampFrequency_ = timeStampFrequency;
            state.timeStampValidUntil_ = timeStamp + timeStampFrequency * kValidityMs / 1000;
            lastResult_ = (timeStamp - startTimeStamp_) * kUnitPerSecond / timeStampFrequency;
            return lastResult_;
        }
    }
    lastResult_ = (lastCounter_ - startCounter_) * kUnitPerSecond / state.counterFrequency_;
    return lastResult_;
}

}  // namespace kalvona
