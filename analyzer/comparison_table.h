// Several results documents side by side: every set of every document with what the grid
// shows of it, and its load above its own document's empty test. The comparison window draws
// it and `--compare` writes it as CSV.
//
// Each document is read and analysed exactly as the main window reads one (the same binding,
// model and outlier analysis), so a row's "after" figures are the grid's. A document that
// cannot be read, cannot be analysed or has no empty test is left out and named, with its
// reason, among the failures; the others are still compared.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "analyzer/analysis.h"

namespace kalvona::analyzer {

inline constexpr const char* kEmptyTestMode = "Empty CPU test";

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

    bool IsEmptyTest() const { return mode == QLatin1String(kEmptyTestMode); }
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
    int documentsRead = 0;
};

// Reads, analyses (by `rule`) and tabulates `files` in the order given.
TComparisonTable ReadComparison(const std::vector<std::string>& files,
                                TOutlierRule rule = TOutlierRule::Normal);

// The table as RFC 4180 CSV: a header row, then one record per row, CR LF after every
// record, fields quoted only when they hold a comma, a double quote, CR or LF (quotes
// doubled), UTF-8. Numbers are written with a point and as many digits as it takes to read
// back the same double (12.25, 0.1, 3.0000000000000004):
//   file,device,mode,buffers,sample_rate,samples_before,samples_after,
//   mean_before,mean_after,deviation_after,mean_minus_empty
std::string ComparisonCsv(const TComparisonTable& table);

// One field as RFC 4180 wants it.
std::string CsvField(const std::string& text);

// The one message about what was left out of a comparison and the analysis's warnings:
//   "Left out of the comparison:\n<file>: <reason>\n..." then "\n<warnings>"; empty when
// there is nothing to tell.
std::string ComparisonMessage(const TComparisonTable& table);

}  // namespace kalvona::analyzer
