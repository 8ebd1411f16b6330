/*
 * Tests CpuInfo's naming, field decoding, clock measurement and processor line against
 * ScriptedProcessor, a FakeCounters subclass installed through ScopedSystemServices for each case.
 * Script fills the cpuid leaves from a vendor, leaf 1 EAX and EBX and an optional brand string.
 * Each Sleep advances the performance counter and the time-stamp counter by fixed steps, so a
 * measured clock follows from the ratio of those steps. Every counter, sleep, priority, affinity
 * and cpuid call is appended to `calls`, so the order of calls can be checked. The last test runs
 * on the real machine and checks only properties of its result.
 */
#include "bench/machine/cpu_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/system/system_services.h"
#include "tests/bench/support/fake_counters.h"
#include "tests/support/temp_dir.h"

namespace kalvona::bench {
namespace {

using platform::CpuidRegisters;
using platform::PriorityClass;
using platform::ThreadPriority;

// Packs four bytes of `text` from `at` into a register, with the first byte lowest, and reads
// bytes past the end as zero; "Genu" at 0 gives 0x756E6547.
uint32_t Register(const std::string& text, std::size_t at) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t index = at + i;
        const auto byte = index < text.size() ? static_cast<unsigned char>(text[index]) : 0u;
        value |= static_cast<uint32_t>(byte) << (8 * i);
    }
    return value;
}

// Returns "?" only for a value outside the listed enumerators.
const char* ClassName(PriorityClass value) {
    switch (value) {
        case PriorityClass::Normal:
            return "Normal";
        case PriorityClass::High:
            return "High";
        case PriorityClass::RealTime:
            return "RealTime";
    }
    return "?";
}

// Returns "?" only for a value outside the listed enumerators, so a recorded call never holds an
// empty name.
const char* ThreadPriorityName(ThreadPriority value) {
    switch (value) {
        case ThreadPriority::Idle:
            return "Idle";
        case ThreadPriority::Normal:
            return "Normal";
        case ThreadPriority::Highest:
            return "Highest";
        case ThreadPriority::TimeCritical:
            return "TimeCritical";
    }
    return "?";
}

// A processor and its counters, scripted: cpuid answers from `leaves` (unscripted leaves read
// as zero, as on a machine without the instruction), each sleep advances both counters by
// fixed steps, and priority and affinity changes are only recorded. `calls` lists every
// counter, sleep, priority and affinity call, and the cpuid calls, in order.
class ScriptedProcessor : public test::FakeCounters {
  public:
    // Any leaf missing from this map is answered with all-zero registers.
    std::map<uint32_t, CpuidRegisters> leaves;
    uint64_t counterPerSleep = 0;
    uint64_t timeStampPerSleep = 0;
    PriorityClass priorityClass = PriorityClass::Normal;
    ThreadPriority threadPriority = ThreadPriority::Normal;
    std::vector<int> affinity{0};
    std::vector<std::string> calls;

    // A processor with the identification instruction: `vendor` (12 characters), EAX and
    // EBX of leaf 1 and, unless null, a brand string (padded with NULs to 48 characters).
    // Leaf 1 reports a time-stamp counter.
    void Script(const std::string& vendor, uint32_t leaf1Eax, uint32_t leaf1Ebx,
                const char* brand) {
        // Leaf 0 reports 1 as its highest basic leaf and spreads the vendor bytes 0-3, 8-11 and
        // 4-7 over EBX, ECX and EDX.
        leaves[0] = {1, Register(vendor, 0), Register(vendor, 8), Register(vendor, 4)};
        // Bit 4 of EDX is the only feature bit set; ECX stays zero.
        leaves[1] = {leaf1Eax, leaf1Ebx, 0, 1u << 4};
        if (brand == nullptr) {
            // Older processors answer leaves they lack with basic-leaf data.
            leaves[0x80000000u] = {2, 0, 0, 0};
            // The reported highest extended leaf, 2, is below 0x80000002, and no brand leaves are
            // scripted.
            return;
        }
        // Extended leaves up to 0x80000008 are claimed, but only the three brand leaves are
        // scripted; the rest read as zero.
        leaves[0x80000000u] = {0x80000008u, 0, 0, 0};
        const std::string text = brand;
        // Three leaves of 16 bytes hold up to 48 characters, and Register zero-fills a shorter
        // brand.
        for (uint32_t i = 0; i < 3; ++i) {
            const std::size_t at = 16 * i;
            leaves[0x80000002u + i] = {Register(text, at), Register(text, at + 4),
                                       Register(text, at + 8), Register(text, at + 12)};
        }
    }

