/*
 * Gathers the machine facts from text files below a root folder and from the identification
 * instruction, then turns them into report lines. Each file reader trims its result and returns
 * empty when the file is missing or holds nothing useful; ReadMachineFacts then keeps the struct's
 * default text for that fact. The hypervisor name comes from cpuid alone and the
 * interrupt-accounting answer from the system services. MachineFactLines formats every fact except
 * the host name.
 */
#include "bench/machine/machine_facts.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/system/system_services.h"

namespace kalvona::bench {
namespace {

namespace pf = platform;

// Leaf 1, ecx bit 31: set by every hypervisor, clear on bare metal.
constexpr uint32_t kHypervisorPresentBit = 1u << 31;
// The hypervisors' own leaf: a 12-character vendor signature in ebx, ecx, edx.
constexpr uint32_t kHypervisorLeaf = 0x40000000;

// Strips blanks, tabs and line ends at both ends; an all-blank text gives empty. Example: "
// performance\r" becomes "performance".
std::string Trim(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The first line of a small file, trimmed; empty when unreadable.
std::string FirstLine(const std::filesystem::path& file) {
    // A missing file leaves the stream failed, getline reads nothing, and the result is empty.
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return Trim(line);
}

// "model name : ..." of the first processor in /proc/cpuinfo.
std::string ModelName(const std::filesystem::path& cpuinfo) {
    std::ifstream in(cpuinfo);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first "model name" line that has a colon is used. Its value may trim to empty,
        // which the caller treats as unknown.
        if (!line.starts_with("model name")) continue;
        const auto colon = line.find(':');
        if (colon != std::string::npos) return Trim(line.substr(colon + 1));
    }
    return {};
}

// The signature of the known hypervisors, as they are commonly named.
std::string HypervisorName(const std::string& signature) {
    struct Known {
        const char* signature;
        const char* name;
    };
    static constexpr Known kKnown[] = {
        {"KVMKVMKVM", "KVM"},     {"Microsoft Hv", "Hyper-V"}, {"VMwareVMware", "VMware"},
        {"XenVMMXenVMM", "Xen"},  {"TCGTCGTCGTCG", "QEMU"},    {"VBoxVBoxVBox", "VirtualBox"},
        {"ACRNACRNACRN", "ACRN"}, {"bhyve bhyve ", "bhyve"},   {" lrpepyh  vr", "Parallels"},
    };
    // This is a prefix match because the signature string ends at its first NUL byte. A shorter
    // signature, such as the nine-character KVM one, therefore still matches.
    for (const Known& known : kKnown) {
        if (signature.starts_with(known.signature)) return known.name;
    }
    // An unlisted signature is shown as its printable ASCII characters only. Bytes of 0x80 and
    // above fail the test too, since char may be signed.
    std::string printable;
    for (const char c : signature) {
        if (c >= 0x20 && c < 0x7f) printable += c;
    }
    printable = Trim(printable);
    return printable.empty() ? "unnamed" : printable;
}

std::string Hypervisor() {
    // Without the hypervisor-present bit, the hypervisor leaf is not read, and an empty name means
    // bare metal.
    if ((pf::Cpuid(1).ecx & kHypervisorPresentBit) == 0) return {};
    const pf::CpuidRegisters r = pf::Cpuid(kHypervisorLeaf);
    // Thirteen zeroed bytes: twelve signature characters in ebx, ecx, edx order, plus a terminator
    // for the conversion to std::string.
    char signature[13] = {};
    std::memcpy(signature, &r.ebx, 4);
    std::memcpy(signature + 4, &r.ecx, 4);
    std::memcpy(signature + 8, &r.edx, 4);
    return HypervisorName(signature);
}

}  // namespace

MachineFacts ReadMachineFacts(const std::filesystem::path& root) {
    MachineFacts facts;
    if (std::string model = ModelName(root / "proc/cpuinfo"); !model.empty()) {
        facts.processor = std::move(model);
    }
    if (std::string source =
            FirstLine(root / "sys/devices/system/clocksource/clocksource0/current_clocksource");
        !source.empty()) {
        facts.clockSource = std::move(source);
    }
    if (std::string governor =
            FirstLine(root / "sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
        !governor.empty()) {
        facts.governor = std::move(governor);
    }
    // The host name has no default text, so an unreadable file leaves it empty.
    facts.hostName = FirstLine(root / "proc/sys/kernel/hostname");
    facts.hypervisor = Hypervisor();
    facts.irqTimeAccounting = pf::CurrentSystemServices().KernelAccountsIrqTime();
    return facts;
}

std::vector<std::string> MachineFactLines(const MachineFacts& facts) {
    // When the kernel gives no answer, the line prints "unknown" rather than guessing either way.
    const char* irq = !facts.irqTimeAccounting   ? "unknown"
                      : *facts.irqTimeAccounting ? "on"
                                                 : "off";
    return {
        "Processor model: " + facts.processor,
        "Clock source: " + facts.clockSource,
        "Frequency governor: " + facts.governor,
        "Hypervisor: " + (facts.hypervisor.empty() ? std::string("none") : facts.hypervisor),
        std::string("Interrupt time accounting: ") + irq,
    };
}

}  // namespace kalvona::bench
