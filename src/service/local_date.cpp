#include "service/local_date.h"

#include <algorithm>
#include <ctime>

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
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DateTime::FromCalendar(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                  local.tm_min, local.tm_sec);
}

}  // namespace Corvane::Lumera
