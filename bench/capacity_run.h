// The capacity run: how many voices a device mixes before its mixer runs out of its core.
// Per mode asked for, one empty test, then the mode at rising voice counts (8, 16, 32, 64 and
// so on, doubling, up to what the device and the benchmark's 128 buffer slots allow), each
// saved as a document of its own with the mode's empty test, as a batch step is. The ramp of
// a mode stops early after a step whose mixer took more than kCapacityCoreLimitPercent of its
// processor, or whose mixing loop missed its deadline in more than kCapacityLatePeriodShare of
// its periods (a virtual machine's scheduler makes the odd period late at any load, so one
// late period alone does not end the ramp; every late period is still counted in the log, the
// summary and the JSON). The run's tests feed the cost-per-voice lines (voice_cost_fit.h).
//
// BenchDriver::RunCapacity carries it out (bench_driver.h); the rules are here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_settings.h"
#include "bench/core_figures.h"

namespace kalvona::bench {

inline constexpr double kCapacityCoreLimitPercent = 80.0;
inline constexpr double kCapacityLatePeriodShare = 0.01;
// Seconds per test when the command line gives none: a few readings are enough for a mean.
inline constexpr int kCapacityDefaultSeconds = 5;
// The first count of the ramp.
inline constexpr int kCapacityFirstCount = 8;

struct CapacityPlan {
    std::vector<int> counts;  // rising voice counts; each is cut to what the device allows
    int testSeconds = kCapacityDefaultSeconds;       // per step
    int emptyTestSeconds = kCapacityDefaultSeconds;  // the empty test of each mode
};

// 8, 16, 32, ... doubling while below `limit`, then `limit` itself (limit 0: none).
std::vector<int> CapacityCounts(int limit);

// The counts of `plan` that a mode plays on a device with `hw3DBuffers`: each cut to the
// effective count (EffectiveBufferCount), rising, without repeats.
std::vector<int> CapacityStepCounts(const std::vector<int>& planned, BenchMode mode,
                                    std::uint32_t hw3DBuffers);

// Why the ramp ends after a step with these figures; empty when it goes on.
std::string CapacityStopReason(const CoreFigures& figures);

}  // namespace kalvona::bench
