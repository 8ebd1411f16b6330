#include "bench/measure/cpu_load_sampler.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/system_services.h"
#include "tests/bench/support/fake_counters.h"

namespace kalvona {
namespace {

// Small enough to keep the tests fast on any machine.
constexpr int64_t kTestCalibration = 20000;

struct LoadCase {
    const char* what;
    std::vector<int64_t> idle;
    uint32_t elapsedMs;
    std::vector<ProcessorCalibration> calibrations;
    std::optional<float> load;
};

TEST(ComputeLoad, Table) {
    const ProcessorCalibration fiveMillionPerSecond{5000000, 1000.0};
    const std::vector<LoadCase> cases = {
        {"half idle over 500 ms", {1250000}, 500, {fiveMillionPerSecond}, 50.005f},
        {"exactly as expected: idle", {2500000}, 500, {fiveMillionPerSecond}, 0.01f},
        {"more than expected is clamped", {9999999}, 500, {fiveMillionPerSecond}, 0.01f},
        {"no idle iteration", {0}, 500, {fiveMillionPerSecond}, 100.0f},
        {"mean over processors",
         {2500000, 0},
         500,
         {fiveMillionPerSecond, {2500000, 1000.0}},
         50.005f},
        {"each processor clamped before the mean",
         {5000000, 0},
         500,
         {fiveMillionPerSecond, fiveMillionPerSecond},
         50.005f},
        {"processors calibrated at different speeds",
         {1250000, 625000},
         500,
         {fiveMillionPerSecond, {2500000, 1000.0}},
         50.005f},
        {"uncalibrated processor left out",
         {1250000, 0},
         500,
         {fiveMillionPerSecond, {0, 1000.0}},
         50.005f},
        {"no time elapsed", {0}, 0, {fiveMillionPerSecond}, std::nullopt},
        {"no processor", {}, 500, {}, std::nullopt},
    };
    for (const LoadCase& c : cases) {
        const std::optional<float> load = ComputeLoad(c.idle, c.elapsedMs, c.calibrations);
        ASSERT_EQ(load.has_value(), c.load.has_value()) << c.what;
        if (load) {
            EXPECT_FLOAT_EQ(*load, *c.load) << c.what;
        }
    }
}

constexpr uint64_t kMs = 1000000;  // ns

struct ThreadTimeCase {
    const char* what;
    std::vector<ProcessorInterval> intervals;
    uint64_t elapsedNs;
    std::optional<float> load;
    double steal;
};

TEST(ComputeThreadTimeLoad, Table) {
    const auto ran = [](uint64_t ms, uint64_t irqMs = 0, uint64_t stealMs = 0,
                        int64_t iterations = 0) {
        return ProcessorInterval{iterations, ms * kMs, irqMs * kMs, stealMs * kMs};
    };
    ProcessorInterval noClock = ran(500);
    noClock.idleThreadNs.reset();
    const std::vector<ThreadTimeCase> cases = {
        {"half the interval idle", {ran(250)}, 500 * kMs, 50.005f, 0.0},
        {"fully idle", {ran(500)}, 500 * kMs, 0.01f, 0.0},
        {"never idle", {ran(0)}, 500 * kMs, 100.0f, 0.0},
        // The loop ran at a tenth of its calibrated speed, or ten times it: the count does not
        // enter the reading.
        {"drifted loop speed, slow", {ran(250, 0, 0, 10)}, 500 * kMs, 50.005f, 0.0},
        {"drifted loop speed, fast", {ran(250, 0, 0, 99999999)}, 500 * kMs, 50.005f, 0.0},
        {"more than the interval is clamped", {ran(600)}, 500 * kMs, 0.01f, 0.0},
        // Interrupts charged to the counting thread are load: 50 ms of irq while it ran all
        // the time; while it ran half the time, half of 100 ms of irq hit it.
        {"irq charged to an idle thread", {ran(500, 50)}, 500 * kMs, 10.009f, 0.0},
        {"irq spread over a half-idle processor", {ran(250, 100)}, 500 * kMs, 60.004f, 0.0},
        // Stolen time is time the thread did not run: it reads as load and is reported.
        {"steal present", {ran(400, 0, 100)}, 500 * kMs, 20.008f, 20.0},
        {"mean over processors, steal of the machine",
         {ran(500), ran(0, 0, 50)},
         500 * kMs,
         50.005f,
         5.0},
        {"a processor without a thread clock is left out",
         {ran(250), noClock},
         500 * kMs,
         50.005f,
         0.0},
        {"no thread clock at all", {noClock}, 500 * kMs, std::nullopt, 0.0},
        {"zero elapsed", {ran(0, 0, 10)}, 0, std::nullopt, 0.0},
        {"no processor", {}, 500 * kMs, std::nullopt, 0.0},
    };
    for (const ThreadTimeCase& c : cases) {
        const std::optional<float> load = ComputeThreadTimeLoad(c.intervals, c.elapsedNs);
        ASSERT_EQ(load.has_value(), c.load.has_value()) << c.what;
        if (load) {
            EXPECT_NEAR(*load, *c.load, 1e-4) << c.what;
        }
        EXPECT_NEAR(ComputeStealPercent(c.intervals, c.elapsedNs), c.steal, 1e-9) << c.what;
    }
}

// Readings through the system services: the counting threads really run, but their processor
// time, the clocks and the kernel's per-processor times are scripted.
TEST(CpuLoadSampler, ReadingsFollowTheScriptedClocks) {
    struct Step {
        uint64_t advanceMs;       // wall time since the previous reading
        uint64_t threadMs;        // processor time each counting thread got in it
        uint64_t irqMs, stealMs;  // per processor in it
        float load;
        double steal;
    };
    struct Case {
        const char* what;
        bool threadClocks;
        std::optional<bool> irqAccounting;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"thread clocks, whatever the loop's speed",
         true,
         false,
         {{500, 250, 0, 0, 50.005f, 0.0},
          {500, 500, 0, 0, 0.01f, 0.0},
          {250, 0, 0, 0, 100.0f, 0.0}}},
        {"a reading in the same tick repeats the previous one",
         true,
         false,
         {{500, 250, 0, 0, 50.005f, 0.0},
          {0, 100, 0, 0, 50.005f, 0.0},
          // ... and the next takes the thread time of both: 350 ms in 500
          {500, 250, 0, 0, 30.007f, 0.0}}},
        {"irq charged to threads is taken off", true, false, {{500, 500, 50, 0, 10.009f, 0.0}}},
        {"irq accounted apart is not", true, true, {{500, 450, 50, 0, 10.009f, 0.0}}},
        {"steal is reported", true, false, {{500, 400, 0, 100, 20.008f, 20.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeCounters fake;
        fake.processors = platform::LinuxServices().AvailableProcessors();
        fake.threadClocks = c.threadClocks;
        fake.kernelTimes = true;
        fake.irqAccounting = c.irqAccounting;
        fake.tick = 1000;
        fake.counter = 1000;
        platform::ScopedSystemServices scoped(fake);
        CpuLoadSampler sampler(kTestCalibration);
        ASSERT_TRUE(sampler.Start());
        EXPECT_EQ(sampler.Method(), LoadMethod::ThreadTime);
        for (const Step& step : c.steps) {
            fake.tick += static_cast<uint32_t>(step.advanceMs);
            fake.counter += step.advanceMs;
            fake.threadNs += step.threadMs * kMs;
            fake.irqNs += step.irqMs * kMs;
            fake.stealNs += step.stealMs * kMs;
            float load = -1;
            ASSERT_TRUE(sampler.Sample(load));
            EXPECT_NEAR(load, step.load, 1e-3);
            if (step.advanceMs > 0) {
                EXPECT_NEAR(sampler.LastStealPercent(), step.steal, 1e-6);
            }
        }
        sampler.Stop();
    }
}

TEST(CpuLoadSampler, WithoutThreadClocksTheIterationCountReads) {
    test::FakeCounters fake;
    fake.processors = platform::LinuxServices().AvailableProcessors();
    platform::ScopedSystemServices scoped(fake);
    CpuLoadSampler sampler(kTestCalibration);
    ASSERT_TRUE(sampler.Start());
    EXPECT_EQ(sampler.Method(), LoadMethod::IterationCount);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // 1000 s of scripted time against the few real milliseconds the counting threads ran,
    // however busy the machine: by iteration count the processors were all but never idle.
    fake.tick += 1000000;
    fake.counter += 1000000;
    float load = -1;
    ASSERT_TRUE(sampler.Sample(load));
    EXPECT_GT(load, 99.9f);
    EXPECT_EQ(load, sampler.LastIterationLoad());
    sampler.Stop();
}

TEST(CpuLoadSampler, CalibrationStopsAtTheCountOrItsProcessorTimeBudget) {
    // A count no machine reaches within the budget: the budget ends it.
    CpuLoadSampler sampler(std::numeric_limits<int64_t>::max());
    ASSERT_TRUE(sampler.Start());
    for (const ProcessorCalibration& c : sampler.Calibrations()) {
        EXPECT_GT(c.iterations, 0);
        EXPECT_GE(c.milliseconds, CpuLoadSampler::kCalibrationBudgetNs / 1e6);
        // One look at the clock per chunk: the overshoot is at most one chunk's time.
        EXPECT_LT(c.milliseconds, 4 * CpuLoadSampler::kCalibrationBudgetNs / 1e6);
    }
    sampler.Stop();
}

TEST(TickDifference, IsTheTrueDifferenceAcrossTheWrap) {
    struct Case {
        uint32_t now, then, difference;
    };
    for (const Case& c : {Case{1000, 500, 500}, Case{5, 0xFFFFFFFBu, 10}, Case{0, 0xFFFFFFFFu, 1},
                          Case{42, 42, 0}}) {
        EXPECT_EQ(TickDifference(c.now, c.then), c.difference) << c.now << " - " << c.then;
    }
}

// Threads of this process whose name starts with `prefix`.
int ThreadsNamed(const std::string& prefix) {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            std::string name;
            std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm") >> name;
            if (name.rfind(prefix, 0) == 0) ++count;
        }
        closedir(dir);
    }
    return count;
}

// Waits (bounded) until `count` threads carry the name: threads name themselves after they
// start, and the kernel reaps a joined thread an instant after the join returns.
int WaitForThreadsNamed(const std::string& prefix, int count) {
    for (int i = 0; i < 500 && ThreadsNamed(prefix) != count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ThreadsNamed(prefix);
}

TEST(CpuLoadSampler, CountsOnEveryProcessorAndStopJoinsItsThreads) {
    const int processors = static_cast<int>(platform::ProcessorCount());
    CpuLoadSampler sampler(kTestCalibration);
    float load = -1;
    EXPECT_FALSE(sampler.Sample(load)) << "nothing counts before Start";

    // The caller's raised priority is undone by the calibration.
    platform::SetPriorityClass(platform::HIGH_PRIORITY_CLASS);
    platform::SetThreadPriority(platform::THREAD_PRIORITY_HIGHEST);
    ASSERT_TRUE(sampler.Start());
    EXPECT_EQ(platform::GetPriorityClass(), platform::NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(platform::GetThreadPriority(), platform::THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 0);

    ASSERT_EQ(static_cast<int>(sampler.Calibrations().size()), processors);
    for (const ProcessorCalibration& c : sampler.Calibrations()) {
        // The count, unless the processor-time budget ended it first on a very slow machine.
        EXPECT_GT(c.iterations, 0);
        EXPECT_LE(c.iterations, kTestCalibration);
        EXPECT_GE(c.milliseconds, 1.0);
    }
    EXPECT_EQ(WaitForThreadsNamed("kalvona-idle", processors), processors);

    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_TRUE(sampler.Sample(load));
        EXPECT_GE(load, 0.01f);
        EXPECT_LE(load, 100.0f);
    }

    EXPECT_TRUE(sampler.Stop());
    EXPECT_EQ(WaitForThreadsNamed("kalvona-idle", 0), 0);
    EXPECT_FALSE(sampler.Sample(load)) << "nothing counts after Stop";
    EXPECT_EQ(load, 0.0f);
}

TEST(CpuLoadSampler, AReadingInTheSameTickRepeatsThePreviousOne) {
    test::FakeCounters fake;
    fake.processors = platform::LinuxServices().AvailableProcessors();
    platform::ScopedSystemServices scoped(fake);
    fake.tick = 0xFFFFFF00u;  // the tick count wraps between Start and the second reading
    CpuLoadSampler sampler(kTestCalibration);
    ASSERT_TRUE(sampler.Start());

    float load = -1;
    ASSERT_TRUE(sampler.Sample(load));
    EXPECT_EQ(load, 0.01f) << "no reading yet: the floor";

    // Advance the tick by 500 ms across the wrap: a proper reading again.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    fake.tick += 500;
    ASSERT_TRUE(sampler.Sample(load));
    EXPECT_GE(load, 0.01f);
    EXPECT_LE(load, 100.0f);
    const float previous = load;
    ASSERT_TRUE(sampler.Sample(load));
    EXPECT_EQ(load, previous);
    sampler.Stop();
}

}  // namespace
}  // namespace kalvona
