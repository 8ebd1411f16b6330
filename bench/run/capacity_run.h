// The capacity run: how many voices a device mixes before its mixer runs out of its core.
// Per mode asked for, one empty test, then the mode at rising voice counts (8, 16, 32, 64 and
// so on, doubling, up to what the device allows and at most kCapacityMaxVoices), each
// saved as a document of its own with the mode's empty test, as a batch step is. The ramp of
// a mode stops early after a step whose mixer took more than kCapacityCoreLimitPercent of its
// processor, or whose mixing loop missed its deadline in more than kCapacityLatePeriodShare of
// its periods (a virtual machine's scheduler makes the odd period late at any load, so one
// late period alone does not end the ramp; every late period is still counted in the log, the
// summary and the JSON). The run's tests feed the cost-per-voice lines (voice_cost_fit.h).
//
// Unlike the ordinary tests, whose 128 buffer slots stay as they are, the ramp goes beyond 128:
// for its own tests it asks the library for kCapacityRequestedSources sources, reads back from
// the device's capabilities how many it grants (free hardware mixing and 3D buffers), and
// widens the test-buffer slots to the largest step.
//
// BenchDriver::RunCapacity carries it out (bench_driver.h); the rules are here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/measure/core_figures.h"
#include "bench/measure/voice_cost_fit.h"
#include "bench/plan/bench_settings.h"

namespace kalvona::bench {

// The same limits leave a step out of its mode's cost-per-voice line (voice_cost_fit.h).
inline constexpr double kCapacityCoreLimitPercent = kSaturatedCorePercent;
inline constexpr double kCapacityLatePeriodShare = kSaturatedLateShare;
// Seconds per test when the command line gives none: a few readings are enough for a mean.
inline constexpr int kCapacityDefaultSeconds = 5;
// The first count of the ramp.
inline constexpr int kCapacityFirstCount = 8;
// The largest count of the ramp, whatever the device grants: 4096 voices hold 4096 copies of
// the 256 KiB test signal, 1 GiB.
inline constexpr int kCapacityMaxVoices = 4096;
// Sources asked of the library for a capacity run's tests: its largest step, the dummy buffer
// of the EAX tests and room to spare.
inline constexpr std::uint32_t kCapacityRequestedSources = kCapacityMaxVoices + 64;

// What a device grants a capacity step, from its capabilities read with the capacity run's
// request in force (uncut, unlike the device table's counts).
struct VoiceLimits {
    std::uint32_t mixingBuffers = 0;  // free hardware mixing buffers: every voice
    std::uint32_t buffers3D = 0;      // free hardware 3D buffers
};

// The most voices `mode` can play at once under `limits`: every mode's voices are mixing
// buffers and 3D modes' are 3D buffers too; an EAX test holds the dummy buffer beside them.
// At most kCapacityMaxVoices.
int CapacityVoiceLimit(BenchMode mode, const VoiceLimits& limits);

struct CapacityPlan {
    std::vector<int> counts;  // rising voice counts; each is cut to what the device allows
    int testSeconds = kCapacityDefaultSeconds;       // per step
    int emptyTestSeconds = kCapacityDefaultSeconds;  // the empty test of each mode
};

// 8, 16, 32, ... doubling while below `limit`, then `limit` itself (limit 0: none).
std::vector<int> CapacityCounts(int limit);

// The counts of `plan` that a mode plays on a device with `hw3DBuffers`: each cut to the
// effective count (as EffectiveBufferCount, with `voiceLimit` in place of the 128 slots),
// rising, without repeats.
std::vector<int> CapacityStepCounts(const std::vector<int>& planned, BenchMode mode,
                                    std::uint32_t hw3DBuffers,
                                    std::uint32_t voiceLimit = kBufferSlots);

// Why the ramp ends after a step with these figures; empty when it goes on.
std::string CapacityStopReason(const CoreFigures& figures);

}  // namespace kalvona::bench
