// The archive on a PostgreSQL server, through libpq: statements with text parameters and text
// results, the arrays of values as array literals.
#include <libpq-fe.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "database.h"

namespace Corvane::Lumera::ArchiveDb {

namespace {

// NaN and the infinities get the words PostgreSQL reads, since printf spells them its own way. The
// caller picks the digits so that the value survives the trip through text: 17 restore a double, 9
// a float. Real(0.1, 17) gives "0.10000000000000001".
std::string Real(double v, int digits) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    return text;
}

// An array value as PostgreSQL's text form, "{1,2,3}". Built by appending characters:
// `"," + text` and assigning "{" make g++ 12 warn falsely at -O3 (-Wrestrict inside std::string,
// GCC bug 105329).
template <typename Values, typename Text>
std::string ArrayText(const Values& values, Text text) {
    // No element is quoted or escaped, so `text` must yield plain numbers, without commas or
    // braces. An empty input gives "{}", an empty array and not NULL.
    std::string out;
    out += '{';
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k != 0) out += ',';
        out += text(values[k]);
    }
    out += '}';
    return out;
}

// "?1" becomes "$1"; the statements here hold no '?' in a literal.
std::string Numbered(const std::string& sql) {
    // One character replaces one character, so the reserved length is exact: "a = ?12" becomes "a
    // = $12". A '?' with no digit after it is copied as it is.
    std::string out;
    out.reserve(sql.size());
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
            out += '$';
        } else {
            out += sql[i];
        }
    }
    return out;
}

// Holds one server connection from constructor to destructor. Exec and Query both pass their
// result to Check, which turns a failure into a DbError that tells the caller whether to retry.
class PostgresDatabase final : public Database {
public:
    explicit PostgresDatabase(const std::string& connection) {
        conn_ = PQconnectdb(connection.c_str());
        // PQconnectdb returns null only when out of memory; a failed connection is still an object
        // that must be finished. Its message is copied first, because PQfinish frees it, and the
        // cleanup is done here because the destructor does not run when a constructor throws.
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            DbError e{"cannot connect to the archive's server: " + Trimmed(conn_ ? PQerrorMessage(conn_) : "out of memory")};
            if (conn_) PQfinish(conn_);
            conn_ = nullptr;
            throw e;
        }
        // Without a processor of its own, libpq prints the server's notices to stderr.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
        location_ = std::string("postgresql database ") + PQdb(conn_) + " on " +
                    (PQhost(conn_) ? PQhost(conn_) : "localhost");
    }

    ~PostgresDatabase() override {
        if (conn_) PQfinish(conn_);
    }

    Dialect Kind() const override { return Dialect::Postgres; }
    std::string Location() const override { return location_; }

    void Exec(const std::string& sql) override { Check(PQexec(conn_, sql.c_str())); }

    std::vector<Row> Query(const std::string& sql, const std::vector<Param>& params) override {
        // `texts` owns the strings and `values` points into them. Both get their full size up
        // front, so no later growth can move a string whose c_str() is already stored.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Param& p = params[i];
            // The pointer stays null, which libpq sends as SQL NULL; an empty string has a
            // non-null pointer and stays an empty string.
            if (std::holds_alternative<Null>(p)) continue;
            if (const auto* n = std::get_if<int64_t>(&p)) {
                texts[i] = std::to_string(*n);
            } else if (const auto* d = std::get_if<double>(&p)) {
                texts[i] = Real(*d, 17);
            } else if (const auto* s = std::get_if<std::string>(&p)) {
                texts[i] = *s;
            } else if (const auto* f = std::get_if<FloatArray>(&p)) {
                texts[i] = ArrayText(*f, [](float v) { return Real(v, 9); });
            } else if (const auto* r = std::get_if<IntArray>(&p)) {
                texts[i] = ArrayText(*r, [](int32_t v) { return std::to_string(v); });
            }
            values[i] = texts[i].c_str();
        }
        // With no parameter types given the server infers them from the statement, and the last 0
        // asks for results as text.
        PGresult* res = PQexecParams(conn_, Numbered(sql).c_str(), static_cast<int>(params.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0);
        // Not cleared on success, because the rows are still to be copied out of it; on failure
        // Check has cleared it before throwing.
        Check(res, false);
        std::vector<Row> rows;
        const int n = PQntuples(res), columns = PQnfields(res);
        rows.reserve(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) {
            std::vector<Cell> cells(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                // A NULL leaves the cell as it was default-built. The test is needed because
                // PQgetvalue returns an empty string for NULL too.
                if (PQgetisnull(res, r, c)) continue;
                Cell& cell = cells[static_cast<std::size_t>(c)];
                cell.type = Cell::Type::Text;
                cell.text.assign(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c)));
            }
            rows.emplace_back(std::move(cells));
        }
        PQclear(res);
        return rows;
    }

    void Begin() override { Exec("BEGIN"); }
    void Commit() override { Exec("COMMIT"); }
    void Rollback() noexcept override {
        // Does nothing outside a transaction. One that a failed statement has aborted is not idle,
        // so it is rolled back too. The result is dropped because this must not throw.
        if (conn_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            PQclear(PQexec(conn_, "ROLLBACK"));
        }
    }

    void Backup(const std::string&) override {
        throw DbError{location_ + ": a server's archive is backed up with the server's own tools (pg_dump)"};
    }

private:
    static std::string Trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

    // Throws for a failed result (cleared); else clears it when `clear`.
    void Check(PGresult* res, bool clear = true) {
        // A null result, as when libpq runs out of memory or cannot send, counts as a fatal error.
        const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            if (clear) PQclear(res);
            return;
        }
        DbError e;
        const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        // The code is copied because `state` points into the result, which is cleared before the
        // throw.
        const std::string code = state ? state : "";
        if (PQstatus(conn_) != CONNECTION_OK) {
            e.message = location_ + ": the connection to the server was lost: " + Trimmed(PQerrorMessage(conn_));
        } else {
            e.message = location_ + ": " + Trimmed(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
        }
        // SQLSTATE 40P01 is a deadlock and 40001 a serialization failure: the server gave up this
        // transaction, and running it again from its start may succeed. 55P03 is a lock that could
        // not be had.
        e.retry = code == "40P01" || code == "40001";
        e.busy = code == "55P03";
        if (code == "53100") e.message = location_ + ": the server's disk is full";
        if (res) PQclear(res);
        throw e;
    }

    PGconn* conn_ = nullptr;
    std::string location_;
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& connection) {
    return std::make_unique<PostgresDatabase>(connection);
}

}  // namespace Corvane::Lumera::ArchiveDb
