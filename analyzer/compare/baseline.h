// Whether a set differs from the baseline's set of the same mode and buffer count, and by how
// much: the change of its mean in percent with a 95 % interval and a verdict, "significant"
// or "no significant difference".
//
// The readings of one set are neither independent nor the whole uncertainty:
// - neighbouring readings are correlated (the mixer's load moves slowly), so a set of n
//   readings tells as much as n (1 − r) / (1 + r) independent ones, r being the readings'
//   lag-1 autocorrelation (taken as 0 when negative, at most 0.95);
// - separate runs of identical settings differ far more than readings within one run (each
//   process's mixer lands on other memory; repeated runs on these machines put the means of
//   identical sets up to a tenth apart). A test on one run's readings alone calls such runs
//   different. So each mean carries, beside its own standard error, a between-run deviation
//   of kBetweenRunDeviation of itself: a noise floor no single run can get below.
// The change is compared as the logarithm of the ratio of the means, whose variance is the
// sum of both sides' relative variances; the interval is ±1.96 of its standard error, turned
// back into percent. A difference is significant when that interval does not hold 0.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace kalvona::analyzer {

struct TComparisonTable;

// Relative standard deviation of a set's mean between separate runs of identical settings.
inline constexpr double kBetweenRunDeviation = 0.10;

// A set's mean, its sample standard deviation (NaN below two readings) and its effective
// number of readings.
struct TSetSummary {
    double mean = 0;
    double deviation = 0;
    double effectiveSamples = 0;
};

struct TChange {
    double percent = 0;  // (mean / baseline mean − 1) × 100
    double lowPercent = 0;
    double highPercent = 0;
    bool significant = false;
};

// n (1 − r) / (1 + r) for the readings `samples` (n below two: n).
double EffectiveSamples(std::span<const double> samples);

// The change of `set` against `baseline`; none where either mean is not above zero.
std::optional<TChange> CompareWithBaseline(const TSetSummary& set, const TSetSummary& baseline);

// Fills every row's change against the baseline document's set of the same mode and buffer
// count (`baseline` as given among the table's files); rows of the baseline itself and rows
// whose set the baseline lacks get none.
void CompareWithBaseline(TComparisonTable& table, const std::string& baseline);

// "significant" or "no significant difference".
const char* VerdictText(bool significant);

}  // namespace kalvona::analyzer
