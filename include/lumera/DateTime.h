// A calendar date and time to the second, with no time zone: the date-time value the service
// exchanges with the host. As a number it is a count of 100-nanosecond ticks since
// 0001-01-01 00:00:00 of the proleptic Gregorian calendar.
#pragma once

#include <cstdint>
#include <string>

namespace Corvane::Lumera {

class DateTime {
public:
    static constexpr int64_t TicksPerSecond = 10'000'000;

    constexpr DateTime() = default;
    constexpr explicit DateTime(int64_t ticks) : ticks_(ticks) {}

    // Fields out of range (month 13, second 60, ...) carry into the next unit, as mktime does.
    static DateTime FromCalendar(int year, int month, int day, int hour = 0, int minute = 0,
                                 int second = 0);

    constexpr int64_t Ticks() const { return ticks_; }
    int Year() const;
    int Month() const;   // 1 to 12
    int Day() const;     // 1 to 31
    int Hour() const;
    int Minute() const;
    int Second() const;

    std::string ToString() const;  // "YYYY-MM-DD HH:MM:SS"

    friend constexpr bool operator==(DateTime, DateTime) = default;

private:
    int64_t ticks_ = 0;
};

}  // namespace Corvane::Lumera
