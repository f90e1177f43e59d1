#include "RawSqlite.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <stdexcept>

namespace benchraw {

ScratchDir::ScratchDir(const std::filesystem::path& parent) {
    std::string pattern = (parent / "dbtest-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder in " + parent.string());
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path MemoryFolder() {
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

int OpenFlags() { return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX; }

void CloseDb::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

static void Check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

Db Open(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, OpenFlags(), nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + path);
    return db;
}

void Exec(sqlite3* db, const std::string& sql) { Check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)); }

void CreateLargeTable(const std::string& path, long rows) {
    Db db = Open(path);
    Exec(db.get(), "CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT, note TEXT)");
    Exec(db.get(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(rows) + ") INSERT INTO adm (f_user, note) SELECT i, 'row number ' || i FROM n");
}

std::size_t ReadAsText(sqlite3* db, const char* sql, std::size_t maxRows) {
    sqlite3_stmt* stmt = nullptr;
    Check(db, sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr));
    const int columns = sqlite3_column_count(stmt);
    std::size_t bytes = 0;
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
        sqlite3_bind_text(stmt, 1, number.data(), static_cast<int>(number.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            sqlite3_finalize(stmt);
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    Exec(db, "COMMIT");
}

}  // namespace benchraw
