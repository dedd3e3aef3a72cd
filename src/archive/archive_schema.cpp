/*
 * Brings a database to the schema version the caller asks for and reports the version reached.
 * PrepareSchema is the way in: it reads the version kept in archive_meta, and if that differs from
 * the one wanted it opens a transaction, looks again, and creates or upgrades the tables. A new
 * database gets the whole of version 1 from one of two scripts, one per dialect, and then the
 * steps of LaterSteps. The two scripts have to agree in table and column names, because the
 * queries above them are largely shared. Changes and the new version number are committed
 * together, so a failure leaves neither behind.
 */
#include "archive_schema.h"

#include <string>
#include <vector>

namespace Corvane::Lumera::ArchiveDb {

namespace {

// Version 1 in SQLite: STRICT tables, the values as BLOBs of little-endian float32 or int32.
const char* const kSqliteVersion1 = R"sql(
CREATE TABLE archive_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
) STRICT;
CREATE TABLE upload (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('recorder', 'route')),
  content_key TEXT NOT NULL UNIQUE,
  source TEXT NOT NULL,
  imported_at INTEGER NOT NULL,
  instrument TEXT NOT NULL,
  started TEXT NOT NULL,
  finished TEXT NOT NULL,
  forced_reason TEXT NOT NULL,
  files INTEGER NOT NULL,
  measurements INTEGER NOT NULL
) STRICT;
CREATE TABLE machine (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
) STRICT;
CREATE TABLE point (
  id INTEGER PRIMARY KEY,
  machine_id INTEGER NOT NULL REFERENCES machine (id),
  name TEXT NOT NULL UNIQUE,
  number INTEGER NOT NULL,
  direction TEXT NOT NULL,
  route_key TEXT UNIQUE
) STRICT;
CREATE TABLE measurement (
  id INTEGER PRIMARY KEY,
  point_id INTEGER NOT NULL REFERENCES point (id),
  upload_id INTEGER NOT NULL REFERENCES upload (id),
  kind TEXT NOT NULL,
  quantity TEXT NOT NULL,
  measured_at INTEGER NOT NULL,
  speed REAL NOT NULL,
  axis REAL NOT NULL,
  part INTEGER NOT NULL,
  value_count INTEGER NOT NULL,
  float_values BLOB,
  raw_values BLOB,
  float_value REAL,
  overall REAL,
  file_sha256 TEXT NOT NULL,
  file_path TEXT NOT NULL,
  UNIQUE (file_sha256, part, measured_at)
) STRICT;
CREATE INDEX measurement_by_point ON measurement (point_id, quantity, measured_at);
CREATE INDEX measurement_by_upload ON measurement (upload_id);
CREATE TABLE alarm_limit (
  id INTEGER PRIMARY KEY,
  point_id INTEGER NOT NULL REFERENCES point (id),
  quantity TEXT NOT NULL,
  band_unit TEXT NOT NULL CHECK (band_unit IN ('all', 'hz', 'order')),
  band_low REAL NOT NULL,
  band_high REAL NOT NULL,
  alert REAL NOT NULL,
  danger REAL NOT NULL CHECK (danger >= alert),
  from_baseline INTEGER NOT NULL,
  UNIQUE (point_id, quantity, band_unit, band_low, band_high)
) STRICT;
CREATE TABLE baseline (
  point_id INTEGER PRIMARY KEY REFERENCES point (id),
  measurement_id INTEGER NOT NULL REFERENCES measurement (id)
) STRICT;
)sql";

