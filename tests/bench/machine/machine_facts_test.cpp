/*
 * Checks that machine facts are read from a directory tree standing in for the kernel's proc and
 * sys files, plus a scripted identification instruction and interrupt-time answer, and are
 * rendered as report lines. Each case installs its own scripted services only for the scope of one
 * reading.
 */
#include "bench/machine/machine_facts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/system/linux_system_services.h"
#include "tests/support/temp_dir.h"

namespace kalvona::bench {
namespace {

// The identification instruction of a machine with or without a hypervisor of the given
// 12-byte signature.
class ScriptedCpuid : public platform::LinuxSystemServices {
  public:
    bool hypervisor = false;
    char signature[12] = {};
    std::optional<bool> irq;
    platform::CpuidRegisters Cpuid(uint32_t leaf) override {
        platform::CpuidRegisters r;
        // Leaf 1 signals a hypervisor through bit 31 of ECX; without it the signature leaf stays
        // all zero.
        if (leaf == 1 && hypervisor) r.ecx = 1u << 31;
        // The signature leaf spreads its 12 bytes over EBX, ECX and EDX in that order, four bytes
        // each.
        if (leaf == 0x40000000 && hypervisor) {
            std::memcpy(&r.ebx, signature, 4);
            std::memcpy(&r.ecx, signature + 4, 4);
            std::memcpy(&r.edx, signature + 8, 4);
        }
        return r;
    }
    std::optional<bool> KernelAccountsIrqTime() override { return irq; }
};

void Write(const std::filesystem::path& file, const std::string& text) {
    // The temporary root starts empty, so the parent directories are created first.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(MachineFacts, FromTheKernelsFilesAndTheIdentificationInstruction) {
    test::TempDir root;
    Write(root.Path() / "proc/cpuinfo",
          "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 9R14\n"
          "processor\t: 1\nmodel name\t: other\n");
    Write(root.Path() / "sys/devices/system/clocksource/clocksource0/current_clocksource",
          "kvm-clock\n");
    Write(root.Path() / "sys/devices/system/cpu/cpu0/cpufreq/scaling_governor", "schedutil\n");
    Write(root.Path() / "proc/sys/kernel/hostname", "studio-7\n");
    // A root with no files at all, so every fact falls back to its unknown or none wording.
    test::TempDir empty;

    struct Case {
        const char* what;
        const std::filesystem::path& root;
        bool hypervisor;
        const char* signature;
        std::optional<bool> irq;
        std::vector<std::string> lines;
    };
    // The second case expects the padded signature trimmed to NewVisor, a missing model or clock
    // source read as unknown, and a missing governor read as none.
    const Case cases[] = {
        {"a KVM guest",
         root.Path(),
         true,
         "KVMKVMKVM\0\0\0",
         false,
         {"Processor model: AMD EPYC 9R14", "Clock source: kvm-clock",
          "Frequency governor: schedutil", "Hypervisor: KVM", "Interrupt time accounting: off"}},
        {"an unknown hypervisor, bare files",
         empty.Path(),
         true,
         "  NewVisor  ",
         std::nullopt,
         {"Processor model: unknown", "Clock source: unknown", "Frequency governor: none",
          "Hypervisor: NewVisor", "Interrupt time accounting: unknown"}},
        {"bare metal",
         root.Path(),
         false,
         "",
         true,
         {"Processor model: AMD EPYC 9R14", "Clock source: kvm-clock",
          "Frequency governor: schedutil", "Hypervisor: none", "Interrupt time accounting: on"}},
    };
    for (const Case& c : cases) {
        ScriptedCpuid cpuid;
        cpuid.hypervisor = c.hypervisor;
        // Up to the first NUL, the rest zero: never reads past the literal.
        for (size_t i = 0; i < sizeof cpuid.signature && c.signature[i] != '\0'; ++i) {
            cpuid.signature[i] = c.signature[i];
        }
        cpuid.irq = c.irq;
        platform::ScopedSystemServices scoped(cpuid);
        const MachineFacts facts = ReadMachineFacts(c.root);
        EXPECT_EQ(MachineFactLines(facts), c.lines) << c.what;
        // Only the populated root holds a host name file; the case's root is told apart by
        // address, and the empty root gives an empty name.
        EXPECT_EQ(facts.hostName, &c.root == &root.Path() ? "studio-7" : "") << c.what;
    }
}

TEST(MachineFacts, IrqTimeAccountingFromTheKernelConfiguration) {
    // No configuration gives no answer, and a not-set line gives false even though the similarly
    // named HAVE option is set to y.
    EXPECT_EQ(platform::IrqTimeAccountingFromConfig(""), std::nullopt);
    EXPECT_EQ(platform::IrqTimeAccountingFromConfig("CONFIG_A=y\nCONFIG_IRQ_TIME_ACCOUNTING=y\n"),
              true);
    EXPECT_EQ(platform::IrqTimeAccountingFromConfig(
                  "CONFIG_A=y\n# CONFIG_IRQ_TIME_ACCOUNTING is not set\nCONFIG_HAVE_IRQ_TIME_"
                  "ACCOUNTING=y\n"),
              false);
}

}  // namespace
}  // namespace kalvona::bench
