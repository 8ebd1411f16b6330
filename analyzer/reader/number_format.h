// Conversions between numbers and text as the analyzer shows and reads them. None of them
// consults the locale: a point is the decimal separator whatever the user's regional
// settings are.
#pragma once

#include <QString>
#include <cstdint>

namespace kalvona::analyzer {

// A decimal integer: optional blanks around it, an optional sign, digits ("016" is 16).
// Throws EConvertError for anything else or a value outside 32 bits.
std::int32_t ParseInteger(const QString& text);

// A decimal number: optional blanks around it, an optional sign, digits with an optional
// fraction after a point, an optional exponent ("12.25000000", "-1", "2.5e-3", ".5").
// Throws EConvertError for anything else ("1,5", "", "nan", "inf") and for a value beyond
// the range of a double.
double ParseDecimal(const QString& text);

// A grid number: rounded (half away from zero) to at most six significant digits and four
// decimals, then shown with exactly four decimals: 12.345678 -> "12.3457",
// 123.456789 -> "123.4570", 0.5 -> "0.5000". A value with more than six digits before the
// point is shown with six significant digits in exponent form: 1234567.1 -> "1.23457E6".
QString FormatGridNumber(double value);

// The general decimal form of a number: the shortest text with up to 15 significant
// digits, in exponent form ("1E20", "1.5E-7") when the exponent is below -5 or above 14.
QString FormatGeneral(double value);

}  // namespace kalvona::analyzer
