#include "maintenance/CalendarFields.h"

#include <memory>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace nerevo {

std::optional<CalendarFields> calendarFields(std::chrono::system_clock::time_point date,
                                             std::string_view timeZone) {
    std::unique_ptr<icu::TimeZone> zone(
        timeZone.empty()
            ? icu::TimeZone::createDefault()
            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                  icu::StringPiece(timeZone.data(), static_cast<std::int32_t>(timeZone.size())))));
    // ICU answers an unknown name with its GMT-like "unknown" zone; only a zone that cannot be
    // told (no TZ setting ICU knows) may fall back to it.
    if (!zone || (!timeZone.empty() && *zone == icu::TimeZone::getUnknown())) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zone.release(), status); // adopts the zone
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch());
    calendar.setTime(static_cast<UDate>(millis.count()), status);
    CalendarFields fields;
    fields.year = calendar.get(UCAL_EXTENDED_YEAR, status);
    fields.month = calendar.get(UCAL_MONTH, status) + 1;
    fields.day = calendar.get(UCAL_DATE, status);
    fields.hour = calendar.get(UCAL_HOUR_OF_DAY, status);
    fields.minute = calendar.get(UCAL_MINUTE, status);
    fields.second = calendar.get(UCAL_SECOND, status);
    fields.millisecond = calendar.get(UCAL_MILLISECOND, status);
    fields.utcOffsetSeconds =
        (calendar.get(UCAL_ZONE_OFFSET, status) + calendar.get(UCAL_DST_OFFSET, status)) / 1000;
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return fields;
}

} // namespace nerevo
