#include "RawSqlite.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace benchraw {

// Without SQLite's connection mutex, two threads must not use one connection at the same time.
int OpenFlags() { return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX; }

Db Open(const std::string& path) { return testsupport::OpenSqlite(path, OpenFlags()); }

static void Check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

static void Exec(sqlite3* db, const char* sql) { Check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

void Execute(sqlite3* db, const char* sql) { Exec(db, sql); }

void SetSynchronous(sqlite3* db, const char* level) {
    Exec(db, (std::string("PRAGMA synchronous=") + level).c_str());
}

std::size_t ReadAsText(sqlite3* db, const char* sql, std::size_t maxRows) {
    sqlite3_stmt* stmt = nullptr;
    Check(db, sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr));
    const int columns = sqlite3_column_count(stmt);
    std::size_t bytes = 0;
    // The limit is tested before stepping, so 100 means at most 100 steps.
    for (std::size_t row = 0; row < maxRows; ++row) {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) {
                sqlite3_finalize(stmt);
                throw std::runtime_error(sqlite3_errmsg(db));
            }
            break;
        }
        for (int c = 0; c < columns; ++c) {
            const unsigned char* text = sqlite3_column_text(stmt, c);
            // The length is asked for after the text conversion, so it counts UTF-8 bytes. "abc"
            // adds 4, an empty string 1, NULL 0.
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)) + (text ? 1 : 0);
        }
    }
    sqlite3_finalize(stmt);
    return bytes;
}

void InsertNumbers(sqlite3* db, const char* insertSql, int rows) {
    Exec(db, "BEGIN");
    sqlite3_stmt* stmt = nullptr;
    Check(db, sqlite3_prepare_v2(db, insertSql, -1, &stmt, nullptr));
    for (int n = 1; n <= rows; ++n) {
        const std::string number = std::to_string(n);
        // SQLite copies the digits, since number dies with this iteration.
        sqlite3_bind_text(stmt, 1, number.data(), static_cast<int>(number.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            sqlite3_finalize(stmt);
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        // A stepped statement must be reset before it accepts the next binding.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    Exec(db, "COMMIT");
}

}  // namespace benchraw
