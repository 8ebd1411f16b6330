/*
 * Checks the two number formatters. FormatGridNumber rounds to six significant digits and then
 * shows four decimals, switching to an exponent form with "E" once the rounded value reaches 1e6
 * and printing INF for infinity. FormatGeneral gives the shortest text with up to 15 significant
 * digits.
 */
#include "analyzer/reader/number_format.h"

#include <gtest/gtest.h>

#include <limits>

#include "analyzer/reader/errors.h"

namespace kalvona::analyzer {
namespace {

TEST(NumberFormatTest, GridNumbersHaveSixSignificantDigitsAndFourDecimals) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12.345678, "12.3457"},
        {123.456789, "123.4570"},
        {0.5, "0.5000"},
        {0, "0.0000"},
        {100, "100.0000"},
        {1.52000010, "1.5200"},
        {0.03125, "0.0313"},
        {0.00004, "0.0000"},
        {0.00005, "0.0001"},
        {-1.5, "-1.5000"},
        {-0.00001, "0.0000"},
        {999999.4, "999999.0000"},
        {99999.95, "100000.0000"},
        {12345.678, "12345.7000"},
        {999999.5, "1E6"},
        {1234567.1, "1.23457E6"},
        {-7654321, "-7.65432E6"},
        {1e20, "1E20"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGridNumber(c.value).toStdString(), c.text) << c.value;
}

// 0.1 + 0.2 prints as "0.3" because 15 digits hide the binary error. A 16-digit integer exceeds 15
// digits and goes to exponent form, rounded to 1.23456789012346.
TEST(NumberFormatTest, GeneralFormIsTheShortestWithFifteenDigits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.5, "1.5"},
        {1, "1"},
        {-0.25, "-0.25"},
        {0, "0"},
        {0.1 + 0.2, "0.3"},
        {1e20, "1E20"},
        {1.5e-7, "1.5E-7"},
        {0.00001, "0.00001"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value).toStdString(), c.text) << c.value;
}

}  // namespace
}  // namespace kalvona::analyzer
