// Where a run's results go. Every output of a run — the results document, its JSON twin, the
// terminal's progress and summary, the window's load screen — is a RunReporter; the driver
// holds them in a list and tells each in turn, in the list's order, about every step of the run.
//
// The results document's writer comes first: it saves each document and writes into the
// RunDocument what became of it (the file name, or where the results were kept instead, and
// the moment of saving), which the reporters after it name in their own outputs.
//
// The calls come on the driver's thread, between the driver's own steps, and should return
// quickly (a reading is taken right after OnSample returns).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bench/measure/core_figures.h"
#include "bench/measure/sound_attribution.h"
#include "bench/plan/bench_settings.h"
#include "bench/results/results_time.h"

namespace kalvona {
class ResultsSet;
}  // namespace kalvona

namespace kalvona::bench {

// Where a run stands, for a progress display.
struct TestProgress {
    int batchStep = 0;            // 1 to 5 within a batch; 0 for a single run
    int testNumber = 0;           // 0 (empty test), 1, 3 or 4, as the log numbers them
    int testIndex = 1;            // this test's place in its run, from 1
    int testCount = 1;            // the run's tests: the empty test and each selected mode
    const char* testName = "";    // the TestMode text: "Empty CPU test", "DirectSound 2D", ...
    int bufferCount = 0;          // buffers played (the effective count; 0 in the empty test)
    std::uint64_t elapsedMs = 0;  // of the timed measurement; 0 until it starts
    std::uint64_t totalMs = 0;    // the test time
    std::size_t samples = 0;      // readings stored so far
    float latestLoad = 0.0f;      // the latest reading, percent; meaningful once samples > 0
    // The processors' steal time over the test's readings, percent of the machine: time the
    // hypervisor gave elsewhere, which the readings count as load.
    double stealPercent = 0.0;
    // Where the processor time went from the test's first reading to its end (valid once the
    // test has ended with at least two readings).
    SoundAttribution attribution;
    // The mixing thread's share of one processor, the busiest processor and the mixing
    // deadline over the same span (valid under the same condition).
    CoreFigures core;
};

// One document's worth of results, once its tests are done: a run's, a batch step's or a
// capacity step's. The sets are those the document takes, in plan order: the empty test's,
// then each selected mode's; only the mode selection and the buffer count of `settings` are
// the document's own.
struct RunDocument {
    RunDocument(const BenchSettings& documentSettings, std::vector<const ResultsSet*> documentSets,
                bool batchStep, bool externalWaveFile)
        : settings(documentSettings),
          sets(std::move(documentSets)),
          batch(batchStep),
          externalWave(externalWaveFile) {}

    BenchSettings settings;
    std::vector<const ResultsSet*> sets;
    bool batch = false;  // saved under a batch step's name
    bool externalWave = false;

    // What the results document's reporter made of it.
    bool saved = false;
    std::string fileName;      // as saved (relative to the output directory); empty if not
    std::string recoveryFile;  // not saved: where the results were kept (absolute), or empty
    LocalTime savedAt;         // the moment the document was saved, or its save was tried
    // Companions' names (the JSON twin's) that the document's reporter took with the
    // document, as reached from the current directory (in the output directory), each an
    // empty file of ours until its writer replaces it.
    std::vector<std::string> reservedCompanions;
};

class RunReporter {
  public:
    virtual ~RunReporter() = default;
    // A run's load meter starts calibrating (batchStep as in TestProgress).
    virtual void OnCalibrating(int /*batchStep*/) {}
    // A test begins (before its device is opened and before the 2 s wait).
    virtual void OnTestStarted(const TestProgress& /*progress*/) {}
    // A reading was stored.
    virtual void OnSample(const TestProgress& /*progress*/) {}
    // A test completed with these readings (not called for a test that failed).
    virtual void OnTestEnded(const TestProgress& /*progress*/, std::span<const float> /*samples*/) {
    }
    // A document's tests are done (not called for a run that failed). The results document's
    // reporter saves it and fills in the outcome; the reporters after it read the outcome.
    virtual void OnDocument(RunDocument& /*document*/) {}
    // A capacity ramp of `testMode` ends with its current step, for `reason` ("stopped at 4096
    // voices: the mixer took ...", "ended at 4096 voices: the ramp's largest count"); called
    // before that step's OnDocument.
    virtual void OnCapacityEnded(const std::string& /*testMode*/, const std::string& /*reason*/) {}
    // Asked between the waits of a test (at least every 500 ms) whether the user wants the run
    // stopped; a reporter that listens to the user looks at its input here. Every reporter is
    // asked each time.
    virtual bool CancelRequested() { return false; }
};

}  // namespace kalvona::bench
