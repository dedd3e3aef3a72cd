// The calendar from the C library: gmtime_r and localtime_r, which cover every 64-bit time up to
// the year 2^31.
#include <ctime>

#include "platform/clock.h"
#include "platform/clock_fields.h"

namespace Corvane::Lumera {

CalendarTime UtcBreakdown(int64_t unixSeconds) {
    const std::time_t time = unixSeconds;
    std::tm fields{};
    return ::gmtime_r(&time, &fields) != nullptr ? CalendarOf(fields) : CalendarTime{};
}

bool LocalFields(int64_t unixSeconds, std::tm& fields) {
    const std::time_t time = unixSeconds;
    return ::localtime_r(&time, &fields) != nullptr;
}

}  // namespace Corvane::Lumera
