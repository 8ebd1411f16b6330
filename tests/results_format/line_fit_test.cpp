/*
 * Checks the least-squares line fit against small point tables whose slope, intercept and residual
 * sums are worked by hand. It also checks the 95% intervals built from those residuals with
 * Student's t at n − 2 degrees of freedom. FitLine returns an empty optional when it fits no line;
 * otherwise RSquared, ResidualDeviation, SlopeInterval95 and BandHalfWidth95 are read from the one
 * LineFit it returns.
 */
#include "results_format/line_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "results_format/results_format.h"

namespace kalvona::results_format {
namespace {

TEST(LineFit, LinesThroughTabledPoints) {
    struct Case {
        const char* name;
        std::vector<LinePoint> points;
        bool fitted;
        double slope;
        double intercept;
        double residualSquares;
        std::optional<double> rSquared;
    };
    // In the spread case x̄ = 2.5, ȳ = 15, Σ(x − x̄)(y − ȳ) = 10 and Σ(x − x̄)² = 5, so the slope
    // is 10/5 = 2 and the intercept is 15 − 2·2.5 = 10. Flat y gives Σ(y − ȳ)² = 0, so R² has no
    // value. No fit is expected for two points, which leave no residual degree of freedom, nor for
    // one x, where Σ(x − x̄)² = 0.
    const Case cases[] = {
        {"exact line", {{1, 12}, {2, 14}, {3, 16}, {4, 18}}, true, 2, 10, 0, 1.0},
        // Residuals +1, −1, −1, +1 around 10 + 2x: Σ r² = 4, Σ (y − ȳ)² = 24.
        {"spread around a line",
         {{1, 13}, {2, 13}, {3, 15}, {4, 19}},
         true,
         2,
         10,
         4,
         1 - 4.0 / 24},
        {"flat", {{1, 5}, {2, 5}, {4, 5}}, true, 0, 5, 0, std::nullopt},
        {"two points", {{1, 12}, {2, 14}}, false, 0, 0, 0, std::nullopt},
        {"one x", {{8, 12}, {8, 14}, {8, 16}}, false, 0, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<LineFit> fit = FitLine(c.points);
        ASSERT_EQ(fit.has_value(), c.fitted);
        if (!fit) continue;
        EXPECT_EQ(fit->points, static_cast<int>(c.points.size()));
        EXPECT_NEAR(fit->slope, c.slope, 1e-12);
        EXPECT_NEAR(fit->intercept, c.intercept, 1e-12);
        EXPECT_NEAR(fit->residualSquares, c.residualSquares, 1e-12);
        ASSERT_EQ(fit->RSquared().has_value(), c.rSquared.has_value());
        if (c.rSquared) {
            EXPECT_NEAR(*fit->RSquared(), *c.rSquared, 1e-12);
        }
    }
}

TEST(LineFit, IntervalsComeFromTheResidualsWithStudentsT) {
    // Four points, two degrees of freedom: s = √(4 / 2), Σ (x − x̄)² = 5, x̄ = 2.5.
    const std::vector<LinePoint> points = {{1, 13}, {2, 13}, {3, 15}, {4, 19}};
    const std::optional<LineFit> fit = FitLine(points);
    ASSERT_TRUE(fit);
    const double s = std::sqrt(2.0);
    EXPECT_NEAR(fit->ResidualDeviation(), s, 1e-12);
    EXPECT_NEAR(fit->SlopeInterval95(), StudentT95(2) * s / std::sqrt(5.0), 1e-12);
    // The band is narrowest at the mean of x and widens away from it.
    EXPECT_NEAR(fit->BandHalfWidth95(2.5), StudentT95(2) * s * std::sqrt(1 / 4.0), 1e-12);
    // At x = 4.5 the term (4.5 − 2.5)² / 5 = 4/5 is added to 1/n = 1/4.
    EXPECT_NEAR(fit->BandHalfWidth95(4.5), StudentT95(2) * s * std::sqrt(1 / 4.0 + 4 / 5.0), 1e-12);
    // An exact line has no spread, so no interval.
    const std::optional<LineFit> exact = FitLine(std::vector<LinePoint>{{1, 3}, {2, 5}, {3, 7}});
    ASSERT_TRUE(exact);
    // Zero residuals give s = 0, which makes every half width 0.
    EXPECT_EQ(exact->SlopeInterval95(), 0);
    EXPECT_EQ(exact->BandHalfWidth95(10), 0);
}

}  // namespace
}  // namespace kalvona::results_format
