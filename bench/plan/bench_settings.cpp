/*
 * Derives the buffer counts and test time a run actually uses, after the hardware, slot and
 * sample-store limits.
 */
#include "bench/plan/bench_settings.h"

namespace kalvona {

std::uint32_t EffectiveBufferCount(int bufferCount, BenchMode mode, std::uint32_t hw3DBuffers) {
    auto count = static_cast<std::uint32_t>(bufferCount);
    // A negative request cast to unsigned becomes huge, so it is cut to the hardware buffers (3D)
    // and then to 128.
    if (LimitedByHardware3D(mode) && count >= hw3DBuffers) count = hw3DBuffers;
    if (count >= kBufferSlots) count = kBufferSlots;
    return count;
}

std::array<int, 5> BatchBufferCounts(std::uint32_t hw3DBuffers) {
    // The last batch count can be below 32, or zero, on a device with few free hardware 3D
    // buffers.
    const auto last = static_cast<int>(hw3DBuffers < kBufferSlots ? hw3DBuffers : kBufferSlots);
    return {8, 16, 24, 32, last};
}

TestTime PlanTestTime(int testSeconds) {
    TestTime time{testSeconds, 0, false};
    if (time.seconds > kMaxTestSeconds) {
        time.seconds = kMaxTestSeconds;
        time.limited = true;
    } else if (time.seconds < 0) {
        time.seconds = 0;
        time.limited = true;
    }
    time.milliseconds = static_cast<std::uint32_t>(time.seconds) * 1000u;
    return time;
}

}  // namespace kalvona
