/*
 * Runs the benchmark's tests and tells every reporter about each step. RunBenchmark makes one run
 * and RunBatch makes five, one per count from BatchBufferCounts; both go through RunOne, which
 * shows the load window, raises priority, starts the load sampler, runs the empty test with the
 * audio thread suspended, then each selected mode's test, and finally hands one RunDocument to the
 * reporters. Each test passes through MeasureTest, which waits for the settle time and then lets
 * SampleSeries store readings. Once cancelled_ is set, every later CheckCancel returns true, so
 * each caller unwinds and returns 0.
 */
#include "bench/run/bench_driver.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "bench/device/audio_thread.h"
#include "bench/device/bench_device.h"
#include "bench/measure/precision_clock.h"
#include "bench/measure/run_timer.h"
#include "bench/plan/sample_store.h"
#include "common/log.h"
#include "platform/sound/mix_deadline.h"
#include "platform/system/system_services.h"

namespace kalvona::bench {
namespace {

namespace pf = platform;

// Calls `action` when the scope ends, unless dismissed.
template <class Action>
class ScopeExit {
  public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() {
        if (armed_) action_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    void Dismiss() { armed_ = false; }

  private:
    Action action_;
    // Armed at construction; only Dismiss stops the action from running at destruction.
    bool armed_ = true;
};

// After each test's readings: how much time the hypervisor took from the processors.
constexpr const char* kStealLogFormat = "CPU steal during test: %.2f %%\n";

// A negative count is taken as failure and logs `failed`; zero or more is logged through `format`.
void LogThreadCount(const char* format, const char* failed, int count) {
    if (count < 0) {
        WriteLog(failed);
    } else {
        WriteLogF(format, count);
    }
}

// After the steal line of each test: the mixer's share of one processor and its deadline.
void LogCoreFigures(const CoreFigures& figures) {
    for (const std::string& line : CoreFigureLogLines(figures)) WriteLog(line.c_str());
}

}  // namespace

// Called at the end of a successful run and by RunOne's restorePriority guard when a run fails or
// is cancelled.
void RestorePriority() {
    WriteLog("Restore priority\n");
    pf::SetPriorityClass(pf::NORMAL_PRIORITY_CLASS);
    pf::SetThreadPriority(pf::THREAD_PRIORITY_NORMAL);
}

BenchDriver::BenchDriver(BenchDevice& device, AudioThread& audioThread, RunReporter& results,
                         LoadWindowFactory loadWindows, DriverOptions options)
    : device_(device),
      audioThread_(audioThread),
      loadWindows_(std::move(loadWindows)),
      options_(options),
      reporters_{&results} {}

BenchDriver::~BenchDriver() = default;

// Resets the per-run state; batchStep_ 0 makes progress reports show a single run.
int BenchDriver::RunBenchmark(BenchSettings settings, bool batch, bool externalWave) {
    savedDocuments_.clear();
    cancelled_ = false;
    lastRunFailure_.clear();
    batchStep_ = 0;
    return RunOne(settings, batch, externalWave);
}

// Runs five steps, each with the shared settings and one buffer count; step index 2, for example,
// runs with counts[2] and reports batchStep 3.
int BenchDriver::RunBatch(BenchSettings settings, bool externalWave) {
    savedDocuments_.clear();
    cancelled_ = false;
    lastRunFailure_.clear();
    WriteLog("BATCH: START\n");
    const std::array<int, 5> counts =
        BatchBufferCounts(device_.Device(settings.deviceIndex).hw3DBuffers);
    // Resets batchStep_ to 0 however the batch ends, including the early return.
    ScopeExit endBatch([this] { batchStep_ = 0; });
    for (std::size_t step = 0; step < counts.size(); ++step) {
        WriteLogF("\nBatch: %d Buffers\n", counts[step]);
        BenchSettings stepSettings = settings;
        stepSettings.bufferCount = counts[step];
        batchStep_ = static_cast<int>(step) + 1;
        // The first failed or cancelled step ends the batch at once, with no end line and no
        // beeps.
        if (RunOne(stepSettings, true, externalWave) == 0) return 0;
    }
    WriteLog("BATCH: END.\n");
    pf::Beep(1000, 1);
    pf::Beep(500, 5);
    return 1;
}

// Sets result to 1 when no mode is selected (beep, nothing runs) and to 0 when the window cannot
// be made or shown; RunOne returns this result whenever it gets null back.
std::unique_ptr<LoadWindow> BenchDriver::ShowLoadWindow(const BenchSettings& settings,
                                                        int& result) {
    result = 1;
    if (!settings.modes.Any()) {
        pf::Beep(100, 1);
        return nullptr;
    }
    result = 0;
    std::unique_ptr<LoadWindow> loadWindow = loadWindows_ ? loadWindows_() : nullptr;
    WriteLog("Initialize DirectDraw 640x480x32\n");
    if (!loadWindow || !loadWindow->ShowFullScreen()) return nullptr;
    return loadWindow;
}

void BenchDriver::StartMeasuring() {
    WriteLog("Set Priority\n");
    pf::SetPriorityClass(pf::HIGH_PRIORITY_CLASS);
    pf::SetThreadPriority(pf::THREAD_PRIORITY_HIGHEST);
    loadSampler_ = std::make_unique<CpuLoadSampler>(options_.calibrationIterations);
    // Reporters hear about calibration before Start runs on the new sampler.
    Report([this](RunReporter& reporter) { reporter.OnCalibrating(batchStep_); });
    loadSampler_->Start();  // a failed start leaves a sampler whose readings end each series
    LogMachine(*loadSampler_);
}

// Returns whether the call succeeded, so callers can write `if (!KeepFailure(...)) return 0;`.
bool BenchDriver::KeepFailure(const pf::Status& status) {
    // A failure with a code was reported by a sound-layer call, in words (ReportDSError);
    // one without is the program's own and has no words for the box.
    if (!status && status.code()) lastRunFailure_ = status.message();
    return status.ok();
}

void BenchDriver::ReportDocument(RunDocument& document) {
    Report([&document](RunReporter& reporter) { reporter.OnDocument(document); });
    // Read only after every reporter has run, because the results document's reporter sets saved
    // and fileName.
    if (document.saved) savedDocuments_.push_back(document.fileName);
}

// Returns 1 on success and 0 on failure or cancel. On an early return the guards run in reverse
// order: resume the audio thread if it is still suspended, restore priority, destroy the sampler,
// then give the screen back.
int BenchDriver::RunOne(BenchSettings settings, bool batch, bool externalWave) {
    int result = 0;
    std::unique_ptr<LoadWindow> loadWindow = ShowLoadWindow(settings, result);
    if (!loadWindow) return result;
    // From here on the screen is given back however the run ends.
    ScopeExit giveScreenBack([&loadWindow] { loadWindow->CloseFullScreen(); });
    std::fflush(nullptr);

    ResultsSet emptySet;
    std::array<ResultsSet, kTestModeCount> modeSets;
    // Stops the counting threads and waits for them on every way out.
    ScopeExit endSampler([this] { loadSampler_.reset(); });
    StartMeasuring();
    // A run that fails or is cancelled gives the raised priorities back too.
    ScopeExit restorePriority([] { RestorePriority(); });
    // A cancel during calibration ends the run before any test starts.
    if (CheckCancel()) return 0;

    WriteLog(kEmptyTestLogLine);
    const int suspended = audioThread_.Suspend();
    LogThreadCount("Suspend thread : %d\n", "Suspend Failed\n", suspended);
    ScopeExit resumeOnFailure([this] { audioThread_.Resume(); });
    // A failed suspend leaves nothing to resume, so the guard is disarmed.
    if (suspended < 0) resumeOnFailure.Dismiss();

    testIndex_ = 0;
    // One for the empty test plus one per selected mode; with two modes selected this gives 3.
    testCount_ = 1 + settings.modes.Count();
    const TestTime time = PlanTestTime(settings.testSeconds);
    if (time.limited) WriteLogF(kTestTimeLimitedFormat, time.seconds);
    if (RunEmptyTest(time.milliseconds, emptySet, settings.deviceIndex, settings.sampleRate,
                     settings.bufferCount) != 1) {
        return 0;
    }
    // The guard is disarmed so that the resume below runs only once and its count is logged.
    resumeOnFailure.Dismiss();
    LogThreadCount("Resume thread : %d\n", "Resume Failed\n", audioThread_.Resume());

    // The "Test%d" line is logged for every row, selected or not; only selected modes are run.
    for (std::size_t i = 0; i < kTestModeCount; ++i) {
        const TestModeRow& row = kTestModeRows[i];
        WriteLogF("Test%d\n", row.testNumber);
        if (!settings.modes.Has(row.mode)) continue;
        if (RunModeTest(time.milliseconds, modeSets[i], settings.deviceIndex, settings.sampleRate,
                        settings.bufferCount, row.mode, externalWave) != 1) {
            return 0;
        }
    }
    WriteLog("\n");

    // The successful path does the guards' work in the same order itself, so the screen is closed
    // before the reporters receive the document.
    loadSampler_->Stop();
    endSampler.Dismiss();
    loadSampler_.reset();
    restorePriority.Dismiss();
    RestorePriority();
    WriteLog("Restore DirectDraw\n");
    giveScreenBack.Dismiss();
    loadWindow->CloseFullScreen();
    loadWindow.reset();

    RunDocument document(settings, DocumentSets(settings.modes, emptySet, modeSets), batch,
                         externalWave);
    ReportDocument(document);
    // Batch steps skip the beeps here; RunBatch beeps once after its last step.
    if (!batch) {
        pf::Beep(1000, 1);
        pf::Beep(500, 5);
    }
    return 1;
}

// The device arguments are unused; the header records the current device with 0 buffers and 0
// sample rate.
int BenchDriver::RunEmptyTest(std::uint32_t testMs, ResultsSet& set, int /*deviceIndex*/,
                              int /*sampleRate*/, int /*bufferCount*/) {
    set.PutHeader(kEmptyTestModeName, device_.CurrentDeviceInfo().displayName, 0, 0);
    auto store = std::make_unique<SampleStore>();
    TestProgress progress = NewProgress(kEmptyTestNumber, kEmptyTestModeName, 0, testMs);
    Report([&progress](RunReporter& reporter) { reporter.OnTestStarted(progress); });
    if (CheckCancel()) return 0;

    MeasureTest(testMs, *store, progress);
    if (cancelled_) return 0;

    const std::span<const float> samples(store->begin(), store->Count());
    set.AppendResults(samples);
    Report([&](RunReporter& reporter) { reporter.OnTestEnded(progress, samples); });
    return 1;
}

void BenchDriver::LogMachine(const CpuLoadSampler& sampler) {
    const MachineFacts facts = options_.machine ? *options_.machine : ReadMachineFacts();
    for (const std::string& line : MachineFactLines(facts)) WriteLogF("%s\n", line.c_str());
    WriteLogF("Load meter: %s, calibration %u ms\n",
              sampler.Method() == LoadMethod::ThreadTime ? "idle threads' processor time"
                                                         : "idle loop iterations",
              sampler.calibrationMs());
}

// Returns 1 when the test completes, 0 on a device failure or a cancel.
int BenchDriver::RunModeTest(std::uint32_t testMs, ResultsSet& set, int deviceIndex, int sampleRate,
                             int bufferCount, BenchMode mode, bool externalWave) {
    // A capacity step keeps the requested count as it is; otherwise EffectiveBufferCount adjusts
    // it for the mode and the device's hw3DBuffers.
    const int count = capacitySteps_
                          ? bufferCount
                          : static_cast<int>(EffectiveBufferCount(
                                bufferCount, mode, device_.Device(deviceIndex).hw3DBuffers));
    set.PutHeader(TestModeName(mode), device_.CurrentDeviceInfo().displayName, count, sampleRate);
    auto store = std::make_unique<SampleStore>();
    const std::optional<std::size_t> row = TestModeIndex(mode);
    // A mode with no row in kTestModeRows is reported with the empty test's number.
    const int testNumber = row ? kTestModeRows[*row].testNumber : kEmptyTestNumber;
    TestProgress progress = NewProgress(testNumber, TestModeName(mode), count, testMs);
    Report([&progress](RunReporter& reporter) { reporter.OnTestStarted(progress); });
    if (CheckCancel()) return 0;

    if (!KeepFailure(device_.OpenDevice(options_.window, deviceIndex, sampleRate, mode))) return 0;
    WriteLogF("Allocating fixed buffers count: %d\n", count);
    if (!KeepFailure(device_.CreateTestBuffers(count, sampleRate, mode, externalWave))) return 0;
    device_.PlayAll();

    MeasureTest(testMs, *store, progress);

    // The buffers are stopped and the device released before the cancel check, so a cancelled test
    // still frees the device.
    device_.StopAll();
    device_.ReleaseDevice();
    if (cancelled_) return 0;
    const std::span<const float> samples(store->begin(), store->Count());
    set.AppendResults(samples);
    Report([&](RunReporter& reporter) { reporter.OnTestEnded(progress, samples); });
    return 1;
}

// The timer starts only after the settle wait, so the wait is not counted in the test time; a
// cancel during the wait stores no readings.
void BenchDriver::MeasureTest(std::uint32_t testMs, SampleStore& store, TestProgress& progress) {
    RunTimer timer;
    if (!Wait(options_.settleMs)) return;
    timer.BeginFor(testMs);
    SampleSeries(timer, store, progress);
    if (cancelled_) return;  // a cancelled test has no figures
    WriteLogF(kStealLogFormat, progress.stealPercent);
    if (options_.logCoreFigures) LogCoreFigures(progress.core);
}

// Stores readings until the store is full, the timer stops, a sampler read fails, or the user
// cancels. It keeps running means in progress and, once there are two readings, attributes the
// time and fills the core figures.
void BenchDriver::SampleSeries(RunTimer& timer, SampleStore& store, TestProgress& progress) {
    PrecisionClock sinceStart(timer.Calibration());  // for the progress display only
    float load = 0.0f;
    // Set first so that a test with no reading, or a cancelled one, leaves lastTest_ with zero
    // samples and no figures.
    lastTest_ = progress;  // a test without readings has no figures
    if (!loadSampler_ || !loadSampler_->Sample(load)) return;
    // The kernel's accounting from the first reading to the end of the test: the first reading
    // covers the test's set-up and wait, the later ones the span the attribution covers. Two
    // looks at /proc per test, so that the attribution adds nothing to what it measures.
    const AttributionSnapshot first = TakeAttributionSnapshot();
    // The open device's own mixing loop, if it has one (the empty test has no device).
    platform::MixDeadlineCounter* const deadline = device_.MixDeadline();
    if (deadline != nullptr) deadline->RestartLongest();
    const platform::MixDeadlineTotals deadlineFirst =
        deadline != nullptr ? deadline->Read() : platform::MixDeadlineTotals{};
    BusiestProcessor busiest;
    double stealSum = 0.0;
    double laterLoadSum = 0.0;
    // The first reading also covers set-up and the settle wait, so only later readings are
    // averaged. With four readings, laterLoadSum holds readings 2 to 4 and is divided by 3.
    const auto attribute = [&] {
        if (progress.samples < 2) return;
        const int processors = static_cast<int>(loadSampler_->Processors().size());
        progress.attribution = Attribute(first, TakeAttributionSnapshot(), processors,
                                         laterLoadSum / static_cast<double>(progress.samples - 1));
        progress.core.processors = processors;
        progress.core.valid = progress.attribution.valid;
        progress.core.mixerCorePercent = MixerCorePercent(progress.attribution, processors);
        progress.core.busiestProcessorPercent = busiest.Busiest();
        progress.core.deadline = deadline != nullptr
                                     ? platform::DeadlineBetween(deadlineFirst, deadline->Read())
                                     : platform::MixDeadlineSpan{};
    };
    for (;;) {
        if (!store.Add(load)) break;  // full: the store is never written past its end
        progress.samples = store.Count();
        stealSum += loadSampler_->LastStealPercent();
        // A running mean of the per-reading steal: steal readings of 1.0 and 3.0 give 2.0 after
        // two readings.
        progress.stealPercent = stealSum / static_cast<double>(progress.samples);
        if (progress.samples > 1) {
            laterLoadSum += load;
            busiest.Add(loadSampler_->LastProcessorLoads());
        }
        progress.latestLoad = load;
        progress.elapsedMs = sinceStart.Read();
        Report([&progress](RunReporter& reporter) { reporter.OnSample(progress); });
        pf::Sleep(kSampleIntervalMs);
        // A cancel returns without attribution and without updating lastTest_ again.
        if (CheckCancel()) return;
        // The timer is checked only after the sleep, so the last reading can fall up to one
        // interval after the timer ends.
        if (!timer.IsRunning()) break;
        if (!loadSampler_->Sample(load)) break;
    }
    attribute();
    lastTest_ = progress;
}

bool BenchDriver::CheckCancel() {
    if (cancelled_) return true;
    bool asked = false;
    // CancelRequested is evaluated before `asked`, so every reporter is asked each time, even
    // after an earlier one has said yes.
    Report([&asked](RunReporter& reporter) { asked = reporter.CancelRequested() || asked; });
    if (!asked) return false;
    cancelled_ = true;
    WriteLog(kCancelledLogLine);
    return true;
}

// Sleeps in slices of at most kSettleSliceMs and checks for a cancel after each; with 0 ms it only
// reports whether the run is already cancelled.
bool BenchDriver::Wait(std::uint32_t ms) {
    while (ms > 0) {
        const std::uint32_t slice = std::min(ms, kSettleSliceMs);
        pf::Sleep(slice);
        ms -= slice;
        if (CheckCancel()) return false;
    }
    return !cancelled_;
}

// Every call counts as the next test; testCount never falls below testIndex, so the display never
// shows more tests done than there are.
TestProgress BenchDriver::NewProgress(int testNumber, const char* testName, int bufferCount,
                                      std::uint32_t testMs) {
    ++testIndex_;
    TestProgress progress;
    progress.batchStep = batchStep_;
    progress.testNumber = testNumber;
    progress.testIndex = testIndex_;
    progress.testCount = std::max(testCount_, testIndex_);
    progress.testName = testName;
    progress.bufferCount = bufferCount;
    progress.totalMs = testMs;
    return progress;
}

}  // namespace kalvona::bench