    CpuidRegisters Cpuid(uint32_t leaf) override {
        calls.push_back("cpuid " + std::to_string(leaf));
        const auto found = leaves.find(leaf);
        return found != leaves.end() ? found->second : CpuidRegisters{};
    }
    uint64_t QueryPerformanceCounter() override {
        calls.push_back("counter");
        return FakeCounters::QueryPerformanceCounter();
    }
    uint64_t QueryPerformanceFrequency() override {
        calls.push_back("frequency");
        return FakeCounters::QueryPerformanceFrequency();
    }
    uint64_t ReadTimeStampCounter() override {
        calls.push_back("time stamp");
        return FakeCounters::ReadTimeStampCounter();
    }
    void Sleep(uint32_t milliseconds) override {
        calls.push_back("sleep " + std::to_string(milliseconds));
        counter += counterPerSleep;
        timeStamp += timeStampPerSleep;  // wraps like the real counter
    }
    PriorityClass GetPriorityClass() override {
        calls.push_back("get class");
        return priorityClass;
    }
    void SetPriorityClass(PriorityClass value) override {
        calls.push_back(std::string("set class ") + ClassName(value));
        priorityClass = value;
    }
    ThreadPriority GetThreadPriority() override {
        calls.push_back("get thread priority");
        return threadPriority;
    }
    void SetThreadPriority(ThreadPriority value) override {
        calls.push_back(std::string("set thread priority ") + ThreadPriorityName(value));
        threadPriority = value;
    }
    std::vector<int> GetThreadAffinity() override {
        calls.push_back("get affinity");
        return affinity;
    }
    // Only records the request and adopts it; it never reports failure.
    bool SetThreadAffinity(const std::vector<int>& chosen) override {
        std::string call = "set affinity";
        for (int processor : chosen) call += " " + std::to_string(processor);
        calls.push_back(call);
        affinity = chosen;
        return true;
    }
};

// --- names ---

struct NameCase {
    const char* vendor;
    uint32_t leaf1Eax;
    uint32_t leaf1Ebx;
    const char* brand;  // null: none
    const char* expected;
};

// Leaf 1 EAX: extended family 27-20, extended model 19-16, type 13-12, family 11-8, model 7-4,
// stepping 3-0. EBX bits 3-0: the low four bits of the brand index.
const NameCase kNameCases[] = {
    // Processors of the table era (extended family and model 0): the tables decide, even
    // when a brand string exists.
    {"GenuineIntel", 0x00000300, 0, nullptr, "Intel i386"},
    {"GenuineIntel", 0x00000490, 0, nullptr, "Intel i486 DX4"},
    {"GenuineIntel", 0x00000554, 0, nullptr, "Intel Pentium (Unknown P5-model)"},
    {"GenuineIntel", 0x00000652, 0, nullptr, "Intel Pentium 2/Xeon/Celeron (Model 5 core)"},
    {"GenuineIntel", 0x00000683, 2, nullptr, "Intel Pentium 3 w/ L2 cache"},
    {"GenuineIntel", 0x00000683, 0, nullptr, "Intel Pentium 3 core (unknown model) w/ L2 cache"},
    {"GenuineIntel", 0x000006B1, 7, nullptr,
     "Intel Celeron mobile (Tualatin core) w/ int L2 cache"},
    {"GenuineIntel", 0x000006D6, 0, nullptr, "Intel Pentium Pro (Unknown model)"},
    {"GenuineIntel", 0x00000F07, 8, nullptr, "Intel Pentium 4 Willamette (A-Step)"},
    {"GenuineIntel", 0x00000F29, 0x1A, "  Intel(R) Pentium(R) 4 CPU 2.40GHz",
     "Intel Pentium 4 Northwood"},
    {"GenuineIntel", 0x00000F41, 0, "  Intel(R) Pentium(R) 4 CPU 3.00GHz",
     "Intel Pentium 4 (Unknown model)"},
    {"GenuineIntel", 0x00000700, 0, nullptr, "Intel (Unknown model)"},
    {"AuthenticAMD", 0x00000642, 0, nullptr, "Original OEM AMD Athlon (Thunderbird core)"},
    {"AuthenticAMD", 0x00001642, 0, nullptr, "Overdrive AMD Athlon (Thunderbird core)"},
    {"AuthenticAMD", 0x00002642, 0, nullptr, "Dual-capable AMD Athlon (Thunderbird core)"},
    {"AuthenticAMD", 0x00003642, 0, nullptr, "AMD Athlon (Thunderbird core)"},
    {"AuthenticAMD", 0x00003562, 0, nullptr, "AMD K6 (0.30 \xC2\xB5m)"},
    {"AuthenticAMD", 0x000005D0, 0, nullptr, "Original OEM AMD K6-2+ or K6-3+ (0.18 \xC2\xB5m)"},
    {"AuthenticAMD", 0x00003650, 0, nullptr, "AMD K7 (Unknown model)"},
    {"AuthenticAMD", 0x00003F48, 0, "AMD Athlon(tm) 64 Processor 3200+", "AMD (Unknown model)"},
    // The vendor is told by its first four characters alone.
    {"GenuineTMx86", 0x00000543, 0, nullptr, "Intel Pentium MMX (P55C core)"},
    {"CyrixInstead", 0x00000520, 0, nullptr, "Unknown"},
    // Later processors: the brand string, without leading and trailing blanks.
    {"GenuineIntel", 0x00050654, 0, "Intel(R) Xeon(R) Platinum 8175M CPU @ 2.50GHz",
     "Intel(R) Xeon(R) Platinum 8175M CPU @ 2.50GHz"},
    {"GenuineIntel", 0x000406F1, 0, "       Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz",
     "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz"},
    {"AuthenticAMD", 0x00A20F10, 0, "AMD Ryzen 7 5800X 8-Core Processor              ",
     "AMD Ryzen 7 5800X 8-Core Processor"},
    {"HygonGenuine", 0x00900F02, 0, "Hygon C86 3250  8-core Processor",
     "Hygon C86 3250  8-core Processor"},
    {"GenuineIntel", 0x000906EA, 0, "0123456789abcdef0123456789ABCDEF0123456789abcdef",
     "0123456789abcdef0123456789ABCDEF0123456789abcdef"},
    // A later processor without a brand string, or with a blank one: the tables again.
    {"GenuineIntel", 0x000106A5, 0, nullptr, "Intel Pentium 3 core (unknown) w/ int L2 cache"},
    {"AuthenticAMD", 0x00100F42, 0, "        ", "Original OEM AMD (Unknown model)"},
};

