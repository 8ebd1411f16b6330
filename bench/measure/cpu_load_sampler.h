// The processor-load instrument of the benchmark: idle-loop counting.
//
// One thread per processor that the process may use, pinned to it at idle scheduling
// priority, repeats a fixed loop (the serialising identification instruction, then an atomic
// increment) and so runs only while nothing else on that processor wants to run. Counting on
// every processor matters: a single counter sees only the processor it happens to run on, and
// the others' idle time goes unnoticed.
//
// How a reading turns the counting threads into an idle share (LoadMethod):
// - ThreadTime (used wherever the kernel offers per-thread processor clocks, i.e. on Linux):
//   the processor time each counting thread got since the previous reading, over the wall
//   time between the readings. This holds when the loop's own speed drifts. Under a
//   hypervisor the identification instruction traps, and its cost per iteration wanders by
//   ±10 % over tens of seconds; frequency scaling and SMT siblings sharing a core do the same
//   in milder form on bare metal. An iteration count compared with a speed measured once at
//   calibration turns every such drift into a false load; the thread's processor time does
//   not depend on how fast the loop runs.
// - IterationCount (the fallback where a counting thread's clock cannot be read, and for
//   comparison in the accuracy program): the iterations each counter managed compared with
//   what its processor would have managed at the calibrated full speed.
//
// Interrupts: a kernel without interrupt time accounting (CONFIG_IRQ_TIME_ACCOUNTING off)
// charges an interrupt's time to whichever thread it interrupted, so a counting thread's
// processor time would include the interrupts that hit its processor while it ran, and a sound
// card's interrupts, part of what the benchmark measures, would read as idle. There the
// processor's irq + softirq time of the interval (/proc/stat) is taken off the counting
// thread's time in proportion to the share of the interval it ran. A kernel that accounts
// interrupt time apart already keeps it out of the thread's time, and nothing is taken off.
// Either way interrupt time reads as load, as it does with iteration counting.
//
// Steal: time the hypervisor gave to other guests is time no thread of ours ran, so it reads as
// load under both methods. Each reading reports the processors' steal share of its interval
// (/proc/stat) so that callers can say when the figures are high by that much.
//
// Start first runs the same loop at full speed on every processor at once (one calibration
// thread pinned to each, at real-time priority) to learn how many iterations a processor
// manages per millisecond of its time. It stops at the calibration count (5,000,000) or after
// kCalibrationBudgetNs of the thread's own processor time, whichever comes first, so that it
// takes well under a second even where one iteration costs microseconds.
//
// Readings, in percent: 100 − (mean idle share) × 99.99, each processor's idle share clamped
// to [0, 1], so a fully idle machine reads 0.01 and a fully busy one 100. On a one-processor
// machine the iteration method is the classic single-thread method figure for figure.
//
// Decisions at the edges:
// - A calibration shorter than 1 ms is taken as 1 ms; no division by zero follows.
// - A reading taken in the same millisecond tick as the previous one covers no time: it
//   repeats the previous reading (0.01 before the first), leaves the counts and the marks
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

#include "platform/system/system_services.h"

namespace kalvona {

// One processor's calibration: loop iterations done at full speed and the milliseconds of
// processor time they took.
struct ProcessorCalibration {
    int64_t iterations = 0;
    double milliseconds = 0.0;
};

enum class LoadMethod { ThreadTime, IterationCount };

// What one processor's counting thread did over the interval of one reading.
struct ProcessorInterval {
    int64_t idleIterations = 0;
    // Processor time the counting thread got, ns; none where its clock cannot be read.
    std::optional<uint64_t> idleThreadNs;
    // The processor's irq + softirq time that the kernel charged to its threads (0 where the
    // kernel accounts interrupt time apart), and its steal time, ns.
    uint64_t irqNs = 0;
    uint64_t stealNs = 0;
};

// The load in percent over `elapsedNs` of wall time from the counting threads' processor
// time; the irq time is taken off each thread's time in proportion to the share of the
// interval it ran. Processors without a thread time are left out; with none left (or elapsed
// 0) there is no reading.
std::optional<float> ComputeThreadTimeLoad(std::span<const ProcessorInterval> intervals,
                                           uint64_t elapsedNs);

// The steal share of the processors over `elapsedNs`, percent of all of them.
double ComputeStealPercent(std::span<const ProcessorInterval> intervals, uint64_t elapsedNs);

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
    // The most processor time each calibration thread runs, ns.
    static constexpr uint64_t kCalibrationBudgetNs = 200000000;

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
    // The processors' steal share over the interval of the latest reading, percent.
    double LastStealPercent() const { return lastSteal_; }
    // The latest reading per processor, percent of that processor, in the order of
    // Processors(); empty before the first reading and where a processor had no figure.
    const std::vector<float>& LastProcessorLoads() const { return lastProcessorLoads_; }
    // The latest reading by iteration count, whatever the method in force: for comparing the
    // two methods over the same intervals.
    float LastIterationLoad() const { return lastIterationLoad_; }
    // How the readings are made; decided in Start.
    LoadMethod Method() const { return method_; }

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
    // The counting threads' processor times and the kernel's per-processor times now; false
    // for a thread whose clock cannot be read.
    bool ReadThreadTimes(std::vector<uint64_t>& ns);
    void ReadKernelTimes(std::vector<uint64_t>& irqNs, std::vector<uint64_t>& stealNs);

    const int64_t calibrationIterations_;
    std::vector<int> processors_;
    std::vector<ProcessorCalibration> calibrations_;
    std::unique_ptr<Counter[]> idleCounts_;
    std::vector<int64_t> idleScratch_;
    std::vector<std::thread> countingThreads_;
    std::atomic<bool> running_{false};
    bool counting_ = false;
    LoadMethod method_ = LoadMethod::IterationCount;
    bool subtractIrq_ = false;
    bool threadMarksStale_ = false;
    uint32_t calibrationMs_ = 0;
    uint32_t lastTick_ = 0;
    uint64_t lastCounterNs_ = 0;
    float lastLoad_ = 0.01f;
    double lastSteal_ = 0.0;
    std::vector<float> lastProcessorLoads_;
    float lastIterationLoad_ = 0.01f;
    // Per processor: the marks of the previous reading and this reading's scratch.
    std::vector<uint64_t> lastThreadNs_, threadNs_;
    std::vector<uint64_t> lastIrqNs_, irqNs_, lastStealNs_, stealNs_;
    std::vector<platform::ProcessorTimes> kernelTimes_;
    std::vector<ProcessorInterval> intervals_;
};

}  // namespace kalvona
