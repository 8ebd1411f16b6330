#include "analyzer/reader/number_format.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "analyzer/reader/errors.h"

namespace kalvona::analyzer {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text as ASCII without the blanks around it; nothing when it holds any other
// character, which can never be part of a number.
std::optional<std::string> TrimmedAscii(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        if (c.unicode() > 127) return std::nullopt;
        out += static_cast<char>(c.unicode());
    }
    std::size_t begin = 0;
    std::size_t end = out.size();
    while (begin < end && IsBlank(out[begin])) ++begin;
    while (end > begin && IsBlank(out[end - 1])) --end;
    return out.substr(begin, end - begin);
}

[[noreturn]] void ThrowNotInteger(const QString& text) {
    throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
}

[[noreturn]] void ThrowNotDecimal(const QString& text) {
    throw EConvertError("'" + text.toStdString() + "' is not a valid floating point value");
}

// A decimal number as its significant digits (no leading zero unless the number is 0)
// and the power of ten of the first digit: 12.345 is {"12345", 1}.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// The shortest digits that read back as `magnitude` (finite, not negative).
Decimal ShortestDigits(double magnitude) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    Decimal decimal;
    for (const char c : text.substr(0, e))
        if (c != '.') decimal.digits += c;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                    decimal.exponent);
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
    return decimal;
}

// Keeps `count` digits of `decimal` and rounds half away from zero at the first dropped
// one. A count of 0 or less keeps nothing unless rounding carries into a new first digit.
Decimal RoundToDigits(Decimal decimal, int count) {
    if (count >= static_cast<int>(decimal.digits.size())) return decimal;
    if (count < 0) return Decimal{"0", 0};
    const bool up = decimal.digits[static_cast<std::size_t>(count)] >= '5';
    decimal.digits.resize(static_cast<std::size_t>(count));
    if (up) {
        int i = count - 1;
        while (i >= 0 && decimal.digits[static_cast<std::size_t>(i)] == '9') {
            decimal.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++decimal.digits[static_cast<std::size_t>(i)];
        } else {
            decimal.digits.insert(decimal.digits.begin(), '1');
            ++decimal.exponent;
        }
    }
    while (!decimal.digits.empty() && decimal.digits.back() == '0') decimal.digits.pop_back();
    if (decimal.digits.empty()) return Decimal{"0", 0};
    return decimal;
}

bool IsZero(const Decimal& decimal) {
    return decimal.digits == "0";
}

// "d.dddE<exponent>" with the digits as they are (trailing zeros already dropped).
std::string ExponentForm(const Decimal& decimal) {
    std::string out(1, decimal.digits[0]);
    if (decimal.digits.size() > 1) out += '.' + decimal.digits.substr(1);
    return out + 'E' + std::to_string(decimal.exponent);
}

// The digits in positional form with exactly `decimals` digits after the point (0: none).
std::string FixedForm(const Decimal& decimal, int decimals) {
    std::string integer;
    std::string fraction;
    const int n = static_cast<int>(decimal.digits.size());
    if (IsZero(decimal)) {
        integer = "0";
    } else if (decimal.exponent >= 0) {
        for (int i = 0; i <= decimal.exponent; ++i)
            integer += i < n ? decimal.digits[static_cast<std::size_t>(i)] : '0';
        if (n > decimal.exponent + 1)
            fraction = decimal.digits.substr(static_cast<std::size_t>(decimal.exponent + 1));
    } else {
        integer = "0";
        fraction =
            std::string(static_cast<std::size_t>(-decimal.exponent - 1), '0') + decimal.digits;
    }
    if (decimals < 0) decimals = static_cast<int>(fraction.size());
    fraction.resize(static_cast<std::size_t>(decimals), '0');
    return decimals > 0 ? integer + '.' + fraction : integer;
}

QString NonFinite(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

}  // namespace

