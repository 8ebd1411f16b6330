// What the analyzer shows of a results document, shared by the window and the command
// line: the grid's row titles and column texts, and the read-and-analyse sequence.
#pragma once

#include <QString>
#include <array>
#include <string>

#include "analyzer/results_model.h"
#include "analyzer/stat.h"
#include "analyzer/xml_document.h"

namespace kalvona::analyzer {

inline constexpr std::array<const char*, 6> kRowTitles = {
    "Testing Mode", "Device Name",          "Number of Buffers",
    "Sample Rate",  "Mean of Distribution", "Standard Deviation",
};

// The first grid row of samples; sample j stands in row kFirstSampleRow + j.
inline constexpr int kFirstSampleRow = 6;

// Rows 0 to 5 of a set's grid column: the texts of the set as read and the mean and
// standard deviation of the analysed set in the grid's number format. Throws EMathError
// when the analysed set has fewer than two samples.
std::array<QString, 6> GridColumnTexts(const TResultsSet& before, const TResultsSet& after);

// Reads the document at `path` (the file's name as the system's bytes) into `document` and both
// (empty) collections and analyses `after`, reporting the analysis messages to `report`: the
// window's open flow without the window. Throws what any step throws; what was done before stays.
void ReadAndAnalyse(const std::string& path, TXMLDocument& document, TResultsCollection& before,
                    TResultsCollection& after, const TMessageSink& report);

}  // namespace kalvona::analyzer
