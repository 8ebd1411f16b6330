// SIGINT and SIGTERM during a command-line run. The run ends as it always has, by the signal's
// default action (what was saved stays complete: every save is atomic), but first the log
// gets a last line that says so and at which step:
//   "Run interrupted by SIGINT during batch step 2, Test1 DirectSound 2D, 16 buffers"
//
// The signals are blocked in the thread that makes the watch, so every thread started after
// it inherits the block, and one thread of the watch's own waits for them with sigwait: the
// line is written from an ordinary thread, not from a signal handler. A thread that was
// already running before (none of a command-line run's) would take the signal the old way.
#pragma once

#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "bench/results/run_reporter.h"

namespace kalvona::bench_app {

class InterruptWatch final : public bench::RunReporter {
  public:
    InterruptWatch();
    ~InterruptWatch() override;
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    void OnCalibrating(int batchStep) override;
    void OnTestStarted(const bench::TestProgress& progress) override;

    // The log's line for `signal` at `step` ("the start" before any test), with its line end.
    static std::string InterruptLine(int signal, const std::string& step);

  private:
    void Watch();

    sigset_t previousMask_{};
    std::mutex mutex_;
    std::string step_ = "the start";
    std::thread watcher_;
};

}  // namespace kalvona::bench_app
