// Keeps what a run's JSON needs while the run goes and writes the JSON beside each results
// document as soon as the document is saved (run_json.h). It watches the driver as its
// observer and passes every call on to the observer it wraps (the progress display).
#pragma once

#include <string>
#include <vector>

#include "bench/results/run_json.h"
#include "bench/run/bench_driver.h"

namespace kalvona::bench {

class RunJsonRecorder final : public RunObserver {
  public:
    // `next` (may be null) is told everything this recorder is told. `device` is the tested
    // device's record, `settings` the run's (a batch's steps take their own buffer counts).
    RunJsonRecorder(RunObserver* next, int deviceIndex, const DeviceInfo& device,
                    const BenchSettings& settings, bool batch, bool externalWave,
                    std::string cpuDescription, MachineFacts machine);

    // A time source for the ResultsWriter: `source`'s time, kept as the moment of the
    // document about to be saved, so that the JSON tells the document's own time.
    LocalTimeSource RecordingTimeSource(LocalTimeSource source);

    void OnCalibrating(int batchStep) override {
        if (next_ != nullptr) next_->OnCalibrating(batchStep);
    }
    void OnTestStarted(const TestProgress& progress) override;
    void OnSample(const TestProgress& progress) override;
    void OnTestEnded(const TestProgress& progress, std::span<const float> samples) override;
    void OnResultsSaved(const std::string& fileName) override;
    void OnResultsNotSaved(const std::string& recoveryFile) override;

    // From now on the documents belong to a run with these mixer settings (as the library
    // reported them) and, with `capacity`, to a capacity run; the cost-per-voice lines start
    // afresh.
    void StartRun(std::optional<platform::MixReport> mix, bool capacity) {
        run_.mix = std::move(mix);
        run_.capacity = capacity;
        voiceCosts_.Clear();
    }

    // The JSON files written, in order, and what could not be written ("<file>: <reason>").
    // A JSON file is never written over anything: when its document's twin name is taken
    // it gets a numbered name, and Notes() says so.
    const std::vector<std::string>& Written() const { return written_; }
    const std::vector<std::string>& Notes() const { return notes_; }
    const std::vector<std::string>& Failures() const { return failures_; }

  private:
    RunObserver* next_;
    RunJsonInput run_;  // what every document of the run shares; sets of the current one
    VoiceCostCollector voiceCosts_;  // every mode test of the run, for the cost per voice
    std::vector<std::string> written_;
    std::vector<std::string> failures_;
    std::vector<std::string> notes_;
};

}  // namespace kalvona::bench
