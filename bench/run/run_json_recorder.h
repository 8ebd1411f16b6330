// Keeps what a run's JSON needs while the run goes and writes the JSON beside each results
// document as soon as the document is saved (run_json.h): the "json" file output
// (file_outputs.h), one of the run's reporters after the results document's writer.
#pragma once

#include <string>
#include <vector>

#include "bench/results/file_reporter.h"
#include "bench/results/run_json.h"
#include "bench/run/bench_driver.h"

namespace kalvona::bench {

class RunJsonRecorder final : public FileReporter {
  public:
    explicit RunJsonRecorder(const RunContext& context);

    void OnTestStarted(const TestProgress& progress) override;
    void OnTestEnded(const TestProgress& progress, std::span<const float> samples) override;
    // A saved document gets its JSON twin, which tells the document's name and moment.
    void OnDocument(RunDocument& document) override;
    void OnCapacityEnded(const std::string& testMode, const std::string& reason) override {
        voiceCosts_.SetStopReason(testMode, reason);
    }

    // The series' mixer settings and kind go into each JSON; the cost-per-voice lines start
    // afresh.
    void OnSeriesStarted(const RunSeries& series) override;

    // The JSON files written, in order, and what could not be written ("<file>: <reason>").
    // A JSON file is never written over anything: when its document's twin name is taken
    // it gets a numbered name, and Notes() says so.
    const std::vector<std::string>& Written() const override { return written_; }
    const std::vector<std::string>& Notes() const override { return notes_; }
    const std::vector<std::string>& Failures() const override { return failures_; }
    // The JSON kept beside a document's recovery copy (the document could not be saved, the
    // results were kept elsewhere: RunDocument::recoveryFile); empty when there is none.
    std::string KeptFor(const std::string& recoveryFile) const override;

  private:
    // Writes the JSON twin of `document` (a saved document's name, or a recovery copy's),
    // under a numbered name when the twin's is taken; `reserved`: the names taken with the
    // document, the JSON's among them when it has one. The name written, or empty.
    std::string WriteTwin(const std::string& document, const LocalTime& savedAt,
                          const std::vector<std::string>& reserved);
    void OnResultsSaved(const std::string& fileName, const LocalTime& savedAt,
                        const std::vector<std::string>& reserved);
    void OnResultsNotSaved(const std::string& recoveryFile, const LocalTime& savedAt);

    std::string outputDirectory_;  // where the documents are; empty: the current directory
    RunJsonInput run_;             // what every document of the run shares; sets of the current one
    VoiceCostCollector voiceCosts_;  // every mode test of the run, for the cost per voice
    std::vector<std::string> written_;
    std::vector<std::string> failures_;
    std::vector<std::string> notes_;
    std::vector<std::pair<std::string, std::string>> kept_;  // recovery copy, its JSON
};

}  // namespace kalvona::bench
