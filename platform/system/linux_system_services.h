// The Linux implementation of the system services.
//
// Clocks: the tick count is CLOCK_MONOTONIC in milliseconds truncated to 32 bits; the
// performance counter is CLOCK_MONOTONIC_RAW in nanoseconds (frequency 1,000,000,000), not
// slewed by time adjustment, so it serves as the reference for the time-stamp counter.
//
// Priorities: Linux schedules threads, not processes. The priority class is kept process-wide;
// setting it re-applies the calling thread's own priority under the new class, and every later
// thread priority change combines with it. A thread's scheduling is then:
//
//   thread priority  | Normal class   | High class      | RealTime class
//   Idle             | SCHED_IDLE     | SCHED_IDLE      | SCHED_IDLE
//   Normal           | nice 0         | nice -10        | SCHED_FIFO 10
//   Highest          | nice -5        | nice -15        | SCHED_FIFO 12
//   TimeCritical     | SCHED_FIFO 20  | SCHED_FIFO 20   | SCHED_FIFO 30
//
// (nice values under SCHED_OTHER). Raising needs CAP_SYS_NICE or matching RLIMIT_RTPRIO /
// RLIMIT_NICE; a refused step is skipped silently and the thread keeps what was granted.
// Threads started afterwards inherit their creator's scheduling, as Linux does.
//
// Timer resolution: Linux has no global timer period to change; sleeps are already as exact as
// the thread's timer slack (50 us by default) allows. While at least one period is active the
// thread that began the first one runs with a timer slack of 1 us, and the thread that ends the
// last one gets the slack back that was in force before. The count is process-wide.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/system/system_services.h"

namespace kalvona::platform {

class LinuxSystemServices : public SystemServices {
  public:
    uint32_t GetTickCount() override;
    uint64_t QueryPerformanceCounter() override;
    uint64_t QueryPerformanceFrequency() override;
    uint64_t ReadTimeStampCounter() override;
    CpuidRegisters Cpuid(uint32_t leaf) override;
    uint64_t ThreadCpuTimeNs() override;
    std::optional<uint64_t> NativeThreadCpuTimeNs(std::thread::native_handle_type thread) override;
    bool ReadProcessorTimes(std::vector<ProcessorTimes>& times) override;
    std::optional<bool> KernelAccountsIrqTime() override;
    bool ReadOwnThreadTimes(std::vector<TaskTime>& threads) override;
    std::vector<ProcessTime> FindProcessTimes(const std::vector<std::string>& names) override;
    void Sleep(uint32_t milliseconds) override;

    std::vector<int> AvailableProcessors() override;
    std::vector<int> GetThreadAffinity() override;
    bool SetThreadAffinity(const std::vector<int>& processors) override;

    void SetPriorityClass(PriorityClass priorityClass) override;
    PriorityClass GetPriorityClass() override;
    void SetThreadPriority(ThreadPriority priority) override;
    ThreadPriority GetThreadPriority() override;
    void SetNativeThreadPriority(std::thread::native_handle_type thread,
                                 ThreadPriority priority) override;

    bool timeBeginPeriod(uint32_t periodMs) override;
    bool timeEndPeriod(uint32_t periodMs) override;
    int ActiveTimerPeriods() override;

    void Beep(uint32_t frequencyHz, uint32_t durationMs) override;

  private:
    std::once_flag irqAccountingOnce_;
    std::optional<bool> irqAccounting_;
    std::atomic<PriorityClass> priorityClass_{PriorityClass::Normal};
    std::mutex periodMutex_;
    int activePeriods_ = 0;
    unsigned long slackBeforeNs_ = 0;
};

// From the kernel's build configuration (/boot/config-*, /proc/config.gz): whether it keeps
// interrupt time apart; nothing for an empty text.
std::optional<bool> IrqTimeAccountingFromConfig(std::string_view config);

// The one real implementation, shared by the whole process.
LinuxSystemServices& LinuxServices();

}  // namespace kalvona::platform
