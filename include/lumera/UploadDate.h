/// @file
/// The replacement dates the uploads' files can hold, for hosts that want to refuse a date
/// rather than have the service clamp it.
#pragma once

#include <cstdint>
#include <string>

#include "lumera/DateTime.h"
#include "lumera/Export.h"

namespace Corvane::Lumera::Service {

/// The upload a replacement date is meant for: each kind of file holds its own range.
///   - Route: the route upload file stores instrument seconds, 1 to 2^32 - 1 (2000-01-01
///     00:00:01 to 2136-02-07 06:28:15 UTC); 0 marks a point or analysis as not measured, so
///     2000-01-01 00:00:00 itself would lose every uploaded analysis.
///   - Recorder: the DSF files hold the whole clock range from 2000-01-01 00:00:00 UTC, but an
///     ODM file's date ends at 2106-02-07 06:28:15 UTC (32-bit Unix seconds).
enum class EUpload : int32_t {
    /// The route upload (UpLoadInitToFile).
    Route = 0,
    /// The recorder upload (UpLoadFdrInit).
    Recorder = 1,
};

/// Whether the local date and time @p local (converted to UTC as UpLoadSetFecha converts it,
/// the time-zone rules deciding daylight saving) lies in the range the files of @p upload
/// hold. LMRService::UpLoadSetFecha itself clamps what does not; a host calls this first to
/// refuse such a date instead. Any thread; pure apart from the time-zone rules.
LUMERA_API bool UploadDateStorable(DateTime local, EUpload upload);

/// The range of @p upload for a message: "2000-01-01 00:00:01 to 2136-02-07 06:28:15 UTC
/// (2000-01-01 01:00:01 to 2136-02-07 07:28:15 local time)".
LUMERA_API std::string UploadDateRange(EUpload upload);

/// "" when UploadDateStorable holds; otherwise one sentence saying why @p local is refused:
/// "2107-01-01 00:00:00 cannot be stored: the recorder upload's files hold only dates from
/// <UploadDateRange>".
LUMERA_API std::string UploadDateRefusal(DateTime local, EUpload upload);

}  // namespace Corvane::Lumera::Service
