// Scripted clocks and processor list on top of the real system services: tests set the
// tick count, the performance counter, its frequency and the time-stamp counter by hand.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/system/linux_system_services.h"

namespace kalvona::test {

class FakeCounters : public platform::LinuxSystemServices {
  public:
    uint32_t tick = 0;
    uint64_t counter = 0;
    uint64_t frequency = 1000;  // counts per second: one count per millisecond
    uint64_t timeStamp = 0;
    std::vector<int> processors{0};
    int timeStampReads = 0;

    uint32_t GetTickCount() override { return tick; }
    uint64_t QueryPerformanceCounter() override { return counter; }
    uint64_t QueryPerformanceFrequency() override { return frequency; }
    uint64_t ReadTimeStampCounter() override {
        ++timeStampReads;
        return timeStamp;
    }
    std::vector<int> AvailableProcessors() override { return processors; }

    // Other threads' processor clocks: every thread reads `threadNs`, or has no clock.
    std::atomic<bool> threadClocks{false};
    std::atomic<uint64_t> threadNs{0};
    std::optional<uint64_t> NativeThreadCpuTimeNs(std::thread::native_handle_type) override {
        if (!threadClocks) return std::nullopt;
        return threadNs.load();
    }
    // The kernel's per-processor accounting: one entry per processor in `processors` with
    // these irq + softirq and steal times; none while `kernelTimes` is false.
    bool kernelTimes = false;
    uint64_t irqNs = 0;
    uint64_t stealNs = 0;
    bool ReadProcessorTimes(std::vector<platform::ProcessorTimes>& times) override {
        times.clear();
        if (!kernelTimes) return false;
        for (int cpu : processors) {
            platform::ProcessorTimes t;
            t.processor = cpu;
            t.irq = irqNs / 2;
            t.softirq = irqNs - irqNs / 2;
            t.steal = stealNs;
            times.push_back(t);
        }
        return true;
    }
    std::optional<bool> irqAccounting = false;
    std::optional<bool> KernelAccountsIrqTime() override { return irqAccounting; }
};

}  // namespace kalvona::test
