#include "analyzer/reader/analysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kalvona::analyzer {
std::string FailureMessage(const QString& testMode, int rejected, int count) {
    return "Test Failed. Too many random data in : " + testMode.toStdString() + " - " +
           std::to_string(rejected) + " in compare of limit " + std::to_string(count);
}

void AnalyseSet(TResultsSet& set, const TMessageSink& report, std::vector<TCycleRecord>* cycles) {
    const int n = set.Count();
    if (n < 2) return;
    const int failureThreshold = static_cast<int>(std::floor(kFailureShare * n));
    const int cap = static_cast<int>(std::floor((1 - kConfidenceLevel) * n));
    int total = 0;
    while (true) {
        // In double precision: a mean rounded to a float lies beside equal samples (0.01 is
        // held as 0.0099999998), and a deviation of 0 would then put every one of them above
        // the limit. Samples that are all equal have no outlier, whatever rounding leaves.
        const double m = set.Mean();
        const bool allEqual = std::adjacent_find(set.Results.begin(), set.Results.end(),
                                                 [](const TResult& a, const TResult& b) {
                                                     return a.Value != b.Value;
                                                 }) == set.Results.end();
        const double s = allEqual ? 0.0 : set.StandardDeviation();
        const double cdf = NormalCdf(m);
        const double p = cdf + kConfidenceLevel * (1 - cdf);
        const double z = NormalQuantile(p, report);
        const double limit = z * s;
        const auto isOutlier = [m, limit, allEqual](const TResult& result) {
            return !allEqual && result.Value - m > limit;
        };
        int rejected = 0;
        for (const TResult& result : set.Results)
            if (isOutlier(result)) ++rejected;
        if (cycles) cycles->push_back({m, s, z, limit, rejected});

        total += rejected;
        if (total > failureThreshold) {
            if (report) report(FailureMessage(set.TestMode, total, n));
            return;
        }
        if (total >= cap || rejected == 0) return;
        std::erase_if(set.Results, isOutlier);
    }
}

namespace {

double Median(std::vector<double> values) {
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                     values.end());
    const double high = values[middle];
    if (values.size() % 2 == 1) return high;
    const double low =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return low + (high - low) / 2;
}

}  // namespace

int AnalyseSetRobust(TResultsSet& set) {
    if (set.Count() < 3) return 0;
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(set.Count()));
    for (const TResult& result : set.Results) values.push_back(result.Value);
    const double median = Median(values);
    double meanAbsolute = 0;
    for (double& value : values) {
        value = std::fabs(value - median);
        meanAbsolute += value;
    }
    meanAbsolute /= static_cast<double>(values.size());
    const double mad = Median(std::move(values));
    // 1.2533 = sqrt(pi / 2): the mean absolute deviation of normal data times it is the
    // standard deviation, as the MAD times 1.4826 is.
    const double spread = mad > 0 ? kMadToDeviation * mad : 1.2533 * meanAbsolute;
    if (!(spread > 0) || !std::isfinite(spread)) return 0;
    const double limit = kRobustThreshold * spread;
    return static_cast<int>(std::erase_if(set.Results, [median, limit](const TResult& result) {
        return result.Value - median > limit;
    }));
}

void AnalyseResults(TResultsCollection& after, const TMessageSink& report, TOutlierRule rule) {
    // The window has always refused a document without sets here, with the error of a
    // list read at index 0 ("List index out of bounds (0)").
    if (after.Sets.empty()) throw EListError(0);
    for (TResultsSet& set : after.Sets) {
        if (rule == TOutlierRule::Robust) {
            AnalyseSetRobust(set);
        } else {
            AnalyseSet(set, report);
        }
    }
}

}  // namespace kalvona::analyzer
