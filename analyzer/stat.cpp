#include "analyzer/stat.h"

#include <array>
#include <cmath>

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

}  // namespace

double NormalDensity(double x) {
    return std::exp(-0.5 * x * x) / std::sqrt(kTwoPi);
}

double NormalCdf(double x) {
    if (std::isnan(x)) return x;
    double sum = 0;
    double t = x;
    if (x < -8) {
        sum = 0;
    } else if (x >= 7) {
        sum = 1;
    } else {
        const double k = std::floor(x);
        sum = kBaseValues[static_cast<std::size_t>(static_cast<int>(k) - kFirstBase)];
        t = k;
    }
    // Written as "while below" rather than "until reached" so that the loop ends for every
    // input; the two agree for all numbers.
    do {
        sum += NormalDensity(t + kIntegrationStep * 0.5) * kIntegrationStep;
        t += kIntegrationStep;
    } while (t < x);
    return sum;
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
