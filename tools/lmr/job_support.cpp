#include "job_support.h"

#include <cstdio>
#include <ctime>

#include "lumera/LMRService.h"

namespace Corvane::Lumera::Tool {

// The job results share their values with the facade's EResult, whose names lmr prints.
std::string ResultWord(Result result) { return Service::ToString(static_cast<Service::EResult>(result)); }

std::optional<DateTime> ParseDate(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &end) != 6) {
        return std::nullopt;
    }
    const DateTime value = DateTime::FromCalendar(year, month, day, hour, minute, second);
    if (value.Year() != year || value.Month() != month || value.Day() != day || value.Hour() != hour ||
        value.Minute() != minute || value.Second() != second) {
        return std::nullopt;
    }
    return value;
}

DateTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DateTime::FromCalendar(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                  local.tm_min, local.tm_sec);
}

}  // namespace Corvane::Lumera::Tool