// Version 1 in PostgreSQL: the measurements partitioned by year of their date (seconds since
// 1970), the values as real[] and integer[].
std::string PostgresVersion1() {
    // PostgreSQL requires the primary key and unique constraints of a partitioned table to include
    // the partition column, so the measurement's key is (id, measured_at). The baseline table
    // carries measured_at for the same reason: its foreign key has to name the full key. Ids come
    // from one sequence for the whole table, which keeps them distinct across partitions.
    std::string sql = R"sql(
CREATE TABLE archive_meta (
  key text PRIMARY KEY,
  value text NOT NULL
);
CREATE TABLE upload (
  id bigserial PRIMARY KEY,
  kind text NOT NULL CHECK (kind IN ('recorder', 'route')),
  content_key text NOT NULL UNIQUE,
  source text NOT NULL,
  imported_at bigint NOT NULL,
  instrument text NOT NULL,
  started text NOT NULL,
  finished text NOT NULL,
  forced_reason text NOT NULL,
  files bigint NOT NULL,
  measurements bigint NOT NULL
);
CREATE TABLE machine (
  id bigserial PRIMARY KEY,
  name text NOT NULL UNIQUE
);
CREATE TABLE point (
  id bigserial PRIMARY KEY,
  machine_id bigint NOT NULL REFERENCES machine (id),
  name text NOT NULL UNIQUE,
  number bigint NOT NULL,
  direction text NOT NULL,
  route_key text UNIQUE
);
CREATE SEQUENCE measurement_id;
CREATE TABLE measurement (
  id bigint NOT NULL DEFAULT nextval('measurement_id'),
  point_id bigint NOT NULL REFERENCES point (id),
  upload_id bigint NOT NULL REFERENCES upload (id),
  kind text NOT NULL,
  quantity text NOT NULL,
  measured_at bigint NOT NULL,
  speed double precision NOT NULL,
  axis double precision NOT NULL,
  part bigint NOT NULL,
  value_count bigint NOT NULL,
  float_values real[],
  raw_values integer[],
  float_value double precision,
  overall double precision,
  file_sha256 text NOT NULL,
  file_path text NOT NULL,
  PRIMARY KEY (id, measured_at),
  UNIQUE (file_sha256, part, measured_at)
) PARTITION BY RANGE (measured_at);
CREATE INDEX measurement_by_point ON measurement (point_id, quantity, measured_at);
CREATE INDEX measurement_by_upload ON measurement (upload_id);
CREATE TABLE measurement_other PARTITION OF measurement DEFAULT;
CREATE TABLE alarm_limit (
  id bigserial PRIMARY KEY,
  point_id bigint NOT NULL REFERENCES point (id),
  quantity text NOT NULL,
  band_unit text NOT NULL CHECK (band_unit IN ('all', 'hz', 'order')),
  band_low double precision NOT NULL,
  band_high double precision NOT NULL,
  alert double precision NOT NULL,
  danger double precision NOT NULL CHECK (danger >= alert),
  from_baseline bigint NOT NULL,
  UNIQUE (point_id, quantity, band_unit, band_low, band_high)
);
CREATE TABLE baseline (
  point_id bigint PRIMARY KEY REFERENCES point (id),
  measurement_id bigint NOT NULL,
  measured_at bigint NOT NULL,
  FOREIGN KEY (measurement_id, measured_at) REFERENCES measurement (id, measured_at)
);
)sql";
    // One partition per year from 2000 (the instrument's epoch) to 2039; the default partition
    // takes any other date.
    for (int year = 2000; year < 2040; ++year) {
        // First second of year `y`, counted from 1970 in UTC without leap seconds. For 2000 the
        // loop adds 30 years of 365 days and 7 leap days, 10957 days, which makes 946684800.
        const auto start = [](int y) {
            int64_t days = 0;  // days from 1970-01-01 to y-01-01
            // The Gregorian leap rule: 2000 counts 366 days because it divides by 400, while a
            // year such as 1900 would not.
            for (int k = 1970; k < y; ++k) days += (k % 4 == 0 && (k % 100 != 0 || k % 400 == 0)) ? 366 : 365;
            return days * 86400;
        };
        // The upper bound of a range partition is exclusive, so using the next year's start leaves
        // no gap and no overlap. The partition for 2000 runs from 946684800 to 978307200, and a
        // measurement at exactly 978307200 goes into 2001.
        sql += "CREATE TABLE measurement_y" + std::to_string(year) + " PARTITION OF measurement FOR VALUES FROM (" +
               std::to_string(start(year)) + ") TO (" + std::to_string(start(year + 1)) + ");\n";
    }
    return sql;
}

