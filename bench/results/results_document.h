// The results document: the XML file into which a run's measured series are written and
// which KalvonaDataAnalyzer reads.
//
//   <TestResults>
//     Version, DateTime, CPU, Wave
//     ResultsSet (empty test), then one ResultsSet per mode test that ran
//       TestMode, DeviceName, nBuffers, SampleRate, Result/Data per sample
//
// The driver builds one ResultsSet per test while it runs; ResultsWriter::SaveResults
// puts the chosen ones into a document, writes it into the output directory (the current
// directory unless set) and starts the analyzer on it.
#pragma once

#include <tinyxml.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bench/plan/bench_settings.h"
#include "bench/results/results_time.h"
#include "bench/results/run_reporter.h"
#include "platform/ui/user_interface.h"

namespace kalvona {

inline constexpr const char* kResultsVersion = "Kalvona: CPU Utilization test v 1.24";
inline constexpr const char* kStylesheetFileName = "dataresults.xsl";
inline constexpr const char* kAnalyzerProgram = "KalvonaDataAnalyzer";

// A CPU-load sample in percent as the document stores it: printf's "%3.8f" with a point
// as decimal separator whatever the locale (100.00000000, 0.01000000).
std::string FormatSample(double sample);

// One ResultsSet element as a test fills it: first its four header elements, then one
// Result holding one Data element per sample.
class ResultsSet {
  public:
    ResultsSet() : element_("ResultsSet") {}

    // Appends TestMode, DeviceName, nBuffers and SampleRate, in this order. The empty
    // test passes "Empty CPU test" with 0 buffers and rate 0; a mode test its mode's name,
    // the effective buffer count and the requested rate.
    void PutHeader(const std::string& testMode, const std::string& deviceName, int nBuffers,
                   int sampleRate);

    // Appends <Result><Data>sample</Data></Result>.
    void AppendResult(double sample);
    // Appends one Result per sample, in order (a SampleStore converts to the span).
    void AppendResults(std::span<const float> samples);

    const TiXmlElement& Element() const { return element_; }

  private:
    TiXmlElement element_;
};

// The document of one run in memory: the declaration, the stylesheet instruction and
// TestResults with the header elements and `sets` in their order (the empty test's, then each
// selected mode's in plan order).
TiXmlDocument BuildResultsDocument(std::span<const ResultsSet* const> sets, bool externalWave,
                                   const std::string& dateTime, const std::string& cpuDescription);

// The sets of a run's document: the empty test's, then that of each mode `modes` selects, in
// plan order; `modeSets` holds one set per row of TestModes().
std::vector<const ResultsSet*> DocumentSets(const ModeSelection& modes, const ResultsSet& emptyTest,
                                            std::span<const ResultsSet> modeSets);

// The installed dataresults.xsl, as platform::FindInstalledDataFile finds it: beside our own
// executable, else in ../share/kalvona relative to it. Empty when there is none.
std::string FindInstalledStylesheet();

// Whether `bytes` are a whole results document as PrintXmlDocument writes it (they end with
// the root's end tag and the line end): what a save killed after writing left behind.
bool IsCompleteResultsDocument(std::string_view bytes);

// Where a run's results go when the document cannot be saved where it belongs: the
// temporary folder ($TMPDIR, else /tmp), then the home folder ($HOME). Absolute names.
std::vector<std::string> RecoveryDirectories();

// Saves results documents for the main window, which owns one for the program's life. As a
// run's first reporter it saves each document the driver hands it (OnDocument).
class ResultsWriter final : public bench::RunReporter {
  public:
    // `cpuDescription` is the text of the CPU element ("%s %.2f Mhz" of the processor, or
    // "Unknown CPU (faulure)").
    // The text is kept as SafeDisplayText makes it, so the document and its JSON agree.
    explicit ResultsWriter(const std::string& cpuDescription);

    // Where the time of saving comes from; the system's local time unless set.
    void SetTimeSource(LocalTimeSource source) { timeSource_ = std::move(source); }
    // Where boxes and the launch go; nullptr (the default) means CurrentUserInterface()
    // at the time of each save.
    void SetUserInterface(platform::UserInterface* ui) { ui_ = ui; }
    // The analyzer to start: a name looked up by platform::FindProgram (beside our own
    // executable, then on PATH) or a path.
    void SetAnalyzerProgram(std::string program) { analyzerProgram_ = std::move(program); }
    // The directory the documents, their companions and the stylesheet copy go into; empty
    // (the default): the current directory. The names the writer tells stay the documents'
    // own names (RunDocument::fileName), relative to this directory.
    void SetOutputDirectory(std::string directory) { outputDirectory_ = std::move(directory); }
    const std::string& OutputDirectory() const { return outputDirectory_; }
    // The stylesheet copied beside each document that has none; empty for no copy.
    // Unless set, FindInstalledStylesheet() is asked at each save.
    void SetStylesheetSource(std::string path) { stylesheetSource_ = std::move(path); }

