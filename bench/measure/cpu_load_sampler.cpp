#include "bench/measure/cpu_load_sampler.h"

#include <algorithm>
#include <exception>
#include <latch>
#include <limits>
#include <string>

#include "platform/system/cpu_instructions.h"
#include "platform/system/system_services.h"

namespace kalvona {
namespace {

namespace pf = platform;

// The measuring loop, the same instructions in calibration and in counting: the serialising
// identification instruction (its cost dominates and cannot be optimised away: the asm is
// volatile), then an atomic increment. It runs while `running` equals `runWhile` and ends
// early once the counter reaches `limit`.
void RunIdleLoop(std::atomic<int64_t>& counter, const std::atomic<bool>& running, bool runWhile,
                 int64_t limit) {
    while (running.load(std::memory_order_relaxed) == runWhile) {
        pf::SerializeInstructionStream();
        if (counter.fetch_add(1) + 1 >= limit) break;
    }
}

// Iterations between two looks at the calibration thread's processor time: few enough looks
// that they cost nothing next to the loop, often enough to stop close to the budget.
constexpr int64_t kCalibrationChunk = 1024;

// The performance counter in nanoseconds.
uint64_t CounterNs() {
    const uint64_t frequency = pf::QueryPerformanceFrequency();
    if (frequency == 0) return 0;
    const uint64_t counter = pf::QueryPerformanceCounter();
    return static_cast<uint64_t>(static_cast<double>(counter) * 1e9 /
                                 static_cast<double>(frequency));
}

uint64_t Delta(uint64_t now, uint64_t then) {
    return now >= then ? now - then : 0;
}

void JoinAll(std::vector<std::thread>& threads) {
    for (std::thread& thread : threads) {
        if (thread.joinable()) thread.join();
    }
    threads.clear();
}

}  // namespace

std::optional<float> ComputeLoad(std::span<const int64_t> idleCounts, uint32_t elapsedMs,
                                 std::span<const ProcessorCalibration> calibrations) {
    const size_t count = std::min(idleCounts.size(), calibrations.size());
    double idleShareSum = 0.0;
    int processors = 0;
    for (size_t i = 0; i < count; ++i) {
        const ProcessorCalibration& calibration = calibrations[i];
        if (calibration.iterations <= 0 || calibration.milliseconds <= 0.0) continue;
        // Iterations that the processor would have managed in `elapsedMs` had it been idle.
        const double expected = static_cast<double>(elapsedMs) *
                                static_cast<double>(calibration.iterations) /
                                calibration.milliseconds;
        if (expected <= 0.0) continue;
        const double idle = std::clamp(static_cast<double>(idleCounts[i]), 0.0, expected);
        idleShareSum += idle / expected;
        ++processors;
    }
    if (processors == 0) return std::nullopt;
    return static_cast<float>(100.0 - idleShareSum / processors * 99.99);
}

std::optional<float> ComputeThreadTimeLoad(std::span<const ProcessorInterval> intervals,
                                           uint64_t elapsedNs) {
    if (elapsedNs == 0) return std::nullopt;
    const double elapsed = static_cast<double>(elapsedNs);
    double idleShareSum = 0.0;
    int processors = 0;
    for (const ProcessorInterval& interval : intervals) {
        if (!interval.idleThreadNs) continue;
        const double ran = static_cast<double>(*interval.idleThreadNs);
        // The interrupts that landed while the counting thread ran, assuming they are spread
        // over the interval like everything else: the share of it that the thread ran.
        const double irqWhileIdle =
            static_cast<double>(interval.irqNs) * std::clamp(ran / elapsed, 0.0, 1.0);
        idleShareSum += std::clamp((ran - irqWhileIdle) / elapsed, 0.0, 1.0);
        ++processors;
    }
    if (processors == 0) return std::nullopt;
    return static_cast<float>(100.0 - idleShareSum / processors * 99.99);
}

double ComputeStealPercent(std::span<const ProcessorInterval> intervals, uint64_t elapsedNs) {
    if (elapsedNs == 0 || intervals.empty()) return 0.0;
    double steal = 0.0;
    for (const ProcessorInterval& interval : intervals) {
        steal += static_cast<double>(interval.stealNs);
    }
    const double capacity = static_cast<double>(elapsedNs) * static_cast<double>(intervals.size());
    return std::clamp(100.0 * steal / capacity, 0.0, 100.0);
}

CpuLoadSampler::CpuLoadSampler(int64_t calibrationIterations)
    : calibrationIterations_(std::max<int64_t>(1, calibrationIterations)) {}

CpuLoadSampler::~CpuLoadSampler() {
    Stop();
}

bool CpuLoadSampler::Start() {
    Stop();
    try {
        processors_ = pf::AvailableProcessors();
        const size_t count = processors_.size();
        calibrations_.assign(count, ProcessorCalibration{});
        idleCounts_ = std::make_unique<Counter[]>(count);
        idleScratch_.assign(count, 0);
        for (auto* marks :
             {&lastThreadNs_, &threadNs_, &lastIrqNs_, &irqNs_, &lastStealNs_, &stealNs_}) {
            marks->assign(count, 0);
        }
        intervals_.assign(count, ProcessorInterval{});
        kernelTimes_.reserve(count + 1);
    } catch (const std::exception&) {
        return false;
    }

    pf::Sleep(0);
    pf::SetPriorityClass(pf::REALTIME_PRIORITY_CLASS);
    pf::SetThreadPriority(pf::THREAD_PRIORITY_TIME_CRITICAL);
    running_.store(false);
    const bool calibrated = Calibrate();
    // Also undoes the high priority that the caller may have set before: the measurements
    // then run with the calling thread at normal priority.
    pf::SetPriorityClass(pf::NORMAL_PRIORITY_CLASS);
    pf::SetThreadPriority(pf::THREAD_PRIORITY_NORMAL);
    if (!calibrated || !StartCounting()) return false;

    // Thread clocks decide the method; where the kernel charges interrupts to the thread they
    // hit, their time is taken off (an unreadable configuration counts as that kernel's
    // default, which does not account interrupt time apart).
    method_ = ReadThreadTimes(lastThreadNs_) ? LoadMethod::ThreadTime : LoadMethod::IterationCount;
    subtractIrq_ = pf::CurrentSystemServices().KernelAccountsIrqTime() != std::optional(true);
    ReadKernelTimes(lastIrqNs_, lastStealNs_);
    lastTick_ = pf::GetTickCount();
    lastCounterNs_ = CounterNs();
    lastLoad_ = 0.01f;
    lastSteal_ = 0.0;
    lastIterationLoad_ = 0.01f;
    threadMarksStale_ = false;
    counting_ = true;
    return true;
}

bool CpuLoadSampler::ReadThreadTimes(std::vector<uint64_t>& ns) {
    for (size_t i = 0; i < countingThreads_.size() && i < ns.size(); ++i) {
        const std::optional<uint64_t> time =
            pf::ThreadCpuTimeNs(countingThreads_[i].native_handle());
        if (!time) return false;
        ns[i] = *time;
    }
    return !countingThreads_.empty();
}

void CpuLoadSampler::ReadKernelTimes(std::vector<uint64_t>& irqNs, std::vector<uint64_t>& stealNs) {
    std::fill(irqNs.begin(), irqNs.end(), 0);
    std::fill(stealNs.begin(), stealNs.end(), 0);
    if (!pf::ReadProcessorTimes(kernelTimes_)) return;
    for (size_t i = 0; i < processors_.size() && i < irqNs.size(); ++i) {
        for (const pf::ProcessorTimes& times : kernelTimes_) {
            if (times.processor != processors_[i]) continue;
            irqNs[i] = times.irq + times.softirq;
            stealNs[i] = times.steal;
        }
    }
}

bool CpuLoadSampler::Calibrate() {
    const size_t count = processors_.size();
    auto counters = std::make_unique<Counter[]>(count);
    std::vector<std::thread> threads;
    std::latch go(1);
    std::atomic<bool> abandon{false};
    try {
        threads.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            threads.emplace_back([this, i, &counters, &go, &abandon] {
                pf::PinThreadToProcessor(processors_[i]);
                pf::NameThisThread(("kalvona-cal" + std::to_string(processors_[i])).c_str());
                pf::SetThreadPriority(pf::THREAD_PRIORITY_TIME_CRITICAL);
                go.wait();
                if (abandon.load()) return;
                std::atomic<int64_t>& counter = counters[i].value;
                counter.store(0);
                // The calibration is timed by the processor time this thread got, not by the
                // wall clock. Even at real-time priority the kernel takes time away from a
                // busy SCHED_FIFO thread (sched_rt_runtime_us: 50 ms of every second by
                // default), and interrupts and other real-time threads do too; wall-clock
                // timing counted those gaps as calibration time, underrated the full speed by
                // about 5 % and made every reading that much too low at partial load. The
                // thread's own processor time is the time the loop really ran, in ns.
                //
                // It ends at the calibration count or after kCalibrationBudgetNs of that time,
                // whichever comes first: iterations per millisecond is what it measures.
                const uint64_t cpu0 = pf::ThreadCpuTimeNs();
                uint64_t cpu1 = cpu0;
                while (counter.load() < calibrationIterations_ &&
                       cpu1 - cpu0 < kCalibrationBudgetNs) {
                    RunIdleLoop(
                        counter, running_, false,
                        std::min(calibrationIterations_, counter.load() + kCalibrationChunk));
                    cpu1 = pf::ThreadCpuTimeNs();
                }
                const double ms = static_cast<double>(cpu1 - cpu0) / 1e6;
                calibrations_[i] = {counter.load(), std::max(1.0, ms)};
            });
        }
    } catch (const std::exception&) {
        abandon.store(true);
        go.count_down();
        JoinAll(threads);
        return false;
    }
    const uint32_t start = pf::GetTickCount();
    go.count_down();
    JoinAll(threads);
    calibrationMs_ = TickDifference(pf::GetTickCount(), start);
    return true;
}

