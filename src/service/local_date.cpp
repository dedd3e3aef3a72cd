#include "service/local_date.h"

#include <algorithm>

#include "platform/clock.h"

namespace Corvane::Lumera {
namespace {

// Seconds from 0001-01-01 to 2000-01-01.
constexpr int64_t kTicksEpochSeconds = 63'082'281'600;

}  // namespace

uint32_t LocalToInstrument(DateTime value) {
    const CalendarTime local{value.Year(), value.Month(), value.Day(),
                             value.Hour(), value.Minute(), value.Second()};
    const int64_t seconds = LocalToUtc(local) - kInstrumentEpoch;
    return static_cast<uint32_t>(std::clamp<int64_t>(seconds, 0, UINT32_MAX));
}

DateTime InstrumentToDateTime(uint32_t seconds) {
    return DateTime((int64_t{seconds} + kTicksEpochSeconds) * DateTime::TicksPerSecond);
}

DateTime LocalNowDateTime() {
    const CalendarTime local = LocalBreakdown(UtcNow());
    return DateTime::FromCalendar(local.year, local.month, local.day, local.hour, local.minute,
                                  local.second);
}

}  // namespace Corvane::Lumera
