/*
 * Tests the Linux system services against what the kernel reports. It covers how priority classes
 * and thread priorities map to scheduling policies and nice values, and what happens when
 * privileges are missing. It also covers thread affinity, timer periods turned into the thread's
 * timer slack, beeps routed to an installed tone player, and replacing the current services for a
 * scope. Priority tests make their changes on a thread of their own and put the process class back
 * afterwards, so nothing carries into later tests.
 */
#include "platform/system/system_services.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <thread>
#include <utility>
#include <vector>

#include "platform/system/linux_system_services.h"

namespace kalvona::platform {
namespace {

struct KernelSchedule {
    int policy;
    int nice;
};

// With 0 both calls read the calling thread on Linux, where policy and nice value belong to each
// thread.
KernelSchedule ThisThreadSchedule() {
    return {sched_getscheduler(0), getpriority(PRIO_PROCESS, 0)};
}

// Runs `body` on a thread of its own, so that priorities set there do not outlive the test,
// and puts the process's class back to normal afterwards.
template <typename Body>
void OnOwnThread(Body body) {
    // Joining first lets the thread's own policy and nice end with it; only the class, kept for
    // the process, needs resetting.
    std::thread(body).join();
    SetPriorityClass(NORMAL_PRIORITY_CLASS);
}

TEST(Priorities, TakeEffectInTheKernel) {
    if (geteuid() != 0) GTEST_SKIP() << "raising priorities needs privileges";
    struct Case {
        PriorityClass priorityClass;
        ThreadPriority priority;
        KernelSchedule expected;  // nice only checked under SCHED_OTHER
    };
    // Traced: a normal class with the highest thread priority gives nice -5, and the high class
    // with a normal thread gives nice -10. Either time-critical priority or the realtime class
    // gives SCHED_FIFO, and idle priority gives SCHED_IDLE.
    const Case cases[] = {
        {NORMAL_PRIORITY_CLASS, THREAD_PRIORITY_IDLE, {SCHED_IDLE, 0}},
        {NORMAL_PRIORITY_CLASS, THREAD_PRIORITY_NORMAL, {SCHED_OTHER, 0}},
        {NORMAL_PRIORITY_CLASS, THREAD_PRIORITY_HIGHEST, {SCHED_OTHER, -5}},
        {HIGH_PRIORITY_CLASS, THREAD_PRIORITY_NORMAL, {SCHED_OTHER, -10}},
        {NORMAL_PRIORITY_CLASS, THREAD_PRIORITY_TIME_CRITICAL, {SCHED_FIFO, 0}},
        {REALTIME_PRIORITY_CLASS, THREAD_PRIORITY_NORMAL, {SCHED_FIFO, 0}},
    };
    for (const Case& c : cases) {
        OnOwnThread([&] {
            SetPriorityClass(c.priorityClass);
            SetThreadPriority(c.priority);
            const KernelSchedule got = ThisThreadSchedule();
            EXPECT_EQ(got.policy, c.expected.policy) << static_cast<int>(c.priority);
            if (got.policy == SCHED_OTHER) {
                EXPECT_EQ(got.nice, c.expected.nice);
            }
            // Back to normal: always permitted, from any of the above.
            SetPriorityClass(NORMAL_PRIORITY_CLASS);
            SetThreadPriority(THREAD_PRIORITY_NORMAL);
            EXPECT_EQ(ThisThreadSchedule().policy, SCHED_OTHER);
            EXPECT_EQ(ThisThreadSchedule().nice, 0);
        });
    }
}

// Takes CAP_SYS_NICE out of the calling thread's effective capabilities (capabilities are per
// thread on Linux), so that raising its priority is refused even when running as root.
void DropNiceCapability() {
    // Version 3 takes two data words because the capability sets span 64 bits; pid 0 names the
    // calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    // CAP_SYS_NICE lies in the first 32-bit word. Only the effective set is cleared, leaving the
    // permitted and inheritable sets as they were.
    data[0].effective &= ~(1u << CAP_SYS_NICE);
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
}

TEST(Priorities, ARefusalIsSilentAndKeepsWhatWasGranted) {
    rlimit savedRt{}, savedNice{};
    getrlimit(RLIMIT_RTPRIO, &savedRt);
    getrlimit(RLIMIT_NICE, &savedNice);
    // A zero real-time limit forbids real-time policies, and a zero nice limit forbids any raise
    // of nice priority without the capability. Both limits are process-wide, hence saved first and
    // restored after.
    const rlimit none{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_RTPRIO, &none), 0);
    ASSERT_EQ(setrlimit(RLIMIT_NICE, &none), 0);

    OnOwnThread([] {
        DropNiceCapability();
        // What the thread was granted before: nice 0 usually, but a test run started with
        // `nice -n 19` (as package build daemons run test suites) starts at 19, and without
        // the capability and the limits even normal (0) is a raise that is refused.
        const KernelSchedule granted = ThisThreadSchedule();
        SetThreadPriority(THREAD_PRIORITY_TIME_CRITICAL);
        EXPECT_EQ(ThisThreadSchedule().policy, SCHED_OTHER);
        EXPECT_EQ(ThisThreadSchedule().nice, granted.nice);
        // The requested level is kept and reported even though the kernel refused it.
        EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_TIME_CRITICAL) << "what was asked";

        SetThreadPriority(THREAD_PRIORITY_NORMAL);
        SetPriorityClass(HIGH_PRIORITY_CLASS);
        EXPECT_EQ(ThisThreadSchedule().policy, SCHED_OTHER);
        EXPECT_EQ(ThisThreadSchedule().nice, granted.nice);
        // Likewise the class reads back as asked while the kernel schedule stays as granted.
        EXPECT_EQ(GetPriorityClass(), HIGH_PRIORITY_CLASS);

        SetThreadPriority(THREAD_PRIORITY_IDLE);  // lowering is always granted
        EXPECT_EQ(ThisThreadSchedule().policy, SCHED_IDLE);
    });

