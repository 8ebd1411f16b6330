// Checks the CPU load sampler against the kernel's own accounting.
//
// Starts the sampler as the benchmark does (default calibration), then puts a known load on
// every processor the process may use: one thread per processor, pinned, that is busy for a
// share of each short period and sleeps for the rest. For each duty cycle it reads the sampler
// about twice a second and, over the same intervals, the processor time the load threads really
// got from the kernel's nanosecond per-thread accounting (schedstat). That is the reference:
// the meter should read the load threads' share plus the machine's background, which the
// idle row (nothing injected) measures and which every row may add.
//
// Columns beside it: the same intervals read by iteration count (the method the meter falls
// back to without thread clocks); 100 minus the counting threads' own share of the time; the
// kernel's irq + softirq share (tick-sampled on most kernels), which the meter counts as load
// whichever method reads; and the steal share, which it counts as load too.
//
// Usage: kalvona_cpu_load_accuracy [seconds-per-duty-cycle (4)] [period-ms (10)]
//                                  [calibration-iterations (the program's 5,000,000)]
#include <pthread.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/machine/machine_facts.h"
#include "bench/measure/cpu_load_sampler.h"
#include "platform/system/system_services.h"
#include "tools/load_average.h"

namespace {

namespace pf = kalvona::platform;
using Clock = std::chrono::steady_clock;
using kalvona::tools::LoadAverage;

// Irq + softirq, steal and total time of the given processors, in nanoseconds.
struct KernelTimes {
    double irqNs = 0;
    double stealNs = 0;
    double totalNs = 0;
};

KernelTimes ReadKernelTimes(const std::vector<int>& cpus) {
    KernelTimes times;
    std::vector<pf::ProcessorTimes> processors;
    if (!pf::ReadProcessorTimes(processors)) return times;
    for (const pf::ProcessorTimes& p : processors) {
        if (std::find(cpus.begin(), cpus.end(), p.processor) == cpus.end()) continue;
        times.totalNs += static_cast<double>(p.Total());
        times.irqNs += static_cast<double>(p.irq + p.softirq);
        times.stealNs += static_cast<double>(p.steal);
    }
    return times;
}

// Processor time of this process's threads whose name starts with `prefix`, in nanoseconds.
double ThreadsRuntimeNs(const std::string& prefix) {
    std::vector<pf::TaskTime> threads;
    pf::CurrentSystemServices().ReadOwnThreadTimes(threads);
    double sum = 0;
    for (const pf::TaskTime& thread : threads) {
        if (thread.name.starts_with(prefix)) sum += static_cast<double>(thread.runNs);
    }
    return sum;
}

// One pinned thread per processor: busy for `duty` of every period, asleep for the rest.
class InjectedLoad {
  public:
    InjectedLoad(const std::vector<int>& cpus, double duty, int periodMs) {
        if (duty <= 0) return;
        for (int cpu : cpus) {
            threads_.emplace_back([this, cpu, duty, periodMs] { Run(cpu, duty, periodMs); });
        }
    }
    ~InjectedLoad() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }
    InjectedLoad(const InjectedLoad&) = delete;
    InjectedLoad& operator=(const InjectedLoad&) = delete;

