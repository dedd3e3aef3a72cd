// Time as every system has it: the clock through std::chrono, local dates through the C
// library's mktime (its time zone rules deciding daylight saving). The UTC calendar and the
// local breakdown are the backend's (clock_fields.h).
#include "platform/clock.h"

#include <chrono>
#include <climits>
#include <ctime>
#include <thread>

#include "platform/clock_fields.h"

namespace Corvane::Lumera {

static_assert(sizeof(std::time_t) >= 8,
              "instrument times reach 2136: build with a 64-bit time_t (_TIME_BITS=64)");

int64_t UtcNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

uint32_t InstrumentNow() {
    // Conversion to an unsigned type is arithmetic modulo 2^32, also for a clock set before 2000.
    return static_cast<uint32_t>(UtcNow() - kInstrumentEpoch);
}

CalendarTime CalendarOf(const std::tm& fields) {
    if (fields.tm_year > INT_MAX - 1900) return CalendarTime{};
    CalendarTime result;
    result.year = fields.tm_year + 1900;
    result.month = fields.tm_mon + 1;
    result.day = fields.tm_mday;
    result.hour = fields.tm_hour;
    result.minute = fields.tm_min;
    result.second = fields.tm_sec;
    return result;
}

CalendarTime LocalBreakdown(int64_t unixSeconds) {
    std::tm fields{};
    return LocalFields(unixSeconds, fields) ? CalendarOf(fields) : CalendarTime{};
}

int64_t LocalToUtc(const CalendarTime& local) {
    // Months are folded into years first, in 64 bits, so that no field of struct tm overflows
    // on the way in; mktime carries the other fields itself.
    const int64_t months = int64_t{local.year} * 12 + (int64_t{local.month} - 1);
    int64_t year = months / 12;
    int64_t month = months % 12;
    if (month < 0) {
        month += 12;
        year -= 1;
    }
    if (year - 1900 < INT_MIN || year - 1900 > INT_MAX) return kNoTime;

    std::tm fields{};
    fields.tm_year = static_cast<int>(year - 1900);
    fields.tm_mon = static_cast<int>(month);
    fields.tm_mday = local.day;
    fields.tm_hour = local.hour;
    fields.tm_min = local.minute;
    fields.tm_sec = local.second;
    fields.tm_isdst = -1;  // the time zone rules decide whether daylight saving applies
    fields.tm_wday = -1;   // mktime sets it on success: -1 remaining tells a failure from 1969
    // A date outside the C library's range (on Windows 1970 to 3000) gives kNoTime.
    const std::time_t result = std::mktime(&fields);
    if (result == std::time_t(-1) && fields.tm_wday == -1) return kNoTime;
    return result;
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace Corvane::Lumera
