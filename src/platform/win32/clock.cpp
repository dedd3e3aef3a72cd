// Time on Windows: the clock through std::chrono, the UTC calendar through std::chrono's civil
// calendar (no C library table, so any instrument time breaks down), local time through the C
// runtime's mktime, which applies the time zone and its daylight saving rules.
#include "platform/clock.h"

#include <chrono>
#include <climits>
#include <ctime>
#include <thread>

namespace Corvane::Lumera {

static_assert(sizeof(std::time_t) >= 8, "instrument times reach 2136: a 64-bit time_t is needed");

int64_t UtcNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

uint32_t InstrumentNow() {
    // Conversion to an unsigned type is arithmetic modulo 2^32, also for a clock set before 2000.
    return static_cast<uint32_t>(UtcNow() - kInstrumentEpoch);
}

CalendarTime UtcBreakdown(int64_t unixSeconds) {
    using namespace std::chrono;
    // std::chrono::year holds -32767 to 32767; beyond that, the default fields, as documented.
    constexpr int64_t kLimit = int64_t{32'000} * 366 * 86'400;
    if (unixSeconds > kLimit || unixSeconds < -kLimit) return CalendarTime{};
    const sys_seconds at{seconds{unixSeconds}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    CalendarTime result;
    result.year = int{date.year()};
    result.month = static_cast<int>(unsigned{date.month()});
    result.day = static_cast<int>(unsigned{date.day()});
    result.hour = static_cast<int>(time.hours().count());
    result.minute = static_cast<int>(time.minutes().count());
    result.second = static_cast<int>(time.seconds().count());
    return result;
}

CalendarTime LocalBreakdown(int64_t unixSeconds) {
    const std::time_t time = unixSeconds;
    std::tm fields{};
    if (::localtime_r(&time, &fields) == nullptr) return CalendarTime{};
    CalendarTime result;
    result.year = fields.tm_year + 1900;
    result.month = fields.tm_mon + 1;
    result.day = fields.tm_mday;
    result.hour = fields.tm_hour;
    result.minute = fields.tm_min;
    result.second = fields.tm_sec;
    return result;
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
    fields.tm_wday = -1;   // mktime sets it on success: -1 remaining tells a failure
    // The C runtime's mktime covers 1970 to 3000: a date outside gives kNoTime.
    const std::time_t result = std::mktime(&fields);
    if (result == std::time_t(-1) && fields.tm_wday == -1) return kNoTime;
    return result;
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace Corvane::Lumera