    // Files whose names must stay free beside each document: with ".json", a document is
    // only saved as X.xml when X.json is free too, and X.json is taken with it (an empty file
    // of ours, named in the RunDocument's reservedCompanions) so that its JSON twin finds it
    // free. SaveResults alone leaves such a reservation for its caller to fill or remove.
    void SetCompanionExtensions(std::vector<std::string> extensions) {
        companionExtensions_ = std::move(extensions);
    }
    // What the user is told besides boxes (a numbered name, a recovered document, where the
    // results were kept): each text is logged and handed to `notice`; unless set, printed on
    // stderr as "KalvonaCpuBench: <text>".
    void SetNoticeSink(std::function<void(const std::string&)> notice) {
        notice_ = std::move(notice);
    }
    // Where the results are kept when a document cannot be saved; RecoveryDirectories()
    // unless set.
    void SetRecoveryDirectories(std::vector<std::string> directories) {
        recoveryDirectories_ = std::move(directories);
    }

    const std::string& CpuDescription() const { return cpuDescription_; }

    // Where the results of the last SaveResults that could not save its document were kept
    // (an absolute file name); empty when they could not be kept either or the save worked.
    const std::string& LastRecoveryFile() const { return lastRecoveryFile_; }

    // Writes the run's document into the output directory as "Kalvona_<date>_<time>.xml"
    // ("Batch_Kalvona_..." when `batch`), then starts the analyzer with the file name as its
    // only argument. Only the three mode flags of `settings` are read.
    //
    // Nothing is ever replaced: when the name is taken (by an earlier document of the same
    // second, another run saving at the same moment, anything else) the document gets the
    // first free numbered name, "Kalvona_<date>_<time>_2.xml" and so on, and a notice says
    // so. The document appears complete or not at all (WriteNewFileAtomically). A complete
    // document that a killed save left as a temporary is kept as "<name>.recovered.xml"
    // and named in a notice.
    //
    // Failures are shown to the user, never thrown. A document that cannot be written:
    // "Cannot save <name>" and, on the next line, the system's reason, titled "Error"; the
    // same is logged ("ERROR: Cannot save <name>: <reason>"), and the document is written
    // to the first recovery directory that takes it, whose file the box names (and
    // LastRecoveryFile gives). Anything unexpected: "Exception (I/O) error (SaveResults)."
    // titled "Exception error". In each case the analyzer is not started. A missing
    // analyzer or stylesheet is not reported. Returns the file name (relative to the output
    // directory), or an empty string when nothing was saved (the driver does not need it;
    // command-line runs print it).
    std::string SaveResults(std::span<const ResultsSet* const> sets, bool batch, bool externalWave);

    // Saves `document` as SaveResults does and writes what became of it into `document`.
    void OnDocument(bench::RunDocument& document) override;

  private:
    // SaveResults, telling the moment of saving in `savedAt`.
    std::string Save(std::span<const ResultsSet* const> sets, bool batch, bool externalWave,
                     LocalTime& savedAt);
    platform::UserInterface& Ui() const;
    // `name` as reached from the current directory: in the output directory.
    std::string InOutputDirectory(const std::string& name) const;
    void Notice(const std::string& text) const;
    // Keeps, as "<name>.recovered.xml", each complete document that a killed save left under
    // its temporary name in `directory`, and tells of each; removes the other leftovers.
    void RecoverInterruptedSaves(const std::string& directory) const;
    // Writes `bytes` under `fileName` in the first recovery directory that takes them; the
    // absolute file name, or empty.
    std::string KeepForRecovery(const std::string& fileName, std::string_view bytes) const;

    std::string cpuDescription_;
    std::string outputDirectory_;
    std::vector<std::string> companionExtensions_;
    std::function<void(const std::string&)> notice_;
    std::optional<std::vector<std::string>> recoveryDirectories_;
    std::string lastRecoveryFile_;
    std::vector<std::string> lastReservedCompanions_;
    LocalTimeSource timeSource_ = CurrentLocalTime;
    platform::UserInterface* ui_ = nullptr;
    std::string analyzerProgram_ = kAnalyzerProgram;
    std::optional<std::string> stylesheetSource_;
};

}  // namespace kalvona
