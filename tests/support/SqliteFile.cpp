/*
 * Wraps one SQLite connection for tests: it runs statements, reads results back as text and probes
 * locks and integrity. Queries go through EachRow, which prepares, steps and finalizes a single
 * statement, while Exec and ExecUnlessLocked hand whole scripts to sqlite3_exec. Failures surface
 * as std::runtime_error carrying the engine's message, except where a locked database or a failed
 * check is itself the answer.
 */
#include "support/SqliteFile.h"

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace testsupport {
namespace {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Steps through every row of `sql`, handing each to `row`. A step that fails
// part way raises: it must not pass for the end of the rows.
void EachRow(sqlite3* db, const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    // Owns the statement from here on, so it is finalized even when a check below or the row
    // callback throws.
    StatementHandle statement(raw);
    if (prepared != SQLITE_OK) throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) row(raw);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
}

CellKind KindOf(int engineType) {
    switch (engineType) {
        case SQLITE_INTEGER: return CellKind::Integer;
        case SQLITE_FLOAT: return CellKind::Real;
        case SQLITE_TEXT: return CellKind::Text;
        case SQLITE_BLOB: return CellKind::Blob;
        default: return CellKind::Null;
    }
}

}  // namespace

// sqlite3_close_v2 puts off the actual close while statements are still unfinalized, so a
// statement outliving the handle stays valid.
void SqliteCloser::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

SqliteHandle OpenSqlite(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // Held before the check: a failed open still needs closing.
    SqliteHandle db(raw);
    // The engine can fail to allocate even the connection; then raw is null and the text must come
    // from the code alone.
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    return db;
}

std::string CellText(CellKind kind, std::int64_t integer, double real, std::string_view bytes) {
    switch (kind) {
        case CellKind::Null: return "null:";
        case CellKind::Integer: return "integer:" + std::to_string(integer);
        case CellKind::Real: {
            char text[32];
            // Seventeen significant digits tell any two different doubles apart: 0.1 prints as
            // 0.10000000000000001. The longest such text still fits in 32 characters.
            std::snprintf(text, sizeof text, "%.17g", real);
            return std::string("real:") + text;
        }
        case CellKind::Text: return "text:" + std::string(bytes);
        case CellKind::Blob: return "blob:" + std::string(bytes);
    }
    return "?";
}

SqliteFile::SqliteFile(const std::string& path, Open open)
    : db_(OpenSqlite(path, SQLITE_OPEN_READWRITE | (open == Open::CreateIfMissing ? SQLITE_OPEN_CREATE : 0))) {}

void SqliteFile::Exec(const std::string& sql) {
    if (!ExecUnlessLocked(sql)) throw std::runtime_error("database is locked in: " + sql);
}

bool SqliteFile::ExecUnlessLocked(const std::string& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error);
    // Copied before sqlite3_free releases the engine's buffer.
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    if (rc == SQLITE_OK) return true;
    // The low byte is the primary result code, so extended forms count as busy too:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    if ((rc & 0xff) == SQLITE_BUSY) return false;
    throw std::runtime_error(message + " in: " + sql);
}

std::vector<std::string> SqliteFile::Column(const std::string& sql) {
    std::vector<std::string> values;
    EachRow(db_.get(), sql, [&](sqlite3_stmt* row) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
        // Only the first column is read, and an SQL NULL becomes a marker, since a string cannot
        // be built from a null pointer.
        values.emplace_back(text ? text : "<null>");
    });
    return values;
}

std::vector<std::string> SqliteFile::Rows(const std::string& sql) {
    std::vector<std::string> rows;
    EachRow(db_.get(), sql, [&](sqlite3_stmt* row) {
        std::string cells;
        for (int c = 0; c < sqlite3_column_count(row); ++c) {
            // The type is read before any value, because the engine leaves the reported type
            // undefined after a conversion.
            const CellKind kind = KindOf(sqlite3_column_type(row, c));
            // Asked for in the cell's own type, so that nothing is converted.
            const void* bytes = kind == CellKind::Blob ? sqlite3_column_blob(row, c)
                                                       : static_cast<const void*>(sqlite3_column_text(row, c));
            // The length comes from the engine, not from a terminator, so zero bytes inside a text
            // or blob are kept. An empty blob gives a null pointer, replaced here by an empty
            // string.
            const std::string_view view(static_cast<const char*>(bytes ? bytes : ""),
                                        static_cast<std::size_t>(sqlite3_column_bytes(row, c)));
            if (c) cells += '|';
            // Every accessor is called for every cell, but CellText uses just the argument that
            // matches the kind. A row holding 1 and 'a' reads integer:1|text:a.
            cells += CellText(kind, sqlite3_column_int64(row, c), sqlite3_column_double(row, c), view);
        }
        rows.push_back(std::move(cells));
    });
    return rows;
}

std::int64_t SqliteFile::Count(const std::string& table) {
    // The table name goes into the SQL as it stands, so it must already be a valid identifier.
    return std::stoll(Column("SELECT count(*) FROM " + table).at(0));
}

std::string SqliteFile::IntegrityCheck() {
    try {
        std::string findings;
        for (const std::string& line : Column("PRAGMA integrity_check")) {
            if (!findings.empty()) findings += '\n';
            findings += line;
        }
        // A sound database yields the single line "ok"; otherwise the findings are joined by line
        // breaks.
        return findings;
    } catch (const std::runtime_error&) {
        // A file too damaged to be checked gives the engine's message as its finding instead of
        // raising.
        return sqlite3_errmsg(db_.get());
    }
}

bool SqliteFile::CanTakeWriteLock() {
    // No waiting, so a lock held elsewhere shows at once. The zero timeout stays on this
    // connection until SetBusyTimeoutMs changes it.
    sqlite3_busy_timeout(db_.get(), 0);
    // The lock is taken and given straight back. Inside an open transaction BEGIN fails, which
    // also gives false and leaves that transaction open.
    return sqlite3_exec(db_.get(), "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The engine switches autocommit off at BEGIN and on again at COMMIT or ROLLBACK.
bool SqliteFile::InTransaction() const { return sqlite3_get_autocommit(db_.get()) == 0; }

void SqliteFile::SetBusyTimeoutMs(int ms) { sqlite3_busy_timeout(db_.get(), ms); }

}  // namespace testsupport
