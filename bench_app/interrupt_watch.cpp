/*
 * Records in the log the step a command-line run had reached when SIGINT or SIGTERM ends it. The
 * reporter hooks write a step description into step_ under the mutex. The watcher thread copies it
 * when a signal arrives, logs the line, and then lets the signal end the process.
 */
#include "bench_app/interrupt_watch.h"

#include <pthread.h>

#include "common/log.h"

namespace kalvona::bench_app {
namespace {

// What the watch waits for: the two stop signals, and SIGUSR2, with which the watch's end
// wakes its own thread.
sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR2);
    return set;
}

}  // namespace

InterruptWatch::InterruptWatch() {
    const sigset_t set = WatchedSignals();
    // Blocking before the thread starts means the watcher inherits the block, which sigwait needs.
    // The caller's mask is saved for the destructor.
    pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
    watcher_ = std::thread([this] { Watch(); });
}

InterruptWatch::~InterruptWatch() {
    // SIGUSR2 aimed at the watcher makes sigwait return with it, so Watch returns and join can
    // complete.
    pthread_kill(watcher_.native_handle(), SIGUSR2);
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

std::string InterruptWatch::InterruptLine(int signal, const std::string& step) {
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
    return std::string("Run interrupted by ") + name + " during " + step + "\n";
}

void InterruptWatch::OnCalibrating(int batchStep) {
    std::lock_guard lock(mutex_);
    step_ = batchStep > 0 ? "the calibration of batch step " + std::to_string(batchStep)
                          : std::string("the calibration");
}

void InterruptWatch::OnTestStarted(const bench::TestProgress& progress) {
    std::string text;
    if (progress.batchStep > 0) text = "batch step " + std::to_string(progress.batchStep) + ", ";
    text += "Test" + std::to_string(progress.testNumber) + " " + progress.testName;
    if (progress.testNumber != 0) text += ", " + std::to_string(progress.bufferCount) + " buffers";
    std::lock_guard lock(mutex_);
    step_ = text;
}

void InterruptWatch::Watch() {
    const sigset_t set = WatchedSignals();
    int signal = 0;
    while (sigwait(&set, &signal) == 0) {
        if (signal == SIGUSR2) return;  // the watch ends
        std::string step;
        {
            std::lock_guard lock(mutex_);
            // Copied under the lock so the log write happens without holding the mutex.
            step = step_;
        }
        WriteLog(InterruptLine(signal, step).c_str());
        // Then the signal's default action, as without the watch: the process ends by it.
        std::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(signal);
    }
}

}  // namespace kalvona::bench_app
