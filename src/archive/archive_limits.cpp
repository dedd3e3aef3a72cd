// Alarm limits, baselines and the exception report.
#include <algorithm>
#include <cmath>

#include "archive_store.h"
#include "lumera/archive/archive.h"

namespace Corvane::Lumera {

using ArchiveDb::Param;
using ArchiveDb::Row;
using namespace ArchiveDetail;

namespace {

// Reads the cells by position, so the column order of kLimitQuery and these indexes have to change
// together. Index 9, the point's id, is left for Exceptions, which reads it straight from the row.
ArchiveLimit LimitFromRow(const Row& r) {
    ArchiveLimit l;
    l.id = r.Int(0);
    l.point = r.Text(1);
    l.quantity = r.Text(2);
    l.unit = BandUnitFromText(r.Text(3));
    l.low = r.Real(4);
    l.high = r.Real(5);
    l.alert = r.Real(6);
    l.danger = r.Real(7);
    l.fromBaseline = r.Int(8) != 0;
    return l;
}

// Callers append their own clauses, which is why the text ends in a space. Exceptions also inserts
// a column before the first upper-case "FROM"; that search is case-sensitive, so it passes over
// "from_baseline" and lands on the keyword.
const char* const kLimitQuery =
    "SELECT l.id, p.name, l.quantity, l.band_unit, l.band_low, l.band_high, l.alert, l.danger, l.from_baseline, "
    "p.id FROM alarm_limit l JOIN point p ON p.id = l.point_id ";

void CheckLimit(const ArchiveLimit& l) {
    // NaN compares false with everything, so `v < 0` alone would let it through; the isfinite test
    // catches it and the infinities.
    const auto bad = [](double v) { return !std::isfinite(v) || v < 0; };
    if (l.quantity.empty()) throw ArchiveError("a limit needs a quantity (VEL, ACL, ...; RAW for a route point)");
    if (bad(l.alert) || bad(l.danger)) throw ArchiveError("a limit's levels are numbers of 0 or more");
    // Equal levels pass, as they do in the table's own CHECK; such a limit goes straight to
    // danger.
    if (l.danger < l.alert) throw ArchiveError("the danger level lies below the alert level");
    // The edges of an overall limit are not looked at, because SetLimit overwrites them. For a
    // band, equal edges are refused too: 10 to 10 fails `high > low`.
    if (l.unit != BandUnit::All && (bad(l.low) || bad(l.high) || !(l.high > l.low))) {
        throw ArchiveError("a band runs from a low edge of 0 or more up to a higher edge");
    }
}

// The latest measurement of a point and quantity that a limit on `unit` watches: spectra and
// route analyses for the overall value, spectra only for a band.
const char* LatestQuery(BandUnit unit) {
    // The larger id breaks a tie between measurements of the same time, so the choice is the same
    // on each run.
    return unit == BandUnit::All
               ? "SELECT m.id FROM measurement m WHERE m.point_id = ?1 AND m.quantity = ?2 AND "
                 "m.kind IN ('ESP', 'RESP', 'RFDO') ORDER BY m.measured_at DESC, m.id DESC LIMIT 1"
               : "SELECT m.id FROM measurement m WHERE m.point_id = ?1 AND m.quantity = ?2 AND m.kind = 'ESP' "
                 "ORDER BY m.measured_at DESC, m.id DESC LIMIT 1";
}

}  // namespace

// Inserts the limit, or updates the levels of the one already on the same point, quantity and
// band. The result carries the row's id, but its `point` stays as the caller wrote it, which may
// be a route key where Limits gives the name.
ArchiveLimit Archive::SetLimit(const ArchiveLimit& limit) {
    return Guarded([&] {
        CheckLimit(limit);
        ArchiveLimit l = limit;
        // The edges are part of the unique key. Left as passed, overall limits given with 0 to 10
        // and 0 to 20 would become two rows for one point and quantity instead of one replacing
        // the other.
        if (l.unit == BandUnit::All) l.low = l.high = 0;
        return ArchiveDb::InTransaction(*store_->db, [&] {
            const int64_t point = PointId(*store_->db, l.point);
            // RETURNING yields the id on both paths, the new row's after an insert and the
            // existing row's after a conflict, so the row read below is there whenever the
            // statement succeeds.
            const auto rows = store_->db->Query(
                "INSERT INTO alarm_limit (point_id, quantity, band_unit, band_low, band_high, alert, danger, "
                "from_baseline) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                "ON CONFLICT (point_id, quantity, band_unit, band_low, band_high) DO UPDATE SET "
                "alert = excluded.alert, danger = excluded.danger, from_baseline = excluded.from_baseline "
                "RETURNING id",
                {point, l.quantity, std::string(BandUnitText(l.unit)), l.low, l.high, l.alert, l.danger,
                 int64_t{l.fromBaseline ? 1 : 0}});
            l.id = rows.at(0).Int(0);
            return l;
        });
    });
}

// Measures the band on the point's baseline measurement and scales that value into the two levels,
// then leaves checking and storing to SetLimit. The levels are a snapshot: a later SetBaseline
// does not recompute them.
ArchiveLimit Archive::SetLimitFromBaseline(const std::string& point, const std::string& quantity, BandUnit unit,
                                           double low, double high) {
    const int64_t baseline = Baseline(point);
    if (baseline == 0) throw ArchiveError(store_->location + ": the point \"" + point + "\" has no baseline");
    const StoredMeasurement m = Measurement(baseline);
    // An empty quantity accepts whatever the baseline measured; a given one has to match, since
    // levels taken from another quantity would mean nothing. The limit is stored under the
    // measurement's quantity either way.
    if (!quantity.empty() && m.quantity != quantity) {
        throw ArchiveError(store_->location + ": the baseline of \"" + point + "\" is of " + m.quantity + ", not " +
                           quantity);
    }
    const double value = BandValue(m, unit, low, high);
    if (!std::isfinite(value)) {
        throw ArchiveError(store_->location + ": the baseline of \"" + point + "\" has no value on that band");
    }
    ArchiveLimit l;
    l.point = point;
    l.quantity = m.quantity;
    l.unit = unit;
    l.low = low;
    l.high = high;
    l.alert = value * kBaselineAlertFactor;
    l.danger = value * kBaselineDangerFactor;
    l.fromBaseline = true;
    return SetLimit(l);
}

// An empty name lists the limits of all points, ordered by point first. Otherwise PointId resolves
// the name or route key and throws for an unknown one, so an empty list means a known point
// without limits.
std::vector<ArchiveLimit> Archive::Limits(const std::string& point) {
    return Guarded([&] {
        std::vector<ArchiveLimit> out;
        std::vector<Row> rows;
        if (point.empty()) {
            rows = store_->db->Query(std::string(kLimitQuery) + "ORDER BY p.name, l.quantity, l.band_unit, l.band_low");
        } else {
            rows = store_->db->Query(std::string(kLimitQuery) +
                                         "WHERE p.id = ?1 ORDER BY l.quantity, l.band_unit, l.band_low",
                                     {PointId(*store_->db, point)});
        }
        for (const Row& r : rows) out.push_back(LimitFromRow(r));
        return out;
    });
}

bool Archive::RemoveLimit(int64_t id) {
    return Guarded([&] {
        return ArchiveDb::InTransaction(*store_->db, [&] {
            // RETURNING gives a row only if one was deleted, so an unknown id yields false rather
            // than an error.
            return !store_->db->Query("DELETE FROM alarm_limit WHERE id = ?1 RETURNING id", {id}).empty();
        });
    });
}

// Keeps one baseline per point: point_id is the table's primary key, so setting another replaces
// the first. Lookup, ownership check and write share one transaction.
void Archive::SetBaseline(const std::string& point, int64_t measurementId) {
    Guarded([&] {
        ArchiveDb::InTransaction(*store_->db, [&] {
            const int64_t pid = PointId(*store_->db, point);
            const auto rows =
                store_->db->Query("SELECT point_id, measured_at FROM measurement WHERE id = ?1", {measurementId});
            if (rows.empty()) {
                throw ArchiveError(store_->location + ": no measurement " + std::to_string(measurementId));
            }
            // The foreign key only demands that the measurement exists; nothing in the schema ties
            // it to this point, so this check is what keeps another point's measurement out.
            if (rows[0].Int(0) != pid) {
                throw ArchiveError(store_->location + ": measurement " + std::to_string(measurementId) +
                                   " is not of the point \"" + point + "\"");
            }
            // In PostgreSQL the baseline refers to a measurement by id and measured_at together,
            // because that pair is the key of the partitioned table. Both columns therefore have
            // to be updated at once, or the foreign key would fail.
            if (store_->db->Kind() == ArchiveDb::Dialect::Sqlite) {
                store_->db->Query(
                    "INSERT INTO baseline (point_id, measurement_id) VALUES (?1, ?2) "
                    "ON CONFLICT (point_id) DO UPDATE SET measurement_id = excluded.measurement_id",
                    {pid, measurementId});
            } else {
                store_->db->Query(
                    "INSERT INTO baseline (point_id, measurement_id, measured_at) VALUES (?1, ?2, ?3) "
                    "ON CONFLICT (point_id) DO UPDATE SET measurement_id = excluded.measurement_id, "
                    "measured_at = excluded.measured_at",
                    {pid, measurementId, rows[0].Int(1)});
            }
        });
        return 0;
    });
}

int64_t Archive::Baseline(const std::string& point) {
    return Guarded([&] {
        const auto rows = store_->db->Query("SELECT measurement_id FROM baseline WHERE point_id = ?1",
                                            {PointId(*store_->db, point)});
        // 0 stands for "no baseline"; SetLimitFromBaseline tests for it.
        return rows.empty() ? int64_t{0} : rows[0].Int(0);
    });
}

// Compares each limit with the latest measurement it watches and returns those at or above their
// alert level, the most severe first. It runs one query for the latest id and one Measurement call
// per limit, so the cost grows with the number of limits.
std::vector<ArchiveException> Archive::Exceptions() {
    std::vector<ArchiveException> out;
    Guarded([&] {
        // Puts the machine's name behind the point's id, as column 10, so the indexes LimitFromRow
        // uses stay as they are. The join that defines `mc` follows in the appended text.
        const auto limits = store_->db->Query(
            std::string(kLimitQuery).replace(std::string(kLimitQuery).find("FROM"), 4, ", mc.name FROM") +
            "JOIN machine mc ON mc.id = p.machine_id ORDER BY p.name");
        for (const Row& r : limits) {
            ArchiveException e;
            e.limit = LimitFromRow(r);
            e.machine = r.Text(10);
            const auto latest = store_->db->Query(LatestQuery(e.limit.unit), {r.Int(9), e.limit.quantity});
            // A limit with nothing measured yet is left out of the report without an error.
            if (latest.empty()) continue;
            const StoredMeasurement m = Measurement(latest[0].Int(0));
            e.value = BandValue(m, e.limit.unit, e.limit.low, e.limit.high);
            e.date = m.date;
            e.measurementId = m.id;
            // A NaN value would pass the comparison, being not less than the alert level, and so
            // needs its own test. Reaching a level counts: with alert 4 and danger 7, 3.9 is
            // skipped, 4 is an alert and 7 is danger.
            if (!std::isfinite(e.value) || e.value < e.limit.alert) continue;
            e.severity = e.value >= e.limit.danger ? Severity::Danger : Severity::Alert;
            out.push_back(std::move(e));
        }
        return 0;
    });
    // How far the value lies above the level it reached: 9 against a danger level of 6 gives 1.5.
    // A level of 0 is allowed, and gives infinity instead of a division by zero, which puts the
    // entry at the top of its severity.
    const auto ratio = [](const ArchiveException& e) {
        const double level = e.severity == Severity::Danger ? e.limit.danger : e.limit.alert;
        return level > 0 ? e.value / level : HUGE_VAL;
    };
    // Danger comes before alert, then the larger ratio, then the point's name. The ratio is never
    // NaN here, since values are finite and a zero level is handled above; a NaN would break the
    // strict ordering the sort requires. Full ties keep the order in which the query gave them.
    std::stable_sort(out.begin(), out.end(), [&](const ArchiveException& a, const ArchiveException& b) {
        if (a.severity != b.severity) return a.severity == Severity::Danger;
        if (ratio(a) != ratio(b)) return ratio(a) > ratio(b);
        return a.limit.point < b.limit.point;
    });
    return out;
}

}  // namespace Corvane::Lumera