  private:
    void Run(int cpu, double duty, int periodMs) {
        pf::PinThreadToProcessor(cpu);
        pf::NameThisThread("load");
        prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
        const auto period = std::chrono::milliseconds(periodMs);
        const auto busy = std::chrono::duration_cast<Clock::duration>(period * duty);
        auto next = Clock::now();
        while (!stop_) {
            const auto start = next;
            next += period;
            while (Clock::now() - start < busy && !stop_) {
            }
            if (Clock::now() < next) std::this_thread::sleep_until(next);
        }
    }

    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// One row of the table: means over the readings of one duty cycle.
struct Row {
    double injected = 0;
    double loadThreads = 0;  // the load threads' processor time, percent of the machine
    double meter = 0;        // the sampler's readings
    double iterations = 0;   // the same intervals by iteration count
    double idleThreads = 0;  // 100 minus the counting threads' share
    double irq = 0;          // the kernel's irq + softirq share
    double steal = 0;
};

Row MeasureRow(kalvona::CpuLoadSampler& sampler, const std::vector<int>& cpus, double duty,
               int periodMs, int seconds) {
    InjectedLoad load(cpus, duty, periodMs);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // let the load settle
    float reading = 0;
    sampler.Sample(reading);  // starts a fresh interval for the sampler ...
    // ... and for the kernel and the threads' own processor time
    KernelTimes before = ReadKernelTimes(cpus);
    double idleBefore = ThreadsRuntimeNs("kalvona-idle");
    double loadBefore = ThreadsRuntimeNs("load");
    auto wallBefore = Clock::now();
    Row row;
    row.injected = duty * 100;
    const int readings = seconds * 2;
    auto next = Clock::now();
    for (int i = 0; i < readings; ++i) {
        next += std::chrono::milliseconds(500);
        std::this_thread::sleep_until(next);
        sampler.Sample(reading);
        const KernelTimes after = ReadKernelTimes(cpus);
        const double idleNow = ThreadsRuntimeNs("kalvona-idle");
        const double loadNow = ThreadsRuntimeNs("load");
        const auto wallNow = Clock::now();
        const double capacity =
            std::chrono::duration<double, std::nano>(wallNow - wallBefore).count() *
            static_cast<double>(cpus.size());
        const double total = after.totalNs - before.totalNs;
        row.meter += reading;
        row.iterations += sampler.LastIterationLoad();
        row.idleThreads += 100.0 - 100.0 * (idleNow - idleBefore) / capacity;
        row.loadThreads += 100.0 * (loadNow - loadBefore) / capacity;
        row.irq += total > 0 ? 100.0 * (after.irqNs - before.irqNs) / total : 0.0;
        row.steal += total > 0 ? 100.0 * (after.stealNs - before.stealNs) / total : 0.0;
        before = after;
        idleBefore = idleNow;
        loadBefore = loadNow;
        wallBefore = wallNow;
    }
    for (double* mean :
         {&row.loadThreads, &row.meter, &row.iterations, &row.idleThreads, &row.irq, &row.steal}) {
        *mean /= readings;
    }
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    const int periodMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const int64_t calibration = argc > 3 ? std::max(1LL, std::atoll(argv[3]))
                                         : kalvona::CpuLoadSampler::kDefaultCalibrationIterations;

    std::printf("load average (1 min) before: %.2f\n", LoadAverage());
    for (const std::string& line :
         kalvona::bench::MachineFactLines(kalvona::bench::ReadMachineFacts())) {
        std::printf("%s\n", line.c_str());
    }
    kalvona::CpuLoadSampler sampler(calibration);
    const auto calibrationStart = Clock::now();
    const bool started = sampler.Start();
    const double calibrationS =
        std::chrono::duration<double>(Clock::now() - calibrationStart).count();
    if (!started) {
        std::fprintf(stderr, "the sampler did not start\n");
        return 1;
    }
    std::printf(
        "calibration: %.3f s wall (%u ms by tick count), at most %lld iterations or "
        "%.0f ms of processor time per processor\n",
        calibrationS, sampler.calibrationMs(), static_cast<long long>(calibration),
        kalvona::CpuLoadSampler::kCalibrationBudgetNs / 1e6);
    const std::vector<int>& cpus = sampler.Processors();
    for (size_t i = 0; i < cpus.size(); ++i) {
        const kalvona::ProcessorCalibration& c = sampler.Calibrations()[i];
        std::printf(
            "  processor %d: %lld iterations in %.1f ms of processor time, %.1f "
            "iterations/ms\n",
            cpus[i], static_cast<long long>(c.iterations), c.milliseconds,
            static_cast<double>(c.iterations) / c.milliseconds);
    }
    std::printf("meter: %s\n", sampler.Method() == kalvona::LoadMethod::ThreadTime
                                   ? "idle threads' processor time"
                                   : "idle loop iterations (no thread clocks)");
    std::printf("%d processor(s), period %d ms, %d s per duty cycle, readings every 500 ms\n\n",
                static_cast<int>(cpus.size()), periodMs, seconds);
    std::printf(
        "injected %%  load threads %%  reference %%   meter %%  iterations %%  "
        "idle threads %%   irq %%  steal %%   meter-ref  iter-ref\n");

    std::vector<Row> rows;
    double background = 0;
    for (const double duty : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const Row row = MeasureRow(sampler, cpus, duty, periodMs, seconds);
        // The idle row's reading is the machine's background, which every row may add.
        if (duty == 0.0) background = row.meter - row.loadThreads;
        const double reference = std::min(100.0, row.loadThreads + background);
        std::printf(
            "%10.0f  %14.2f  %11.2f  %8.2f  %12.2f  %14.2f  %6.2f  %7.2f  %+10.2f  %+8.2f\n",
            row.injected, row.loadThreads, reference, row.meter, row.iterations, row.idleThreads,
            row.irq, row.steal, row.meter - reference, row.iterations - reference);
        std::fflush(stdout);
        rows.push_back(row);
    }
    double meterAbs = 0, meterMax = 0, iterAbs = 0, iterMax = 0;
    for (const Row& row : rows) {
        const double reference = std::min(100.0, row.loadThreads + background);
        meterAbs += std::abs(row.meter - reference);
        meterMax = std::max(meterMax, std::abs(row.meter - reference));
        iterAbs += std::abs(row.iterations - reference);
        iterMax = std::max(iterMax, std::abs(row.iterations - reference));
    }
    const double n = static_cast<double>(rows.size());
    std::printf("\nmeter:      mean absolute error %.2f, largest %.2f points\n", meterAbs / n,
                meterMax);
    std::printf("iterations: mean absolute error %.2f, largest %.2f points\n", iterAbs / n,
                iterMax);
    std::printf(
        "(background %.2f %%: the idle row's reading; reference = load threads + "
        "background)\n",
        background);
    sampler.Stop();
    std::printf("\nload average (1 min) after: %.2f\n", LoadAverage());
    return 0;
}
