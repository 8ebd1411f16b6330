/*
 * Tests the idle-loop CPU load sampler. ComputeLoad turns each processor's idle iterations over an
 * interval into a load percentage using that processor's calibration, TickDifference subtracts
 * 32-bit tick counts across their wrap, and CpuLoadSampler ties them together. Start calibrates,
 * resets the caller's priority and starts one thread named kalvona-idle per processor; Sample
 * reports only between Start and Stop, and Stop joins those threads. One test swaps in fake
 * counters through ScopedSystemServices to drive the tick count by hand.
 */
#include "bench/cpu_load_sampler.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/system_services.h"
#include "tests/bench/fake_counters.h"

namespace kalvona {
namespace {

// Small enough to keep the tests fast on any machine.
constexpr int64_t kTestCalibration = 20000;

// One ComputeLoad input with its expected result; an empty load means no reading is expected.
struct LoadCase {
    const char* what;
    std::vector<int64_t> idle;
    uint32_t elapsedMs;
    std::vector<ProcessorCalibration> calibrations;
    std::optional<float> load;
};

TEST(ComputeLoad, Table) {
    const ProcessorCalibration fiveMillionPerSecond{5000000, 1000.0};
    // The expected values fit load = 100 − 99.99 × idle/expected, with each processor's idle count
    // capped at the expected count and uncalibrated processors skipped before the mean. For 500 ms
    // at 5,000,000 iterations per 1000 ms, 2,500,000 idle iterations are expected, so 1,250,000
    // gives 100 − 49.995 = 50.005.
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

TEST(TickDifference, IsTheTrueDifferenceAcrossTheWrap) {
    struct Case {
        uint32_t now, then, difference;
    };
    // Unsigned subtraction modulo 2^32: 5 − 0xFFFFFFFB wraps to 10.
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
            // comm holds the thread's name, and >> reads it up to the first blank; a failed read
            // leaves it empty, which matches no non-empty prefix.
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
    // At most 500 polls of 10 ms, about 5 s, before giving up and returning the count as it
    // stands.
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
    // Start must bring both back to normal and leave the thread on the ordinary scheduler at nice
    // 0.
    EXPECT_EQ(platform::GetPriorityClass(), platform::NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(platform::GetThreadPriority(), platform::THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 0);

    ASSERT_EQ(static_cast<int>(sampler.Calibrations().size()), processors);
    for (const ProcessorCalibration& c : sampler.Calibrations()) {
        EXPECT_EQ(c.iterations, kTestCalibration);
        EXPECT_GE(c.milliseconds, 1.0);
    }
    EXPECT_EQ(WaitForThreadsNamed("kalvona-idle", processors), processors);

    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_TRUE(sampler.Sample(load));
        // Each reading lies between the 0.01 floor and 100.
        EXPECT_GE(load, 0.01f);
        EXPECT_LE(load, 100.0f);
    }

    EXPECT_TRUE(sampler.Stop());
    EXPECT_EQ(WaitForThreadsNamed("kalvona-idle", 0), 0);
    EXPECT_FALSE(sampler.Sample(load)) << "nothing counts after Stop";
    // A refused Sample still sets load to 0.
    EXPECT_EQ(load, 0.0f);
}

TEST(CpuLoadSampler, AReadingInTheSameTickRepeatsThePreviousOne) {
    test::FakeCounters fake;
    fake.processors = platform::LinuxServices().AvailableProcessors();
    // Routes system services to the fake while scoped lives, so Start and Sample read its tick and
    // processor list.
    platform::ScopedSystemServices scoped(fake);
    fake.tick = 0xFFFFFF00u;  // the tick count wraps between Start and the second reading
    CpuLoadSampler sampler(kTestCalibration);
    ASSERT_TRUE(sampler.Start());

    float load = -1;
    ASSERT_TRUE(sampler.Sample(load));
    EXPECT_EQ(load, 0.01f) << "no reading yet: the floor";

    // Advance the tick by 500 ms across the wrap: a proper reading again.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // 0xFFFFFF00 + 500 wraps to 244, and TickDifference still gives 500 ms.
    fake.tick += 500;
    ASSERT_TRUE(sampler.Sample(load));
    EXPECT_GE(load, 0.01f);
    EXPECT_LE(load, 100.0f);
    const float previous = load;
    // Same tick as the previous reading: no time has elapsed, so the previous value comes back
    // rather than no reading.
    ASSERT_TRUE(sampler.Sample(load));
    EXPECT_EQ(load, previous);
    sampler.Stop();
}

}  // namespace
}  // namespace kalvona
