/*
 * Checks how Attribute turns two snapshots into the machine's shares for mixer, audio, rest,
 * server and irq, and what it leaves as other against a meter reading. ScriptedProc stands in for
 * the system services, so Snapshot can feed TakeAttributionSnapshot scripted thread, process, irq
 * and clock figures. Each snapshot is taken while a ScopedSystemServices holds the script. The
 * last test takes a real snapshot of this process.
 */
#include "bench/measure/sound_attribution.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system/linux_system_services.h"

namespace kalvona::bench {
namespace {

// Nanoseconds in a millisecond: the scripts give times in ms, and the services report them in ns.
constexpr uint64_t kMs = 1000000;  // ns

// The kernel's figures as a test scripts them: threads, server processes, irq time, clock.
class ScriptedProc : public platform::LinuxSystemServices {
  public:
    // The clock reading in ms. With a frequency of 1000, one count is one millisecond, so going
    // from 1000 to 2000 is one second.
    uint64_t counterMs = 0;
    std::vector<platform::TaskTime> own;
    std::vector<platform::ProcessTime> servers;
    uint64_t irqNs = 0;

    uint64_t QueryPerformanceCounter() override { return counterMs; }
    uint64_t QueryPerformanceFrequency() override { return 1000; }
    bool ReadOwnThreadTimes(std::vector<platform::TaskTime>& threads) override {
        threads = own;
        // An empty thread list reads as a failure, which is how a script can make a snapshot
        // unreadable.
        return !own.empty();
    }
    std::vector<platform::ProcessTime> FindProcessTimes(
        const std::vector<std::string>& names) override {
        std::vector<platform::ProcessTime> found;
        for (const platform::ProcessTime& p : servers) {
            // Only processes whose name was asked for are returned, so a process like firefox
            // reaches the snapshot only if its name is among those asked for.
            if (std::find(names.begin(), names.end(), p.name) != names.end()) found.push_back(p);
        }
        return found;
    }
    bool ReadProcessorTimes(std::vector<platform::ProcessorTimes>& times) override {
        // The irq total is spread over two processors: a quarter as irq on the first and the rest
        // as softirq on the second. Summing both fields over all processors gives back irqNs
        // whole.
        times.assign(2, platform::ProcessorTimes{});
        times[0].irq = irqNs / 4;
        times[1].softirq = irqNs - irqNs / 4;
        return true;
    }
};

// A snapshot taken through the system services of what the script says.
AttributionSnapshot Snapshot(uint64_t wallMs, std::vector<platform::TaskTime> own,
                             std::vector<platform::ProcessTime> servers, uint64_t irqMs) {
    ScriptedProc proc;
    proc.counterMs = wallMs;
    proc.own = std::move(own);
    proc.servers = std::move(servers);
    proc.irqNs = irqMs * kMs;
    // The script is in force only while scoped lives, so the snapshot must be taken before
    // returning.
    platform::ScopedSystemServices scoped(proc);
    return TakeAttributionSnapshot();
}

platform::TaskTime Thread(int tid, const char* name, uint64_t ms) {
    return {tid, name, ms * kMs};
}
platform::ProcessTime Server(int pid, const char* name, uint64_t ms) {
    return {pid, name, ms * kMs};
}

TEST(Attribute, SharesOfTheMachineFromTwoSnapshots) {
    // One second on two processors: 20 ms of processor time is 1 % of the machine.
    const AttributionSnapshot before =
        Snapshot(1000,
                 {Thread(1, "KalvonaCpuBench", 100), Thread(2, "kalvona-soft", 500),
                  Thread(3, "kalvona-audio", 10), Thread(4, "kalvona-idle0", 9000),
                  Thread(5, "short-lived", 40)},
                 {Server(100, "pipewire", 300), Server(200, "pipewire-pulse", 200),
                  Server(400, "firefox", 1)},  // not a sound server
                 50);
    const AttributionSnapshot after = Snapshot(
        2000,
        {Thread(1, "KalvonaCpuBench", 120),  // +20: rest
         Thread(2, "kalvona-soft", 540),     // +40: mixer
         Thread(3, "kalvona-audio", 14),     // +4: audio
         Thread(4, "kalvona-idle0", 9900),   // the meter's own: left out
         Thread(6, "alsoft-mixer", 10)},     // appeared during the test: all of it; 5 vanished
        {Server(100, "pipewire", 310),       // +10
         Server(300, "pipewire-pulse", 6),   // restarted as a new process: from its start
         Server(400, "firefox", 900)},
        60);  // +10 ms of irq + softirq
    // Two processors over one second give 2000 ms. Mixer is 40 + 10 = 50 ms, 2.5 %; audio is 4 ms,
    // 0.2 %; rest is 20 ms, 1.0 %; server is 10 + 6 = 16 ms, 0.8 %; irq is 10 ms, 0.5 %. Own is
    // 3.7, and adding server and irq gives Sound 5.0. The 10 % meter less that leaves other at
    // 5.0.
    const SoundAttribution a = Attribute(before, after, 2, 10.0);
    ASSERT_TRUE(a.valid);
    EXPECT_DOUBLE_EQ(a.mixer, 2.5);
    EXPECT_DOUBLE_EQ(a.audio, 0.2);
    EXPECT_DOUBLE_EQ(a.rest, 1.0);
    EXPECT_DOUBLE_EQ(a.server, 0.8);
    EXPECT_DOUBLE_EQ(a.irq, 0.5);
    EXPECT_DOUBLE_EQ(a.Own(), 3.7);
    EXPECT_DOUBLE_EQ(a.Sound(), 5.0);
    EXPECT_DOUBLE_EQ(a.other, 5.0);
}

TEST(Attribute, EdgeCases) {
    // Nothing changes in this script, so with a later clock it serves as the before of most cases.
    const AttributionSnapshot quiet = Snapshot(1000, {Thread(1, "main", 0)}, {}, 0);
    struct Case {
        const char* what;
        AttributionSnapshot before, after;
        double meter;
        bool valid;
        double server, irq, other;
    };
    const Case cases[] = {
        {"no server: its share is 0, the meter's excess is other", quiet,
         Snapshot(2000, {Thread(1, "main", 0)}, {}, 0), 3.0, true, 0, 0, 3.0},
        // Without interrupt time accounting the irq figure comes in whole ticks; counters
        // that went backwards (a counter reset) count nothing.
        {"kernel without irq accounting: tick-sized irq", quiet,
         Snapshot(2000, {Thread(1, "main", 0)}, {}, 4), 0.0, true, 0, 0.2, 0.0},
        {"counters going backwards count nothing",
         Snapshot(1000, {Thread(1, "main", 50)}, {Server(9, "pulseaudio", 90)}, 30),
         Snapshot(2000, {Thread(1, "main", 40)}, {Server(9, "pulseaudio", 80)}, 20), 0.0, true, 0,
         0, 0.0},
        {"sound above the meter: other is never negative", quiet,
         Snapshot(2000, {Thread(1, "main", 100)}, {}, 0), 1.0, true, 0, 0, 0.0},
        {"no time passed", quiet, quiet, 1.0, false, 0, 0, 0},
        {"an unreadable snapshot", AttributionSnapshot{}, quiet, 1.0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Every case runs on two processors. The tick-sized 4 ms of irq is 4 of 2000 ms, which is
        // 0.2 %. The main thread's 100 ms is 5 %, above the 1 % meter, so other stays at 0.
        const SoundAttribution a = Attribute(c.before, c.after, 2, c.meter);
        EXPECT_EQ(a.valid, c.valid) << c.what;
        // An invalid result carries no figures worth checking.
        if (!a.valid) continue;
        EXPECT_DOUBLE_EQ(a.server, c.server) << c.what;
        EXPECT_DOUBLE_EQ(a.irq, c.irq) << c.what;
        EXPECT_DOUBLE_EQ(a.other, c.other) << c.what;
    }
}

TEST(TakeAttributionSnapshot, SeesThisProcessesThreads) {
    const AttributionSnapshot snapshot = TakeAttributionSnapshot();
    ASSERT_TRUE(snapshot.valid);
    EXPECT_FALSE(snapshot.ownThreads.empty());
    bool main = false;
    // On Linux the main thread's tid equals the process id, so finding it shows the real services
    // read this process's threads.
    for (const platform::TaskTime& t : snapshot.ownThreads) main = main || t.tid == getpid();
    EXPECT_TRUE(main);
}

}  // namespace
}  // namespace kalvona::bench
