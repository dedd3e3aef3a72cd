// The archive in one SQLite file: WAL (readers never wait for the writer, and a killed writer
// leaves the file as of its last commit), foreign keys on, a writer waiting up to 5 s for another.
#include <sqlite3.h>

#include <cerrno>
#include <map>
#include <utility>

#include "database.h"

namespace Corvane::Lumera::ArchiveDb {

namespace {

constexpr int kBusyMilliseconds = 5000;

// One connection with a cache of prepared statements keyed by their SQL text. It is opened with
// NOMUTEX, so two threads must not use the same object at once. Close releases the statements and
// then the connection, for the destructor and for a constructor that fails halfway.
class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(std::string path) : path_(std::move(path)) {
        // EXRESCODE makes calls return extended result codes, which Error needs to tell a failed
        // write from other input and output errors.
        const int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                                SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                       nullptr);
        if (rc != SQLITE_OK) {
            // SQLite mostly hands back a handle even when opening fails, and the message lives in
            // it, so the text is built before the close.
            DbError e{Message(rc, "cannot open it")};
            sqlite3_close(db_);
            throw e;
        }
        sqlite3_busy_timeout(db_, kBusyMilliseconds);
        // The destructor does not run when the constructor throws, so the handler closes the
        // connection itself.
        try {
            // The first statement reads the file: one that is no database fails here.
            const auto mode = Query("PRAGMA journal_mode=WAL", {});
            if (mode.empty() || mode[0].Text(0) != "wal") throw DbError{path_ + ": cannot use write-ahead logging"};
            // The foreign key setting belongs to the connection and not to the file, so it has to
            // be set at each opening.
            Exec("PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL");
        } catch (...) {
            Close();
            throw;
        }
    }

    ~SqliteDatabase() override { Close(); }

    Dialect Kind() const override { return Dialect::Sqlite; }
    std::string Location() const override { return path_; }

    void Exec(const std::string& sql) override {
        char* error = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            // The text is SQLite's own allocation: it is copied, then freed before the throw.
            std::string text = error ? error : sqlite3_errstr(rc);
            sqlite3_free(error);
            throw Error(rc, text);
        }
    }

    std::vector<Row> Query(const std::string& sql, const std::vector<Param>& params) override {
        sqlite3_stmt* st = Prepared(sql);
        // A statement from the cache has to be reset before SQLite accepts new bindings. Clearing
        // the old ones makes a parameter that is not given now NULL instead of its value from the
        // last run.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        // SQLite counts parameters from 1, so params[0] goes to ?1.
        for (std::size_t i = 0; i < params.size(); ++i) Bind(st, static_cast<int>(i + 1), params[i]);
        std::vector<Row> rows;
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                // Message and system error are read before the reset, a further call on the same
                // connection that may change them.
                const std::string text = sqlite3_errmsg(db_);
                const int system = sqlite3_system_errno(db_);
                sqlite3_reset(st);
                throw Error(rc, text, system);
            }
            const int n = sqlite3_column_count(st);
            std::vector<Cell> cells(static_cast<std::size_t>(n));
            for (int c = 0; c < n; ++c) {
                Cell& cell = cells[static_cast<std::size_t>(c)];
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER:
                        cell.type = Cell::Type::Int;
                        cell.integer = sqlite3_column_int64(st, c);
                        break;
                    case SQLITE_FLOAT:
                        cell.type = Cell::Type::Real;
                        cell.real = sqlite3_column_double(st, c);
                        break;
                    case SQLITE_TEXT:
                    case SQLITE_BLOB: {
                        cell.type = sqlite3_column_type(st, c) == SQLITE_TEXT ? Cell::Type::Text : Cell::Type::Blob;
                        // The blob call comes before the byte count, the order SQLite advises, so
                        // that the size fits the form just fetched. A blob of length zero gives a
                        // null pointer, and the text stays empty.
                        const void* data = sqlite3_column_blob(st, c);
                        const int size = sqlite3_column_bytes(st, c);
                        if (data) cell.text.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
                        break;
                    }
                    default: break;
                }
            }
            rows.emplace_back(std::move(cells));
        }
        // Ends the statement's read now. Left open in the cache, it would hold its snapshot and
        // keep the WAL from being fully checkpointed.
        sqlite3_reset(st);
        return rows;
    }

    // Takes the write lock at once, so the wait for another writer happens here. A plain BEGIN
    // would take it at the first write, where a transaction that has already read can fail without
    // waiting.
    void Begin() override { Exec("BEGIN IMMEDIATE"); }
    void Commit() override { Exec("COMMIT"); }
    void Rollback() noexcept override {
        // Autocommit is off only inside a transaction. SQLite may already have rolled back by
        // itself after an error such as a full disk, and then nothing is left to do.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    void Backup(const std::string& path) override {
        sqlite3* to = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_backup* b = sqlite3_backup_init(to, "main", db_, "main");
            if (!b) {
                rc = sqlite3_errcode(to);
            } else {
                // In steps, so that writers of the archive are held up only briefly.
                do {
                    // Copies up to 256 pages a call: OK means more remain, DONE that the copy is
                    // complete. On a lock it sleeps 20 ms and tries again.
                    rc = sqlite3_backup_step(b, 256);
                    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
                } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
                sqlite3_backup_finish(b);
                if (rc == SQLITE_DONE) rc = SQLITE_OK;
            }
        }
        // Read before the close, since the message belongs to the handle. `to` may be null if
        // SQLite could not allocate it.
        const std::string text = to ? sqlite3_errmsg(to) : sqlite3_errstr(rc);
        sqlite3_close(to);
        if (rc != SQLITE_OK) throw DbError{path + ": the backup failed: " + text};
    }

