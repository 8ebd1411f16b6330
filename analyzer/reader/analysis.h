// The outlier analysis: removes high outlying samples from every set of a results
// collection by a one-sided test on the normal distribution, cycle after cycle, and
// reports the sets that hold too many of them.
#pragma once

#include <string>
#include <vector>

#include "analyzer/reader/results_model.h"
#include "analyzer/reader/stat.h"

namespace kalvona::analyzer {

// The two ways of finding outliers. `Normal` is the analyzer's own rule, which the grid and
// the window show unless the user picks the other; `Robust` is offered beside it because
// the normal rule removes nothing from most ordinary series (see AnalyseSet).
enum class TOutlierRule { Normal, Robust };

// The robust rule's threshold in robust standard deviations (the median absolute
// deviation times 1.4826, which equals the standard deviation for normal data).
inline constexpr double kRobustThreshold = 3.5;
inline constexpr double kMadToDeviation = 1.4826;

inline constexpr double kConfidenceLevel = 0.95;
inline constexpr double kFailureShare = 0.1;

// What one analysis cycle of a set computed; for the tests and the timing tool.
struct TCycleRecord {
    double mean = 0;
    double deviation = 0;
    double z = 0;
    double limit = 0;
    int rejected = 0;
};

// "Test Failed. Too many random data in : <mode> - <rejected> in compare of limit <count>".
std::string FailureMessage(const QString& testMode, int rejected, int count);

// Analyses one set in place. Each cycle takes the mean m and the sample standard deviation
// s (double precision; s is 0 when all samples are equal, and then none is removed), finds z with
// NormalCdf(z) = P + 0.95 (1 - P) where P = NormalCdf(m), and counts the samples v with v - m > z
// s. When the count over all cycles exceeds floor(0.1 N) (N: the count at the start) the set has
// failed: `report` gets FailureMessage and the cycle removes nothing. Otherwise, while that count
// stays below floor(0.05 N), the cycle's rejected samples are removed in one pass and another cycle
// follows. A set of fewer than two samples has no deviation to test against and is left as
// it is. Throws EMathError when a statistic leaves the range of a double. Returns the
// cycles, when `cycles` is given.
//
// Note what this rule does at ordinary loads: z grows with the mean m in percent (1.96 at
// 0 %, 4.53 at 4 %, 6.25 from about 5 % on, where the quantile search stops), and at most
// floor(N / 20) - 1 samples can ever go, so it removes nothing from a set of fewer than 40
// samples and rarely anything from a series whose mean is above a few percent.
void AnalyseSet(TResultsSet& set, const TMessageSink& report,
                std::vector<TCycleRecord>* cycles = nullptr);

// The robust rule, one pass: with M the median of the set and D its median absolute
// deviation from M, removes every sample v with v - M > 3.5 x 1.4826 x D (only samples
// above the rest, as the normal rule). When D is 0 (more than half the samples equal), the
// mean absolute deviation from M times 1.2533 stands in for 1.4826 D; when that is 0 too,
// all samples are equal and none is removed. Sets of fewer than three samples are left
// as they are. Returns the number removed.
int AnalyseSetRobust(TResultsSet& set);

// Analyses every set of `after` by `rule`, in order, starting with set 0 without first
// checking that there is one: a collection without sets throws EListError. An error in a
// set ends the whole analysis; the sets before it stay analysed, the rest as they were.
void AnalyseResults(TResultsCollection& after, const TMessageSink& report,
                    TOutlierRule rule = TOutlierRule::Normal);

}  // namespace kalvona::analyzer
