// The moment a results document is saved and its two spellings: the file name and the
// DateTime text. Both are US English whatever the user's locale: English day and month
// names and an AM/PM marker after a 24-hour hour, as the document format has always had.
#pragma once

#include <functional>
#include <string>

namespace kalvona {

// A local wall-clock time. The day of the week follows from the date.
struct LocalTime {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int hour = 0;   // 0-23
    int minute = 0;
    int second = 0;
};

using LocalTimeSource = std::function<LocalTime()>;

// The system's local time now.
LocalTime CurrentLocalTime();

// "Kalvona_dddd_dd_MMMM_yyyy_HH_mm_ss.xml", or with "Batch_" in front for a batch step:
// Kalvona_Monday_14_December_2026_16_05_09.xml. No directory part.
// Throws std::out_of_range for a time that is not a valid calendar time.
std::string ResultsFileName(const LocalTime& time, bool batch);

// "dddd,dd,MMMM,yyyy, HH:mm ss tt": Monday,14,December,2026, 16:05 09 PM.
// Throws std::out_of_range for a time that is not a valid calendar time.
std::string ResultsDateTimeText(const LocalTime& time);

}  // namespace kalvona