bool CpuLoadSampler::StartCounting() {
    running_.store(true);
    try {
        countingThreads_.reserve(processors_.size());
        for (size_t i = 0; i < processors_.size(); ++i) {
            countingThreads_.emplace_back([this, i] {
                pf::PinThreadToProcessor(processors_[i]);
                pf::NameThisThread(("kalvona-idle" + std::to_string(processors_[i])).c_str());
                pf::SetThreadPriority(pf::THREAD_PRIORITY_IDLE);
                std::atomic<int64_t>& counter = idleCounts_[i].value;
                counter.store(0);
                RunIdleLoop(counter, running_, true, std::numeric_limits<int64_t>::max());
            });
        }
    } catch (const std::exception&) {
        running_.store(false);
        JoinCountingThreads();
        return false;
    }
    return true;
}

bool CpuLoadSampler::Sample(float& load) {
    if (!counting_) {
        load = 0.0f;
        return false;
    }
    const uint32_t now = pf::GetTickCount();
    const uint32_t elapsed = TickDifference(now, lastTick_);
    if (elapsed == 0) {
        load = lastLoad_;
        return true;
    }
    for (size_t i = 0; i < idleScratch_.size(); ++i) {
        idleScratch_[i] = idleCounts_[i].value.exchange(0);
    }
    const uint64_t counterNs = CounterNs();
    const uint64_t elapsedNs = Delta(counterNs, lastCounterNs_);
    bool threadTimes = method_ == LoadMethod::ThreadTime && ReadThreadTimes(threadNs_);
    // After a reading whose thread clocks failed, the marks are stale: this reading only takes
    // new ones.
    const bool resync = threadMarksStale_;
    threadMarksStale_ = method_ == LoadMethod::ThreadTime && !threadTimes;
    if (threadTimes && resync) {
        lastThreadNs_.swap(threadNs_);
        threadTimes = false;
    }
    ReadKernelTimes(irqNs_, stealNs_);
    for (size_t i = 0; i < intervals_.size(); ++i) {
        ProcessorInterval& interval = intervals_[i];
        interval.idleIterations = idleScratch_[i];
        interval.idleThreadNs.reset();
        if (threadTimes) interval.idleThreadNs = Delta(threadNs_[i], lastThreadNs_[i]);
        interval.irqNs = subtractIrq_ ? Delta(irqNs_[i], lastIrqNs_[i]) : 0;
        interval.stealNs = Delta(stealNs_[i], lastStealNs_[i]);
    }
    const std::optional<float> byIterations = ComputeLoad(idleScratch_, elapsed, calibrations_);
    if (byIterations) lastIterationLoad_ = *byIterations;
    // A thread clock that could not be read this once: the iteration count stands in.
    const std::optional<float> reading =
        threadTimes ? ComputeThreadTimeLoad(intervals_, elapsedNs) : byIterations;
    if (reading) lastLoad_ = *reading;
    lastSteal_ = ComputeStealPercent(intervals_, elapsedNs);
    // Each processor on its own, by the same method as the reading.
    lastProcessorLoads_.clear();
    for (size_t i = 0; i < intervals_.size(); ++i) {
        const std::optional<float> one =
            threadTimes ? ComputeThreadTimeLoad(std::span(&intervals_[i], 1), elapsedNs)
                        : ComputeLoad(std::span(&idleScratch_[i], 1), elapsed,
                                      std::span(&calibrations_[i], 1));
        if (!one) {
            lastProcessorLoads_.clear();
            break;
        }
        lastProcessorLoads_.push_back(*one);
    }
    if (threadTimes) lastThreadNs_.swap(threadNs_);
    lastIrqNs_.swap(irqNs_);
    lastStealNs_.swap(stealNs_);
    lastCounterNs_ = counterNs;
    lastTick_ = now;
    load = lastLoad_;
    return true;
}

bool CpuLoadSampler::Stop() {
    running_.store(false);
    JoinCountingThreads();
    counting_ = false;
    return true;
}

void CpuLoadSampler::JoinCountingThreads() {
    JoinAll(countingThreads_);
}

}  // namespace kalvona
