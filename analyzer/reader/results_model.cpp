#include "analyzer/reader/results_model.h"

#include <algorithm>
#include <cmath>

#include "analyzer/reader/number_format.h"

namespace kalvona::analyzer {
namespace {

// The original program ran with the processor's invalid-operation, division and overflow
// traps enabled, so these calculations raised an error instead of giving a non-number.
// The same checks are made here explicitly.
double CheckedQuotient(double dividend, int divisor) {
    if (divisor == 0) throw EMathError("Invalid floating point operation");
    const double quotient = dividend / divisor;
    if (!std::isfinite(quotient)) throw EMathError("Floating point overflow");
    return quotient;
}

}  // namespace

double TResultsSet::Mean() const {
    double sum = 0;
    for (const TResult& result : Results) sum += result.Value;
    if (!std::isfinite(sum) && Count() > 0) throw EMathError("Floating point overflow");
    return CheckedQuotient(sum, Count());
}

double TResultsSet::StandardDeviation() const {
    const double mean = Mean();
    double sum = 0;
    double largest = 0;  // the largest difference from the mean, in magnitude
    for (const TResult& result : Results) {
        const double difference = result.Value - mean;
        sum += difference * difference;
        largest = std::max(largest, std::fabs(difference));
    }
    if (std::isfinite(sum) && Count() > 1 && std::isfinite(sum / (Count() - 1)))
        return std::sqrt(CheckedQuotient(sum, Count() - 1));
    // The squares of finite samples beyond about 1e154 overflow a double though the
    // deviation itself does not: summed again as fractions of the largest difference.
    if (!std::isfinite(largest) || Count() < 2) return std::sqrt(CheckedQuotient(sum, Count() - 1));
    double scaled = 0;
    for (const TResult& result : Results) {
        const double fraction = (result.Value - mean) / largest;
        scaled += fraction * fraction;
    }
    const double deviation = std::sqrt(scaled / (Count() - 1)) * largest;
    if (!std::isfinite(deviation)) throw EMathError("Floating point overflow");
    return deviation;
}

}  // namespace kalvona::analyzer