// Each case gets a fresh processor and its own scoped services, so no leaves or counters carry
// over between cases.
TEST(CpuInfo, NamesScriptedProcessors) {
    for (const NameCase& c : kNameCases) {
        ScriptedProcessor processor;
        processor.Script(c.vendor, c.leaf1Eax, c.leaf1Ebx, c.brand);
        platform::ScopedSystemServices scoped(processor);
        CpuInfo cpu;
        cpu.Identify();
        EXPECT_EQ(cpu.name, c.expected) << c.vendor << " eax 0x" << std::hex << c.leaf1Eax;
    }
}

TEST(CpuInfo, DecodesTheIdentificationFields) {
    ScriptedProcessor processor;
    // By the field layout above, 0x00A23F17 yields stepping 7, model 1, family 15, type 3,
    // extended model 2 and extended family 0x0A. EBX 0x1A yields brand index 0x0A from its low
    // four bits.
    processor.Script("AuthenticAMD", 0x00A23F17, 0x0000001A, "AMD Ryzen 5 5600G");
    platform::ScopedSystemServices scoped(processor);
    CpuInfo cpu;
    cpu.Identify();
    EXPECT_EQ(cpu.vendor, "AuthenticAMD");
    EXPECT_EQ(cpu.family, 15u);
    EXPECT_EQ(cpu.model, 1u);
    EXPECT_EQ(cpu.stepping, 7u);
    EXPECT_EQ(cpu.processorType, 3u);
    EXPECT_EQ(cpu.extendedModel, 2u);
    EXPECT_EQ(cpu.extendedFamily, 0x0Au);
    EXPECT_EQ(cpu.brandIndex, 0x0Au);
    EXPECT_EQ(cpu.brandString, "AMD Ryzen 5 5600G");
}

// --- processors without the identification instruction ---

TEST(CpuInfo, WithoutCpuidTakesTheSystemsModelName) {
    // 258 'x's are followed by a two-byte µ and "yy". A cut at 259 bytes would fall inside µ, so
    // the name keeps only the 258 'x's.
    const std::string longName = std::string(258, 'x') + "\xC2\xB5" + "yy";
    struct Case {
        std::string description;
        std::string expected;
    };
    // The first "model name" line wins, trimmed of its surrounding blanks; the second is ignored.
    const Case cases[] = {
        {"processor\t: 0\nBogoMIPS\t: 38.40\nmodel name\t:  ARMv7 Processor rev 4 (v7l) \n"
         "model name\t: second\n",
         "ARMv7 Processor rev 4 (v7l)"},
        // Cut at 259 bytes, never inside a character.
        {"model name\t: " + longName + "\n", std::string(258, 'x')},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string path = dir.File("cpuinfo");
        std::ofstream(path) << c.description;
        ScriptedProcessor processor;  // nothing scripted: cpuid reads as zero
        platform::ScopedSystemServices scoped(processor);
        CpuInfo cpu(path);
        cpu.Identify();
        EXPECT_EQ(cpu.name, c.expected);
        EXPECT_EQ(cpu.vendor, "");
        // With nothing scripted there is no time-stamp counter bit, so no clock can be measured.
        EXPECT_EQ(cpu.MeasureClock(kStartupClockWindowMs), 0u);  // no time-stamp counter known
    }
}

