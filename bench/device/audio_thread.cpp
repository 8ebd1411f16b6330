/*
 * Runs a pass callback on its own thread every period and lets the main thread pause and stop it
 * between passes. One mutex guards the pause count, the acknowledgement flag and the stop request,
 * and one condition variable carries every change among them in both directions. Loop holds the
 * mutex except while a pass runs, so Suspend, Resume and Terminate only ever observe the thread
 * between passes.
 */
#include "bench/device/audio_thread.h"

#include <system_error>
#include <utility>

#include "bench/device/bench_device.h"
#include "common/log.h"
#include "platform/system/system_services.h"

namespace kalvona::bench {

namespace pf = platform;

AudioThread::AudioThread(BenchDevice& device, std::chrono::milliseconds period)
    : AudioThread([&device] { device.AudioPass(); }, period) {}

AudioThread::AudioThread(Pass pass, std::chrono::milliseconds period)
    : pass_(std::move(pass)), period_(period) {}

AudioThread::~AudioThread() {
    Terminate();
}

bool AudioThread::Start() {
    // A second Start on a running thread is a no-op that still reports success.
    if (thread_.joinable()) return true;
    WriteLog("Create Audio thread..");
    {
        // The flags are reset before the thread exists, so a Start after Terminate does not see
        // the old stop request.
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
        suspendCount_ = 0;
        paused_ = false;
    }
    try {
        thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
        return false;
    }
    pf::SetThreadPriority(thread_, pf::THREAD_PRIORITY_HIGHEST);
    WriteLog("Ok\n");
    return true;
}

int AudioThread::Suspend() {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable() || stopRequested_) return -1;
    // Post-increment returns the count before this call: the first pause returns 0.
    const int previous = suspendCount_++;
    changed_.notify_all();
    // Blocks until Loop sets paused_, which it does only between passes.
    changed_.wait(lock, [this] { return paused_; });
    return previous;
}

int AudioThread::Resume() {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable() || stopRequested_) return -1;
    const int previous = suspendCount_;
    // The count never goes below zero; an unmatched Resume returns 0.
    if (suspendCount_ > 0) --suspendCount_;
    // Only the last matching Resume wakes the loop; nested pauses keep it waiting.
    if (suspendCount_ == 0) changed_.notify_all();
    return previous;
}

void AudioThread::Terminate() {
    if (!thread_.joinable()) return;
    // Cleared first so that a pass is not started even if the loop wakes before it sees the stop
    // request.
    enabled_.store(false);
    WriteLog("Terminate AudioThread\n");
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void AudioThread::Loop() {
    pf::NameThisThread("kalvona-audio");
    std::unique_lock lock(mutex_);
    while (!stopRequested_) {
        if (suspendCount_ > 0) {
            // Between two passes: acknowledge the pause and wait for its end.
            paused_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return suspendCount_ == 0 || stopRequested_; });
            paused_ = false;
            continue;
        }
        // The pass runs unlocked so Suspend and Resume can take the mutex meanwhile; they then
        // wait for the loop to come back.
        lock.unlock();
        if (enabled_.load()) {
            pass_();
            passes_.fetch_add(1);
        }
        lock.lock();
        // Sleeps one period but wakes at once for a stop or a pause, so Suspend waits at most for
        // the current pass.
        changed_.wait_for(lock, period_, [this] { return stopRequested_ || suspendCount_ > 0; });
    }
}

}  // namespace kalvona::bench
