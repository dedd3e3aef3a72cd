// The little the archive asks of a database: statements with numbered parameters (?1, ?2, ...),
// rows of typed cells, and one transaction at a time. SQLite and PostgreSQL each implement it;
// the archive's logic above it is the same for both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace Corvane::Lumera::ArchiveDb {

enum class Dialect { Sqlite, Postgres };

// Parameters: NULL, integers, reals, text, and the two arrays of values (a BLOB of little-endian
// elements in SQLite, real[] and integer[] in PostgreSQL).
struct Null {};
using FloatArray = std::vector<float>;
using IntArray = std::vector<int32_t>;
using Param = std::variant<Null, int64_t, double, std::string, FloatArray, IntArray>;

// One cell of a result row.
struct Cell {
    enum class Type { Null, Int, Real, Text, Blob } type = Type::Null;
    int64_t integer = 0;
    double real = 0;
    std::string text;  // Text and Blob; every cell of a PostgreSQL row is Text
};

class Row {
public:
    explicit Row(std::vector<Cell> cells) : cells_(std::move(cells)) {}
    bool IsNull(std::size_t i) const { return cells_.at(i).type == Cell::Type::Null; }
    int64_t Int(std::size_t i) const;
    double Real(std::size_t i) const;
    std::string Text(std::size_t i) const;
    FloatArray Floats(std::size_t i) const;
    IntArray Ints(std::size_t i) const;

private:
    std::vector<Cell> cells_;
};

// A database error; `busy` when another connection held the lock too long, `retry` when the
// transaction lost a conflict with another (a deadlock, a serialization failure) and may simply
// run again.
struct DbError {
    std::string message;
    bool busy = false;
    bool retry = false;
};

class Database {
public:
    virtual ~Database() = default;
    virtual Dialect Kind() const = 0;
    // Statements without parameters or results, several separated by ';'.
    virtual void Exec(const std::string& sql) = 0;
    // One statement; its rows.
    virtual std::vector<Row> Query(const std::string& sql, const std::vector<Param>& params = {}) = 0;
    // A write transaction: SQLite takes the write lock at once (BEGIN IMMEDIATE).
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;
    // A consistent copy into a new SQLite file (the online backup); throws where unsupported.
    virtual void Backup(const std::string& path) = 0;
    // The location for messages.
    virtual std::string Location() const = 0;
};

// Both throw DbError when the database cannot be opened.
std::unique_ptr<Database> OpenSqlite(const std::string& path);
std::unique_ptr<Database> OpenPostgres(const std::string& connection);

// The database's rows in one transaction, rolled back when `body` throws.
template <class Body>
auto InTransaction(Database& db, Body&& body) {
    db.Begin();
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            db.Commit();
        } else {
            auto result = body();
            db.Commit();
            return result;
        }
    } catch (...) {
        db.Rollback();
        throw;
    }
}

}  // namespace Corvane::Lumera::ArchiveDb
