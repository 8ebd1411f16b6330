// What the engine's tests share: a temporary current directory holding the log, the
// scriptable sound driver, a recording user interface, and system services whose clocks
// stand still until the code under test sleeps (Sleep advances the tick count and the
// performance counter by the time asked for and returns at once), so that a whole run takes
// milliseconds. Main-thread priority changes and beeps are recorded instead of applied.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/device/bench_device.h"
#include "bench/device/device_table.h"
#include "common/log.h"
#include "platform/system/linux_system_services.h"
#include "tests/support/recording_user_interface.h"
#include "tests/support/scripted_sound_driver.h"
#include "tests/support/temp_dir.h"

namespace kalvona::test {

class SteppedClockServices : public platform::LinuxSystemServices {
  public:
    uint32_t GetTickCount() override { return static_cast<uint32_t>(ms_.load()); }
    uint64_t QueryPerformanceCounter() override { return ms_.load(); }
    uint64_t QueryPerformanceFrequency() override { return 1000; }
    // A time-stamp counter of 1 MHz that moves with the scripted time.
    uint64_t ReadTimeStampCounter() override { return ms_.load() * 1000; }

    // The kernel's per-processor times are not scripted: no steal, no interrupt time.
    bool ReadProcessorTimes(std::vector<platform::ProcessorTimes>& times) override {
        times.clear();
        return false;
    }

    void Sleep(uint32_t milliseconds) override;
    void SetPriorityClass(platform::PriorityClass priorityClass) override;
    void SetThreadPriority(platform::ThreadPriority priority) override;
    void SetNativeThreadPriority(std::thread::native_handle_type thread,
                                 platform::ThreadPriority priority) override;
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override;

    uint64_t NowMs() const { return ms_.load(); }
    // "Sleep 2000", "Class High", "Thread Highest", "Other thread Highest", "Beep 100 1",
    // in the order they happened on the test's thread.
    std::vector<std::string> Events() const;
    std::vector<std::string> Beeps() const;
    void ClearEvents();

  private:
    void Record(std::string event);
    bool OnTestThread() const { return std::this_thread::get_id() == testThread_; }

    std::atomic<uint64_t> ms_{1000};
    const std::thread::id testThread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

class EngineTest : public ::testing::Test {
  protected:
    EngineTest();
    ~EngineTest() override;

    // The log so far, byte for byte.
    std::string Log() const;
    // The log written from now on: what Log() holds beyond the current end.
    void MarkLog() { logMark_ = Log().size(); }
    std::string LogSinceMark() const { return Log().substr(logMark_); }

    // The benchmark device over the scripted devices added so far (enumeration and the
    // attempt to load kalvonatestfile.wav from the temporary directory are logged).
    bench::BenchDevice& MakeDevice();

    // Scripted driver calls whose operation starts with one of `prefixes`.
    std::vector<std::string> CallsStartingWith(std::initializer_list<const char*> prefixes) const;

    TempDir dir_;
    ScopedCurrentDir currentDir_{dir_.Path()};
    std::string previousLog_;
    SteppedClockServices services_;
    platform::ScopedSystemServices scopedServices_{services_};
    RecordingUserInterface ui_;
    ScopedUserInterface scopedUi_{ui_};
    ScriptedSoundDriverChoice scopedDriver_;
    ScriptedSoundDriver& driver_ = scopedDriver_.Driver();
    bench::DeviceTable table_;
    std::unique_ptr<bench::BenchDevice> device_;

  private:
    std::size_t logMark_ = 0;
};

// A directory in which not even root can create a file (sysfs or procfs), for the checks of
// an output directory that takes nothing; empty when the system has none.
std::string UnwritableDirectory();

// The bytes of a RIFF WAVE file with a "fmt " chunk of the given fields and a "data" chunk
// of `dataBytes` bytes, of which only `presentBytes` are really in the file (all when
// negative): a file that promises more than it holds.
std::string WaveFileBytes(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits,
                          uint32_t dataBytes, int64_t presentBytes = -1);

}  // namespace kalvona::test
