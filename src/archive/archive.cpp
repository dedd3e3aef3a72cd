// Opening an archive, its points, measurements and trends.
#include "lumera/archive/archive.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <utility>

#include "archive_schema.h"
#include "archive_store.h"

namespace Corvane::Lumera {

using ArchiveDb::Param;
using ArchiveDb::Row;

ArchiveError::ArchiveError(const std::string& message) : std::runtime_error(message) {}
ArchiveError::~ArchiveError() = default;

const char* ImportOutcomeName(ImportOutcome outcome) {
    switch (outcome) {
        case ImportOutcome::Imported: return "imported";
        case ImportOutcome::AlreadyImported: return "already imported";
        case ImportOutcome::Refused: return "refused";
    }
    return "refused";
}

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::Normal: return "normal";
        case Severity::Alert: return "alert";
        case Severity::Danger: return "danger";
    }
    return "normal";
}

namespace ArchiveDetail {

const char* const kMeasurementColumns =
    "m.id, m.point_id, m.upload_id, m.kind, m.quantity, m.measured_at, m.speed, m.axis, m.part, m.float_values, "
    "m.raw_values, m.float_value, m.overall, m.file_sha256, m.file_path";

StoredMeasurement MeasurementFromRow(const Row& r, bool withValues) {
    StoredMeasurement m;
    m.id = r.Int(0);
    m.pointId = r.Int(1);
    m.uploadId = r.Int(2);
    m.kind = r.Text(3);
    m.quantity = r.Text(4);
    m.date = r.Int(5);
    m.speed = r.Real(6);
    m.axis = r.Real(7);
    m.part = static_cast<int>(r.Int(8));
    if (withValues) {
        if (!r.IsNull(9)) m.values = r.Floats(9);
        if (!r.IsNull(10)) m.raw = r.Ints(10);
    }
    if (!r.IsNull(11)) m.floatValue = r.Real(11);
    m.hasOverall = !r.IsNull(12);
    if (m.hasOverall) m.overall = r.Real(12);
    m.sha256 = r.Text(13);
    m.file = r.Text(14);
    return m;
}

int64_t PointId(ArchiveDb::Database& db, const std::string& point) {
    auto rows = db.Query("SELECT id FROM point WHERE name = ?1", {point});
    if (rows.empty()) rows = db.Query("SELECT id FROM point WHERE route_key = ?1", {point});
    if (rows.empty()) throw ArchiveError(db.Location() + ": no point \"" + point + "\" in the archive");
    return rows[0].Int(0);
}

const char* BandUnitText(BandUnit unit) {
    switch (unit) {
        case BandUnit::All: return "all";
        case BandUnit::Hz: return "hz";
        case BandUnit::Order: return "order";
    }
    return "all";
}

BandUnit BandUnitFromText(const std::string& text) {
    if (text == "hz") return BandUnit::Hz;
    if (text == "order") return BandUnit::Order;
    return BandUnit::All;
}

}  // namespace ArchiveDetail

using namespace ArchiveDetail;

namespace {

// A connection string with its password left out: "postgresql://user:secret@host/db" and
// "... password=secret ..." lose the secret.
std::string WithoutPassword(const std::string& location) {
    std::string out = location;
    const std::size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        const std::size_t at = out.find('@', scheme + 3);
        const std::size_t colon = out.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at) out.erase(colon, at - colon);
    }
    for (std::size_t p = out.find("password="); p != std::string::npos; p = out.find("password=", p + 1)) {
        const std::size_t end = out.find_first_of(" &", p);
        out.replace(p + 9, (end == std::string::npos ? out.size() : end) - (p + 9), "...");
    }
    return out;
}

}  // namespace

Archive::Archive(const std::string& location) : store_(std::make_unique<ArchiveStore>()) {
    Guarded([&] {
        store_->location = WithoutPassword(location);
        store_->db = IsServerLocation(location) ? ArchiveDb::OpenPostgres(location) : ArchiveDb::OpenSqlite(location);
        store_->version = ArchiveDb::PrepareSchema(*store_->db, kSchemaVersion);
        return 0;
    });
}

Archive::~Archive() = default;
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;

