// The proleptic Gregorian calendar, counted in days from 0001-01-01 (day 0). Every 400 years
// hold exactly 146097 days, so a day number splits into whole 400-year cycles and a day within
// one, which splits in turn into centuries, four-year groups and years.
#include "lumera/DateTime.h"

#include <algorithm>
#include <cstdio>

namespace Corvane::Lumera {
namespace {

constexpr int64_t kSecondsPerDay = 86'400;
constexpr int64_t kDaysPer400Years = 146'097;
constexpr int64_t kDaysPer100Years = 36'524;  // the first century of a cycle: 24 leap years
constexpr int64_t kDaysPer4Years = 1'461;
constexpr int64_t kMaxSeconds = DateTime::MaxTicks / DateTime::TicksPerSecond;

// Rounding towards minus infinity, so that dates before year 1 count back correctly.
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}
constexpr int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

constexpr bool IsLeap(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days in the year before the first of each month, in a common year.
constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

int64_t DaysBeforeMonth(int64_t year, int month) {
    return kDaysBeforeMonth[month - 1] + ((month > 2 && IsLeap(year)) ? 1 : 0);
}

// Days from 0001-01-01 to January 1st of `year`.
int64_t DaysBeforeYear(int64_t year) {
    const int64_t y = year - 1;
    return y * 365 + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400);
}

struct Fields {
    int64_t year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

Fields Breakdown(int64_t ticks) {
    const int64_t seconds = FloorDiv(ticks, DateTime::TicksPerSecond);
    int64_t days = FloorDiv(seconds, kSecondsPerDay);
    const auto secondOfDay = static_cast<int>(FloorMod(seconds, kSecondsPerDay));

    const int64_t cycles = FloorDiv(days, kDaysPer400Years);
    days -= cycles * kDaysPer400Years;
    // The last century of a cycle and the last year of a four-year group are one day longer;
    // the min() keeps their final day (the 31st of December of a leap year) inside them.
    const int64_t centuries = std::min<int64_t>(days / kDaysPer100Years, 3);
    days -= centuries * kDaysPer100Years;
    const int64_t groups = days / kDaysPer4Years;
    days -= groups * kDaysPer4Years;
    const int64_t years = std::min<int64_t>(days / 365, 3);
    days -= years * 365;

    Fields f{};
    f.year = 1 + cycles * 400 + centuries * 100 + groups * 4 + years;
    f.month = 12;
    while (f.month > 1 && DaysBeforeMonth(f.year, f.month) > days) --f.month;
    f.day = static_cast<int>(days - DaysBeforeMonth(f.year, f.month)) + 1;
    f.hour = secondOfDay / 3600;
    f.minute = secondOfDay / 60 % 60;
    f.second = secondOfDay % 60;
    return f;
}

}  // namespace

DateTime DateTime::FromCalendar(int year, int month, int day, int hour, int minute, int second) {
    // In 64 bits every sum below stays far from overflow for any int fields.
    const int64_t months = int64_t{year} * 12 + (int64_t{month} - 1);
    const int64_t y = FloorDiv(months, 12);
    const auto m = static_cast<int>(FloorMod(months, 12)) + 1;
    const int64_t days = DaysBeforeYear(y) + DaysBeforeMonth(y, m) + (int64_t{day} - 1);
    const int64_t seconds = days * kSecondsPerDay + int64_t{hour} * 3600 + int64_t{minute} * 60 +
                            int64_t{second};
    return DateTime(std::clamp<int64_t>(seconds, 0, kMaxSeconds) * TicksPerSecond);
}

int DateTime::Year() const { return static_cast<int>(Breakdown(ticks_).year); }
int DateTime::Month() const { return Breakdown(ticks_).month; }
int DateTime::Day() const { return Breakdown(ticks_).day; }
int DateTime::Hour() const { return Breakdown(ticks_).hour; }
int DateTime::Minute() const { return Breakdown(ticks_).minute; }
int DateTime::Second() const { return Breakdown(ticks_).second; }

std::string DateTime::ToString() const {
    const Fields f = Breakdown(ticks_);
    char text[48];
    std::snprintf(text, sizeof text, "%s%04lld-%02d-%02d %02d:%02d:%02d", f.year < 0 ? "-" : "",
                  static_cast<long long>(f.year < 0 ? -f.year : f.year), f.month, f.day, f.hour,
                  f.minute, f.second);
    return text;
}

}  // namespace Corvane::Lumera
