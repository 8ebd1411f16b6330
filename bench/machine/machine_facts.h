// What a reader needs to know about the machine to trust its load figures: the processor, the
// kernel's clock source, the frequency governor, whether a hypervisor runs underneath, and how
// the kernel accounts interrupt time. Read once per run; steal time is measured per test by
// the CPU load sampler.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kalvona::bench {

struct MachineFacts {
    std::string processor = "unknown";    // the kernel's model name of processor 0
    std::string clockSource = "unknown";  // the clock source the kernel's time runs on
    std::string governor = "none";        // processor 0's frequency governor, where scaling runs
    // The hypervisor's name where the identification instruction reports one ("KVM",
    // "Microsoft Hv", ...), "unnamed" when it names none, empty on bare metal.
    std::string hypervisor;
    // Whether the kernel keeps interrupt time out of the threads' processor time.
    std::optional<bool> irqTimeAccounting;
    // The machine's name (the kernel's host name), which tells apart machines that share a
    // processor model; empty when unknown.
    std::string hostName;
};

// Reads the facts from /proc and /sys below `root` (tests pass a folder of their own) and
// from the identification instruction.
MachineFacts ReadMachineFacts(const std::filesystem::path& root = "/");

// The facts as lines without line ends, for the log, the command line and the device report:
//   "Processor model: AMD EPYC", "Clock source: kvm-clock", "Frequency governor: none",
//   "Hypervisor: KVM", "Interrupt time accounting: off"
std::vector<std::string> MachineFactLines(const MachineFacts& facts);

}  // namespace kalvona::bench
