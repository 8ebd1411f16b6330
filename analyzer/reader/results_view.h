// What the analyzer shows of a results document, shared by the window and the command
// line: the grid's row titles and column texts, and the read-and-analyse sequence.
#pragma once

#include <QString>
#include <array>
#include <string>

#include "analyzer/reader/analysis.h"
#include "analyzer/reader/results_model.h"
#include "analyzer/reader/stat.h"
#include "analyzer/reader/xml_document.h"

namespace kalvona::analyzer {

inline constexpr std::array<const char*, 6> kRowTitles = {
    "Testing Mode", "Device Name",          "Number of Buffers",
    "Sample Rate",  "Mean of Distribution", "Standard Deviation",
};

// The first grid row of samples; sample j stands in row kFirstSampleRow + j.
inline constexpr int kFirstSampleRow = 6;

// What the grid shows for a statistic a set cannot have: the mean of a set without samples,
// the deviation of one with fewer than two.
inline constexpr const char* kNoSamples = "(no samples)";
inline constexpr const char* kUndefined = "(undefined)";

// Rows 0 to 5 of a set's grid column: the texts of the set as read and the mean and
// standard deviation of the analysed set in the grid's number format (kNoSamples and
// kUndefined where the set has too few samples for them).
std::array<QString, 6> GridColumnTexts(const TResultsSet& before, const TResultsSet& after);

// The set's mean and sample standard deviation, NaN where it has too few samples.
double MeanOrNaN(const TResultsSet& set);
double DeviationOrNaN(const TResultsSet& set);

// Reads the document at `path` (the file's name as the system's bytes) into both (empty)
// collections and analyses `after` by `rule`, reporting the analysis messages to `report`:
// the window's open flow without the window. Throws what any step throws; what was done
// before stays.
void ReadAndAnalyse(const std::string& path, TResultsCollection& before, TResultsCollection& after,
                    const TMessageSink& report, TOutlierRule rule = TOutlierRule::Normal);

}  // namespace kalvona::analyzer
