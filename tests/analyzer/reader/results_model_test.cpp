/*
 * Tests the results model: how LoadResults reads a bound document into two parallel collections,
 * how ParseDecimal reads numbers, and the statistics on a set. Most tests build XML with the
 * fixture helpers, read it through Load, and compare the before and after collections field by
 * field. The locale test switches both the C++ and Qt default locales to a decimal comma before
 * loading, and restores them before any assertion runs. Other tests check that sets read before a
 * failing set are kept, that a null binding is refused, and that the statistics throw EMathError
 * on empty, single-sample and overflowing input.
 */
#include "analyzer/reader/results_model.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale>

#include "analyzer/reader/number_format.h"
#include "tests/analyzer/results_fixture.h"
#include "tests/support/analyzer_dom/dom_document.h"
#include "tests/support/analyzer_dom/results_binding.h"

namespace kalvona::analyzer {
namespace {

using test::Alternating;
using test::DocumentBytes;
using test::FixtureSet;
using test::MakeSet;

// Holds the document together with the two collections one LoadResults call fills from it, so each
// test gets all three from a single Load.
struct Loaded {
    TXMLDocument document;
    TResultsCollection before;
    TResultsCollection after;
};

// Loads `bytes` and reads them into both collections; what LoadResults throws passes on.
void Load(Loaded& loaded, const std::string& bytes) {
    loaded.document.LoadFromXML(QByteArray::fromStdString(bytes));
    LoadResults(BindTestResults(loaded.document), loaded.before, loaded.after);
}

// Builds a set without any XML, so the statistics tests can use values such as 1e308 or -1e200
// directly.
TResultsSet SetOf(std::initializer_list<double> values) {
    TResultsSet set;
    for (const double value : values) set.Results.push_back(TResult{value});
    return set;
}

TEST(ResultsModelTest, ReadsEverySetTwiceIntoParallelCopies) {
    Loaded loaded;
    // The first set takes the fixture's default device and zero buffers and rate. The second names
    // its device with an '&', which must come back exactly as written.
    Load(loaded, DocumentBytes({MakeSet("Empty CPU test", 0, 0, Alternating(240, 1.5, 2.25)),
                                MakeSet("DirectSound 2D", 16, 44100, Alternating(240, 7.0, 8.125),
                                        "Card & Co (card.sys)")}));
    // ASSERT rather than EXPECT, so a short collection stops the test before it is indexed below.
    ASSERT_EQ(std::ssize(loaded.before.Sets), 2);
    ASSERT_EQ(std::ssize(loaded.after.Sets), 2);
    const struct {
        const char* mode;
        const char* device;
        const char* buffers;
        const char* rate;
        double first;
        double second;
    } expected[] = {
        {"Empty CPU test", test::kDevice, "0", "0", 1.5, 2.25},
        {"DirectSound 2D", "Card & Co (card.sys)", "16", "44100", 7.0, 8.125},
    };
    for (int i = 0; i < 2; ++i) {
        // Both collections are checked against the same row. Even sample indexes hold the row's
        // first value and odd ones its second, in the order given to Alternating.
        for (const TResultsCollection* collection : {&loaded.before, &loaded.after}) {
            const TResultsSet& set = collection->Sets[i];
            EXPECT_EQ(set.TestMode, expected[i].mode);
            EXPECT_EQ(set.DeviceName, expected[i].device);
            EXPECT_EQ(set.nBuffers, expected[i].buffers);
            EXPECT_EQ(set.SampleRate, expected[i].rate);
            ASSERT_EQ(set.Count(), 240);
            for (int j = 0; j < 240; ++j)
                ASSERT_EQ(set.Results[j].Value,
                          j % 2 == 0 ? expected[i].first : expected[i].second);
        }
    }
    // Separate samples: changing one copy leaves the other.
    loaded.after.Sets[0].Results[0].Value = 99;
    EXPECT_EQ(loaded.before.Sets[0].Results[0].Value, 1.5);
}

TEST(ResultsModelTest, IntegersAreHeldAsTheirDecimalText) {
    FixtureSet set = MakeSet("DirectSound 2D", 16, 44100, {1.0, 2.0});
    // A leading zero and a sign with blanks around it. The model stores "16" and "44100", so
    // integer fields are parsed and written back as canonical decimal text rather than copied.
    set.nBuffers = "016";
    set.sampleRate = " +44100 ";
    Loaded loaded;
    Load(loaded, DocumentBytes({set}));
    EXPECT_EQ(loaded.before.Sets[0].nBuffers, "16");
    EXPECT_EQ(loaded.after.Sets[0].SampleRate, "44100");
}

TEST(ResultsModelTest, DecimalTextsReadWithAPointOnly) {
    const struct {
        const char* text;
        double value;
    } accepted[] = {
        {"0.50000000", 0.5},
        {"12.25000000", 12.25},
        {"100.00000000", 100},
        {" 1.5\r\n", 1.5},
        {"-1", -1},
        {"+2", 2},
        {".5", 0.5},
        {"5.", 5},
        {"2.5e-3", 0.0025},
        {"1E2", 100},
    };
    // The accepted texts cover blanks including CR LF, signs, a point with digits on only one
    // side, and exponents. The rejected texts cover empty or blank input, a comma, special values,
    // hex, repeated signs or points, a cut exponent, an exponent beyond double range and non-ASCII
    // text.
    for (const auto& c : accepted) EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
    for (const char* text : {"", " ", "1,5", "nan", "inf", "-inf", "0x10", "1.2.3", "1e", "e5", ".",
                             "--1", "1 5", "1e400", "\xEF\xBC\x91"}) {
        EXPECT_THROW(ParseDecimal(QString::fromUtf8(text)), EConvertError) << text;
    }
}

TEST(ResultsModelTest, ReadsPointsUnderACommaLocale) {
    const char* chosen = nullptr;
    // Tries the usual spellings of two locales that use a decimal comma. If none is installed, the
    // test is skipped.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::locale previous = std::locale::global(std::locale(chosen));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    char probe[16];
    // Formats 1.5 while the comma locale is active. The result is checked only after the locales
    // are restored, to prove the switch took effect.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);

    Loaded good;
    Load(good, DocumentBytes({MakeSet("Empty CPU test", 0, 0, {0.5, 12.25})}));
    FixtureSet comma = MakeSet("Empty CPU test", 0, 0, {0.5});
    comma.data.push_back("1,5");
    Loaded bad;
    bool refused = false;
    try {
        Load(bad, DocumentBytes({comma}));
    } catch (const EConvertError&) {
        refused = true;
    }

    // Restores the locales before any ASSERT, because a failing ASSERT returns from the test and
    // would leave the comma locale active for later tests.
    QLocale::setDefault(QLocale::c());
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
    ASSERT_STREQ(probe, "1,5") << "the locale did not take effect";
    ASSERT_EQ(std::ssize(good.before.Sets), 1);
    EXPECT_EQ(good.before.Sets[0].Results[0].Value, 0.5);
    EXPECT_EQ(good.before.Sets[0].Results[1].Value, 12.25);
    EXPECT_TRUE(refused);
    // The set whose Data failed is not added, even though its first sample parsed.
    EXPECT_EQ(std::ssize(bad.before.Sets), 0);
}

// Each case breaks only the third of four sets. The sets A and B read before it stay in both
// collections after the throw, and D is never reached.
TEST(ResultsModelTest, AFailureKeepsTheSetsReadBeforeIt) {
    const struct {
        const char* name;
        FixtureSet third;
    } cases[] = {
        {"empty nBuffers",
         [] {
             FixtureSet s = MakeSet("C", 1, 1, {1.0});
             s.nBuffers = "";
             return s;
         }()},
        {"missing SampleRate",
         [] {
             FixtureSet s = MakeSet("C", 1, 1, {1.0});
             s.sampleRate.reset();
             return s;
         }()},
        {"comma in Data",
         [] {
             FixtureSet s = MakeSet("C", 1, 1, {1.0});
             s.data.push_back("1,5");
             return s;
         }()},
        {"empty Data",
         [] {
             FixtureSet s = MakeSet("C", 1, 1, {1.0});
             s.data.push_back("");
             return s;
         }()},
    };
    for (const auto& c : cases) {
        Loaded loaded;
        EXPECT_THROW(Load(loaded, DocumentBytes({MakeSet("A", 0, 0, {1.0, 2.0}),
                                                 MakeSet("B", 8, 22050, {3.0, 4.0}), c.third,
                                                 MakeSet("D", 8, 22050, {5.0, 6.0})})),
                     EAnalyzerError)
            << c.name;
        ASSERT_EQ(std::ssize(loaded.before.Sets), 2) << c.name;
        ASSERT_EQ(std::ssize(loaded.after.Sets), 2) << c.name;
        EXPECT_EQ(loaded.after.Sets[1].TestMode, "B");
        EXPECT_EQ(loaded.after.Sets[1].Count(), 2);
    }
}

TEST(ResultsModelTest, ADocumentWithoutTestResultsRootIsRefusedOnFirstUse) {
    TResultsCollection before;
    TResultsCollection after;
    // A null binding throws EEmptyBinding and leaves the collections untouched.
    EXPECT_THROW(LoadResults(nullptr, before, after), EEmptyBinding);
    EXPECT_TRUE(before.Sets.empty());
}

// For 1, 2, 3 and 4 the mean is 2.5 and the squared deviations sum to 5. The deviation divides by
// n - 1, giving sqrt(5/3), about 1.2910.
TEST(ResultsModelTest, MeanAndSampleStandardDeviation) {
    const TResultsSet set = SetOf({1, 2, 3, 4});
    EXPECT_DOUBLE_EQ(set.Mean(), 2.5);
    EXPECT_DOUBLE_EQ(set.StandardDeviation(), std::sqrt(5.0 / 3.0));
    EXPECT_NEAR(set.StandardDeviation(), 1.2910, 5e-5);

    EXPECT_THROW(SetOf({}).Mean(), EMathError);
    EXPECT_THROW(SetOf({}).StandardDeviation(), EMathError);
    EXPECT_DOUBLE_EQ(SetOf({7}).Mean(), 7);
    EXPECT_THROW(SetOf({7}).StandardDeviation(), EMathError);
    // Summing two 1e308 values overflows a double, so the mean throws.
    EXPECT_THROW(SetOf({1e308, 1e308}).Mean(), EMathError);
    // Squares beyond a double, a deviation within one.
    EXPECT_DOUBLE_EQ(SetOf({-1e200, 1e200}).StandardDeviation(), std::sqrt(2.0) * 1e200);
    // Here the mean is 7.5e159 and the squared deviations sum to 7.5e319, above double's maximum.
    // Divided by 3 that is 2.5e319, whose root is 5e159. In the next case the mean is 0 and the
    // deviation is about 2.12e308, which does overflow.
    EXPECT_DOUBLE_EQ(SetOf({1e160, 1e160, 1e160, 0}).StandardDeviation(), 5e159);
    EXPECT_THROW(SetOf({-1.5e308, 1.5e308}).StandardDeviation(), EMathError);
}

}  // namespace
}  // namespace kalvona::analyzer
