/*
 * Turns a LocalTime into the two spellings of a results document's moment, the file name and the
 * DateTime text. Both share one date part: CheckedWeekday checks the fields and derives the day of
 * the week, Digits zero-pads each number, and Date joins weekday, day, month name and year with
 * the given separator. CurrentLocalTime supplies the moment from the system clock.
 */
#include "bench/results/results_time.h"

#include <chrono>
#include <ctime>
#include <stdexcept>

namespace kalvona {
namespace {

// US English names, independent of any installed locale.
constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

// Day of the week, 0 = Sunday; throws for an impossible date or time of day.
unsigned CheckedWeekday(const LocalTime& time) {
    using namespace std::chrono;
    const year_month_day date{year{time.year}, month{static_cast<unsigned>(time.month)},
                              day{static_cast<unsigned>(time.day)}};
    // Date indexes kMonthNames with month - 1 only after this check passes, so the index stays 0
    // to 11. A second of 60 is let through for a leap second. 30 February fails date.ok() and
    // throws.
    if (time.month < 1 || time.day < 1 || !date.ok() || time.hour < 0 || time.hour > 23 ||
        time.minute < 0 || time.minute > 59 || time.second < 0 || time.second > 60) {
        throw std::out_of_range("invalid local time");
    }
    // c_encoding counts from Sunday as 0, the order of kDayNames: 14 December 2026 gives 1,
    // Monday.
    return weekday{sys_days{date}}.c_encoding();
}

// A non-negative number with at least `width` digits.
std::string Digits(int value, std::size_t width) {
    std::string text = std::to_string(value);
    // Pads on the left only, and a longer number stays whole: Digits(5, 2) is "05", Digits(12345,
    // 4) stays "12345".
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

// "dddd<s>dd<s>MMMM<s>yyyy".
std::string Date(const LocalTime& time, char separator) {
    // The weekday is worked out first, so an invalid time throws before any name is looked up or
    // text is built.
    const unsigned weekday = CheckedWeekday(time);
    std::string text = kDayNames[weekday];
    text += separator;
    text += Digits(time.day, 2);
    text += separator;
    text += kMonthNames[time.month - 1];
    text += separator;
    text += Digits(time.year, 4);
    return text;
}

}  // namespace

LocalTime CurrentLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1. tm_mday, tm_hour, tm_min
    // and tm_sec already match LocalTime's ranges.
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::string ResultsFileName(const LocalTime& time, bool batch) {
    // "HH_mm_ss"
    const std::string clock =
        Digits(time.hour, 2) + "_" + Digits(time.minute, 2) + "_" + Digits(time.second, 2);
    return std::string(batch ? "Batch_Kalvona_" : "Kalvona_") + Date(time, '_') + "_" + clock +
           ".xml";
}

std::string ResultsDateTimeText(const LocalTime& time) {
    // "HH:mm ss tt": the hour stays on the 24-hour clock even with the marker.
    const std::string clock = Digits(time.hour, 2) + ":" + Digits(time.minute, 2) + " " +
                              Digits(time.second, 2) + (time.hour < 12 ? " AM" : " PM");
    return Date(time, ',') + ", " + clock;
}

}  // namespace kalvona
