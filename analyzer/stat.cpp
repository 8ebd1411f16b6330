#include "analyzer/stat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "analyzer/number_format.h"

namespace kalvona::analyzer {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// NormalCdf at the integers -8 to 6, where its integration starts.
constexpr std::array<double, 15> kBaseValues = {
    6.6134e-16,  1.28808e-12, 9.90122e-10, 2.87105e-7,  3.1686e-5,
    0.001349967, 0.022750062, 0.15865526,  0.5,         0.84134474,
    0.977249938, 0.998650033, 0.999968314, 0.999999713, 0.999999999,
};
constexpr int kFirstBase = -8;

// Where the integration starts for x, and the value there.
struct TStart {
    double sum;
    double t;
};

TStart StartOf(double x) {
    if (x < -8) return {0, x};
    if (x >= 7) return {1, x};
    const double k = std::floor(x);
    return {kBaseValues[static_cast<std::size_t>(static_cast<int>(k) - kFirstBase)], k};
}

// One step of the midpoint rule. Both ways of computing NormalCdf go through this one
// function, so that they do the very same operations in the same order.
inline void Step(double& sum, double& t) {
    sum += NormalDensity(t + kIntegrationStep * 0.5) * kIntegrationStep;
    t += kIntegrationStep;
}

// The integration's points and running sums from one integer k: after step n (from 1) it
// stands at points[n - 1] with sums[n - 1]. Built up to the first point at or past k + 1,
// so that every x in [k, k + 1) finds its last step.
struct TRunningSums {
    std::vector<double> points;
    std::vector<double> sums;
};

const TRunningSums& RunningSumsFrom(int k) {
    static std::array<TRunningSums, kBaseValues.size()> tables;
    static std::array<std::once_flag, kBaseValues.size()> built;
    const auto index = static_cast<std::size_t>(k - kFirstBase);
    std::call_once(built[index], [k, index] {
        TRunningSums& table = tables[index];
        const double end = k + 1;
        // 100,000 steps of 0.00001, give or take the rounding of the points.
        table.points.reserve(100'016);
        table.sums.reserve(100'016);
        double sum = kBaseValues[index];
        double t = k;
        do {
            Step(sum, t);
            table.points.push_back(t);
            table.sums.push_back(sum);
        } while (t < end);
    });
    return tables[index];
}

}  // namespace

double NormalDensity(double x) {
    return std::exp(-0.5 * x * x) / std::sqrt(kTwoPi);
}

double NormalCdfByIntegration(double x) {
    if (std::isnan(x)) return x;
    auto [sum, t] = StartOf(x);
    // Written as "while below" rather than "until reached" so that the loop ends for every
    // input; the two agree for all numbers.
    do {
        Step(sum, t);
    } while (t < x);
    return sum;
}

double NormalCdf(double x) {
    // Outside -8..7 the integration starts at x itself and takes exactly one step.
    if (std::isnan(x) || x < -8 || x >= 7) return NormalCdfByIntegration(x);
    const TRunningSums& table = RunningSumsFrom(static_cast<int>(std::floor(x)));
    // The loop ends after the first step whose point is not below x; the points rise
    // strictly, as every step adds far more than the rounding of a number below 8.
    const auto last = std::lower_bound(table.points.begin(), table.points.end(), x);
    return table.sums[static_cast<std::size_t>(last - table.points.begin())];
}

TQuantileSearch NormalQuantileSearch(double p, const TMessageSink& report) {
    double lo = kQuantileLow;
    double hi = kQuantileHigh;
    int steps = 0;
    double pLo = 0;
    double pHi = 0;
    do {
        pLo = NormalCdf(lo);
        pHi = NormalCdf(hi);
        const double mid = (lo + hi) / 2;
        const double pMid = NormalCdf(mid);
        ++steps;
        if (pLo <= p && p <= pMid) {
            hi = mid;
        } else if (pMid < p && p <= pHi) {
            lo = mid;
        } else {
            // Neither end could move, at this step or any later one.
            if (report)
                report("Error in X function: " + FormatGeneral(p).toStdString() +
                       " is out of range");
            if (std::isnan(p)) return {p, steps};
            return {p < pLo ? lo : hi, steps};
        }
    } while (std::fabs(pLo - pHi) > kQuantileTolerance);
    return {(lo + hi) / 2, steps};
}

double NormalQuantile(double p, const TMessageSink& report) {
    return NormalQuantileSearch(p, report).x;
}

}  // namespace kalvona::analyzer
