/*
 * Tests the reader's statistics: a normal distribution function built by midpoint integration and
 * its looked-up twin, the quantile search and its range errors, and the outlier analysis that
 * repeatedly drops high samples from a results set. Small helpers turn plain value lists into a
 * TResultsSet, read the values back in order, and gather reported texts through a TMessageSink
 * closure. AnalyseSet optionally fills a vector of TCycleRecord, so a test can check the mean,
 * deviation, z, limit and rejected count of every cycle. AnalyseResults walks a whole collection
 * and stops at the first EMathError, leaving later sets untouched. The robust rule is run against
 * the normal one on the same inputs.
 */
#include "analyzer/reader/analysis.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "analyzer/reader/number_format.h"
#include "analyzer/reader/stat.h"
#include "tests/analyzer/results_fixture.h"

namespace kalvona::analyzer {
namespace {

using test::Alternating;

// Gives n equal samples, the input for sets whose deviation is 0.
std::vector<double> Repeat(int n, double value) {
    return std::vector<double>(static_cast<std::size_t>(n), value);
}

// Takes the first vector by value, so the caller's vector is left as it was and the joined copy is
// returned.
std::vector<double> Concat(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The default mode is the label that the expected failure messages quote after "Too many random
// data in :".
TResultsSet SetOf(const std::vector<double>& values, const char* mode = "DirectSound 2D") {
    TResultsSet set;
    set.TestMode = mode;
    for (const double value : values) set.Results.push_back(TResult{value});
    return set;
}

// Values come back in the set's order, so comparing them also checks that removals kept the
// survivors' order.
std::vector<double> ValuesOf(const TResultsSet& set) {
    std::vector<double> values;
    for (const TResult& result : set.Results) values.push_back(result.Value);
    return values;
}

// The sink captures this, so the Messages object must outlive every call made through the sink.
struct Messages {
    std::vector<std::string> texts;
    TMessageSink Sink() {
        return [this](const std::string& text) { texts.push_back(text); };
    }
};

// The excess over 0.5 is one step times the density at the first step's midpoint, 0.000005. With a
// density of about 0.39894 at 0 this gives 3.989e-6, which is what a step of 1e-5 yields.
TEST(NormalDistributionTest, CdfFollowsItsTableAndStep) {
    EXPECT_NEAR(NormalCdf(0), 0.500003989, 1e-9);
    EXPECT_DOUBLE_EQ(NormalCdf(0), 0.5 + kIntegrationStep * NormalDensity(0.000005));
    // From 7 on the value is 1 plus one step, which is 1 in double arithmetic.
    EXPECT_EQ(NormalCdf(7), 1.0);
    EXPECT_EQ(NormalCdf(100), 1.0);
    // Below -8 it is one step's worth from 0.
    EXPECT_NEAR(NormalCdf(-9), NormalDensity(-9 + kIntegrationStep / 2) * kIntegrationStep, 1e-30);
    EXPECT_NEAR(NormalCdf(-9), 1.03e-23, 0.01e-23);
    // Between the integers the integral matches the true distribution function closely.
    const struct {
        double x;
        double phi;
    } cases[] = {
        {-2.5, 0.0062096653}, {-0.3, 0.3820885778}, {1.5, 0.9331927987}, {3.7, 0.9998922003}};
    // One step of the midpoint rule more than the interval holds: about 4e-6 at most.
    for (const auto& c : cases) EXPECT_NEAR(NormalCdf(c.x), c.phi, 5e-6) << c.x;
    // The density at 0 is 1/sqrt(2π), about 0.39894.
    EXPECT_DOUBLE_EQ(NormalDensity(0), 1 / std::sqrt(6.283185307179586));
    // A NaN input gives NaN rather than a table value.
    EXPECT_TRUE(std::isnan(NormalCdf(std::nan(""))));
}

// The looked-up running sums give exactly the plain integration's bits.
TEST(NormalDistributionTest, LookedUpCdfIsBitIdenticalToThePlainIntegration) {
    // The points cover both infinities, NaN, -0.0, huge magnitudes, and the neighbours of -8 and
    // 7, where the computation changes behaviour.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<double> points = {-8,
                                  7,
                                  -kInf,
                                  kInf,
                                  std::nan(""),
                                  -0.0,
                                  1e300,
                                  -1e300,
                                  std::nextafter(7.0, 0.0),
                                  std::nextafter(-8.0, -kInf),
                                  std::nextafter(-8.0, 0.0)};
    // Covers every integer from -10 to 8, so both ends of the range and a point beyond each end
    // are included.
    for (int k = -10; k <= 8; ++k) {
        // The integer, its neighbours, and the points the walk from it reaches after a few
        // steps, with their neighbours: where the number of steps changes.
        const double integer = k;
        points.push_back(integer);
        points.push_back(std::nextafter(integer, -kInf));
        points.push_back(std::nextafter(integer, kInf));
        double t = integer;
        // t is built by repeated addition of the step, so it picks up the same rounding that
        // stepping from the integer would.
        for (int step = 1; step <= 3; ++step) {
            t += kIntegrationStep;
            points.insert(points.end(), {t, std::nextafter(t, -kInf), std::nextafter(t, kInf)});
        }
        points.push_back(integer + 0.5);
        points.push_back(std::nextafter(integer + 1, -kInf));
    }
    // The fixed seed makes the 60 random points the same on every run.
    std::mt19937_64 random(14);
    std::uniform_real_distribution<double> anywhere(-9, 8);
    for (int i = 0; i < 60; ++i) points.push_back(anywhere(random));

    for (const double x : points) {
        // Comparing bit patterns tells -0.0 apart from 0 and lets two NaNs match, which comparing
        // the doubles themselves would not.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(NormalCdf(x)),
                  std::bit_cast<std::uint64_t>(NormalCdfByIntegration(x)))
            << std::hexfloat << x << ": " << NormalCdf(x) << " != " << NormalCdfByIntegration(x);
    }
}

// steps counts search iterations and is checked only where it is non-zero.
TEST(NormalDistributionTest, QuantileMatchesTheReferenceResults) {
    const struct {
        double m;
        double x;
        double tolerance;
        int steps;  // 0: not checked
    } cases[] = {
        {0, 1.95995, 5e-6, 18},
        {1, 2.41203, 5e-6, 0},
        {2, 3.05237, 5e-6, 0},
        {3.5, 4.2578, 5e-5, 8},
    };
    for (const auto& c : cases) {
        const double cdf = NormalCdf(c.m);
        // For m = 0 the CDF is about 0.5, so p is 0.5 + 0.5·kConfidenceLevel. The expected 1.95995
        // is the standard normal's 0.975 point.
        const double p = cdf + kConfidenceLevel * (1 - cdf);
        Messages messages;
        const TQuantileSearch search = NormalQuantileSearch(p, messages.Sink());
        EXPECT_NEAR(search.x, c.x, c.tolerance) << c.m;
        if (c.steps != 0) {
            EXPECT_EQ(search.steps, c.steps) << c.m;
        }
        // An in-range p must not report anything.
        EXPECT_TRUE(messages.texts.empty());
    }
}

// A p above 1 gives kQuantileHigh, and one at or below 0 gives kQuantileLow. Exactly 0 counts as
// out of range. Each call reports exactly one message with the value formatted.
TEST(NormalDistributionTest, QuantileOutsideTheSearchRangeReportsOnce) {
    const struct {
        double p;
        double result;
        const char* message;
    } cases[] = {
        {1.5, kQuantileHigh, "Error in X function: 1.5 is out of range"},
        {-0.25, kQuantileLow, "Error in X function: -0.25 is out of range"},
        {0, kQuantileLow, "Error in X function: 0 is out of range"},
    };
    for (const auto& c : cases) {
        Messages messages;
        EXPECT_EQ(NormalQuantile(c.p, messages.Sink()), c.result) << c.p;
        EXPECT_EQ(messages.texts, std::vector<std::string>{c.message});
    }
    Messages messages;
    EXPECT_TRUE(std::isnan(NormalQuantile(std::nan(""), messages.Sink())));
    // NaN is returned as NaN, and it is printed as "NAN" in the message.
    EXPECT_EQ(messages.texts, std::vector<std::string>{"Error in X function: NAN is out of range"});
}

// First cycle of the hundred-sample case: (49·1.0 + 49·1.2 + 2·5.0)/100 = 1.178. Both 5.0s lie
// more than the 1.402 limit above that mean and go. The second cycle's mean is 1.1, and 1.2 is
// only 0.1 above it, under 0.248, so the analysis stops.
TEST(AnalysisTest, WorkedExamples) {
    // 98 samples alternating 1.0 and 1.2, with 5.0 at positions 10 and 50.
    std::vector<double> hundred = Alternating(98, 1.0, 1.2);
    hundred.insert(hundred.begin() + 10, 5.0);
    hundred.insert(hundred.begin() + 50, 5.0);
    std::vector<double> hundredKept = Alternating(98, 1.0, 1.2);

    struct Cycle {
        double mean;
        double deviation;
        double limit;
        int rejected;
    };
    const struct {
        const char* name;
        std::vector<double> values;
        std::vector<double> remaining;
        // A deviation of 0 in an expected cycle means that deviation and limit are not compared.
        std::vector<Cycle> cycles;  // mean, deviation and limit to 1e-3; empty: not checked
        std::vector<std::string> messages;
    } cases[] = {
        {"100 samples, two high",
         hundred,
         hundredKept,
         {{1.178, 0.5577, 1.402, 2}, {1.1, 0.1005, 0.248, 0}},
         {}},
        {"40 samples: the cap is reached",
         Concat(Alternating(38, 1.0, 1.2), {5.0, 5.0}),
         Concat(Alternating(38, 1.0, 1.2), {5.0, 5.0}),
         {{1.295, 0.0, 0.0, 2}},
         {}},
        {"85 zeros and 15 ones",
         Concat(Repeat(85, 0.0), Repeat(15, 1.0)),
         Concat(Repeat(85, 0.0), Repeat(15, 1.0)),
         {{0.15, 0.3589, 0.7227, 15}},
         {"Test Failed. Too many random data in : DirectSound 2D - 15 in compare of limit 100"}},
        {"50 times 0.5", Repeat(50, 0.5), Repeat(50, 0.5), {{0.5, 0, 0, 0}}, {}},
        {"50 times 0.7: equal samples keep their place", Repeat(50, 0.7), Repeat(50, 0.7), {}, {}},
        // An idle reading throughout: the deviation is 0 and nothing lies above the rest.
        {"40 times 0.01", Repeat(40, 0.01), Repeat(40, 0.01), {{0.01, 0, 0, 0}}, {}},
        {"3 times 0.01", Repeat(3, 0.01), Repeat(3, 0.01), {}, {}},
        {"240 times 0.01", Repeat(240, 0.01), Repeat(240, 0.01), {}, {}},
        {"40 times 12.34", Repeat(40, 12.34), Repeat(40, 12.34), {}, {}},
        {"9 samples with one high",
         Concat(Repeat(8, 0.5), {4.0}),
         Concat(Repeat(8, 0.5), {4.0}),
         {},
         {"Test Failed. Too many random data in : DirectSound 2D - 1 in compare of limit 9"}},
        {"9 samples without", Alternating(9, 1.0, 1.2), Alternating(9, 1.0, 1.2), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TResultsSet set = SetOf(c.values);
        Messages messages;
        std::vector<TCycleRecord> cycles;
        AnalyseSet(set, messages.Sink(), &cycles);
        EXPECT_EQ(ValuesOf(set), c.remaining);
        EXPECT_EQ(messages.texts, c.messages);
        // Cases without expected cycles only check the surviving values and the messages.
        if (c.cycles.empty()) continue;
        ASSERT_EQ(cycles.size(), c.cycles.size());
        for (std::size_t k = 0; k < cycles.size(); ++k) {
            EXPECT_NEAR(cycles[k].mean, c.cycles[k].mean, 1e-3) << k;
            if (c.cycles[k].deviation > 0) {
                EXPECT_NEAR(cycles[k].deviation, c.cycles[k].deviation, 1e-3) << k;
                EXPECT_NEAR(cycles[k].limit, c.cycles[k].limit, 1e-3) << k;
            }
            EXPECT_EQ(cycles[k].rejected, c.cycles[k].rejected) << k;
        }
    }
}

// The first cycle's mean and deviation must equal the set's own double results exactly, and they
// must differ from a float-rounded mean. The limit is exactly z times the deviation.
TEST(AnalysisTest, TheFirstCycleOfTheHundredSampleExampleUsesDoublePrecision) {
    std::vector<double> values = Alternating(98, 1.0, 1.2);
    values.insert(values.begin() + 10, 5.0);
    values.insert(values.begin() + 50, 5.0);
    TResultsSet set = SetOf(values);
    const double mean = set.Mean();
    const double deviation = set.StandardDeviation();
    std::vector<TCycleRecord> cycles;
    // A null sink is accepted when no messages are wanted.
    AnalyseSet(set, nullptr, &cycles);
    ASSERT_FALSE(cycles.empty());
    EXPECT_EQ(cycles[0].mean, mean);
    EXPECT_NE(cycles[0].mean, static_cast<double>(static_cast<float>(mean)));
    EXPECT_EQ(cycles[0].deviation, deviation);
    EXPECT_NEAR(cycles[0].z, 2.514, 1e-3);
    EXPECT_EQ(cycles[0].limit, cycles[0].z * cycles[0].deviation);
}

// The first set loses its 9.0 before the second set's sum of 3e308 overflows and throws. The third
// set is never reached and keeps all 41 samples.
TEST(AnalysisTest, AnErrorEndsTheWholeAnalysis) {
    TResultsCollection after;
    after.Sets.push_back(SetOf(Concat(Alternating(40, 1.0, 1.2), {9.0}), "first"));
    after.Sets.push_back(SetOf({1e308, 1e308, 1e308}, "beyond double precision"));
    after.Sets.push_back(SetOf(Concat(Alternating(40, 1.0, 1.2), {9.0}), "third"));
    EXPECT_THROW(AnalyseResults(after, nullptr), EMathError);
    EXPECT_EQ(after.Sets[0].Count(), 40);  // analysed: the 9.0 is gone
    EXPECT_EQ(after.Sets[2].Count(), 41);  // never reached

    // A collection without sets fails on index 0 with EListError instead of doing nothing.
    TResultsCollection none;
    try {
        AnalyseResults(none, nullptr);
        ADD_FAILURE() << "a collection without sets was analysed";
    } catch (const EListError& error) {
        EXPECT_STREQ(error.what(), "List index out of bounds (0)");
    }
}

// A set of one sample has a mean but no deviation, and one without samples neither: both are
// kept as they are, by either rule, and the sets after them are still analysed.
TEST(AnalysisTest, SetsOfOneSampleOrNoneAreKeptAndTheRestAnalysed) {
    // Both rules must keep sets of zero and one sample unchanged and go on to analyse the sets
    // after them.
    for (const TOutlierRule rule : {TOutlierRule::Normal, TOutlierRule::Robust}) {
        TResultsCollection after;
        after.Sets.push_back(SetOf({}, "no sample"));
        after.Sets.push_back(SetOf({7.5}, "one sample"));
        after.Sets.push_back(SetOf({1.0, 1.0, 1.2}, "three"));
        after.Sets.push_back(SetOf(Concat(Alternating(40, 1.0, 1.2), {9.0}), "last"));
        std::vector<std::string> messages;
        AnalyseResults(
            after, [&](const std::string& text) { messages.push_back(text); }, rule);
        EXPECT_EQ(after.Sets[0].Count(), 0);
        EXPECT_EQ(after.Sets[1].Count(), 1);
        EXPECT_EQ(after.Sets[1].Results[0].Value, 7.5);
        EXPECT_EQ(after.Sets[3].Count(), 40);  // analysed: the 9.0 is gone
    }
}

// The robust rule against the normal one, on the series of an ordinary load: 40 samples
// around 8 % and one at 30 %. The normal rule keeps all 41 (z is about 8.1 at a mean of
// 8 %); the robust one removes the 30 % and nothing else. Equal samples, a set of two, and
// a set whose MAD is 0 (more than half equal) show the rule's edges.
TEST(AnalysisTest, TheRobustRuleRemovesWhatTheNormalRuleKeeps) {
    std::vector<double> ordinary;
    // The ordinary samples run from 7.5 to 8.5 in steps of 0.1, and the 30.0 is inserted among
    // them at position 17.
    for (int i = 0; i < 40; ++i) ordinary.push_back(8.0 + 0.1 * ((i * 7) % 11 - 5));
    ordinary.insert(ordinary.begin() + 17, 30.0);
    const struct {
        const char* name;
        std::vector<double> values;
        int afterNormal;
        int afterRobust;
    } cases[] = {
        {"40 at 8 % and one at 30 %", ordinary, 41, 40},
        {"all equal", std::vector<double>(50, 0.7), 50, 50},
        {"two samples", {1.0, 50.0}, 2, 2},
        {"MAD 0: idle readings and one busy one",
         Concat(std::vector<double>(30, 0.01), {0.02, 0.03, 0.02, 9.0}), 34, 33},
        {"low samples stay", Concat(Alternating(40, 8.0, 8.2), {0.01}), 41, 41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TResultsSet normal = SetOf(c.values);
        AnalyseSet(normal, nullptr);
        EXPECT_EQ(normal.Count(), c.afterNormal);
        TResultsSet robust = SetOf(c.values);
        // AnalyseSetRobust returns how many samples it removed.
        EXPECT_EQ(AnalyseSetRobust(robust), static_cast<int>(c.values.size()) - c.afterRobust);
        EXPECT_EQ(robust.Count(), c.afterRobust);
    }
    // After the robust rule, no remaining sample reaches 30.
    TResultsSet robust = SetOf(ordinary);
    AnalyseSetRobust(robust);
    for (const TResult& result : robust.Results) EXPECT_LT(result.Value, 30.0);
}

// Statistics a double cannot hold are an overflow; values beyond a float are not, nor are
// samples whose squares alone are beyond a double.
TEST(AnalysisTest, StatisticsBeyondDoublePrecisionAreAnOverflow) {
    // The sum of three values of 1e308 is beyond a double, so the analysis throws.
    TResultsSet set = SetOf({1e308, 1e308, 1e308});
    EXPECT_THROW(AnalyseSet(set, nullptr), EMathError);
    // Each square is 1e400, beyond a double, yet the set is analysed without an error and all
    // three samples stay.
    TResultsSet squares = SetOf({1e200, -1e200, 0});
    EXPECT_NO_THROW(AnalyseSet(squares, nullptr));
    EXPECT_EQ(squares.Count(), 3);
    TResultsSet huge = SetOf(Concat(Alternating(40, 1.0, 1.2), {1e160}));
    std::vector<TCycleRecord> cycles;
    EXPECT_NO_THROW(AnalyseSet(huge, nullptr, &cycles));
    ASSERT_FALSE(cycles.empty());
    // The squared spread of 1e160 over 41 samples is about (40/41)·1e320. Divided by n−1 = 40 this
    // gives 1e320/41, whose root is 1e160/√41, even though 1e320 itself does not fit in a double.
    EXPECT_DOUBLE_EQ(cycles[0].deviation, 1e160 / std::sqrt(41.0));
    // 1e39 is beyond a float but well within a double, so the set is analysed and kept.
    TResultsSet large = SetOf({1e39, 1e39, 1e39});
    EXPECT_NO_THROW(AnalyseSet(large, nullptr));
    EXPECT_EQ(large.Count(), 3);
}

}  // namespace
}  // namespace kalvona::analyzer
