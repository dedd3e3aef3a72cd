// The replacement date of the uploads (--date, or the computer's clock when none is given): the
// dates each upload's files can hold, and the --date option read and checked against them.
//
// The library's date setters clamp what they cannot store (a date before 2000 stores
// 2000-01-01 00:00:00 UTC, a later one the last second the 32-bit instrument clock holds), so
// lmr refuses such a date itself rather than stamping a different one, with the ranges and the
// message of the library's lumera/UploadDate.h, which the C and Python interfaces refuse by too.
#pragma once

#include <optional>
#include <string>

#include "lumera/DateTime.h"

namespace Corvane::Lumera::Tool {

enum class DateUse { RouteUpload, RecorderUpload };

// Whether the local date and time, converted to UTC as the library converts it (mktime, the
// time zone rules deciding daylight saving), lies in the range `use` can hold.
bool StorableDate(DateTime local, DateUse use);

// "2000-01-01 00:00:01 to 2136-02-07 06:28:15 UTC (... local time)", for messages.
std::string StorableRangeText(DateUse use);

// The --date option: true with `date` empty when `text` is empty, true with the date when it is
// one `use` can hold; otherwise false, after one line on the standard error saying why.
bool ReadDateOption(const std::string& text, DateUse use, std::optional<DateTime>& date);

}  // namespace Corvane::Lumera::Tool
