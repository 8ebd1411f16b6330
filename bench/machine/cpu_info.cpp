#include "bench/machine/cpu_info.h"

#include <cstdio>
#include <fstream>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/machine/cpu_tables.h"
#include "common/utf8_cut.h"
#include "platform/system/system_services.h"

namespace kalvona::bench {
namespace {

// EDX of cpuid leaf 1: time-stamp counter present.
constexpr uint32_t kTimeStampCounterBit = 1u << 4;
// First and last leaves of the brand string (16 characters each).
constexpr uint32_t kBrandLeafFirst = 0x80000002u;
constexpr uint32_t kBrandLeafLast = 0x80000004u;
constexpr uint32_t kExtendedLeafBase = 0x80000000u;

// Four characters as a register holds them (first character in the low byte).
constexpr uint32_t FourCharacters(const char (&text)[5]) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(text[i]);
    return value;
}

void AppendRegister(std::string& text, uint32_t value) {
    for (int i = 0; i < 4; ++i) text += static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// The text up to its first NUL.
std::string UpToNul(std::string text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

std::string Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

// The brand string, trimmed; empty when the processor has none.
std::string ReadBrandString() {
    const uint32_t maxLeaf = platform::Cpuid(kExtendedLeafBase).eax;
    if ((maxLeaf & kExtendedLeafBase) == 0 || maxLeaf < kBrandLeafLast) return {};
    std::string brand;
    for (uint32_t leaf = kBrandLeafFirst; leaf <= kBrandLeafLast; ++leaf) {
        const platform::CpuidRegisters r = platform::Cpuid(leaf);
        AppendRegister(brand, r.eax);
        AppendRegister(brand, r.ebx);
        AppendRegister(brand, r.ecx);
        AppendRegister(brand, r.edx);
    }
    return Trim(UpToNul(std::move(brand)));
}

// The first "model name" of the system's processor description, trimmed; empty when the file
// cannot be read or names no model.
std::string SystemModelName(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (Trim(std::string_view(line).substr(0, colon)) != "model name") continue;
        std::string value = Trim(std::string_view(line).substr(colon + 1));
        if (!value.empty()) return value;
    }
    return {};
}

// Raises the calling thread for the measurement window and restores it on destruction: saves
// the priority class, the thread priority and the affinity; raises the class to real time,
// the thread to time-critical and pins it to the first processor; restores affinity, thread
// priority and class, in that order. Refusals by the system are silent.
class MeasurementWindowPriority {
  public:
    MeasurementWindowPriority()
        : priorityClass_(platform::GetPriorityClass()),
          threadPriority_(platform::GetThreadPriority()),
          affinity_(platform::GetThreadAffinity()) {
        platform::SetPriorityClass(platform::REALTIME_PRIORITY_CLASS);
        platform::SetThreadPriority(platform::THREAD_PRIORITY_TIME_CRITICAL);
        const std::vector<int> processors = platform::AvailableProcessors();
        if (!processors.empty()) platform::PinThreadToProcessor(processors.front());
    }
    ~MeasurementWindowPriority() {
        if (!affinity_.empty()) platform::SetThreadAffinity(affinity_);
        platform::SetThreadPriority(threadPriority_);
        platform::SetPriorityClass(priorityClass_);
    }
    MeasurementWindowPriority(const MeasurementWindowPriority&) = delete;
    MeasurementWindowPriority& operator=(const MeasurementWindowPriority&) = delete;

  private:
    platform::PriorityClass priorityClass_;
    platform::ThreadPriority threadPriority_;
    std::vector<int> affinity_;
};

// Time-stamp ticks per second: stampTicks / (counterTicks / frequency) in extended precision,
// truncated. 0 when the counter did not advance or the quotient does not fit 64 bits (a
// time-stamp counter that went back reads as a huge unsigned difference).
uint64_t ClockFromCounters(uint64_t stampTicks, uint64_t counterTicks, uint64_t frequency) {
    if (counterTicks == 0 || frequency == 0) return 0;
    const long double seconds =
        static_cast<long double>(counterTicks) / static_cast<long double>(frequency);
    const long double clock = static_cast<long double>(stampTicks) / seconds;
    constexpr long double kTwoTo64 = 18446744073709551616.0L;
    if (!(clock < kTwoTo64)) return 0;
    return static_cast<uint64_t>(clock);
}

}  // namespace

CpuInfo::CpuInfo(std::string systemCpuInfoPath)
    : systemCpuInfoPath_(std::move(systemCpuInfoPath)) {}

void CpuInfo::Identify() {
    vendor.clear();
    family = model = stepping = processorType = extendedModel = extendedFamily = brandIndex = 0;
    brandString.clear();
    name.clear();

    const platform::CpuidRegisters leaf0 = platform::Cpuid(0);
    if (leaf0.ebx == 0 && leaf0.edx == 0 && leaf0.ecx == 0) {
        // No identification instruction: the system's own description is all there is.
        std::string systemName = SystemModelName(systemCpuInfoPath_);
        if (systemName.empty()) {
            throw CpuIdentificationError("processor has no identification instruction and " +
                                         systemCpuInfoPath_ + " names no model");
        }
        name = CutUtf8(systemName, kMaxNameLength);
        return;
    }
    std::string vendorText;
    AppendRegister(vendorText, leaf0.ebx);
    AppendRegister(vendorText, leaf0.edx);
    AppendRegister(vendorText, leaf0.ecx);
    vendor = UpToNul(std::move(vendorText));

    const platform::CpuidRegisters leaf1 = platform::Cpuid(1);
    stepping = leaf1.eax & 0xFu;
    model = (leaf1.eax >> 4) & 0xFu;
    family = (leaf1.eax >> 8) & 0xFu;
    processorType = (leaf1.eax >> 12) & 0x3u;
    extendedModel = (leaf1.eax >> 16) & 0xFu;
    extendedFamily = (leaf1.eax >> 20) & 0xFFu;
    brandIndex = leaf1.ebx & 0xFu;

    // The tables know nothing of the extended fields: every processor that uses them would be
    // misnamed after an old model of the same 4-bit family and model.
    brandString = ReadBrandString();
    if ((extendedFamily != 0 || extendedModel != 0) && !brandString.empty()) {
        name = CutUtf8(brandString, kMaxNameLength);
        return;
    }

    // The vendor is told by its first four characters (EBX of leaf 0) alone.
    if (leaf0.ebx == FourCharacters("Genu")) {
        name = IntelTableName(family, model, brandIndex);
    } else if (leaf0.ebx == FourCharacters("Auth")) {
        name = AmdTypePrefix(processorType) + AmdTableName(family, model);
    } else {
        name = "Unknown";
    }
}

uint64_t CpuInfo::MeasureClock(uint32_t milliseconds) {
    if (milliseconds == 0) return clockHz;
    clockHz = 0;
    if ((platform::Cpuid(1).edx & kTimeStampCounterBit) == 0) return 0;
    const uint64_t frequency = platform::QueryPerformanceFrequency();
    if (frequency == 0) return 0;

    uint64_t counterStart = 0;
    uint64_t stampStart = 0;
    uint64_t counterEnd = 0;
    uint64_t stampEnd = 0;
    {
        MeasurementWindowPriority raised;
        (void)platform::Cpuid(0);  // serialises: no earlier instruction runs into the reads
        counterStart = platform::QueryPerformanceCounter();
        stampStart = platform::ReadTimeStampCounter();
        platform::Sleep(milliseconds);
        counterEnd = platform::QueryPerformanceCounter();
        stampEnd = platform::ReadTimeStampCounter();
    }
    clockHz = ClockFromCounters(stampEnd - stampStart, counterEnd - counterStart, frequency);
    return clockHz;
}

std::string ProcessorLine(const std::string& name, uint64_t clockHz) {
    constexpr float kHzToMHz = 0.000001f;
    char mhz[64];
    std::snprintf(mhz, sizeof mhz, "%.2f", static_cast<double>(clockHz) * kHzToMHz);
    return name + " " + mhz + " Mhz";
}

std::string DescribeProcessor(const std::string& systemCpuInfoPath) {
    try {
        CpuInfo cpu(systemCpuInfoPath);
        cpu.Identify();
        cpu.MeasureClock(kStartupClockWindowMs);
        return ProcessorLine(cpu.name, cpu.clockHz);
    } catch (...) {
        // Whatever went wrong, the benchmark still runs and its documents say so.
        return kUnknownCpuLine;
    }
}

}  // namespace kalvona::bench