private:
    std::string Message(int rc, const std::string& what) const {
        return path_ + ": " + what + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    }

    // Builds the error and leaves the throw to the caller. A negative `system` means it was not
    // saved earlier and is asked of the connection here.
    DbError Error(int rc, const std::string& text, int system = -1) const {
        // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, gives
        // 5, SQLITE_BUSY. The write error below is compared with the whole `rc`, because its
        // primary code covers every input and output error.
        const int primary = rc & 0xFF;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            return DbError{path_ + ": the archive is locked by another process (waited " +
                               std::to_string(kBusyMilliseconds / 1000) + " s)",
                           true};
        }
        if (system < 0) system = db_ ? sqlite3_system_errno(db_) : 0;
        // A write the file system refuses: a full disk, a quota, a file size limit (which SQLite
        // sees as a short write and tells as a write error without the system's reason).
        if (primary == SQLITE_FULL || rc == SQLITE_IOERR_WRITE || system == ENOSPC || system == EFBIG ||
            system == EDQUOT) {
            return DbError{path_ + ": the disk is full or refuses the write (" + text + ")"};
        }
        if (primary == SQLITE_NOTADB) return DbError{path_ + ": not an archive (" + text + ")"};
        if (primary == SQLITE_READONLY) return DbError{path_ + ": the archive cannot be written (" + text + ")"};
        return DbError{path_ + ": " + text};
    }

    // The map owns the statement, so callers reset it but must not finalize it. A text that fails
    // to compile is not stored. Just the first statement in `sql` is compiled, so several at once
    // belong in Exec.
    sqlite3_stmt* Prepared(const std::string& sql) {
        if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
        if (rc != SQLITE_OK) throw Error(rc, sqlite3_errmsg(db_));
        statements_.emplace(sql, st);
        return st;
    }

    void Bind(sqlite3_stmt* st, int i, const Param& p) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<int64_t>(p)) {
            rc = sqlite3_bind_int64(st, i, std::get<int64_t>(p));
        } else if (std::holds_alternative<double>(p)) {
            rc = sqlite3_bind_double(st, i, std::get<double>(p));
        } else if (const auto* s = std::get_if<std::string>(&p)) {
            // SQLITE_TRANSIENT makes SQLite copy the data during the call, so the parameter need
            // not outlive it.
            rc = sqlite3_bind_text64(st, i, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (const auto* f = std::get_if<FloatArray>(&p)) {
            // Arrays are stored as their raw bytes in the machine's own byte order: three floats
            // make a 12-byte blob.
            rc = sqlite3_bind_blob64(st, i, f->data(), f->size() * sizeof(float), SQLITE_TRANSIENT);
        } else if (const auto* n = std::get_if<IntArray>(&p)) {
            rc = sqlite3_bind_blob64(st, i, n->data(), n->size() * sizeof(int32_t), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(st, i);
        }
        if (rc != SQLITE_OK) throw Error(rc, sqlite3_errmsg(db_));
    }

    void Close() noexcept {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (auto& [sql, st] : statements_) sqlite3_finalize(st);
        statements_.clear();
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }

    std::string path_;
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path) { return std::make_unique<SqliteDatabase>(path); }

}  // namespace Corvane::Lumera::ArchiveDb
