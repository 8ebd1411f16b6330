// The test driver: one run (RunBenchmark) or a batch of five runs (RunBatch) from the
// settings record to the saved results document.
//
// A run: the load window takes the screen, priorities go up, the CPU load sampler starts,
// the empty test measures the baseline with the audio thread paused, then each selected
// mode test opens the device, plays its buffers, waits 2 s and samples the load about every
// 500 ms for the test time, and releases the device again; finally the sampler stops,
// priorities and screen are restored, the document is saved (and the analyzer started) and,
// outside a batch, two beeps sound. Every step is logged.
//
// Time. The driver waits with the platform's Sleep and times each test with RunTimer, both
// through the system services, so a test that installs scripted clocks whose Sleep merely
// advances them runs a whole run in milliseconds. RunTimer raises the timer resolution for
// exactly the span of each test.
//
// Test time. The sample store of one test holds 1024 readings; test times are cut to
// kMaxTestSeconds (PlanTestTime) and the cut is logged with kTestTimeLimitedFormat. Should a
// test still produce more readings (a clock that jumps), sampling ends when the store is
// full: it is never written past its end.
//
// Failures. A test that fails (the device does not open, a buffer cannot be made) ends the
// run with 0: the screen is given back, the sampler stopped, nothing is saved. The device
// is left as the failure left it; the caller releases it (BenchDevice::ReleaseDevice)
// after telling the user what failed (LastRunFailure): the failing call's status carries its
// words up from the device, and the driver keeps them for the run.
//
// Cancelling. Between its waits (the settle wait too, in slices of kSettleSliceMs) the
// driver asks its reporters whether the user wants the run stopped (CancelRequested). When one
// does, the run ends through the failure path above, at once: kCancelledLogLine is logged, the
// test's device is released, the screen and the priorities are given back and nothing more is
// saved; in a batch the documents of the steps already done stay. LastRunCancelled() tells the
// caller that nobody needs to be told of a failure.
//
// Everything here runs on the main thread; the reporters are called on it too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/machine/machine_facts.h"
#include "bench/measure/core_figures.h"
#include "bench/measure/cpu_load_sampler.h"
#include "bench/measure/sound_attribution.h"
#include "bench/plan/bench_settings.h"
#include "bench/results/results_document.h"
#include "bench/results/run_reporter.h"
#include "bench/run/capacity_run.h"
#include "bench/run/load_window.h"
#include "platform/sound/direct_sound.h"
#include "platform/sound/status.h"

namespace kalvona {
class RunTimer;
class SampleStore;
}  // namespace kalvona

namespace kalvona::bench {

class AudioThread;
class BenchDevice;

// Waits of a test, in ms: after the buffers have started, before the timer starts; and
// between two readings.
inline constexpr std::uint32_t kSettleMs = 2000;
inline constexpr std::uint32_t kSampleIntervalMs = 500;
// The settle wait is slept in slices of this length, so that a cancel is heard during it.
inline constexpr std::uint32_t kSettleSliceMs = 400;

// The log's line for a run the user stopped.
inline constexpr const char* kCancelledLogLine = "Run cancelled by the user\n";

// Logs "Restore priority" and puts the process and the calling thread back to normal
// priority. The driver calls it at the end of a run; the window after building itself.
void RestorePriority();

// Steal above this share of the machine during a test is worth a warning: the readings of
// that test are high by about that much.
inline constexpr double kStealWarningPercent = 1.0;

struct DriverOptions {
    // The owner window handed to the device open; the sound layer only keeps it.
    platform::WindowHandle window = nullptr;
    // Calibration loop iterations of the CPU load sampler. The program keeps the default;
    // tests that run a real sampler pass a small count.
    std::int64_t calibrationIterations = CpuLoadSampler::kDefaultCalibrationIterations;
    // The facts each run logs about the machine; read from the system when not given.
    std::optional<MachineFacts> machine;
    // Log each test's core figures (core_figures.h) after its steal line. Command-line runs
    // turn it on; the window's log keeps the lines it always had.
    bool logCoreFigures = false;
    // The wait after a test's buffers have started, before its timer starts, ms.
    std::uint32_t settleMs = kSettleMs;
};

class BenchDriver {
  public:
    // All referenced objects must outlive the driver. `loadWindows` makes each run's load
    // window; `results` saves the documents (ResultsWriter, which also starts the analyzer):
    // the first of the run's reporters.
    BenchDriver(BenchDevice& device, AudioThread& audioThread, RunReporter& results,
                LoadWindowFactory loadWindows, DriverOptions options = {});
    ~BenchDriver();
    BenchDriver(const BenchDriver&) = delete;
    BenchDriver& operator=(const BenchDriver&) = delete;

