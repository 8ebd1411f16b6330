#include "analyzer/reader/results_view.h"

#include <limits>

#include "analyzer/reader/analysis.h"
#include "analyzer/reader/number_format.h"
#include "analyzer/reader/results_reader.h"

namespace kalvona::analyzer {

std::array<QString, 6> GridColumnTexts(const TResultsSet& before, const TResultsSet& after) {
    return {before.TestMode,
            before.DeviceName,
            before.nBuffers,
            before.SampleRate,
            after.Count() > 0 ? FormatGridNumber(after.Mean()) : QString::fromUtf8(kNoSamples),
            after.Count() > 1 ? FormatGridNumber(after.StandardDeviation())
                              : QString::fromUtf8(kUndefined)};
}

double MeanOrNaN(const TResultsSet& set) {
    return set.Count() > 0 ? set.Mean() : std::numeric_limits<double>::quiet_NaN();
}

double DeviationOrNaN(const TResultsSet& set) {
    return set.Count() > 1 ? set.StandardDeviation() : std::numeric_limits<double>::quiet_NaN();
}

void ReadAndAnalyse(const std::string& path, TResultsCollection& before, TResultsCollection& after,
                    const TMessageSink& report, TOutlierRule rule) {
    ReadResultsFile(path, before, after);
    AnalyseResults(after, report, rule);
}

}  // namespace kalvona::analyzer
