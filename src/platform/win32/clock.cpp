// The calendar on Windows: UTC through std::chrono's civil calendar (no C runtime table, so any
// instrument time breaks down), local time through the C runtime, which applies the time zone
// and its daylight saving rules.
#include <chrono>
#include <ctime>

#include "platform/clock.h"
#include "platform/clock_fields.h"

namespace Corvane::Lumera {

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

bool LocalFields(int64_t unixSeconds, std::tm& fields) {
    const std::time_t time = unixSeconds;
    return ::localtime_r(&time, &fields) != nullptr;
}

}  // namespace Corvane::Lumera
