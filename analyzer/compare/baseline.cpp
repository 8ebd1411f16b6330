/*
 * Turns a set's readings into an effective sample count, and a set's mean into a percent change
 * against a baseline set with a 95 % interval and a verdict. The table-wide CompareWithBaseline
 * builds a TSetSummary from each row's analysed mean, deviation and effective count. It pairs that
 * row with the baseline document's row of the same mode and buffer count and stores the result in
 * the row's change.
 */
#include "analyzer/compare/baseline.h"

#include <algorithm>
#include <cmath>

#include "analyzer/compare/comparison_table.h"

namespace kalvona::analyzer {
namespace {

// The two-sided 95 % quantile of the normal distribution.
constexpr double kZ95 = 1.959964;
// Beyond this the readings are taken as one long drift: n / 39 at the least.
constexpr double kMaxAutocorrelation = 0.95;

// The relative variance of a set's mean: its own standard error and the between-run floor.
double RelativeVariance(const TSetSummary& set) {
    double within = 0;
    // A set whose deviation is NaN (one reading) or that has no effective readings carries only
    // the floor. For example, deviation 2, 25 effective readings and mean 10 give 4 / 25 / 100 =
    // 0.0016, plus 0.01.
    if (std::isfinite(set.deviation) && set.effectiveSamples > 0)
        within = set.deviation * set.deviation / set.effectiveSamples / (set.mean * set.mean);
    return within + kBetweenRunDeviation * kBetweenRunDeviation;
}

}  // namespace

double EffectiveSamples(std::span<const double> samples) {
    const auto n = static_cast<double>(samples.size());
    if (samples.size() < 2) return n;
    double mean = 0;
    for (const double v : samples) mean += v;
    mean /= n;
    double variance = 0;
    double lagged = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        variance += (samples[i] - mean) * (samples[i] - mean);
        if (i > 0) lagged += (samples[i] - mean) * (samples[i - 1] - mean);
    }
    // All readings are equal, so there is no correlation to measure and the count stays n.
    if (variance <= 0) return n;
    // A negative r is taken as 0, so the count never exceeds n; r = 0.5 with n = 100 gives 100 ×
    // 0.5 / 1.5 ≈ 33.3.
    const double r = std::clamp(lagged / variance, 0.0, kMaxAutocorrelation);
    return n * (1 - r) / (1 + r);
}

std::optional<TChange> CompareWithBaseline(const TSetSummary& set, const TSetSummary& baseline) {
    // Written as negated tests so that a NaN mean also gives none.
    if (!(set.mean > 0) || !(baseline.mean > 0) || !std::isfinite(set.mean) ||
        !std::isfinite(baseline.mean))
        return std::nullopt;
    const double ratio = std::log(set.mean / baseline.mean);
    const double error = std::sqrt(RelativeVariance(set) + RelativeVariance(baseline));
    TChange change;
    change.percent = (set.mean / baseline.mean - 1) * 100;
    change.lowPercent = std::expm1(ratio - kZ95 * error) * 100;
    change.highPercent = std::expm1(ratio + kZ95 * error) * 100;
    // With only the floor on both sides the error is √0.02 ≈ 0.141, so the interval is ±0.277 in
    // the logarithm. A mean 30 % above the baseline then gives about −1.5 % to +71 %, which is not
    // significant.
    change.significant = change.lowPercent > 0 || change.highPercent < 0;
    return change;
}

void CompareWithBaseline(TComparisonTable& table, const std::string& baseline) {
    table.baseline = baseline;
    const auto summary = [](const TComparisonRow& row) {
        return TSetSummary{row.meanAfter, row.deviationAfter, row.effectiveSamples};
    };
    for (TComparisonRow& row : table.rows) {
        // The baseline's own rows get no change. The baseline is matched by the exact text of its
        // file name, and the first row with the same mode and buffer count is used.
        if (row.file == baseline) continue;
        const auto base =
            std::find_if(table.rows.begin(), table.rows.end(), [&](const TComparisonRow& other) {
                return other.file == baseline && other.mode == row.mode &&
                       other.buffers == row.buffers;
            });
        if (base == table.rows.end()) continue;
        if (const std::optional<TChange> change = CompareWithBaseline(summary(row), summary(*base)))
            row.change = *change;
    }
}

const char* VerdictText(bool significant) {
    return significant ? "significant" : "no significant difference";
}

}  // namespace kalvona::analyzer
