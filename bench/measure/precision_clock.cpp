#include "bench/measure/precision_clock.h"

#include <mutex>

#include "platform/system/system_services.h"

namespace kalvona {
namespace {

namespace pf = platform;

// Time after InitClock at which the time-stamp counter is first calibrated, and how long one
// calibration is used, in milliseconds.
constexpr uint64_t kCalibrationDelayMs = 2000;
constexpr uint64_t kValidityMs = 2000;

struct ClockState {
    std::mutex mutex;
    bool initialised = false;
    uint64_t counterBase = 0;
    uint64_t timeStampBase = 0;
    uint64_t counterFrequency = 1000;  // counts per second
    bool tickFallback = false;
    uint64_t calibrationPoint = 0;
    int processorKind = 2;            // 1: exactly one processor
    uint64_t timeStampFrequency = 0;  // 0: not calibrated since InitClock
    uint64_t timeStampValidUntil = 0;
    // The tick count extended to 64 bits, for the fallback counter.
    uint32_t lastTick = 0;
    uint64_t extendedTicks = 0;
};

ClockState& State() {
    static ClockState state;
    return state;
}

uint64_t ReadTimeStampSerialized() {
    (void)pf::Cpuid(0);
    return pf::ReadTimeStampCounter();
}

// The performance counter, or the extended tick count when there is none. Caller holds the
// state's mutex.
uint64_t ReadCounter(ClockState& state) {
    if (!state.tickFallback) return pf::QueryPerformanceCounter();
    const uint32_t now = pf::GetTickCount();
    state.extendedTicks += static_cast<uint32_t>(now - state.lastTick);
    state.lastTick = now;
    return state.extendedTicks;
}

// Caller holds the state's mutex.
void Rebase(ClockState& state) {
    state.initialised = true;
    const uint64_t frequency = pf::QueryPerformanceFrequency();
    state.tickFallback = frequency == 0;
    state.counterFrequency = state.tickFallback ? 1000 : frequency;
    state.lastTick = pf::GetTickCount();
    state.counterBase = ReadCounter(state);
    state.timeStampBase = ReadTimeStampSerialized();
    state.calibrationPoint =
        state.counterBase + state.counterFrequency * kCalibrationDelayMs / 1000;
    state.processorKind = pf::ProcessorCount() == 1 ? 1 : 2;
    state.timeStampFrequency = 0;
    state.timeStampValidUntil = 0;
}

}  // namespace

void InitClock() {
    ClockState& state = State();
    {
        std::lock_guard lock(state.mutex);
        Rebase(state);
    }
    pf::timeBeginPeriod(1);
}

PrecisionClock::PrecisionClock() {
    ClockState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.initialised) Rebase(state);
    startCounter_ = ReadCounter(state);
    startTimeStamp_ = ReadTimeStampSerialized();
    lastCounter_ = startCounter_;
    lastTimeStamp_ = startTimeStamp_;
    processorKind_ = state.processorKind;
}

uint64_t PrecisionClock::Read() {
    ClockState& state = State();
    std::lock_guard lock(state.mutex);
    if (useTimeStamp_ && state.timeStampFrequency != 0) {
        lastTimeStamp_ = ReadTimeStampSerialized();
        if (lastTimeStamp_ <= state.timeStampValidUntil) {
            lastResult_ =
                (lastTimeStamp_ - startTimeStamp_) * kUnitPerSecond / state.timeStampFrequency;
            return lastResult_;
        }
    }
    const uint64_t counter = ReadCounter(state);
    if (counter > lastCounter_) lastCounter_ = counter;

    if (processorKind_ == 1 && lastCounter_ >= state.calibrationPoint) {
        const uint64_t timeStamp = ReadTimeStampSerialized();
        const double frequency = static_cast<double>(timeStamp - state.timeStampBase) *
                                 static_cast<double>(state.counterFrequency) /
                                 static_cast<double>(lastCounter_ - state.counterBase);
        const auto timeStampFrequency = static_cast<uint64_t>(frequency);
        // A time-stamp counter that did not move cannot be used; stay on the counter.
        if (timeStampFrequency != 0) {
            useTimeStamp_ = true;
            lastTimeStamp_ = timeStamp;
            state.timeStampFrequency = timeStampFrequency;
            state.timeStampValidUntil = timeStamp + timeStampFrequency * kValidityMs / 1000;
            lastResult_ = (timeStamp - startTimeStamp_) * kUnitPerSecond / timeStampFrequency;
            return lastResult_;
        }
    }
    lastResult_ = (lastCounter_ - startCounter_) * kUnitPerSecond / state.counterFrequency;
    return lastResult_;
}

}  // namespace kalvona
