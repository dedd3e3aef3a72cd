#include "replacement_date.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "lumera/files/display_text.h"
#include "job_support.h"

namespace Corvane::Lumera::Tool {

namespace {

constexpr int64_t kInstrumentEpoch = 946'684'800;  // 2000-01-01 00:00:00 UTC in Unix seconds
constexpr int64_t kClockLast = UINT32_MAX;         // the instrument clock's last second

// The first and last Unix second a use can hold.
struct Range {
    int64_t first;
    int64_t last;
};

Range RangeOf(DateUse use) {
    switch (use) {
        case DateUse::RouteUpload: return {kInstrumentEpoch + 1, kInstrumentEpoch + kClockLast};
        case DateUse::RecorderUpload: return {kInstrumentEpoch, int64_t{UINT32_MAX}};
    }
    return {0, -1};
}

// The local date and time as Unix seconds, as mktime gives them; nothing when it cannot.
std::optional<int64_t> LocalToUnix(DateTime local) {
    std::tm fields{};
    fields.tm_year = local.Year() - 1900;
    fields.tm_mon = local.Month() - 1;
    fields.tm_mday = local.Day();
    fields.tm_hour = local.Hour();
    fields.tm_min = local.Minute();
    fields.tm_sec = local.Second();
    fields.tm_isdst = -1;
    fields.tm_wday = -1;  // set by mktime on success, so -1 after it tells a failure from 1969
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == std::time_t(-1) && fields.tm_wday == -1) return std::nullopt;
    return static_cast<int64_t>(seconds);
}

std::string Format(int64_t seconds, bool utc) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if ((utc ? gmtime_r(&time, &fields) : localtime_r(&time, &fields)) == nullptr) return "?";
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

}  // namespace

bool StorableDate(DateTime local, DateUse use) {
    const std::optional<int64_t> seconds = LocalToUnix(local);
    const Range range = RangeOf(use);
    return seconds && *seconds >= range.first && *seconds <= range.last;
}

std::string StorableRangeText(DateUse use) {
    const Range range = RangeOf(use);
    return Format(range.first, true) + " to " + Format(range.last, true) + " UTC (" + Format(range.first, false) +
           " to " + Format(range.last, false) + " local time)";
}

bool ReadDateOption(const std::string& text, DateUse use, std::optional<DateTime>& date) {
    date.reset();
    if (text.empty()) return true;
    const std::optional<DateTime> value = ParseDate(text);
    if (!value) {
        std::fprintf(stderr, "lmr: --date wants \"YYYY-MM-DD HH:MM:SS\" (local time), not \"%s\"\n",
                     DisplayText(text).c_str());
        return false;
    }
    if (!StorableDate(*value, use)) {
        std::fprintf(stderr, "lmr: --date %s cannot be stored: %s only dates from %s\n", value->ToString().c_str(),
                     use == DateUse::RouteUpload ? "the route upload file holds" : "the recorder upload's files hold",
                     StorableRangeText(use).c_str());
        return false;
    }
    date = value;
    return true;
}

}  // namespace Corvane::Lumera::Tool
