// The processor-load instrument of the benchmark: idle-loop counting.
//
// One thread per processor that the process may use, pinned to it at idle scheduling
// priority, repeats a fixed loop (the serialising identification instruction, then an atomic
// increment) and so counts only while nothing else on that processor wants to run. Counting on
// every processor matters: a single counter sees only the processor it happens to run on, and
// the others' idle time goes unnoticed. Start first runs the same loop at full speed on every
// processor at once (one calibration thread pinned to each, at real-time priority) to learn
// how many iterations a processor manages per millisecond of its time. A reading compares
// the iterations each counter managed since the previous reading with what its processor
// would have managed at full speed; the mean idle share over the processors gives the load.
//
// Readings, in percent: 100 − (mean idle share) × 99.99, each processor's idle count clamped
// to its expectation, so a fully idle machine reads 0.01 and a fully busy one 100. On a
// one-processor machine this is the classic single-thread method figure for figure.
//
// Decisions at the edges:
// - A calibration shorter than 1 ms is taken as 1 ms; no division by zero follows.
// - A reading taken in the same millisecond tick as the previous one covers no time: it
//   repeats the previous reading (0.01 before the first), leaves the counts and the tick mark
//   untouched, and the next reading covers the whole span.
// - After a failed Start (a thread could not be created), before Start and after Stop nothing
//   counts: Sample reports that with false and a load of 0, so callers end their series
//   instead of storing made-up figures.
// - The counters are 64-bit; they cannot overflow in any real run, so counting never stops on
//   its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace kalvona {

// One processor's calibration: loop iterations done at full speed and the milliseconds of
// processor time they took.
struct ProcessorCalibration {
    int64_t iterations = 0;
    double milliseconds = 0.0;
};

// Milliseconds from tick `then` to tick `now` of the 32-bit tick count; right across a wrap.
constexpr uint32_t TickDifference(uint32_t now, uint32_t then) {
    return now - then;
}

// The load in percent over `elapsedMs`, from each processor's idle count and calibration
// (the spans are parallel). Processors without a positive expectation are left out; with none
// left (elapsed 0, or nothing calibrated) there is no reading.
std::optional<float> ComputeLoad(std::span<const int64_t> idleCounts, uint32_t elapsedMs,
                                 std::span<const ProcessorCalibration> calibrations);

class CpuLoadSampler {
  public:
    static constexpr int64_t kDefaultCalibrationIterations = 5000000;

    // `calibrationIterations`: loop iterations each processor runs at full speed in Start.
    // The program uses the default; tests pass a small count to stay fast.
    explicit CpuLoadSampler(int64_t calibrationIterations = kDefaultCalibrationIterations);
    // Stops counting and waits until every counting thread has left its loop.
    ~CpuLoadSampler();
    CpuLoadSampler(const CpuLoadSampler&) = delete;
    CpuLoadSampler& operator=(const CpuLoadSampler&) = delete;

    // Calibrates every processor at real-time priority (where the system grants it), leaves
    // the process and the calling thread at normal priority, and starts the counting threads.
    // False when a thread could not be created; nothing counts then. Starting again stops the
    // previous counting first.
    bool Start();

    // One reading of the load since the previous reading (or since Start), in percent.
    bool Sample(float& load);

    // Ends the counting and joins the counting threads. Always true.
    bool Stop();

    // What Start measured, one entry per processor, in the order of Processors().
    const std::vector<ProcessorCalibration>& Calibrations() const { return calibrations_; }
    const std::vector<int>& Processors() const { return processors_; }
    // Wall-clock milliseconds that the calibration took.
    uint32_t calibrationMs() const { return calibrationMs_; }

  private:
    // One counter on a cache line of its own, so that the threads do not slow each other.
    struct alignas(64) Counter {
        std::atomic<int64_t> value{0};
    };

    bool Calibrate();
    bool StartCounting();
    void JoinCountingThreads();

    const int64_t calibrationIterations_;
    std::vector<int> processors_;
    std::vector<ProcessorCalibration> calibrations_;
    std::unique_ptr<Counter[]> idleCounts_;
    std::vector<int64_t> idleScratch_;
    std::vector<std::thread> countingThreads_;
    std::atomic<bool> running_{false};
    bool counting_ = false;
    uint32_t calibrationMs_ = 0;
    uint32_t lastTick_ = 0;
    float lastLoad_ = 0.01f;
};

}  // namespace kalvona
