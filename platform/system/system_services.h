// The kernel services the engine relies on: clocks and counters, the processor's identification
// and time-stamp instructions, processors and affinity, priorities, timer resolution and a beep.
//
// How tests replace them: every call goes through the SystemServices object in force, reached
// with CurrentSystemServices() (the free functions below forward to it). Production code never
// installs anything and gets the Linux implementation. A test derives from LinuxSystemServices,
// overrides only what it wants to script (a counter, the processor list, ...), installs its
// object with ScopedSystemServices for the test's lifetime, and everything else keeps its real
// behaviour. Install on the test's own thread before the code under test starts threads.
//
// One thing deliberately bypasses the seam: the idle-loop instruction of the CPU load sampler
// (cpu_instructions.h), whose own speed is what the sampler measures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kalvona::platform {

// Priority class of the process. On Linux scheduling is per thread, so the class is kept
// process-wide and combined with a thread's own priority whenever the class or that thread's
// priority is set (table in linux_system_services.h).
enum class PriorityClass { Normal, High, RealTime };

// Priority of a thread relative to its process's class.
enum class ThreadPriority { Idle, Normal, Highest, TimeCritical };

inline constexpr PriorityClass NORMAL_PRIORITY_CLASS = PriorityClass::Normal;
inline constexpr PriorityClass HIGH_PRIORITY_CLASS = PriorityClass::High;
inline constexpr PriorityClass REALTIME_PRIORITY_CLASS = PriorityClass::RealTime;
inline constexpr ThreadPriority THREAD_PRIORITY_IDLE = ThreadPriority::Idle;
inline constexpr ThreadPriority THREAD_PRIORITY_NORMAL = ThreadPriority::Normal;
inline constexpr ThreadPriority THREAD_PRIORITY_HIGHEST = ThreadPriority::Highest;
inline constexpr ThreadPriority THREAD_PRIORITY_TIME_CRITICAL = ThreadPriority::TimeCritical;

// The four registers that the identification instruction returns for one leaf.
struct CpuidRegisters {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// One processor's time as the kernel accounts it since boot (/proc/stat), in nanoseconds.
// On kernels with tick-based accounting these are sampled at every timer tick: exact over
// seconds, coarse over a single tick.
struct ProcessorTimes {
    int processor = -1;
    uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;

    uint64_t Total() const { return user + nice + system + idle + iowait + irq + softirq + steal; }
};

// One thread's processor time from the kernel's per-thread accounting (schedstat), ns.
struct TaskTime {
    int tid = 0;
    std::string name;  // the kernel's short name of the thread (comm)
    uint64_t runNs = 0;
};

// One process found by its executable's short name: its threads' processor time added up.
struct ProcessTime {
    int pid = 0;
    std::string name;
    uint64_t runNs = 0;
};

class SystemServices {
  public:
    virtual ~SystemServices() = default;

    // Milliseconds since an arbitrary start, 32 bits: wraps after about 49.7 days, so only
    // differences taken as unsigned 32-bit values are meaningful.
    virtual uint32_t GetTickCount() = 0;
    // High-resolution counter and its counts per second; a frequency of 0 means none exists.
    virtual uint64_t QueryPerformanceCounter() = 0;
    virtual uint64_t QueryPerformanceFrequency() = 0;
    // The processor's time-stamp counter (rdtsc), read without serialising first.
    virtual uint64_t ReadTimeStampCounter() = 0;
    // The identification instruction (cpuid) for `leaf`, sub-leaf 0. It serialises the
    // instruction stream. All zero on processors without it.
    virtual CpuidRegisters Cpuid(uint32_t leaf) = 0;
    // Processor time that the calling thread has used, in nanoseconds.
    virtual uint64_t ThreadCpuTimeNs() = 0;
    // Processor time that another thread of this process has used, in nanoseconds, from the
    // kernel's per-thread accounting. Nothing where the system offers no per-thread clock, or
    // once the thread has ended.
    virtual std::optional<uint64_t> NativeThreadCpuTimeNs(
        std::thread::native_handle_type thread) = 0;
    // Every processor's accounted time, ascending by processor; false when unreadable.
    // `times` is reused, so a caller that keeps it allocates nothing after the first call.
    virtual bool ReadProcessorTimes(std::vector<ProcessorTimes>& times) = 0;
    // Whether the kernel keeps interrupt time out of the threads' processor time
    // (CONFIG_IRQ_TIME_ACCOUNTING). Without it, an interrupt's time is charged to whichever
    // thread it interrupted. Nothing when the kernel's configuration cannot be read.
    virtual std::optional<bool> KernelAccountsIrqTime() = 0;
    // The threads of this process, with their processor time; false when unreadable.
    virtual bool ReadOwnThreadTimes(std::vector<TaskTime>& threads) = 0;
    // The processes (other than this one) whose short name is one of `names`, each with the
    // processor time of its live threads.
    virtual std::vector<ProcessTime> FindProcessTimes(const std::vector<std::string>& names) = 0;
    // Gives up the processor for `milliseconds`; 0 only yields to other ready threads.
    virtual void Sleep(uint32_t milliseconds) = 0;

    // Processors (kernel numbers) that this process may run on, ascending; never empty.
    virtual std::vector<int> AvailableProcessors() = 0;
    // Processors the calling thread may run on, and restricting it to `processors`.
    // Setting returns false (and changes nothing) when the set is empty or refused.
    virtual std::vector<int> GetThreadAffinity() = 0;
    virtual bool SetThreadAffinity(const std::vector<int>& processors) = 0;