std::int32_t ParseInteger(const QString& text) {
    const std::optional<std::string> trimmed = TrimmedAscii(text);
    if (!trimmed || trimmed->empty()) ThrowNotInteger(text);
    std::string_view digits(*trimmed);
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' || negative) digits.remove_prefix(1);
    if (digits.empty()) ThrowNotInteger(text);
    for (const char c : digits)
        if (!IsDigit(c)) ThrowNotInteger(text);
    std::int64_t magnitude = 0;
    for (const char c : digits) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > 2147483648LL) ThrowNotInteger(text);
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > 2147483647LL) ThrowNotInteger(text);
    return static_cast<std::int32_t>(value);
}

double ParseDecimal(const QString& text) {
    const std::optional<std::string> trimmed = TrimmedAscii(text);
    if (!trimmed || trimmed->empty()) ThrowNotDecimal(text);
    std::string_view rest(*trimmed);
    std::string number;
    if (rest.front() == '+' || rest.front() == '-') {
        if (rest.front() == '-') number += '-';
        rest.remove_prefix(1);
    }
    // The grammar is checked here, so that from_chars (which would also take "inf", "nan"
    // and hexadecimal forms) only ever sees a plain decimal number.
    std::size_t i = 0;
    int mantissaDigits = 0;
    while (i < rest.size() && IsDigit(rest[i])) ++i, ++mantissaDigits;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && IsDigit(rest[i])) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) ThrowNotDecimal(text);
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
        int exponentDigits = 0;
        while (i < rest.size() && IsDigit(rest[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) ThrowNotDecimal(text);
    }
    if (i != rest.size()) ThrowNotDecimal(text);
    // from_chars wants a digit before a point and after it.
    std::string body(rest);
    if (body.front() == '.') body.insert(body.begin(), '0');
    const std::size_t point = body.find('.');
    if (point != std::string::npos && (point + 1 == body.size() || !IsDigit(body[point + 1])))
        body.insert(point + 1, "0");
    number += body;

    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ptr != number.data() + number.size()) ThrowNotDecimal(text);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small for a normal double (1e-400, 2.5e-310): read as the value it rounds to,
        // 0 or a denormal, as the C library's reading in the "C" locale gives it. Too large
        // stays refused.
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
        value = ::strtod_l(number.c_str(), nullptr, c);
        if (!std::isfinite(value) || std::fabs(value) >= 1) ThrowNotDecimal(text);
    } else if (result.ec != std::errc()) {
        ThrowNotDecimal(text);
    }
    return value;
}

QString FormatGridNumber(double value) {
    if (!std::isfinite(value)) return NonFinite(value);
    constexpr int kPrecision = 6;
    constexpr int kDecimals = 4;
    const Decimal shortest = ShortestDigits(std::fabs(value));
    const auto fixedDecimals = [&](const Decimal& d) {
        const int integerDigits = IsZero(d) ? 0 : std::max(d.exponent + 1, 0);
        return std::min(kDecimals, kPrecision - integerDigits);
    };
    Decimal rounded = shortest;
    if (!IsZero(shortest) && shortest.exponent + 1 <= kPrecision)
        rounded = RoundToDigits(shortest, shortest.exponent + 1 + fixedDecimals(shortest));
    const std::string sign = value < 0 && !IsZero(rounded) ? "-" : "";
    if (!IsZero(rounded) && rounded.exponent + 1 > kPrecision)
        return QString::fromStdString(sign + ExponentForm(RoundToDigits(shortest, kPrecision)));
    return QString::fromStdString(sign + FixedForm(rounded, kDecimals));
}

QString FormatGeneral(double value) {
    if (!std::isfinite(value)) return NonFinite(value);
    const Decimal rounded = RoundToDigits(ShortestDigits(std::fabs(value)), 15);
    if (IsZero(rounded)) return QStringLiteral("0");
    const std::string sign = value < 0 ? "-" : "";
    if (rounded.exponent < -5 || rounded.exponent > 14)
        return QString::fromStdString(sign + ExponentForm(rounded));
    return QString::fromStdString(sign + FixedForm(rounded, -1));
}

}  // namespace kalvona::analyzer
