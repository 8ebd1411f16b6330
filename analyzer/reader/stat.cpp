#include "analyzer/reader/stat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "analyzer/reader/number_format.h"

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

// Every this many steps the walk from an integer keeps its point and running sum. A call
// resumes from the last kept step before its x and takes at most this many steps itself;
// keeping every step instead would cost a page of fresh memory per 256 steps, which, on a
// virtual machine, costs more than the steps.
constexpr std::size_t kStride = 32;

// The integration's walk from one integer k: points[i] and sums[i] are where it stands
// after i * kStride steps (i = 0: k and the table's value there). Filled as far as calls
// have needed so far (an analysis reaches only parts of a few of them): at most one stride
// past k + 1, the farthest any x in [k, k + 1) needs.
struct TRunningSums {
    std::mutex lock;
    std::vector<double> points;
    std::vector<double> sums;
};

// NormalCdf(x) for -8 <= x < 7 from the walk from floor(x).
double LookUp(double x) {
    static std::array<TRunningSums, kBaseValues.size()> walks;
    const double k = std::floor(x);
    const auto index = static_cast<std::size_t>(static_cast<int>(k) - kFirstBase);
    TRunningSums& walk = walks[index];
    const std::lock_guard<std::mutex> guard(walk.lock);
    if (walk.points.empty()) {
        walk.points.push_back(k);
        walk.sums.push_back(kBaseValues[index]);
    }
    while (walk.points.back() < x) {
        double sum = walk.sums.back();
        double t = walk.points.back();
        for (std::size_t i = 0; i < kStride; ++i) Step(sum, t);
        walk.points.push_back(t);
        walk.sums.push_back(sum);
    }
    // The plain loop passes every kept point below x (the points rise strictly, as every
    // step adds far more than the rounding of a number below 8), so it resumes from the
    // last of them, or from the start, and ends within one stride.
    const auto first = std::lower_bound(walk.points.begin(), walk.points.end(), x);
    const auto resume = static_cast<std::size_t>(first - walk.points.begin());
    const std::size_t from = resume == 0 ? 0 : resume - 1;
    double sum = walk.sums[from];
    double t = walk.points[from];
    do {
        Step(sum, t);
    } while (t < x);
    return sum;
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
    return LookUp(x);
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