TEST(CpuInfo, WithoutCpuidOrModelNameIdentificationFailsAndTheLineSaysSo) {
    test::TempDir dir;
    const std::string noModel = dir.File("cpuinfo");
    std::ofstream(noModel) << "processor\t: 0\nCPU implementer\t: 0x41\n";
    // Covers a file without a model name line and a path that does not exist. Identify throws in
    // both, while DescribeProcessor returns its fixed failure line instead of throwing.
    for (const std::string& path : {noModel, dir.File("missing")}) {
        ScriptedProcessor processor;
        platform::ScopedSystemServices scoped(processor);
        CpuInfo cpu(path);
        EXPECT_THROW(cpu.Identify(), CpuIdentificationError) << path;
        EXPECT_EQ(DescribeProcessor(path), "Unknown CPU (faulure)") << path;
    }
}

// --- clock ---

TEST(CpuInfo, MeasuresTheClockOnceAndThenReturnsIt) {
    ScriptedProcessor processor;
    processor.Script("GenuineIntel", 0x000A0671, 0, "Intel(R) Xeon(R) Processor");
    // A frequency of 1e9 with 50e6 counts per sleep makes a 0.05 s window, and 120e6 ticks in it
    // give 120e6 / 0.05 = 2.4e9 Hz.
    processor.frequency = 1000000000;
    processor.counterPerSleep = 50000000;     // 50 ms of counter
    processor.timeStampPerSleep = 120000000;  // 2.4e9 ticks per second
    platform::ScopedSystemServices scoped(processor);
    CpuInfo cpu;
    // A window of 0 before any measurement gives 0.
    EXPECT_EQ(cpu.MeasureClock(0), 0u);
    EXPECT_EQ(cpu.MeasureClock(50), 2400000000u);
    EXPECT_EQ(cpu.clockHz, 2400000000u);
    // After a measurement, MeasureClock(0) returns the stored clockHz without reading the
    // time-stamp counter again.
    const int reads = processor.timeStampReads;
    EXPECT_EQ(cpu.MeasureClock(0), 2400000000u);
    EXPECT_EQ(processor.timeStampReads, reads);
}

TEST(CpuInfo, RaisesPriorityAndPinsForTheWindowOnlyAndReadsInOrder) {
    ScriptedProcessor processor;
    processor.Script("GenuineIntel", 0x000A0671, 0, "Intel(R) Xeon(R) Processor");
    processor.frequency = 1000000000;
    processor.counterPerSleep = 50000000;
    processor.timeStampPerSleep = 120000000;
    // The process may use processors 2 and 3 while the thread sits on 3, so pinning to 2 and
    // restoring 3 show up as different calls.
    processor.processors = {2, 3};
    processor.affinity = {3};
    processor.priorityClass = PriorityClass::High;
    processor.threadPriority = ThreadPriority::Highest;
    platform::ScopedSystemServices scoped(processor);
    CpuInfo cpu;
    cpu.MeasureClock(50);
    // The expected order saves class, thread priority and affinity, raises and pins, reads the
    // counter before the time stamp on each side of the sleep, then restores in the reverse order
    // of raising.
    const std::vector<std::string> expected = {
        "cpuid 1",  // time-stamp counter present?
        "frequency",
        "get class",
        "get thread priority",
        "get affinity",
        "set class RealTime",
        "set thread priority TimeCritical",
        "set affinity 2",  // the process's first processor
        "cpuid 0",         // serialises before the reads
        "counter",
        "time stamp",
        "sleep 50",
        "counter",
        "time stamp",
        "set affinity 3",
        "set thread priority Highest",
        "set class High",
    };
    EXPECT_EQ(processor.calls, expected);
}

