/// @file
/// What the plant archive holds and answers with: its points, their measurements and trends,
/// alarm limits and the exception report. Plain values; include/lumera/archive/archive.h reads
/// and writes them.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumera/Export.h"

namespace Corvane::Lumera {

/// Why an archive could not be opened, or an operation on it failed. The archive is as it was
/// before the operation that failed. The message says what and why, e.g. "archive.db: the
/// database is locked by another process (waited 5 s)".
class LUMERA_API ArchiveError : public std::runtime_error {
public:
    /// An error with the message @p message.
    explicit ArchiveError(const std::string& message);
    /// Defined in the library, so that the error's type is one across libraries.
    ~ArchiveError() override;
};

/// How an import went.
enum class ImportOutcome {
    Imported,         ///< the upload's measurements were added
    AlreadyImported,  ///< the same upload (or every measurement in it) was in the archive: nothing added
    Refused,          ///< not imported: not an upload, incomplete or damaged (see reason)
};

/// The result of importing one upload folder or route upload file.
struct ImportReport {
    std::string path;  ///< the folder or file as given
    ImportOutcome outcome = ImportOutcome::Refused;  ///< what happened
    std::string reason;  ///< why Refused or AlreadyImported, or a remark on a forced import
    int64_t uploadId = 0;  ///< the upload's number in the archive (0 when Refused)
    int64_t files = 0;  ///< data files read from it
    int64_t measurements = 0;  ///< measurements added
    int64_t duplicates = 0;  ///< measurements found already in the archive and not added again
    int64_t newPoints = 0;  ///< points added
};

/// Progress of an import: called on the importing thread.
struct ImportProgress {
    int64_t done = 0;   ///< files read so far
    int64_t total = 0;  ///< files to read
    std::string file;   ///< the file just read, relative to the upload
};

/// How to import.
struct ImportOptions {
    /// Import an upload whose manifest is missing, says the upload did not end whole, or does
    /// not match its files; the files that read are imported, the others are left out, and the
    /// upload is marked forced with the reason. A damaged data file still never enters.
    bool force = false;
    /// Called after each file is read (may be empty).
    std::function<void(const ImportProgress&)> progress;
};

/// A point of the archive: a measurement location on a machine.
struct ArchivePoint {
    int64_t id = 0;  ///< its number in the archive
    std::string name;  ///< "M03/P12V" (its folder in a recorder upload), or a route point's name
    std::string machine;  ///< "M03"; "route" for a route point
    int number = 0;  ///< the point's number in its DSF files (0 for a route point)
    std::string direction;  ///< "H", "V", "A" or ""
    std::string routeKey;  ///< a route point: SHA-256 (hex) of its record's stable bytes; else ""
    int64_t measurements = 0;  ///< measurements stored for it
};

/// One value of a trend: a measurement's date and its value.
struct TrendSample {
    int64_t measurementId = 0;  ///< the measurement
    int64_t date = 0;  ///< when it was measured, seconds since 1970-01-01 00:00:00 UTC
    double value = 0;  ///< the spectrum's overall value, or a route analysis's floatValue
    std::string quantity;  ///< "VEL", "ACL", ... ; "RAW" for a route analysis
};

/// A measurement as stored.
struct StoredMeasurement {
    int64_t id = 0;  ///< its number in the archive
    int64_t pointId = 0;  ///< its point
    int64_t uploadId = 0;  ///< the upload it came from
    std::string kind;  ///< "ESP", "FDO", "ORB", "TRD", "VCT"; "RESP" or "RFDO" for route analyses
    std::string quantity;  ///< the quantity tag ("VEL", "ACL", ...; "RAW" for route analyses)
    int64_t date = 0;  ///< seconds since 1970-01-01 00:00:00 UTC
    double speed = 0;  ///< the machine's speed in rpm (0 when the file gives none)
    /// The axis: a spectrum's span in Hz, a waveform's or orbit's sample rate in Hz, a trend
    /// curve's or vector's interval in seconds; 0 for a route analysis (which gives none).
    double axis = 0;
    int part = 0;  ///< which part of its file: orbit channel, trend curve, vector value (0 first)
    std::vector<float> values;  ///< a DSF measurement's values (empty for a route analysis)
    std::vector<int32_t> raw;  ///< a route analysis's raw values (empty for a DSF measurement)
    double floatValue = 0;  ///< a route analysis's floatValue
    bool hasOverall = false;  ///< whether it is a spectrum with an overall value
    double overall = 0;  ///< a spectrum's overall value (see docs/archive.md)
    std::string sha256;  ///< of the file it came from, hexadecimal
    std::string file;  ///< that file's path in its upload
};

/// What a limit is measured on.
enum class BandUnit {
    All,    ///< the overall value of all lines (or a route analysis's floatValue)
    Hz,     ///< the lines from low to high Hz
    Order,  ///< the lines from low to high times the speed (orders of the running speed)
};

/// An alarm limit of a point and quantity.
struct ArchiveLimit {
    int64_t id = 0;  ///< its number in the archive
    std::string point;  ///< the point's name
    std::string quantity;  ///< the quantity it watches ("VEL", ...; "RAW" for a route point)
    BandUnit unit = BandUnit::All;  ///< what it is measured on
    double low = 0;  ///< the band's low edge (Hz or orders); 0 for All
    double high = 0;  ///< the band's high edge (Hz or orders); 0 for All
    double alert = 0;  ///< the alert level, in the quantity's units
    double danger = 0;  ///< the danger level, at or above alert
    bool fromBaseline = false;  ///< derived from the point's baseline (see docs/archive.md)
};

/// How bad a value is against its limit.
enum class Severity { Normal, Alert, Danger };

/// One line of the exception report: the latest value of a point under a limit, over alert.
struct ArchiveException {
    ArchiveLimit limit;  ///< the limit it is over
    std::string machine;  ///< the point's machine
    Severity severity = Severity::Alert;  ///< Alert or Danger
    double value = 0;  ///< the latest value under that limit
    int64_t date = 0;  ///< when it was measured, seconds since 1970 UTC
    int64_t measurementId = 0;  ///< the measurement
};

/// "Imported", "already imported", "refused".
LUMERA_API const char* ImportOutcomeName(ImportOutcome outcome);
/// "normal", "alert", "danger".
LUMERA_API const char* SeverityName(Severity severity);

}  // namespace Corvane::Lumera