// The steps after version 1, each from the version before it: none yet.
std::vector<std::string> LaterSteps(Dialect) { return {}; }

// In PostgreSQL only the connection's current schema is searched, which is also where the
// unqualified CREATE TABLE statements put their tables; a table of the same name in another schema
// does not count.
bool HasTable(Database& db, const std::string& name) {
    if (db.Kind() == Dialect::Sqlite) {
        return !db.Query("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1", {name}).empty();
    }
    return !db.Query("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND tablename = ?1",
                     {name})
                .empty();
}

// Tells an empty database from one in use for something else. In SQLite any schema object counts,
// a view or an index as well as a table; in PostgreSQL only tables of the current schema do.
bool HasAnyTable(Database& db) {
    if (db.Kind() == Dialect::Sqlite) return !db.Query("SELECT 1 FROM sqlite_schema LIMIT 1").empty();
    return !db.Query("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() LIMIT 1").empty();
}

// Queries archive_meta directly, so callers check with HasTable first; without the table the query
// itself would fail. The value is stored as text, and Row::Int parses the number from it.
int StoredVersion(Database& db) {
    const auto rows = db.Query("SELECT value FROM archive_meta WHERE key = 'schema_version'");
    if (rows.empty()) throw DbError{db.Location() + ": not an archive (no schema version)"};
    return static_cast<int>(rows[0].Int(0));
}

}  // namespace

int PrepareSchema(Database& db, int latest) {
    // An archive that is up to date is only read, so that opening it never waits for a writer.
    if (HasTable(db, "archive_meta")) {
        // Any other version, older or newer, falls through to the transaction, which decides what
        // to do with it.
        const int version = StoredVersion(db);
        if (version == latest) return version;
    }
    return InTransaction(db, [&] {
        // Two processes creating one archive at once: the second waits for the first's
        // transaction (SQLite's write lock; in PostgreSQL an advisory lock) and finds it made.
        if (db.Kind() == Dialect::Postgres) db.Query("SELECT pg_advisory_xact_lock(7214001)");
        // The state is read again now that the lock is held, since another process may have
        // created or upgraded the archive after the first look. 0 means that there is no archive
        // yet. The advisory lock belongs to the transaction and ends with its commit or rollback.
        int version = 0;
        if (HasTable(db, "archive_meta")) {
            version = StoredVersion(db);
        } else if (HasAnyTable(db)) {
            throw DbError{db.Location() + ": not an archive (it holds other tables)"};
        }
        // Throwing here makes InTransaction roll back, so a newer archive is left untouched.
        if (version > latest) {
            throw DbError{db.Location() + ": the archive's schema is version " + std::to_string(version) +
                          ", newer than this program's " + std::to_string(latest) + ": update lumera"};
        }
        // Reached when another process finished the work while this one waited for the lock.
        if (version == latest) return version;
        if (version == 0) {
            // The script holds many statements, which Exec accepts; Query takes one at a time.
            db.Exec(db.Kind() == Dialect::Sqlite ? std::string(kSqliteVersion1) : PostgresVersion1());
            // This row has to exist before the UPDATE below, which would otherwise match nothing
            // and leave the archive without a version.
            db.Query("INSERT INTO archive_meta (key, value) VALUES ('schema_version', '1')");
            version = 1;
        }
        const std::vector<std::string> steps = LaterSteps(db.Kind());
        // steps[version - 1] leads from `version` to the next one. With two steps and latest 3, an
        // archive at 1 runs steps[0] to reach 2 and steps[1] to reach 3. The loop also ends when
        // the list does, so raising `latest` needs a matching step for each dialect; the version
        // returned is the one actually reached.
        for (; version < latest && version - 1 < static_cast<int>(steps.size()); ++version) {
            db.Exec(steps[static_cast<std::size_t>(version - 1)]);
        }
        // Written in the same transaction as the steps, so the recorded version cannot run ahead
        // of the tables.
        db.Query("UPDATE archive_meta SET value = ?1 WHERE key = 'schema_version'", {std::to_string(version)});
        return version;
    });
}

}  // namespace Corvane::Lumera::ArchiveDb
