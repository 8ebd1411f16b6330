// What a command-line run shows on the terminal: progress while it runs (the current test, a
// bar with elapsed and total time, the latest reading) and, at the end, each saved document
// with the mean and spread of every set's raw readings.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bench/measure/voice_cost_fit.h"
#include "bench/run/bench_driver.h"

namespace kalvona::bench_app {

// One set of a saved document, from the readings the driver reported.
struct SetSummary {
    std::string testMode;  // the document's TestMode text
    int buffers = 0;
    std::size_t samples = 0;
    double mean = 0.0;  // percent
    // Sample standard deviation (n − 1), percent; none below two readings.
    std::optional<double> deviation;
    // The processors' steal time during the test, percent of the machine.
    double stealPercent = 0.0;
    // Where the test's processor time went (bench/measure/sound_attribution.h).
    bench::SoundAttribution attribution;
    // The mixer's share of one processor, the busiest processor and the deadline
    // (bench/measure/core_figures.h); none where the run did not measure them.
    std::optional<bench::CoreFigures> core = std::nullopt;
};

struct DocumentSummary {
    std::string path;  // absolute; for results not saved, where they were kept (or empty)
    std::vector<SetSummary> sets;
    bool saved = true;  // false: the document could not be saved
};

SetSummary SummarizeSet(const std::string& testMode, int buffers, std::span<const float> samples,
                        double stealPercent = 0.0, const bench::SoundAttribution& attribution = {});

// The end-of-run report: the machine's facts (MachineFactLines), then one block per document:
//   Machine:
//     Processor model: AMD EPYC
//     ...
//   Results document: /home/me/Kalvona_Monday_14_December_2026_16_00_00.xml
//   (for a document that could not be saved: "Results not saved, kept in /tmp/Kalvona_...xml"
//   or "Results not saved")
//     test                       buffers  samples   mean %  std dev %  steal %  mixer %  audio %
//       rest %    own %  server %    irq %  sound %  other %
//     Empty CPU test                   0      241   0.5120     0.1040     0.00     0.00     0.00
//         0.03     0.03      0.00     0.01     0.04     0.47
// (one line per set; the attribution's columns show "-" where a test had under two readings).
// When the sets carry core figures, a second table follows the first (WriteCoreSummary).
void WriteRunSummary(const std::vector<std::string>& machine,
                     const std::vector<DocumentSummary>& documents, std::ostream& out);

// The parts of that report: the machine's block, and one document's block.
void WriteMachineSummary(const std::vector<std::string>& machine, std::ostream& out);
void WriteDocumentSummary(const DocumentSummary& document, std::ostream& out);
// The core figures of a document's sets, one line per set, nothing when none has them:
//     per core                   buffers  mixer core %  busiest cpu %  late periods  longest mix %
//     DirectSound 3D + EAX           128          4.87          12.40      0 of 2995          8.1
// ("not measured" where the test could not tell).
void WriteCoreSummary(const DocumentSummary& document, std::ostream& out);

// The warning for a test during which the hypervisor took more than kStealWarningPercent of
// the processors' time; empty below that.
std::string StealWarning(const bench::TestProgress& progress);

// The warning for a test during which work that is not the sound's took more than
// kOtherWarningPercent of the machine; empty below that.
std::string OtherWarning(const bench::TestProgress& progress);

// The progress display of one test, without line end:
//   "Batch 2/5  Test1 DirectSound 2D, 16 buffers  [#####---------------]  30.0/120 s  load 3.25 %"
// Before the first reading (buffers starting, the settle wait) there is no bar:
//   "Test1 DirectSound 2D, 16 buffers  starting: 2 s to settle, then 120 s"

std::string ProgressLine(const bench::TestProgress& progress);

// Shows a run's progress on `out` and keeps what the summary needs. With `redraw` (a
// terminal) each test's display is one line rewritten in place at every reading. Otherwise
// (a file, a pipe, a CI log) a test gets a line when it starts, one as each tenth of its time
// passes and one when it ends, with the mean of its readings appended:
//   "Test1 DirectSound 2D, 16 buffers  [####################]  120.0/120 s  load 3.25 %  mean 3.10
//   %"
class ConsoleProgress final : public bench::RunReporter {
  public:
    ConsoleProgress(std::ostream& out, bool redraw) : out_(out), redraw_(redraw) {}

    // From now on each saved document's summary (WriteDocumentSummary, the machine's block
    // before the first) goes to `summary` as soon as the document is saved.
    void PrintSummaries(std::ostream& summary, std::vector<std::string> machine);

    void OnCalibrating(int batchStep) override;
    void OnTestStarted(const bench::TestProgress& progress) override;
    void OnSample(const bench::TestProgress& progress) override;
    void OnTestEnded(const bench::TestProgress& progress, std::span<const float> samples) override;
    // OnResultsSaved or OnResultsNotSaved, as the document went.
    void OnDocument(bench::RunDocument& document) override;
    void OnCapacityEnded(const std::string& testMode, const std::string& reason) override {
        voiceCosts_.SetStopReason(testMode, reason);
    }
    // The directory the documents are saved in (ResultsWriter::SetOutputDirectory); empty (the
    // default): the current directory.
    void SetOutputDirectory(std::string directory) { outputDirectory_ = std::move(directory); }
    // Names the document by its absolute path, in the output directory.
    void OnResultsSaved(const std::string& fileName);
    // The run's figures all the same, headed "Results not saved" and where they were kept.
    void OnResultsNotSaved(const std::string& recoveryFile);

    // Ends a line that a failed test left open.
    void Finish();

    const std::vector<DocumentSummary>& Documents() const { return documents_; }
    // Runs whose document could not be saved.
    const std::vector<DocumentSummary>& Unsaved() const { return unsaved_; }
    // Every mode test of the run so far, for the cost per voice.
    const bench::VoiceCostCollector& VoiceCosts() const { return voiceCosts_; }
    void ClearVoiceCosts() { voiceCosts_.Clear(); }

  private:
    void Show(const std::string& line);

    std::ostream& out_;
    bool redraw_;
    std::size_t shownLength_ = 0;      // of the line being redrawn; 0 when none is open
    int tenthsShown_ = 0;              // without redraw: tenths of the test's time told so far
    bool transient_ = false;           // the open line is the calibration notice
    std::ostream* summary_ = nullptr;  // where documents' summaries go as they are saved
    std::string outputDirectory_;
    std::vector<std::string> machine_;
    std::vector<SetSummary> pendingSets_;  // of the run in progress
    std::vector<DocumentSummary> documents_;
    std::vector<DocumentSummary> unsaved_;
    bench::VoiceCostCollector voiceCosts_;
};

}  // namespace kalvona::bench_app