TEST(CpuInfo, ClockFromCountersTruncatesAndRefusesImpossibleWindows) {
    struct Case {
        const char* label;
        bool timeStampCounter;
        uint64_t frequency;
        uint64_t counterPerSleep;
        uint64_t timeStampPerSleep;
        uint64_t expected;
    };
    // Truncation: 3e6 counts at 1e9 Hz is 3 ms, and 7000001 ticks / 0.003 s = 2333333666.67, which
    // becomes 2333333666. For the time stamp going back, 1000 plus 2^64 - 100 wraps to 900, below
    // the start, so the result is 0.
    const Case cases[] = {
        {"truncated", true, 1000000000, 3000000, 7000001, 2333333666},
        {"no time-stamp counter", false, 1000000000, 50000000, 120000000, 0},
        {"no performance counter", true, 0, 50000000, 120000000, 0},
        {"counter did not advance", true, 1000000000, 0, 120000000, 0},
        {"time stamp went back", true, 1000000000, 50000000, ~uint64_t{0} - 99, 0},
    };
    for (const Case& c : cases) {
        ScriptedProcessor processor;
        processor.Script("GenuineIntel", 0x000A0671, 0, "Intel(R) Xeon(R) Processor");
        // Clearing leaf 1 EDX removes the time-stamp counter bit.
        if (!c.timeStampCounter) processor.leaves[1].edx = 0;
        processor.frequency = c.frequency;
        processor.counterPerSleep = c.counterPerSleep;
        processor.timeStampPerSleep = c.timeStampPerSleep;
        // A non-zero start lets the wrapping case end below where it began.
        processor.timeStamp = 1000;
        platform::ScopedSystemServices scoped(processor);
        CpuInfo cpu;
        cpu.clockHz = 12345;  // an earlier measurement does not survive a failed one
        EXPECT_EQ(cpu.MeasureClock(3), c.expected) << c.label;
        // The second call also returns the expected value, so a failed measurement leaves 0 in
        // place of the earlier 12345.
        EXPECT_EQ(cpu.MeasureClock(0), c.expected) << c.label;
    }
}

// --- the processor line ---

TEST(CpuInfo, FormatsTheProcessorLine) {
    struct Case {
        const char* name;
        uint64_t clockHz;
        const char* expected;
    };
    // Names are copied literally, so "%" and "%s" in a name come through unchanged.
    const Case cases[] = {
        {"Intel(R) Xeon(R) Processor", 2400000000, "Intel(R) Xeon(R) Processor 2400.00 Mhz"},
        {"AMD K6 (0.30 \xC2\xB5m)", 300000000, "AMD K6 (0.30 \xC2\xB5m) 300.00 Mhz"},
        {"Unknown", 0, "Unknown 0.00 Mhz"},
        // The single-precision 0.000001f is a little below 1e-6: 1234.565002 MHz prints as
        // 1234.56, where an exact factor would print 1234.57.
        {"X", 1234565002, "X 1234.56 Mhz"},
        {"100% busy %s", 1000000, "100% busy %s 1.00 Mhz"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProcessorLine(c.name, c.clockHz), c.expected);
}

TEST(CpuInfo, DescribesAScriptedProcessorAsTheWindowDoes) {
    ScriptedProcessor processor;
    processor.Script("GenuineIntel", 0x000406F1, 0,
                     "       Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz");
    processor.frequency = 1000000000;
    processor.counterPerSleep = 50000000;
    processor.timeStampPerSleep = 120000000;
    platform::ScopedSystemServices scoped(processor);
    // The brand's leading blanks are dropped, and the clock is 120e6 ticks over a 0.05 s window,
    // shown as 2400.00 Mhz.
    EXPECT_EQ(DescribeProcessor(), "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz 2400.00 Mhz");
    // The 50 ms sleep shows that DescribeProcessor measures with a 50 ms window.
    EXPECT_NE(std::find(processor.calls.begin(), processor.calls.end(), "sleep 50"),
              processor.calls.end());
}

// --- this machine ---

TEST(CpuInfo, NamesThisMachinesProcessor) {
    // No scripted services are installed here, so the real processor is identified.
    CpuInfo cpu;
    cpu.Identify();
    std::cout << "[ this machine ] " << cpu.vendor << " family " << cpu.family << " model "
              << cpu.model << " ext. family " << cpu.extendedFamily << " ext. model "
              << cpu.extendedModel << ": " << cpu.name << "\n";
    ASSERT_FALSE(cpu.name.empty());
    EXPECT_LE(cpu.name.size(), kMaxNameLength);
    EXPECT_NE(cpu.name.front(), ' ');
    EXPECT_NE(cpu.name.back(), ' ');
    // Only for processors with a non-zero extended family or model must the name be the brand
    // string.
    if (cpu.extendedFamily != 0 || cpu.extendedModel != 0) {
        EXPECT_EQ(cpu.name, cpu.brandString);
    }
}

}  // namespace
}  // namespace kalvona::bench