    setrlimit(RLIMIT_RTPRIO, &savedRt);
    setrlimit(RLIMIT_NICE, &savedNice);
}

TEST(Priorities, AnotherThreadIsReachedByItsHandle) {
    // The latch keeps the worker from reading its policy until the change made through its handle
    // is done.
    std::latch set(1);
    std::atomic<int> policy{-1};
    std::thread worker([&] {
        set.wait();
        policy = sched_getscheduler(0);
    });
    // Applied from the test thread through the std::thread handle, before the worker is released
    // to read.
    SetThreadPriority(worker, THREAD_PRIORITY_IDLE);
    set.count_down();
    worker.join();
    EXPECT_EQ(policy.load(), SCHED_IDLE);
}

TEST(Affinity, PinningAThreadLeavesTheProcessSetAlone) {
    // AvailableProcessors is the process's set, and ProcessorCount matches its size.
    const std::vector<int> all = AvailableProcessors();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(ProcessorCount(), all.size());
    // Runs on a fresh thread so the pinning ends with that thread.
    std::thread([&] {
        EXPECT_TRUE(PinThreadToProcessor(all.back()));
        EXPECT_EQ(GetThreadAffinity(), std::vector<int>{all.back()});
        EXPECT_EQ(AvailableProcessors(), all);
        // An empty set and a negative processor are both refused and leave the pinning as it was.
        EXPECT_FALSE(SetThreadAffinity({}));
        EXPECT_FALSE(SetThreadAffinity({-1}));
        EXPECT_EQ(GetThreadAffinity(), std::vector<int>{all.back()});
    }).join();
}

TEST(TimerResolution, BalancedPeriodsFineTuneTheTimerSlackAndNeverUnderflow) {
    LinuxSystemServices services;
    const int slackBefore = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    // An end without a matching begin and a zero period are both refused, so the counter never
    // drops below zero.
    EXPECT_FALSE(services.timeEndPeriod(1)) << "end without begin";
    EXPECT_EQ(services.ActiveTimerPeriods(), 0);
    EXPECT_FALSE(services.timeBeginPeriod(0));
    EXPECT_EQ(services.ActiveTimerPeriods(), 0);

    EXPECT_TRUE(services.timeBeginPeriod(1));
    EXPECT_TRUE(services.timeBeginPeriod(1));
    EXPECT_EQ(services.ActiveTimerPeriods(), 2);
    // While any period is active the timer slack reads 1000; it returns to its earlier value only
    // when the last period ends.
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1000);
    EXPECT_TRUE(services.timeEndPeriod(1));
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1000) << "one period still active";
    EXPECT_TRUE(services.timeEndPeriod(1));
    EXPECT_EQ(services.ActiveTimerPeriods(), 0);
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), slackBefore);
    EXPECT_FALSE(services.timeEndPeriod(1));
    EXPECT_EQ(services.ActiveTimerPeriods(), 0);
}

// Tones recorded by the tone player below.
std::vector<std::pair<uint32_t, uint32_t>> recordedTones;
// TonePlayer is a plain function pointer, as the comparisons with &RecordTone show, so the record
// it fills lives at namespace scope rather than in a capture.
void RecordTone(uint32_t frequencyHz, uint32_t durationMs) {
    recordedTones.emplace_back(frequencyHz, durationMs);
}

TEST(SystemServices, BeepGoesToTheInstalledTonePlayerAndIsDroppedWithoutOne) {
    LinuxSystemServices services;
    // InstallTonePlayer returns the player it replaced, which the test reinstalls at the end.
    const TonePlayer previous = InstallTonePlayer(nullptr);
    recordedTones.clear();
    services.Beep(1000, 10);  // no player: nothing happens, nothing fails
    // Getting nullptr back shows that no player was installed during the first beep, which is why
    // it left no record.
    EXPECT_EQ(InstallTonePlayer(&RecordTone), nullptr);
    services.Beep(500, 5);
    services.Beep(100, 1);
    EXPECT_EQ(InstallTonePlayer(previous), &RecordTone);
    const std::vector<std::pair<uint32_t, uint32_t>> expected{{500, 5}, {100, 1}};
    EXPECT_EQ(recordedTones, expected);
}

TEST(SystemServices, AnInstalledReplacementIsUsedUntilItsScopeEnds) {
    // Overrides one method only; the free GetTickCount goes through whichever services are
    // current.
    struct FixedTicks : LinuxSystemServices {
        uint32_t GetTickCount() override { return 1234; }
    } fixed;
    {
        ScopedSystemServices scoped(fixed);
        EXPECT_EQ(&CurrentSystemServices(), &fixed);
        EXPECT_EQ(GetTickCount(), 1234u);
    }
    // Once the scope ends, the default Linux services are current again.
    EXPECT_EQ(&CurrentSystemServices(), &LinuxServices());
}

}  // namespace
}  // namespace kalvona::platform
