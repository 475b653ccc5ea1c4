#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace nerevo {

// A moment as a Gregorian calendar shows it in one time zone.
struct CalendarFields {
    int year = 0; // proleptic: 0 is 1 BC
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int utcOffsetSeconds = 0; // standard offset plus daylight saving time

    bool operator==(const CalendarFields&) const = default;
};

// `timeZone` is an IANA zone name ("Asia/Shanghai", "UTC"); empty means the zone of this
// process (GMT when that cannot be told). An unknown zone name gives none.
std::optional<CalendarFields> calendarFields(std::chrono::system_clock::time_point date,
                                             std::string_view timeZone = {});

} // namespace nerevo
