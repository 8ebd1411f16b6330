/*
 * Implements the system services on Linux from clocks, /proc files, the scheduler and prctl, and
 * decides which services object the program uses. Accounting reads parse /proc/stat and the
 * per-task schedstat files. Priorities combine a process-wide class, kept in an atomic member,
 * with a per-thread level kept thread-locally; ScheduleFor maps the pair to a kernel policy that
 * ApplySchedule sets. Timer periods are counted under a mutex so only the first and last change
 * the timer slack. CurrentSystemServices hands out an installed object if any, else the single
 * LinuxServices instance.
 */
#include "platform/system/linux_system_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/system/cpu_instructions.h"

namespace kalvona::platform {
namespace {

// Whole seconds and nanoseconds folded into one nanosecond count; e.g. 2 s and 5 ns give
// 2000000005.
uint64_t ClockNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// --- kernel accounting ---

// Parses one "cpuN user nice system idle iowait irq softirq steal ..." line of /proc/stat
// (values in clock ticks). False for the summary line "cpu ..." and anything else.
bool ParseProcessorLine(std::string_view line, uint64_t nsPerTick, ProcessorTimes& times) {
    // Only "cpu" followed by a digit passes: "cpu3 ..." is a processor line, while the summary
    // "cpu  ..." fails because its fourth character is a space.
    if (line.size() < 4 || line.substr(0, 3) != "cpu" || line[3] < '0' || line[3] > '9') {
        return false;
    }
    const char* at = line.data() + 3;
    const char* end = line.data() + line.size();
    int processor = -1;
    // from_chars stops at the first non-digit, so the processor number ends at the space before
    // the tick fields.
    auto parsed = std::from_chars(at, end, processor);
    if (parsed.ec != std::errc()) return false;
    at = parsed.ptr;
    uint64_t* fields[] = {&times.user,   &times.nice, &times.system,  &times.idle,
                          &times.iowait, &times.irq,  &times.softirq, &times.steal};
    // Reset first so that fields a short line lacks stay zero instead of keeping an earlier
    // entry's values.
    times = ProcessorTimes{};
    times.processor = processor;
    for (uint64_t* field : fields) {
        while (at < end && *at == ' ') ++at;
        // Ticks become nanoseconds through nsPerTick; with 100 ticks per second each tick is
        // 10000000 ns, so 250 ticks read as 2500000000 ns.
        uint64_t ticks = 0;
        parsed = std::from_chars(at, end, ticks);
        if (parsed.ec != std::errc()) break;  // older kernels end the line earlier
        at = parsed.ptr;
        *field = ticks * nsPerTick;
    }
    return true;
}

// The first line of a small /proc file, without its line end; empty when unreadable.
std::string ReadFirstLine(const std::string& path) {
    // A file that cannot be opened leaves the stream failed and the line empty, e.g. when the task
    // exited in the meantime.
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The first field of /proc/.../schedstat: the processor time the task ran, ns.
uint64_t ReadRunNs(const std::string& taskDirectory) {
    std::ifstream file(taskDirectory + "/schedstat");
    uint64_t runNs = 0;
    // When the file cannot be read the extraction fails and the result stays 0.
    file >> runNs;
    return runNs;
}

// Calls `visit(number, path)` for every numeric entry of `directory`.
template <class Visit>
void ForEachNumbered(const std::string& directory, Visit visit) {
    // A directory that cannot be opened visits nothing.
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        int number = 0;
        const char* name = entry->d_name;
        const auto parsed = std::from_chars(name, name + std::strlen(name), number);
        // Only names that are numbers in full are visited, so entries such as ".", ".." or "self"
        // are skipped.
        if (parsed.ec != std::errc() || *parsed.ptr != '\0') continue;
        visit(number, directory + "/" + name);
    }
    closedir(dir);
}

// --- processors ---

// A CPU set large enough for any machine the kernel supports at the moment of the call.
class CpuSet {
  public:
    // Sized for at least 1024 processors, or the configured count when that is larger, so the mask
    // is never narrower than the default cpu_set_t.
    CpuSet() : count_(static_cast<int>(sysconf(_SC_NPROCESSORS_CONF))) {
        if (count_ < 1024) count_ = 1024;
        set_ = CPU_ALLOC(static_cast<size_t>(count_));
        size_ = CPU_ALLOC_SIZE(static_cast<size_t>(count_));
        // A failed allocation leaves set_ null, and every method then reports failure or an empty
        // list.
        if (set_ != nullptr) CPU_ZERO_S(size_, set_);
    }
    ~CpuSet() {
        if (set_ != nullptr) CPU_FREE(set_);
    }
    CpuSet(const CpuSet&) = delete;
    CpuSet& operator=(const CpuSet&) = delete;

