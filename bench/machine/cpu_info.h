// Identification of the processor that runs the benchmark and measurement of its clock, for
// the processor line that every results document carries ("%s %.2f Mhz").
//
// Naming (Identify):
//   - x86 processors whose extended family and extended model fields are both 0 (designs up to
//     about 2003) are named from fixed Intel and AMD tables (cpu_tables.h), AMD names with a
//     processor-type prefix. The vendor is chosen by its first four characters alone ("Genu",
//     "Auth"); any other vendor is "Unknown".
//   - Any later x86 processor is named by its own brand string (cpuid 0x80000002-0x80000004)
//     with leading and trailing blanks removed. Inner runs of blanks are kept as the processor
//     reports them. A later processor without a (non-blank) brand string falls back to the
//     tables, which then give the "Unknown model" row of its family.
//   - Without the identification instruction (not x86, where cpuid reads as all zero), the
//     name is the first "model name" of the system's processor description (/proc/cpuinfo).
//     When the system reports none, Identify throws CpuIdentificationError.
// Names are UTF-8 and at most kMaxNameLength bytes.
//
// Clock (MeasureClock): time-stamp-counter ticks against the performance counter over a sleep
// of the requested length, with the calling thread at the highest priority the system grants
// and pinned to the process's first processor for the window (both counters are then read on
// one processor), everything restored afterwards. Linux affinity is per thread, so only the
// measuring thread is moved; other threads of the process keep theirs. On a processor without
// the identification instruction no time-stamp counter is known, and the clock is 0.
//
// Every instruction, counter, sleep, priority and affinity call goes through the system
// services (platform/system/system_services.h), so tests script the processor and the clocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kalvona::bench {

// The processor cannot be identified at all.
class CpuIdentificationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where the system describes its processors.
inline constexpr const char* kSystemCpuInfoPath = "/proc/cpuinfo";
// Longest name kept, in bytes (cut at a character boundary).
inline constexpr std::size_t kMaxNameLength = 259;
// The measurement window the main window uses at start-up, in milliseconds.
inline constexpr uint32_t kStartupClockWindowMs = 50;
// The processor line when identification fails.
inline constexpr const char* kUnknownCpuLine = "Unknown CPU (faulure)";

class CpuInfo {
  public:
    // `systemCpuInfoPath`: the system's processor description, read only on processors
    // without the identification instruction.
    explicit CpuInfo(std::string systemCpuInfoPath = kSystemCpuInfoPath);

    // Reads the identification values and fills `name` (rules above). Throws
    // CpuIdentificationError when the processor cannot be identified.
    void Identify();

    // With a non-zero window: measures the clock over that many milliseconds, stores it in
    // `clockHz` and returns it. With 0: returns `clockHz` without measuring. The result is 0
    // when there is no time-stamp counter or no performance counter, or when the performance
    // counter did not advance over the window.
    uint64_t MeasureClock(uint32_t milliseconds);

    // Ticks per second of the last measurement; 0 before any, or when none was possible.
    uint64_t clockHz = 0;
    // The 12 vendor characters of cpuid leaf 0 (EBX, EDX, ECX); empty without cpuid.
    std::string vendor;
    // Fields of EAX of cpuid leaf 1: family bits 8-11, model 4-7, stepping 0-3, processor
    // type 12-13, extended model 16-19, extended family 20-27.
    unsigned family = 0;
    unsigned model = 0;
    unsigned stepping = 0;
    unsigned processorType = 0;
    unsigned extendedModel = 0;
    unsigned extendedFamily = 0;
    // Bits 0-3 of EBX of cpuid leaf 1 (the low four bits of the brand index).
    unsigned brandIndex = 0;
    // The brand string, trimmed; empty when the processor has none.
    std::string brandString;
    // The decoded model name (read after Identify).
    std::string name;

  private:
    std::string systemCpuInfoPath_;
};

// "%s %.2f Mhz" of `name` and the clock in MHz: `clockHz` times the single-precision constant
// 0.000001f (slightly below 1e-6, so a clock just above a rounding step can round down).
std::string ProcessorLine(const std::string& name, uint64_t clockHz);

// What the main window shows and writes: identifies the processor, measures its clock over
// kStartupClockWindowMs and returns ProcessorLine; kUnknownCpuLine when anything on the way
// throws.
std::string DescribeProcessor(const std::string& systemCpuInfoPath = kSystemCpuInfoPath);

}  // namespace kalvona::bench
