/*
 * Provides the engine tests' shared machinery: system services whose clocks move only when the
 * code under test sleeps, and which record priority changes and beeps as text events. The events
 * are kept under a mutex, so the sampler's threads can record while the test reads them. The
 * fixture points the log at its temporary directory when it is built. When it is torn down, it
 * drops the device first, checks that the scripted driver holds no live objects, and then restores
 * the earlier log name. Two free helpers find a directory that takes no file and build WAVE file
 * bytes whose data chunk may claim more than it holds.
 */
#include "tests/bench/support/engine_fixture.h"

#include <filesystem>
#include <string_view>

#include "bench/results/atomic_file.h"
#include "tests/support/wave_bytes.h"

namespace kalvona::test {
namespace {

// Gives each thread priority the word used in the recorded events, so Highest becomes "Thread
// Highest"; a value outside the enumerators falls through to "?".
const char* PriorityName(platform::ThreadPriority priority) {
    switch (priority) {
        case platform::ThreadPriority::Idle:
            return "Idle";
        case platform::ThreadPriority::Normal:
            return "Normal";
        case platform::ThreadPriority::Highest:
            return "Highest";
        case platform::ThreadPriority::TimeCritical:
            return "TimeCritical";
    }
    return "?";
}

const char* ClassName(platform::PriorityClass priorityClass) {
    switch (priorityClass) {
        case platform::PriorityClass::Normal:
            return "Normal";
        case platform::PriorityClass::High:
            return "High";
        case platform::PriorityClass::RealTime:
            return "RealTime";
    }
    return "?";
}

}  // namespace

// The shared count moves first, so every thread sees the slept time at once: from the starting
// 1000, Sleep(2000) makes the tick count 3000 and the performance counter 3000 at a frequency of
// 1000, that is 3 seconds. Only the test thread's sleeps of more than zero are recorded, so
// zero-length yields and the sampler threads' sleeps leave the events alone.
void SteppedClockServices::Sleep(uint32_t milliseconds) {
    ms_.fetch_add(milliseconds);
    if (OnTestThread() && milliseconds > 0) Record("Sleep " + std::to_string(milliseconds));
}

void SteppedClockServices::SetPriorityClass(platform::PriorityClass priorityClass) {
    // Only the test's thread changes the class; it is recorded, not applied.
    Record(std::string("Class ") + ClassName(priorityClass));
}

// Only calls made on the test's thread are recorded; calls from any other thread go on to the real
// Linux services.
void SteppedClockServices::SetThreadPriority(platform::ThreadPriority priority) {
    // The sampler's own threads get their real priorities (idle counting must stay idle).
    if (!OnTestThread()) {
        LinuxSystemServices::SetThreadPriority(priority);
        return;
    }
    Record(std::string("Thread ") + PriorityName(priority));
}

// The target thread is ignored, and the call is recorded whichever thread makes it.
void SteppedClockServices::SetNativeThreadPriority(std::thread::native_handle_type /*thread*/,
                                                   platform::ThreadPriority priority) {
    Record(std::string("Other thread ") + PriorityName(priority));
}

void SteppedClockServices::Beep(uint32_t frequencyHz, uint32_t durationMs) {
    Record("Beep " + std::to_string(frequencyHz) + " " + std::to_string(durationMs));
}

// Locked because sampler threads may record while the test reads or clears the events.
void SteppedClockServices::Record(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

// Returns a copy taken under the lock, so the caller can walk it while recording goes on.
std::vector<std::string> SteppedClockServices::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

// Filters a snapshot for entries such as "Beep 100 1", keeping their order.
std::vector<std::string> SteppedClockServices::Beeps() const {
    std::vector<std::string> beeps;
    for (const std::string& event : Events()) {
        if (event.starts_with("Beep ")) beeps.push_back(event);
    }
    return beeps;
}

void SteppedClockServices::ClearEvents() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

// The earlier log name is captured in the initializer list, before the body redirects the log into
// the temporary directory. Deleting any leftover file lets Log() start empty.
EngineTest::EngineTest() : previousLog_(LogFileName()) {
    SetLogFileName(dir_.File(kBenchLogFile));
    DeleteLog();
}

// The device is reset before the check so that the driver objects it holds are released; otherwise
// the live count would not reach zero.
EngineTest::~EngineTest() {
    device_.reset();
    EXPECT_EQ(driver_.LiveObjects(), 0);
    SetLogFileName(previousLog_);
}

// Rereads the whole file on each call, so MarkLog and LogSinceMark see everything written up to
// that moment.
std::string EngineTest::Log() const {
    return ReadFileBytes(LogFileName());
}

bench::BenchDevice& EngineTest::MakeDevice() {
    device_ = std::make_unique<bench::BenchDevice>(table_);
    return *device_;
}

// Each call is added at most once, at the first prefix it matches, and the driver's call order is
// kept.
std::vector<std::string> EngineTest::CallsStartingWith(
    std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> calls;
    for (const std::string& call : driver_.Calls()) {
        for (const char* prefix : prefixes) {
            if (call.starts_with(prefix)) {
                calls.push_back(call);
                break;
            }
        }
    }
    return calls;
}

// Tries sysfs, then procfs, and takes the first that is a directory for which
// ProbeWritableDirectory returns nonzero; the result is empty when neither qualifies.
std::string UnwritableDirectory() {
    for (const char* directory : {"/sys", "/proc"}) {
        if (std::filesystem::is_directory(directory) && ProbeWritableDirectory(directory) != 0) {
            return directory;
        }
    }
    return {};
}

std::string WaveFileBytes(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits,
                          uint32_t dataBytes, int64_t presentBytes) {
    // Bytes per sample are rounded up: 2 channels at 12 bits give 2 * ((12 + 7) / 8) = 4.
    const auto blockAlign = static_cast<uint16_t>(channels * ((bits + 7u) / 8u));
    // A negative count writes all of `dataBytes`.
    const auto present = static_cast<std::size_t>(presentBytes < 0 ? dataBytes : presentBytes);
    std::string samples;
    // The sample bytes follow i * 7 + 1 truncated to a char (1, 8, 15, ...), so the content is not
    // all zeros and differs from byte to byte.
    for (std::size_t i = 0; i < present; ++i) samples.push_back(static_cast<char>(i * 7 + 1));
    // The data chunk is given `dataBytes` alongside samples that may be shorter, which is how its
    // declared size can exceed what follows.
    return Riff(Chunk("fmt ", FormatBlock(formatTag, channels, rate, bits, blockAlign)) +
                    Chunk("data", samples, dataBytes, false),
                std::nullopt, false);
}

}  // namespace kalvona::test