    // Priorities. A refusal by the system is silent and leaves whatever it granted; the
    // getters report what was last asked for (so a saved value can be restored).
    virtual void SetPriorityClass(PriorityClass priorityClass) = 0;
    virtual PriorityClass GetPriorityClass() = 0;
    // The calling thread.
    virtual void SetThreadPriority(ThreadPriority priority) = 0;
    virtual ThreadPriority GetThreadPriority() = 0;
    // Another thread, by its native handle (std::thread::native_handle()). It does not change
    // what GetThreadPriority reports inside that thread.
    virtual void SetNativeThreadPriority(std::thread::native_handle_type thread,
                                         ThreadPriority priority) = 0;

    // Timer resolution requests in milliseconds; calls must be balanced. Return false for a
    // period of 0 and for an end without a matching begin (which then changes nothing).
    virtual bool timeBeginPeriod(uint32_t periodMs) = 0;
    virtual bool timeEndPeriod(uint32_t periodMs) = 0;
    // Number of begin calls not yet ended.
    virtual int ActiveTimerPeriods() = 0;

    // A tone through the default sound output; returns at once, never fails the caller. The
    // Linux implementation hands it to the installed tone player (InstallTonePlayer).
    virtual void Beep(uint32_t frequencyHz, uint32_t durationMs) = 0;
};

// Plays a tone of `frequencyHz` for `durationMs` milliseconds: returns at once, never throws.
using TonePlayer = void (*)(uint32_t frequencyHz, uint32_t durationMs);

// Where the Linux implementation's Beep sends its tones. The system layer sits below the sound
// layer and makes no sound of its own, so a program that beeps installs the sound layer's
// player (platform/sound/beep_player.h: PlayBeep) when it starts; until then a beep is dropped.
// Returns the previous player (null: none). Safe from any thread.
TonePlayer InstallTonePlayer(TonePlayer player);

// The services in force (the Linux implementation unless a test installed another).
SystemServices& CurrentSystemServices();

// Installs `services` (not owned; must outlive its use) and returns the previous one.
// nullptr restores the Linux implementation.
SystemServices* InstallSystemServices(SystemServices* services);

// Installs `services` for the lifetime of this object, then restores the previous one.
class ScopedSystemServices {
  public:
    explicit ScopedSystemServices(SystemServices& services)
        : previous_(InstallSystemServices(&services)) {}
    ~ScopedSystemServices() { InstallSystemServices(previous_); }
    ScopedSystemServices(const ScopedSystemServices&) = delete;
    ScopedSystemServices& operator=(const ScopedSystemServices&) = delete;

  private:
    SystemServices* previous_;
};

// Names the calling thread for tools such as top -H (at most 15 characters are kept). Not
// part of the replaceable services: it changes nothing that code could depend on.
void NameThisThread(const char* name);

// Forwarders, so that engine code reads as the operations it performs.
inline uint32_t GetTickCount() {
    return CurrentSystemServices().GetTickCount();
}
inline uint64_t QueryPerformanceCounter() {
    return CurrentSystemServices().QueryPerformanceCounter();
}
inline uint64_t QueryPerformanceFrequency() {
    return CurrentSystemServices().QueryPerformanceFrequency();
}
inline uint64_t ReadTimeStampCounter() {
    return CurrentSystemServices().ReadTimeStampCounter();
}
inline CpuidRegisters Cpuid(uint32_t leaf) {
    return CurrentSystemServices().Cpuid(leaf);
}
inline uint64_t ThreadCpuTimeNs() {
    return CurrentSystemServices().ThreadCpuTimeNs();
}
inline std::optional<uint64_t> ThreadCpuTimeNs(std::thread::native_handle_type thread) {
    return CurrentSystemServices().NativeThreadCpuTimeNs(thread);
}
inline bool ReadProcessorTimes(std::vector<ProcessorTimes>& times) {
    return CurrentSystemServices().ReadProcessorTimes(times);
}
inline void Sleep(uint32_t milliseconds) {
    CurrentSystemServices().Sleep(milliseconds);
}
inline std::vector<int> AvailableProcessors() {
    return CurrentSystemServices().AvailableProcessors();
}
inline unsigned ProcessorCount() {
    return static_cast<unsigned>(CurrentSystemServices().AvailableProcessors().size());
}
inline std::vector<int> GetThreadAffinity() {
    return CurrentSystemServices().GetThreadAffinity();
}
inline bool SetThreadAffinity(const std::vector<int>& processors) {
    return CurrentSystemServices().SetThreadAffinity(processors);
}
// Pins the calling thread to one processor.
inline bool PinThreadToProcessor(int processor) {
    return CurrentSystemServices().SetThreadAffinity({processor});
}
inline void SetPriorityClass(PriorityClass priorityClass) {
    CurrentSystemServices().SetPriorityClass(priorityClass);
}
inline PriorityClass GetPriorityClass() {
    return CurrentSystemServices().GetPriorityClass();
}
inline void SetThreadPriority(ThreadPriority priority) {
    CurrentSystemServices().SetThreadPriority(priority);
}
inline ThreadPriority GetThreadPriority() {
    return CurrentSystemServices().GetThreadPriority();
}
inline void SetThreadPriority(std::thread& thread, ThreadPriority priority) {
    CurrentSystemServices().SetNativeThreadPriority(thread.native_handle(), priority);
}
inline bool timeBeginPeriod(uint32_t periodMs) {
    return CurrentSystemServices().timeBeginPeriod(periodMs);
}
inline bool timeEndPeriod(uint32_t periodMs) {
    return CurrentSystemServices().timeEndPeriod(periodMs);
}
inline void Beep(uint32_t frequencyHz, uint32_t durationMs) {
    CurrentSystemServices().Beep(frequencyHz, durationMs);
}

}  // namespace kalvona::platform
