#include "analyzer/analysis.h"

#include <cmath>
#include <limits>

namespace kalvona::analyzer {
namespace {

// The statistic rounded to single precision, which the test uses. A value beyond the
// range of a float is an overflow, as it was for the original program.
float ToSingle(double value) {
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        throw EMathError("Floating point overflow");
    return static_cast<float>(value);
}

}  // namespace

std::string FailureMessage(const QString& testMode, int rejected, int count) {
    return "Test Failed. Too many random data in : " + testMode.toStdString() + " - " +
           std::to_string(rejected) + " in compare of limit " + std::to_string(count);
}

void AnalyseSet(TResultsSet& set, const TMessageSink& report, std::vector<TCycleRecord>* cycles) {
    const int n = set.Count();
    const int failureThreshold = static_cast<int>(std::floor(kFailureShare * n));
    const int cap = static_cast<int>(std::floor((1 - kConfidenceLevel) * n));
    int total = 0;
    while (true) {
        const float m = ToSingle(set.Mean());
        const float s = ToSingle(set.StandardDeviation());
        const double cdf = NormalCdf(m);
        const double p = cdf + kConfidenceLevel * (1 - cdf);
        const double z = NormalQuantile(p, report);
        const double limit = z * s;
        const auto isOutlier = [m, limit](const TResult& result) {
            return result.Value - m > limit;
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
        set.Results.RemoveIf(isOutlier);
    }
}

void AnalyseResults(TResultsCollection& after, const TMessageSink& report) {
    int i = 0;
    do {
        AnalyseSet(after.Sets.Items(i), report);
        ++i;
    } while (i < after.Sets.Count());
}

}  // namespace kalvona::analyzer