    // Adds a reporter after those already there; not owned.
    void AddReporter(RunReporter& reporter) { reporters_.push_back(&reporter); }

    // One run. 1 when every selected test ran (saving failures are the user's business and
    // do not count), and when no mode was selected (one short low beep, nothing else);
    // 0 when the load window could not be shown or a test failed.
    int RunBenchmark(BenchSettings settings, bool batch, bool externalWave);
    // Five runs with 8, 16, 24, 32 and the device's free hardware 3D buffers; 1 when all
    // five succeeded, 0 at the first that failed (later steps do not run).
    int RunBatch(BenchSettings settings, bool externalWave);
    // The capacity run of capacity_run.h for every selected mode; each step's document is
    // saved as a batch step's (its name prefixed "Batch_"). 1 when every step ran, 0 at the
    // first that failed (as RunBatch); the documents saved before stay.
    int RunCapacity(BenchSettings settings, bool externalWave, const CapacityPlan& plan);

    // The tests of a run; they sample with the run's sampler (without one they store no
    // reading). The empty test returns 1 unless the run was cancelled; a mode test 0 when the
    // device does not open, a buffer cannot be made or the run was cancelled.
    int RunEmptyTest(std::uint32_t testMs, ResultsSet& set, int deviceIndex, int sampleRate,
                     int bufferCount);
    int RunModeTest(std::uint32_t testMs, ResultsSet& set, int deviceIndex, int sampleRate,
                    int bufferCount, BenchMode mode, bool externalWave);

    // File names of the documents saved by the last RunBenchmark or RunBatch, in order.
    const std::vector<std::string>& SavedDocuments() const { return savedDocuments_; }
    // Whether the last run or batch ended because the user stopped it.
    bool LastRunCancelled() const { return cancelled_; }
    // What ended the last run or batch when a sound-layer call failed, in words for people
    // (DescribeDSFailure's, as the failing call reported it); empty when it ran through or
    // ended otherwise (cancelled, no load window, a failure of the program's own).
    const std::string& LastRunFailure() const { return lastRunFailure_; }

  private:
    int RunOne(BenchSettings settings, bool batch, bool externalWave);
    // The start every run shares: nothing but one short low beep when no mode is selected
    // (`result` 1), else the load window shown full screen; null when it ends the run there
    // (`result` 0 when the window could not be shown).
    std::unique_ptr<LoadWindow> ShowLoadWindow(const BenchSettings& settings, int& result);
    // Then priorities up and the run's load sampler calibrated and counting.
    void StartMeasuring();
    // Hands a document to every reporter in turn (the results document's writer saves it
    // first); keeps its name when it was saved.
    void ReportDocument(RunDocument& document);
    // Keeps `status` as the run's failure when a sound-layer call reported it; true when ok.
    bool KeepFailure(const platform::Status& status);
    template <class Call>
    void Report(const Call& call) {
        for (RunReporter* reporter : reporters_) call(*reporter);
    }
    // Lets the device settle, then takes the test's readings for `testMs` and logs its steal
    // line and, when asked, its core figures.
    void MeasureTest(std::uint32_t testMs, SampleStore& store, TestProgress& progress);
    // Takes the first reading at once, then one about every kSampleIntervalMs while `timer`
    // runs, storing each; reports each to the reporters.
    void SampleSeries(RunTimer& timer, SampleStore& store, TestProgress& progress);
    // Asks every reporter whether the user wants the run stopped; the first yes is logged
    // and holds for the rest of the run. True once the run is cancelled.
    bool CheckCancel();
    // Sleeps `ms` in slices of at most kSettleSliceMs, asking after each; false when the run
    // was cancelled meanwhile.
    bool Wait(std::uint32_t ms);
    // The machine's facts and how the sampler reads, once per run after its calibration.
    void LogMachine(const CpuLoadSampler& sampler);
    TestProgress NewProgress(int testNumber, const char* testName, int bufferCount,
                             std::uint32_t testMs);

    BenchDevice& device_;
    AudioThread& audioThread_;
    LoadWindowFactory loadWindows_;
    DriverOptions options_;
    std::vector<RunReporter*> reporters_;  // the results document's writer first

    std::unique_ptr<CpuLoadSampler> loadSampler_;  // the current run's
    int batchStep_ = 0;
    // Set while a capacity run plays its steps: their counts are already cut to what the
    // device grants and may pass the ordinary tests' 128 buffers.
    bool capacitySteps_ = false;
    int testIndex_ = 0;  // of the current run's test in progress
    int testCount_ = 0;
    std::vector<std::string> savedDocuments_;
    TestProgress lastTest_;       // the latest test's progress as it ended
    bool cancelled_ = false;      // the current (or last) run was stopped by the user
    std::string lastRunFailure_;  // LastRunFailure
};

}  // namespace kalvona::bench
