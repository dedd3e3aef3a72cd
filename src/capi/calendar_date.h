// The C interface's dates: lumera_datetime fields as the library's calendar date.
#pragma once

#include <optional>

#include "lumera/DateTime.h"
#include "lumera/lumera.h"

namespace Corvane::Lumera::CInterface {

// The fields as a calendar date and time, or nothing when they are none (month 13, day 31 of
// a 30-day month, second 60: the library would carry them into the next unit).
inline std::optional<DateTime> CalendarDate(const lumera_datetime& d) {
    if (d.year < 1 || d.year > 9999) return std::nullopt;
    const DateTime value = DateTime::FromCalendar(d.year, d.month, d.day, d.hour, d.minute, d.second);
    if (value.Year() != d.year || value.Month() != d.month || value.Day() != d.day ||
        value.Hour() != d.hour || value.Minute() != d.minute || value.Second() != d.second) {
        return std::nullopt;
    }
    return value;
}

}  // namespace Corvane::Lumera::CInterface
