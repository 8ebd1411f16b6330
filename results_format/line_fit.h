// The least-squares line both programs draw through sound time against voices: the benchmark
// for its cost per voice, the analyzer for the line and band of its voices view. One fit, so
// that the two give the same figures from the same points.
#pragma once

#include <optional>
#include <span>

namespace kalvona::results_format {

struct LinePoint {
    double x = 0;
    double y = 0;
};

// The line y = intercept + slope · x and what its 95 % intervals are taken from.
struct LineFit {
    int points = 0;
    double meanX = 0;
    double meanY = 0;
    double sxx = 0;  // Σ (x − mean x)²
    double syy = 0;  // Σ (y − mean y)²
    double slope = 0;
    double intercept = 0;
    double residualSquares = 0;  // Σ (y − line)²

    // The residuals' standard deviation, over points − 2 degrees of freedom.
    double ResidualDeviation() const;
    // Half the 95 % interval of the slope (Student's t over points − 2 degrees).
    double SlopeInterval95() const;
    // Half the 95 % band of the line's height at `x`.
    double BandHalfWidth95(double x) const;
    // The share of the spread in y the line explains, within [0, 1]; none when every point
    // has the same y.
    std::optional<double> RSquared() const;
};

// The line through `points`; none with fewer than three points (no interval) or when they
// all lie at one x (no slope).
std::optional<LineFit> FitLine(std::span<const LinePoint> points);

}  // namespace kalvona::results_format
