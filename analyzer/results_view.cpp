/*
 * Builds the six texts above a set's grid column and runs the open sequence: load the document,
 * fill both collections from its bound results, then analyse the second collection.
 */
#include "analyzer/results_view.h"

#include "analyzer/analysis.h"
#include "analyzer/number_format.h"
#include "analyzer/results_binding.h"

namespace kalvona::analyzer {

std::array<QString, 6> GridColumnTexts(const TResultsSet& before, const TResultsSet& after) {
    return {before.TestMode,
            before.DeviceName,
            before.nBuffers,
            before.SampleRate,
            FormatGridNumber(after.Mean()),
            FormatGridNumber(after.StandardDeviation())};
}

void ReadAndAnalyse(const std::string& path, TXMLDocument& document, TResultsCollection& before,
                    TResultsCollection& after, const TMessageSink& report) {
    document.LoadFromFile(path);
    // Both collections are filled before AnalyseResults reads `after`.
    LoadResults(BindTestResults(document), before, after);
    AnalyseResults(after, report);
}

}  // namespace kalvona::analyzer
