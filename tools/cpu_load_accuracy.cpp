// Checks the CPU load sampler against the kernel's own accounting.
//
// Starts the sampler as the benchmark does (default calibration), then puts a known load on
// every processor the process may use: one thread per processor, pinned, that is busy for a
// share of each short period and sleeps for the rest. For each duty cycle it reads the sampler
// about twice a second and, over the same intervals, the kernel's figures from /proc/stat
// (busy = total - idle - iowait), without the time of the sampler's own idle-counting threads
// (the kernel counts those as busy, as it counts any thread). Prints both means side by side.
//
// Usage: kalvona_cpu_load_accuracy [seconds-per-duty-cycle (4)] [period-ms (10)]
//                                  [calibration-iterations (the program's 5,000,000)]
#include <dirent.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_load_sampler.h"
#include "platform/system/system_services.h"

namespace {

namespace pf = kalvona::platform;
using Clock = std::chrono::steady_clock;

// Busy and total time of the given processors, in nanoseconds.
struct KernelTimes {
    double busyNs = 0;
    double totalNs = 0;
};

KernelTimes ReadKernelTimes(const std::vector<int>& cpus) {
    const double nsPerTick = 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
    KernelTimes times;
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        int cpu = -1;
        if (std::sscanf(line.c_str(), "cpu%d", &cpu) != 1) continue;
        bool wanted = false;
        for (int c : cpus) wanted = wanted || c == cpu;
        if (!wanted) continue;
        std::istringstream in(line.substr(line.find(' ')));
        // user nice system idle iowait irq softirq steal (guest time is inside user)
        double field[8] = {};
        for (double& f : field) in >> f;
        double total = 0;
        for (double f : field) total += f;
        times.totalNs += total * nsPerTick;
        times.busyNs += (total - field[3] - field[4]) * nsPerTick;
    }
    return times;
}

// Processor time of this process's threads whose name starts with `prefix`, in nanoseconds.
double ThreadsRuntimeNs(const std::string& prefix) {
    double sum = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::ifstream(base + "/comm") >> comm;
        if (comm.rfind(prefix, 0) != 0) continue;
        double runNs = 0;
        std::ifstream(base + "/schedstat") >> runNs;
        sum += runNs;
    }
    closedir(dir);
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

double LoadAverage() {
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    const int periodMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const int64_t calibration = argc > 3 ? std::max(1LL, std::atoll(argv[3]))
                                         : kalvona::CpuLoadSampler::kDefaultCalibrationIterations;

    std::printf("load average (1 min) before: %.2f\n", LoadAverage());
    kalvona::CpuLoadSampler sampler(calibration);
    const auto calibrationStart = Clock::now();
    const bool started = sampler.Start();
    const double calibrationS =
        std::chrono::duration<double>(Clock::now() - calibrationStart).count();
    if (!started) {
        std::fprintf(stderr, "the sampler did not start\n");
        return 1;
    }
    std::printf("calibration: %.2f s wall (%u ms by tick count), %lld iterations per processor\n",
                calibrationS, sampler.calibrationMs(), static_cast<long long>(calibration));
    const std::vector<int>& cpus = sampler.Processors();
    for (size_t i = 0; i < cpus.size(); ++i) {
        const kalvona::ProcessorCalibration& c = sampler.Calibrations()[i];
        std::printf("  processor %d: %.1f ms of processor time, %.1f iterations/ms\n", cpus[i],
                    c.milliseconds, static_cast<double>(c.iterations) / c.milliseconds);
    }
    std::printf("%d processor(s), period %d ms, %d s per duty cycle, readings every 500 ms\n\n",
                static_cast<int>(cpus.size()), periodMs, seconds);
    // Columns: the nominal duty cycle; the processor time the injecting threads really got;
    // the sampler's mean reading; the kernel's (/proc/stat) busy share without the sampler's
    // own threads; 100 minus the share of time the idle-counting threads ran (what an exact
    // idle counter would read); and sampler minus kernel.
    std::printf(
        "injected %%   load threads %%   sampler %%   kernel %%   idle threads %%   "
        "sampler - kernel\n");

    for (const double duty : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        InjectedLoad load(cpus, duty, periodMs);
        std::this_thread::sleep_for(std::chrono::seconds(1));  // let the load settle
        float reading = 0;
        sampler.Sample(reading);  // starts a fresh interval for the sampler ...
        // ... and for the kernel and the threads' own processor time
        KernelTimes before = ReadKernelTimes(cpus);
        double idleBefore = ThreadsRuntimeNs("kalvona-idle");
        double loadBefore = ThreadsRuntimeNs("load");
        auto wallBefore = Clock::now();
        double samplerSum = 0, kernelSum = 0, idleSum = 0, loadSum = 0;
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
            const double total = after.totalNs - before.totalNs;
            const double busy = after.busyNs - before.busyNs - (idleNow - idleBefore);
            const double capacity =
                std::chrono::duration<double, std::nano>(wallNow - wallBefore).count() *
                static_cast<double>(cpus.size());
            samplerSum += reading;
            kernelSum += total > 0 ? std::clamp(100.0 * busy / total, 0.0, 100.0) : 0.0;
            idleSum += 100.0 - 100.0 * (idleNow - idleBefore) / capacity;
            loadSum += 100.0 * (loadNow - loadBefore) / capacity;
            before = after;
            idleBefore = idleNow;
            loadBefore = loadNow;
            wallBefore = wallNow;
        }
        const double samplerMean = samplerSum / readings;
        const double kernelMean = kernelSum / readings;
        std::printf("%10.0f   %14.2f   %9.2f   %8.2f   %14.2f   %+16.2f\n", duty * 100,
                    loadSum / readings, samplerMean, kernelMean, idleSum / readings,
                    samplerMean - kernelMean);
        std::fflush(stdout);
    }
    sampler.Stop();
    std::printf("\nload average (1 min) after: %.2f\n", LoadAverage());
    return 0;
}
