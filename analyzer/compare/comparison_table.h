// Several results documents side by side: every set of every document with what the grid
// shows of it, and its load above its own document's empty test. The comparison window draws
// it and `--compare` writes it as CSV.
//
// Each document is read and analysed exactly as the main window reads one (the same binding,
// model and outlier analysis), so a row's "after" figures are the grid's. A document that
// cannot be read, cannot be analysed or has no empty test is left out and named, with its
// reason, among the failures; the others are still compared.
//
// Where the benchmark saved its JSON beside a document (run_json_reader.h), each row also
// holds the set's sound share and mixing thread's core share, and the table the cost per
// voice of every device, mixer setting and mode. A JSON that cannot be read is named among
// the warnings and left out; the document is still compared.
#pragma once

#include <QString>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/compare/baseline.h"
#include "analyzer/reader/analysis.h"
#include "results_format/results_format.h"

namespace kalvona::analyzer {

inline constexpr const char* kEmptyTestMode = results_format::kEmptyTestMode.data();

// One set of one document.
struct TComparisonRow {
    std::string file;  // as it was given
    QString device;
    QString mode;
    int buffers = 0;     // nBuffers
    int sampleRate = 0;  // Hz, as requested
    int samplesBefore = 0;
    int samplesAfter = 0;
    // NaN where the set has too few samples (none for a mean, fewer than two for a deviation).
    double meanBefore = 0;      // percent
    double meanAfter = 0;       // percent, after the outlier analysis
    double deviationAfter = 0;  // percent, sample standard deviation after the analysis
    // meanAfter minus the meanAfter of the document's empty test (0 for that test itself):
    // the load the sound costs on top of the idle machine.
    double meanMinusEmpty = 0;
    // The document's buffer count: the largest nBuffers of its mode tests. The empty test
    // plays nothing (its nBuffers is 0) but is drawn against the run it belongs to.
    int runBuffers = 0;
    // From the JSON beside the document; NaN without one (or without the figure).
    double soundPercent = std::numeric_limits<double>::quiet_NaN();      // percent of the machine
    double mixerCorePercent = std::numeric_limits<double>::quiet_NaN();  // percent of one core
    QString setting;  // the mixer settings the run recorded; empty without them
    // The sound time the benchmark fits the cost per voice to, processor µs per second; NaN
    // without it. `saturation` says why the mixer did not keep up (empty when it did).
    double soundUs = std::numeric_limits<double>::quiet_NaN();
    QString saturation;
    // The machine the document was measured on (MachineLabel: host name and processor model);
    // empty without a JSON to tell it.
    QString machine;
    // When the document was saved ("2026-12-14 16:00:00"): from its JSON, else from its file
    // name (the benchmark names documents by their moment); empty when neither tells it.
    QString date;
    // The readings after the analysis as independent ones would count (EffectiveSamples).
    double effectiveSamples = 0;
    // Against the baseline's set of the same mode and buffer count (baseline.h); none for
    // the baseline's own sets and where the baseline lacks the set.
    std::optional<TChange> change;

    bool IsEmptyTest() const { return mode == QLatin1String(kEmptyTestMode); }
};

// The cost per voice of one device, mixer setting and mode: the line the benchmark fitted
// over the most buffer counts among the documents' JSON (a batch's last step holds the line
// over all its steps).
struct TVoiceCostRow {
    std::string file;  // the document whose JSON holds it
    QString device;
    QString machine;  // as TComparisonRow::machine
    QString setting;
    QString mode;
    int points = 0;
    bool valid = false;
    QString reason;             // why there is no line
    double costPerVoiceUs = 0;  // processor µs per second of sound
    double intervalLowUs = 0;   // its 95 % interval
    double intervalHighUs = 0;
    double fixedCostUs = 0;
    double voicesPerCore = std::numeric_limits<double>::quiet_NaN();
    bool projected = false;  // voicesPerCore lies beyond the largest count measured
    std::vector<int> saturatedCounts;     // left out of the line: the mixer did not keep up
    std::optional<int> measuredCapacity;  // the largest count that kept up
    QString stopReason;                   // why a capacity ramp ended
};

struct TComparisonFailure {
    std::string file;
    std::string reason;
};

struct TComparisonTable {
    std::vector<TComparisonRow> rows;  // document by document, sets in document order
    std::vector<TComparisonFailure> failures;
    // The analysis's warnings ("Test Failed. Too many random data in : ..."), each after
    // "<file>: ".
    std::vector<std::string> warnings;
    std::vector<TVoiceCostRow> voiceCosts;  // in order of first appearance
    int documentsRead = 0;
    int documentsWithJson = 0;  // whose JSON was read
    // The documents read without a JSON (none beside them, or one that was left out): the
    // views drawn from the JSON name them instead of leaving them out in silence.
    std::vector<std::string> withoutJson;
    std::string baseline;       // the document every set was compared with
};

// Reads, analyses (by `rule`) and tabulates `files` in the order given, and compares every
// set with the `baseline` document's (one of `files`; empty: the first document read).
TComparisonTable ReadComparison(const std::vector<std::string>& files,
                                TOutlierRule rule = TOutlierRule::Normal,
                                const std::string& baseline = {});

// The table as RFC 4180 CSV: a header row, then one record per row, CR LF after every
// record, fields quoted only when they hold a comma, a double quote, CR or LF (quotes
// doubled), UTF-8. Numbers are written with a point and as many digits as it takes to read
// back the same double (12.25, 0.1, 3.0000000000000004):
//   file,device,mode,buffers,sample_rate,samples_before,samples_after,
//   mean_before,mean_after,deviation_after,mean_minus_empty,
//   sound_percent,mixer_core_percent,setting,cost_per_voice_us,cost_per_voice_low_us,
//   cost_per_voice_high_us,voices_per_core,voices_per_core_projected,
//   change_percent,change_low_percent,change_high_percent,significant,machine
// sound_percent to voices_per_core_projected come from the JSON beside the document and are empty without one; the cost
// columns hold the line of the row's device, setting and mode (TVoiceCostRow), empty for the
// empty test. voices_per_core_projected is 1 or 0. The change columns compare the row's set
// with the baseline's (baseline.h): significant is yes or no, all four empty for the
// baseline's own sets and sets the baseline lacks. machine (last, so that readers of the
// older columns keep working) names the machine from the JSON (MachineLabel), empty without
// one.
std::string ComparisonCsv(const TComparisonTable& table);

// A machine as the comparison names it: "host (processor model)", either alone when the
// other is unknown; empty when both are.
QString MachineLabel(const QString& hostName, const QString& processorModel);

// The moment in a benchmark's document name ("..._Monday_14_December_2026_16_00_00.xml" ->
// "2026-12-14 16:00:00"); empty when the name holds none.
QString DateFromFileName(const std::string& file);

// The cost per voice of `row`'s device, setting and mode; nullptr when no JSON told it.
const TVoiceCostRow* FindVoiceCost(const TComparisonTable& table, const TComparisonRow& row);

// One field as RFC 4180 wants it.
std::string CsvField(const std::string& text);

// The one message about what was left out of a comparison and the analysis's warnings:
//   "Left out of the comparison:\n<file>: <reason>\n..." then "\n<warnings>"; empty when
// there is nothing to tell.
std::string ComparisonMessage(const TComparisonTable& table);

}  // namespace kalvona::analyzer
