// The standard normal distribution as the outlier analysis uses it: the density, a
// distribution function built from a table of values at the integers and the midpoint
// rule, and its inverse found by bisection. The methods are kept exactly as they are
// (no closed form), since the analysis results depend on their precise values; only the
// integration's running sums are computed once per integer and then looked up.
#pragma once

#include <functional>
#include <string>

namespace kalvona::analyzer {

// Receives the texts the analysis shows the user, one message box each.
using TMessageSink = std::function<void(const std::string&)>;

inline constexpr double kIntegrationStep = 0.00001;
inline constexpr double kQuantileLow = -10.0;
inline constexpr double kQuantileHigh = 10.0;
inline constexpr double kQuantileTolerance = 0.00001;

// exp(-x*x/2) / sqrt(2 pi).
double NormalDensity(double x);

// The distribution function: the table's value at the integer k = floor(x) (below -8:
// 0 from x itself; from 7 on: 1 from x itself), plus the midpoint-rule integral of the
// density from there to x with steps of 0.00001. At least one step is always taken, so
// NormalCdf(0) is 0.5 plus one step's worth. Not a number in, not a number out.
//
// From an integer k the integration always walks the same points k, k + h, k + h + h, ...
// and adds the same terms, so its running sums are one fixed sequence per k. Every 32nd of
// them is kept for the life of the process (at most 50 kB per k in -8..6), each computed
// once, when a call first needs to go that far; a call finds the last one before its x by
// binary search and takes at most 32 steps from there. The result is bit for bit the plain
// integration's. Safe to call from several threads.
double NormalCdf(double x);

// The same by the plain integration from k to x at every call (up to 100,000 density
// values); the definition NormalCdf keeps to.
double NormalCdfByIntegration(double x);

struct TQuantileSearch {
    double x = 0;
    int steps = 0;  // bisection steps taken
};

// The x with NormalCdf(x) = p, by bisection of [-10, 10]: each step halves the interval
// towards the half that holds p, and the search ends after the first step whose ends,
// taken at its start, lie within 0.00001 of each other in probability; the result is the
// middle of the final interval.
//
// A p outside [NormalCdf(-10), NormalCdf(10)] (or not a number) cannot be bracketed: the
// sink gets "Error in X function: <p> is out of range" once and the search returns the
// nearer end of the interval (not a number for not a number).
TQuantileSearch NormalQuantileSearch(double p, const TMessageSink& report);
double NormalQuantile(double p, const TMessageSink& report);

}  // namespace kalvona::analyzer
