// The outlier analysis: removes high outlying samples from every set of a results
// collection by a one-sided test on the normal distribution, cycle after cycle, and
// reports the sets that hold too many of them.
#pragma once

#include <string>
#include <vector>

#include "analyzer/results_model.h"
#include "analyzer/stat.h"

namespace kalvona::analyzer {

inline constexpr double kConfidenceLevel = 0.95;
inline constexpr double kFailureShare = 0.1;

// What one analysis cycle of a set computed; for the tests and the timing tool.
struct TCycleRecord {
    float mean = 0;
    float deviation = 0;
    double z = 0;
    double limit = 0;
    int rejected = 0;
};

// "Test Failed. Too many random data in : <mode> - <rejected> in compare of limit <count>".
std::string FailureMessage(const QString& testMode, int rejected, int count);

// Analyses one set in place. Each cycle takes the mean m and the sample standard deviation
// s, each rounded to single precision, finds z with NormalCdf(z) = P + 0.95 (1 - P) where
// P = NormalCdf(m), and counts the samples v with v - m > z s. When the count over all
// cycles exceeds floor(0.1 N) (N: the count at the start) the set has failed: `report` gets
// FailureMessage and the cycle removes nothing. Otherwise, while that count stays below
// floor(0.05 N), the cycle's rejected samples are removed in one pass and another cycle
// follows. Throws EMathError when the set has fewer than two samples, or a statistic
// leaves the range of its type. Returns the cycles, when `cycles` is given.
void AnalyseSet(TResultsSet& set, const TMessageSink& report,
                std::vector<TCycleRecord>* cycles = nullptr);

// Analyses every set of `after`, in order, starting with set 0 without first checking that
// there is one: a collection without sets throws EListError. An error in a set ends the
// whole analysis; the sets before it stay analysed, the rest as they were.
void AnalyseResults(TResultsCollection& after, const TMessageSink& report);

}  // namespace kalvona::analyzer
