// Time: the clock, the UTC and local calendars, local dates to Unix time. clock.cpp implements
// what every system shares; each backend its UTC calendar and local breakdown (clock_fields.h).
#pragma once

#include <cstdint>

namespace Corvane::Lumera {

// Seconds from 1970-01-01 00:00:00 UTC to 2000-01-01 00:00:00 UTC: instrument time is Unix time
// minus this.
inline constexpr int64_t kInstrumentEpoch = 946'684'800;

struct CalendarTime {
    int year = 1970;  // full year
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The current UTC time in seconds since 1970.
int64_t UtcNow();
// The host's current UTC time as instrument time, modulo 2^32.
uint32_t InstrumentNow();
// UTC breakdown of a Unix time (no time zone, no daylight saving). Any instrument time plus
// kInstrumentEpoch breaks down right; a time beyond the year 2^31 gives the default fields.
CalendarTime UtcBreakdown(int64_t unixSeconds);
// The same in the computer's local time zone (its rules deciding daylight saving).
CalendarTime LocalBreakdown(int64_t unixSeconds);

// What LocalToUtc gives for a date the time library cannot represent.
inline constexpr int64_t kNoTime = INT64_MIN;

// A local calendar date and time converted to Unix seconds as mktime does (the time library
// decides daylight saving from the date). Fields out of range carry over. A local time that
// does not exist (skipped when clocks go forward) or exists twice (when they go back) gets one
// of the neighbouring readings, as the time library chooses. kNoTime when the result cannot be
// represented.
int64_t LocalToUtc(const CalendarTime& local);

// Pauses the calling thread.
void SleepMs(uint32_t ms);

}  // namespace Corvane::Lumera
