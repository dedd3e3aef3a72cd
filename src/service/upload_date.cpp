// The replacement dates each upload's files can hold, checked the way UpLoadSetFecha converts.
#include <cstdint>
#include <cstdio>

#include "lumera/UploadDate.h"
#include "platform/clock.h"

namespace Corvane::Lumera::Service {
namespace {

constexpr int64_t kClockLast = UINT32_MAX;  // the instrument clock's last second

// The first and last Unix second an upload's files hold.
struct Range {
    int64_t first;
    int64_t last;
};

Range RangeOf(EUpload upload) {
    switch (upload) {
    case EUpload::Route: return {kInstrumentEpoch + 1, kInstrumentEpoch + kClockLast};
    case EUpload::Recorder: return {kInstrumentEpoch, int64_t{UINT32_MAX}};
    }
    return {0, -1};
}

std::string Format(const CalendarTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

}  // namespace

bool UploadDateStorable(DateTime local, EUpload upload) {
    const int64_t seconds = LocalToUtc(CalendarTime{local.Year(), local.Month(), local.Day(),
                                                    local.Hour(), local.Minute(), local.Second()});
    const Range range = RangeOf(upload);
    return seconds != kNoTime && seconds >= range.first && seconds <= range.last;
}

std::string UploadDateRange(EUpload upload) {
    const Range range = RangeOf(upload);
    return Format(UtcBreakdown(range.first)) + " to " + Format(UtcBreakdown(range.last)) +
           " UTC (" + Format(LocalBreakdown(range.first)) + " to " +
           Format(LocalBreakdown(range.last)) + " local time)";
}

std::string UploadDateRefusal(DateTime local, EUpload upload) {
    if (UploadDateStorable(local, upload)) return "";
    return local.ToString() + " cannot be stored: " +
           (upload == EUpload::Route ? "the route upload file holds"
                                     : "the recorder upload's files hold") +
           " only dates from " + UploadDateRange(upload);
}

}  // namespace Corvane::Lumera::Service
