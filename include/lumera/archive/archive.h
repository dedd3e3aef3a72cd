/// @file
/// The plant archive: every upload's measurements in one history of machines and points, with
/// trends across uploads, alarm limits, baselines and the exception report.
///
/// An archive is one SQLite file per plant (a path), or a PostgreSQL database shared by a plant's
/// collectors (a connection string, "postgresql://..." or "postgres://..."). Opening creates the
/// schema in an empty file or database and brings an older one up to date. Each Import is one
/// transaction: all of an upload enters or none of it, also when the process is killed, and the
/// same upload imported again adds nothing. Several processes may import into one archive at once;
/// the file's writers take turns (a writer waits up to 5 s for another), the server's run side by
/// side.
///
/// Not thread-safe: one Archive per thread. Every member that fails throws ArchiveError, and the
/// archive is then as it was before the call. docs/archive.md gives the schema, the derived values
/// and the rules of the limits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumera/Export.h"
#include "lumera/archive/archive_types.h"

namespace Corvane::Lumera {

class ArchiveStore;

/// A plant archive, open.
class LUMERA_API Archive {
public:
    /// The version of the schema this library writes; an archive of a newer one is refused.
    static constexpr int kSchemaVersion = 1;

    /// Opens the archive at @p location: a file path (created when missing; its folder must
    /// exist) or a PostgreSQL connection string. Throws ArchiveError when it cannot be opened,
    /// is no archive, or has a newer schema.
    explicit Archive(const std::string& location);
    /// Closes the archive (an import in progress on another thread is not allowed).
    ~Archive();
    /// Takes over the open archive of @p other, which is left closed.
    Archive(Archive&& other) noexcept;
    /// Closes this archive and takes over the open archive of @p other.
    Archive& operator=(Archive&& other) noexcept;
    Archive(const Archive&) = delete;             ///< not copyable
    Archive& operator=(const Archive&) = delete;  ///< not copyable

    /// Whether @p location names a PostgreSQL server rather than a file.
    static bool IsServerLocation(const std::string& location);

    /// The location as opened, with any password in a connection string left out.
    std::string Location() const;
    /// The schema version of the open archive (kSchemaVersion once opened).
    int SchemaVersion() const;

    /// Imports @p path: a recorder upload folder (its DSF files, checked against the upload
    /// manifest upload.json) or a route upload file (.lrm). A folder that is no upload, an
    /// incomplete upload (unless options.force) or a damaged file gives outcome Refused with the
    /// reason and changes nothing; the same upload again gives AlreadyImported. Throws
    /// ArchiveError only when the archive itself fails (full disk, lock not given within 5 s,
    /// server gone), after rolling back.
    ImportReport Import(const std::string& path, const ImportOptions& options = {});

    /// Every point, by name.
    std::vector<ArchivePoint> Points();
    /// The point named @p name ("M03/P12V", a route point's name or its route key); throws
    /// ArchiveError when there is none.
    ArchivePoint Point(const std::string& name);
    /// Gives the point @p point the name @p newName (which no other point has).
    void RenamePoint(const std::string& point, const std::string& newName);

    /// The point's trend, dates ascending (then measurement number): one sample per spectrum (its
    /// overall value) and per route analysis (its floatValue). @p quantity ("VEL", ...) keeps
    /// one quantity; empty keeps all.
    std::vector<TrendSample> Trend(const std::string& point, const std::string& quantity = "");
    /// The point's measurements, dates ascending, with their values.
    std::vector<StoredMeasurement> Measurements(const std::string& point);
    /// One measurement with its values; throws ArchiveError when there is none.
    StoredMeasurement Measurement(int64_t id);

    /// Sets the limit of limit.point and limit.quantity on its band (replacing the one on the same
    /// band), and returns it with its number. Throws ArchiveError for a point that does not exist,
    /// a danger below alert, a negative or non-finite level, or an empty band.
    ArchiveLimit SetLimit(const ArchiveLimit& limit);
    /// Sets a limit derived from the point's baseline: the baseline's value on the band, times
    /// kBaselineAlertFactor for alert and kBaselineDangerFactor for danger. Throws ArchiveError
    /// when the point has no baseline of that quantity.
    ArchiveLimit SetLimitFromBaseline(const std::string& point, const std::string& quantity,
                                      BandUnit unit = BandUnit::All, double low = 0, double high = 0);
    /// The limits of @p point (every point's when empty).
    std::vector<ArchiveLimit> Limits(const std::string& point = "");
    /// Removes a limit by its number; false when there was none.
    bool RemoveLimit(int64_t id);

    /// Makes measurement @p measurementId (of that point) the point's baseline.
    void SetBaseline(const std::string& point, int64_t measurementId);
    /// The point's baseline measurement, or 0 when it has none.
    int64_t Baseline(const std::string& point);

    /// The exception report: for each limit, the latest measurement of its point and quantity,
    /// when its value is at or over alert. Danger first, then by how far over (value / level),
    /// then by point name.
    std::vector<ArchiveException> Exceptions();

    /// Writes a consistent copy of a file archive to @p path, a file that does not exist yet,
    /// while others may go on using the archive (SQLite's online backup). Throws ArchiveError for
    /// a server archive (use the server's own tools, pg_dump) or an existing @p path.
    void Backup(const std::string& path);

    /// Alert level of a limit derived from a baseline: this many times its value (+8 dB).
    static constexpr double kBaselineAlertFactor = 2.5;
    /// Danger level of a limit derived from a baseline: this many times its value (+14 dB).
    static constexpr double kBaselineDangerFactor = 5.0;

    /// The value of @p m on a band: the root of the sum of the squared lines whose frequency lies
    /// from @p low to @p high (Hz, or orders of m.speed), all lines for BandUnit::All; for a route
    /// analysis its floatValue (All only). NaN when no line lies in the band or the measurement
    /// is no spectrum.
    static double BandValue(const StoredMeasurement& m, BandUnit unit, double low, double high);

private:
    std::unique_ptr<ArchiveStore> store_;
};

}  // namespace Corvane::Lumera