bool Archive::IsServerLocation(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::string Archive::Location() const { return store_->location; }
int Archive::SchemaVersion() const { return store_->version; }

namespace {

ArchivePoint PointFromRow(const Row& r) {
    ArchivePoint p;
    p.id = r.Int(0);
    p.name = r.Text(1);
    p.machine = r.Text(2);
    p.number = static_cast<int>(r.Int(3));
    p.direction = r.Text(4);
    p.routeKey = r.IsNull(5) ? std::string() : r.Text(5);
    p.measurements = r.Int(6);
    return p;
}

const char* const kPointQuery =
    "SELECT p.id, p.name, mc.name, p.number, p.direction, p.route_key, "
    "(SELECT count(*) FROM measurement m WHERE m.point_id = p.id) "
    "FROM point p JOIN machine mc ON mc.id = p.machine_id ";

}  // namespace

std::vector<ArchivePoint> Archive::Points() {
    return Guarded([&] {
        std::vector<ArchivePoint> points;
        for (const Row& r : store_->db->Query(std::string(kPointQuery) + "ORDER BY p.name")) {
            points.push_back(PointFromRow(r));
        }
        return points;
    });
}

ArchivePoint Archive::Point(const std::string& name) {
    return Guarded([&] {
        const int64_t id = PointId(*store_->db, name);
        return PointFromRow(store_->db->Query(std::string(kPointQuery) + "WHERE p.id = ?1", {id}).at(0));
    });
}

void Archive::RenamePoint(const std::string& point, const std::string& newName) {
    Guarded([&] {
        if (newName.empty()) throw ArchiveError("a point's name cannot be empty");
        ArchiveDb::InTransaction(*store_->db, [&] {
            const int64_t id = PointId(*store_->db, point);
            if (!store_->db->Query("SELECT 1 FROM point WHERE name = ?1 AND id <> ?2", {newName, id}).empty()) {
                throw ArchiveError(store_->location + ": another point is named \"" + newName + "\" already");
            }
            store_->db->Query("UPDATE point SET name = ?1 WHERE id = ?2", {newName, id});
        });
        return 0;
    });
}

std::vector<TrendSample> Archive::Trend(const std::string& point, const std::string& quantity) {
    return Guarded([&] {
        const int64_t id = PointId(*store_->db, point);
        std::string sql =
            "SELECT m.id, m.measured_at, COALESCE(m.overall, m.float_value), m.quantity FROM measurement m "
            "WHERE m.point_id = ?1 AND m.kind IN ('ESP', 'RESP', 'RFDO')";
        std::vector<Param> params = {id};
        if (!quantity.empty()) {
            sql += " AND m.quantity = ?2";
            params.emplace_back(quantity);
        }
        sql += " ORDER BY m.measured_at, m.id";
        std::vector<TrendSample> trend;
        for (const Row& r : store_->db->Query(sql, params)) {
            trend.push_back({r.Int(0), r.Int(1), r.Real(2), r.Text(3)});
        }
        return trend;
    });
}

std::vector<StoredMeasurement> Archive::Measurements(const std::string& point) {
    return Guarded([&] {
        const int64_t id = PointId(*store_->db, point);
        std::vector<StoredMeasurement> out;
        for (const Row& r : store_->db->Query(std::string("SELECT ") + kMeasurementColumns +
                                                  " FROM measurement m WHERE m.point_id = ?1 "
                                                  "ORDER BY m.measured_at, m.id",
                                              {id})) {
            out.push_back(MeasurementFromRow(r, true));
        }
        return out;
    });
}

StoredMeasurement Archive::Measurement(int64_t id) {
    return Guarded([&] {
        const auto rows =
            store_->db->Query(std::string("SELECT ") + kMeasurementColumns + " FROM measurement m WHERE m.id = ?1", {id});
        if (rows.empty()) throw ArchiveError(store_->location + ": no measurement " + std::to_string(id));
        return MeasurementFromRow(rows[0], true);
    });
}

void Archive::Backup(const std::string& path) {
    Guarded([&] {
        if (::access(path.c_str(), F_OK) == 0 || errno != ENOENT) {
            throw ArchiveError(path + ": the backup's file exists already (or its folder cannot be read)");
        }
        store_->db->Backup(path);
        return 0;
    });
}

double Archive::BandValue(const StoredMeasurement& m, BandUnit unit, double low, double high) {
    const double nan = std::nan("");
    if (m.kind == "RESP" || m.kind == "RFDO") return unit == BandUnit::All ? m.floatValue : nan;
    if (m.kind != "ESP" || m.values.empty()) return nan;
    if (unit == BandUnit::All) return m.hasOverall ? m.overall : nan;
    double lowHz = low, highHz = high;
    if (unit == BandUnit::Order) {
        if (!(m.speed > 0)) return nan;
        lowHz = low * m.speed / 60.0;
        highHz = high * m.speed / 60.0;
    }
    const std::size_t n = m.values.size();
    double sum = 0;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double f = n > 1 ? double(i) * m.axis / double(n - 1) : 0.0;
        if (f < lowHz || f > highHz) continue;
        sum += double{m.values[i]} * double{m.values[i]};
        ++lines;
    }
    return lines ? std::sqrt(sum) : nan;
}

}  // namespace Corvane::Lumera
