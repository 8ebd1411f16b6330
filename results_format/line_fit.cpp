/*
 * Fits an ordinary least-squares line and keeps the sums that its 95 % intervals are derived from.
 * FitLine works in three passes: the means, then the centred sums of squares and cross products,
 * then the squared residuals. The LineFit methods read those fields together with StudentT95. They
 * therefore assume a fit that FitLine returned, which has at least three points and a positive
 * sxx.
 */
#include "results_format/line_fit.h"

#include <algorithm>
#include <cmath>

#include "results_format/results_format.h"

namespace kalvona::results_format {

std::optional<LineFit> FitLine(std::span<const LinePoint> points) {
    if (points.size() < 3) return std::nullopt;
    LineFit fit;
    fit.points = static_cast<int>(points.size());
    const double n = static_cast<double>(points.size());
    for (const LinePoint& p : points) {
        fit.meanX += p.x;
        fit.meanY += p.y;
    }
    fit.meanX /= n;
    fit.meanY /= n;
    double sxy = 0;
    for (const LinePoint& p : points) {
        const double dx = p.x - fit.meanX, dy = p.y - fit.meanY;
        fit.sxx += dx * dx;
        sxy += dx * dy;
        fit.syy += dy * dy;
    }
    // Writing `!(sxx > 0)` also refuses a NaN sum. Points that all share one x give sxx = 0 and no
    // slope.
    if (!(fit.sxx > 0)) return std::nullopt;
    // Example: for (1,1), (2,3), (3,5) the means are 2 and 3, sxx = 2 and sxy = 4. That gives
    // slope 2, intercept 3 − 2·2 = −1 and a residual sum of 0.
    fit.slope = sxy / fit.sxx;
    fit.intercept = fit.meanY - fit.slope * fit.meanX;
    for (const LinePoint& p : points) {
        const double r = p.y - (fit.intercept + fit.slope * p.x);
        fit.residualSquares += r * r;
    }
    return fit;
}

double LineFit::ResidualDeviation() const {
    return std::sqrt(residualSquares / (points - 2));
}

double LineFit::SlopeInterval95() const {
    const int degrees = points - 2;
    // This is t times the slope's standard error, √(residual variance / sxx), with the residual
    // variance over points − 2.
    return StudentT95(degrees) * std::sqrt(residualSquares / degrees / sxx);
}

double LineFit::BandHalfWidth95(double x) const {
    const double dx = x - meanX;
    // The band widens with the distance from meanX: at x = meanX only the 1/points term remains
    // under the root.
    return StudentT95(points - 2) * ResidualDeviation() *
           std::sqrt(1 / static_cast<double>(points) + dx * dx / sxx);
}

std::optional<double> LineFit::RSquared() const {
    if (!(syy > 0)) return std::nullopt;
    // The clamp keeps rounding from pushing the value just outside [0, 1].
    return std::clamp(1.0 - residualSquares / syy, 0.0, 1.0);
}

}  // namespace kalvona::results_format
