// The audio thread: keeps the 3D scene moving while test buffers play. Every 50 ms, while it
// is enabled, it runs one pass on the benchmark device (the listener's and the buffers'
// random moves, BenchDevice::AudioPass), at the highest thread priority.
//
// Pausing. Suspend is a request that the thread acknowledges between two passes: it returns
// once the thread has finished any pass it was in and will start no other until the
// matching Resume. The thread is never held inside a pass, so it can never sit on the
// device's pass lock while the main thread needs it. As with the platform call it stands
// for, Suspend and Resume return the pause count from before the call (so one pause logs
// "Suspend thread : 0" and "Resume thread : 1"); they return −1 only when there is no
// running thread (never started, or already ended), the case the driver logs as
// "Suspend Failed" / "Resume Failed".
//
// Ending. Terminate clears `enabled`, logs "Terminate AudioThread", asks the thread to stop
// and joins it: when it returns the thread is not inside a pass and never will be again, so
// the device may be shut down. The destructor does the same if it has not been done.
//
// Threads: Start, Suspend, Resume and Terminate are for the main thread (they write the
// log); SetEnabled and the getters for any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace kalvona::bench {

class BenchDevice;

class AudioThread {
  public:
    static constexpr std::chrono::milliseconds kPeriod{50};
    using Pass = std::function<void()>;

    // Passes on `device` (BenchDevice::AudioPass).
    explicit AudioThread(BenchDevice& device, std::chrono::milliseconds period = kPeriod);
    // Any pass; tests use it to see where a pause takes effect.
    AudioThread(Pass pass, std::chrono::milliseconds period);
    ~AudioThread();
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // Logs "Create Audio thread..", creates the thread, raises it to the highest priority and
    // logs "Ok" (the two texts make one log line). False when no thread could be created;
    // the log line then stays without its "Ok". The thread starts disabled.
    bool Start();

    // audioThreadEnabled: the thread runs passes only while it is set. The window sets it
    // once it is complete and clears it when it is destroyed.
    void SetEnabled(bool enabled) { enabled_.store(enabled); }
    bool enabled() const { return enabled_.load(); }

    // Pause request and its end; see the file comment. Both return the previous pause count,
    // or −1 without a running thread.
    int Suspend();
    int Resume();

    // Stop request and join; see the file comment. Does nothing without a running thread.
    void Terminate();

    bool Running() const { return thread_.joinable(); }
    // Passes run so far.
    std::uint64_t Passes() const { return passes_.load(); }

  private:
    void Loop();

    Pass pass_;
    std::chrono::milliseconds period_;
    std::atomic<bool> enabled_{false};
    std::atomic<std::uint64_t> passes_{0};

    std::mutex mutex_;
    std::condition_variable changed_;
    int suspendCount_ = 0;
    bool paused_ = false;  // the thread has acknowledged the pause and waits between passes
    bool stopRequested_ = false;
    std::thread thread_;
};

}  // namespace kalvona::bench