    // A tid of 0 means the calling thread to the affinity calls.
    bool Get(pid_t tid) { return set_ != nullptr && sched_getaffinity(tid, size_, set_) == 0; }
    bool Set(pid_t tid) const {
        return set_ != nullptr && sched_setaffinity(tid, size_, set_) == 0;
    }
    bool Add(int cpu) {
        // Numbers outside [0, count_) are refused so nothing is written past the allocated mask.
        if (set_ == nullptr || cpu < 0 || cpu >= count_) return false;
        CPU_SET_S(static_cast<size_t>(cpu), size_, set_);
        return true;
    }
    std::vector<int> List() const {
        std::vector<int> cpus;
        for (int cpu = 0; set_ != nullptr && cpu < count_; ++cpu) {
            if (CPU_ISSET_S(static_cast<size_t>(cpu), size_, set_)) cpus.push_back(cpu);
        }
        return cpus;
    }

  private:
    int count_;
    cpu_set_t* set_ = nullptr;
    size_t size_ = 0;
};

// --- priorities ---

struct Schedule {
    // A kernel policy plus the one parameter it uses; the other parameter is 0 and ApplySchedule
    // ignores it.
    int policy;
    int fifoPriority;  // SCHED_FIFO only
    int nice;          // SCHED_OTHER only
};

// Idle wins over any class: (High, Idle) gives SCHED_IDLE. In RealTime the other levels are
// SCHED_FIFO at 30, 12 or 10. Elsewhere TimeCritical alone is FIFO 20, and the rest are
// SCHED_OTHER with nice -10 for High, 0 otherwise, plus -5 for Highest, so (High, Highest) gives
// nice -15.
Schedule ScheduleFor(PriorityClass priorityClass, ThreadPriority priority) {
    if (priority == ThreadPriority::Idle) return {SCHED_IDLE, 0, 0};
    if (priorityClass == PriorityClass::RealTime) {
        switch (priority) {
            case ThreadPriority::TimeCritical:
                return {SCHED_FIFO, 30, 0};
            case ThreadPriority::Highest:
                return {SCHED_FIFO, 12, 0};
            default:
                return {SCHED_FIFO, 10, 0};
        }
    }
    if (priority == ThreadPriority::TimeCritical) return {SCHED_FIFO, 20, 0};
    const int classNice = priorityClass == PriorityClass::High ? -10 : 0;
    return {SCHED_OTHER, 0, classNice + (priority == ThreadPriority::Highest ? -5 : 0)};
}

// Applies `schedule` to the kernel thread `tid`. Each step that the system refuses is skipped;
// nothing is reported.
void ApplySchedule(pid_t tid, const Schedule& schedule) {
    sched_param param{};
    param.sched_priority = schedule.fifoPriority;
    // SCHED_FIFO and SCHED_IDLE are set in one call with fifoPriority as the static priority,
    // which is 0 for SCHED_IDLE as that policy requires; nice is not touched.
    if (schedule.policy != SCHED_OTHER) {
        sched_setscheduler(tid, schedule.policy, &param);
        return;
    }
    // A thread coming back from FIFO or IDLE must be switched to SCHED_OTHER first, or its nice
    // value would not govern it; fifoPriority is 0 here, as SCHED_OTHER requires.
    if (sched_getscheduler(tid) != SCHED_OTHER) {
        // Leaving SCHED_IDLE can be refused; then the thread stays where it was.
        if (sched_setscheduler(tid, SCHED_OTHER, &param) != 0) return;
    }
    // On Linux, setpriority with PRIO_PROCESS and a thread id sets the nice value of that one
    // thread.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), schedule.nice);
}

// The kernel thread id behind a pthread handle. glibc offers no call for it before 2.42, but
// the thread's CPU-time clock id encodes it: the kernel defines a per-thread scheduler clock as
// ((~tid) << 3) | 6, and pthread_getcpuclockid returns exactly that. 0 when it cannot be told.
pid_t KernelThreadId(pthread_t thread) {
    clockid_t clock{};
    if (pthread_getcpuclockid(thread, &clock) != 0) return 0;
    // E.g. tid 1234 gives the clock ((~1234) << 3) | 6: its low three bits are 6, and shifting
    // right by 3 and inverting returns 1234. Other low bits mean the clock is not a thread's, so 0
    // is returned.
    if ((clock & 7) != 6) return 0;
    return static_cast<pid_t>(~(clock >> 3));
}

// What the calling thread last asked for; a thread starts at normal priority.
thread_local ThreadPriority threadPriority = ThreadPriority::Normal;

// Timer slack while a timer period is active: 1 us, the finest the kernel accepts.
constexpr unsigned long kFineTimerSlackNs = 1000;

}  // namespace

uint32_t LinuxSystemServices::GetTickCount() {
    // Milliseconds of the monotonic clock cut to 32 bits, so the count wraps to 0 about every 49.7
    // days (2^32 ms).
    return static_cast<uint32_t>(ClockNs(CLOCK_MONOTONIC) / 1000000u);
}

uint64_t LinuxSystemServices::QueryPerformanceCounter() {
    // Nanoseconds of the raw monotonic clock, which the frequency of 1000000000 matches, so a
    // counter difference divided by the frequency gives seconds.
    return ClockNs(CLOCK_MONOTONIC_RAW);
}

uint64_t LinuxSystemServices::QueryPerformanceFrequency() {
    return 1000000000u;
}

uint64_t LinuxSystemServices::ReadTimeStampCounter() {
    return ExecuteRdtsc();
}

CpuidRegisters LinuxSystemServices::Cpuid(uint32_t leaf) {
    return ExecuteCpuid(leaf);
}

uint64_t LinuxSystemServices::ThreadCpuTimeNs() {
    return ClockNs(CLOCK_THREAD_CPUTIME_ID);
}

std::optional<uint64_t> LinuxSystemServices::NativeThreadCpuTimeNs(
    std::thread::native_handle_type thread) {
    clockid_t clock{};
    // Either step failing gives no value rather than 0, so a caller can tell a failed reading from
    // zero time.
    if (pthread_getcpuclockid(thread, &clock) != 0) return std::nullopt;
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) return std::nullopt;
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

bool LinuxSystemServices::ReadProcessorTimes(std::vector<ProcessorTimes>& times) {
    times.clear();
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    // A non-positive answer from sysconf leaves the tick unit unknown, so nothing is read.
    if (ticksPerSecond <= 0) return false;
    const uint64_t nsPerTick = 1000000000u / static_cast<uint64_t>(ticksPerSecond);
    const int fd = open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The processor lines come first; reading stops at the first line after them, so the long
    // interrupt lines further down are never read. No allocation beyond `times`.
    char buffer[8192];
    size_t kept = 0;
    bool seenProcessor = false;
    bool done = false;
    while (!done) {
        // Each read appends after the kept partial line; EINTR retries, while end of file or
        // another error ends the loop.
        const ssize_t got = read(fd, buffer + kept, sizeof buffer - kept);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const size_t filled = kept + static_cast<size_t>(got);
        size_t lineStart = 0;
        // Lines before the first processor line, such as the summary, are skipped; the first
        // non-processor line after them ends reading.
        for (size_t i = 0; i < filled && !done; ++i) {
            if (buffer[i] != '\n') continue;
            const std::string_view line(buffer + lineStart, i - lineStart);
            lineStart = i + 1;
            ProcessorTimes entry;
            if (ParseProcessorLine(line, nsPerTick, entry)) {
                times.push_back(entry);
                seenProcessor = true;
            } else if (seenProcessor) {
                done = true;
            }
        }
        // The unfinished tail moves to the buffer's start for the next read; e.g. 8192 bytes
        // filled with the last newline at index 8000 keep 191 bytes.
        kept = filled - lineStart;
        if (kept == sizeof buffer) break;  // a line longer than the buffer: not a processor's
        std::memmove(buffer, buffer + lineStart, kept);
    }
    close(fd);
    // False when no processor line was found, with `times` left empty.
    return !times.empty();
}

std::optional<bool> LinuxSystemServices::KernelAccountsIrqTime() {
    // The configuration is looked up once per object and the answer cached for every later call,
    // an unknown answer (nullopt) included.
    std::call_once(irqAccountingOnce_, [this] {
        std::string config;
        utsname names{};
        if (uname(&names) == 0) {
            // First the configuration file installed for the running kernel's release; a missing
            // file leaves `config` empty.
            std::ifstream file(std::string("/boot/config-") + names.release);
            std::ostringstream text;
            text << file.rdbuf();
            config = text.str();
        }
        if (config.empty()) {
            // Otherwise the kernel's own compressed copy, when it exposes one, read through zlib
            // in 16 KiB chunks until gzread returns 0 or an error.
            if (gzFile gz = gzopen("/proc/config.gz", "rb")) {
                char chunk[16384];
                int got = 0;
                while ((got = gzread(gz, chunk, sizeof chunk)) > 0) {
                    config.append(chunk, static_cast<size_t>(got));
                }
                gzclose(gz);
            }
        }
        irqAccounting_ = IrqTimeAccountingFromConfig(config);
    });
    return irqAccounting_;
}

bool LinuxSystemServices::ReadOwnThreadTimes(std::vector<TaskTime>& threads) {
    threads.clear();
    // Each thread of this process adds its id, comm name and run time; a thread that exits during
    // the listing yields an empty name and 0 ns.
    ForEachNumbered("/proc/self/task", [&threads](int tid, const std::string& path) {
        threads.push_back({tid, ReadFirstLine(path + "/comm"), ReadRunNs(path)});
    });
    return !threads.empty();
}

std::vector<ProcessTime> LinuxSystemServices::FindProcessTimes(
    const std::vector<std::string>& names) {
    std::vector<ProcessTime> found;
    const int self = getpid();
    // The own process is skipped, and names are compared exactly with comm, which the kernel cuts
    // to 15 characters, so a longer wanted name never matches.
    ForEachNumbered("/proc", [&](int pid, const std::string& path) {
        if (pid == self) return;
        const std::string name = ReadFirstLine(path + "/comm");
        bool wanted = false;
        for (const std::string& candidate : names) wanted = wanted || candidate == name;
        if (!wanted) return;
        ProcessTime process{pid, name, 0};
        // A process's time is the sum of its threads' schedstat run times, so it covers only the
        // threads alive at the reading.
        ForEachNumbered(path + "/task", [&process](int, const std::string& task) {
            process.runNs += ReadRunNs(task);
        });
        found.push_back(std::move(process));
    });
    return found;
}

void LinuxSystemServices::Sleep(uint32_t milliseconds) {
    // 0 ms yields the processor to another ready thread instead of sleeping.
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // E.g. 1500 ms becomes 1 s plus 500000000 ns; after a signal nanosleep has written the
    // remaining time into `request`, so the retry sleeps only what is left.
    timespec request{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
}

std::vector<int> LinuxSystemServices::AvailableProcessors() {
    // The main thread's set stands for the process's: a worker pinned to one processor must
    // not make the whole process look like a single-processor one.
    CpuSet set;
    std::vector<int> cpus;
    // The process id is the main thread's id, so this reads the main thread's mask; when none can
    // be read, the current processor, else 0, stands alone so the list is never empty.
    if (set.Get(getpid())) cpus = set.List();
    if (cpus.empty()) cpus.push_back(sched_getcpu() >= 0 ? sched_getcpu() : 0);
    return cpus;
}

std::vector<int> LinuxSystemServices::GetThreadAffinity() {
    CpuSet set;
    // 0 is the calling thread; a mask that cannot be read gives an empty list.
    return set.Get(0) ? set.List() : std::vector<int>{};
}

bool LinuxSystemServices::SetThreadAffinity(const std::vector<int>& processors) {
    // An empty list, or any number the set refuses, fails without touching the thread's affinity.
    if (processors.empty()) return false;
    CpuSet set;
    for (int cpu : processors) {
        if (!set.Add(cpu)) return false;
    }
    return set.Set(0);
}

void LinuxSystemServices::SetPriorityClass(PriorityClass priorityClass) {
    // The class is stored for all threads but applied here to the calling thread only, with that
    // thread's last asked priority; other threads take the new class at their next
    // SetThreadPriority or SetNativeThreadPriority.
    priorityClass_.store(priorityClass);
    ApplySchedule(gettid(), ScheduleFor(priorityClass, threadPriority));
}

PriorityClass LinuxSystemServices::GetPriorityClass() {
    return priorityClass_.load();
}

void LinuxSystemServices::SetThreadPriority(ThreadPriority priority) {
    // Recorded even when the kernel refuses the schedule, so GetThreadPriority reports what was
    // asked, not what is in force.
    threadPriority = priority;
    ApplySchedule(gettid(), ScheduleFor(priorityClass_.load(), priority));
}

ThreadPriority LinuxSystemServices::GetThreadPriority() {
    return threadPriority;
}

void LinuxSystemServices::SetNativeThreadPriority(std::thread::native_handle_type thread,
                                                  ThreadPriority priority) {
    // Nothing is recorded in threadPriority here, and a handle whose kernel id cannot be told is
    // left alone, since a tid of 0 would change the calling thread instead.
    const pid_t tid = KernelThreadId(thread);
    if (tid > 0) ApplySchedule(tid, ScheduleFor(priorityClass_.load(), priority));
}

bool LinuxSystemServices::timeBeginPeriod(uint32_t periodMs) {
    // Only zero is refused; every other period has the same effect, since only the count of open
    // periods matters.
    if (periodMs == 0) return false;
    std::lock_guard lock(periodMutex_);
    // The first open period saves the slack, a failed query saving 0, and sets 1 us;
    // PR_SET_TIMERSLACK acts on the calling thread.
    if (activePeriods_++ == 0) {
        const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        slackBeforeNs_ = slack > 0 ? static_cast<unsigned long>(slack) : 0;
        prctl(PR_SET_TIMERSLACK, kFineTimerSlackNs, 0, 0, 0);
    }
    return true;
}

bool LinuxSystemServices::timeEndPeriod(uint32_t periodMs) {
    if (periodMs == 0) return false;
    std::lock_guard lock(periodMutex_);
    // An end without a matching begin is refused and leaves the count at 0.
    if (activePeriods_ == 0) return false;
    // A slack of 0 restores the thread's default slack.
    if (--activePeriods_ == 0) prctl(PR_SET_TIMERSLACK, slackBeforeNs_, 0, 0, 0);
    return true;
}

int LinuxSystemServices::ActiveTimerPeriods() {
    std::lock_guard lock(periodMutex_);
    return activePeriods_;
}

namespace {
std::atomic<TonePlayer> installedTonePlayer{nullptr};
}  // namespace

TonePlayer InstallTonePlayer(TonePlayer player) {
    // The previous player is returned so a caller can put it back; null means no player.
    return installedTonePlayer.exchange(player);
}

void LinuxSystemServices::Beep(uint32_t frequencyHz, uint32_t durationMs) {
    // Without a player nothing happens; with one, it runs on the calling thread for the length of
    // the call.
    if (const TonePlayer player = installedTonePlayer.load()) player(frequencyHz, durationMs);
}

std::optional<bool> IrqTimeAccountingFromConfig(std::string_view config) {
    if (config.empty()) return std::nullopt;
    // The option must open a line, after a newline or at the text's start, so a commented-out or
    // =n setting gives false; only an empty text gives no answer.
    return config.find("\nCONFIG_IRQ_TIME_ACCOUNTING=y") != std::string_view::npos ||
           config.starts_with("CONFIG_IRQ_TIME_ACCOUNTING=y");
}

void NameThisThread(const char* name) {
    char shortName[16] = {};
    // Copies at most 15 characters and keeps the 16th byte as the terminator, the most a Linux
    // thread name holds; e.g. "sound-renderer-main" becomes "sound-renderer-".
    for (size_t i = 0; i + 1 < sizeof shortName && name[i] != '\0'; ++i) shortName[i] = name[i];
    pthread_setname_np(pthread_self(), shortName);
}

LinuxSystemServices& LinuxServices() {
    // One instance, made on first use; its priority class, timer periods and IRQ answer are shared
    // by every caller.
    static LinuxSystemServices services;
    return services;
}

namespace {
std::atomic<SystemServices*> installedServices{nullptr};
}  // namespace

SystemServices& CurrentSystemServices() {
    // Acquire pairs with the exchange in InstallSystemServices, so a thread that sees the pointer
    // also sees the object as it was set up before installing.
    SystemServices* services = installedServices.load(std::memory_order_acquire);
    return services != nullptr ? *services : LinuxServices();
}

SystemServices* InstallSystemServices(SystemServices* services) {
    SystemServices* previous = installedServices.exchange(services, std::memory_order_acq_rel);
    // With nothing installed the Linux services are returned rather than null, so putting the
    // returned pointer back installs them explicitly, which CurrentSystemServices treats the same
    // as none.
    return previous != nullptr ? previous : &LinuxServices();
}

}  // namespace kalvona::platform
