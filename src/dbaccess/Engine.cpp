#include "engine/Engine.h"

#include <string>

namespace dbaccess::detail {

void EngineCloser::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

DatabaseError EngineError(sqlite3* db, int rc, std::string_view about) {
    // The connection's message belongs to its last failed call.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (!about.empty()) message.append(" \"").append(about).append("\"");
    // With a connection, the code comes from it and `rc` is ignored.
    return DatabaseError(message, db ? sqlite3_extended_errcode(db) : rc);
}

void ThrowEngineError(sqlite3* db, int rc) { throw EngineError(db, rc); }

void Check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) ThrowEngineError(db, rc);
}

void Execute(sqlite3* db, const char* sql) { Check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

void RequireIntactFile(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    // Stops at the first problem: a damaged file is refused either way.
    const int prepared = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &raw, nullptr);
    const StatementHandle statement(raw);
    Check(db, prepared);
    const int rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW) ThrowEngineError(db, rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    std::string finding = verdict ? verdict : "";
    if (finding == "ok") return;
    // The check names the database first when it reports on a single one.
    constexpr std::string_view kDatabaseLine = "*** in database main ***\n";
    if (finding.starts_with(kDatabaseLine)) finding.erase(0, kDatabaseLine.size());
    throw DatabaseError(std::string(sqlite3_errstr(SQLITE_CORRUPT)) + " (" + finding + ")", SQLITE_CORRUPT);
}

}  // namespace dbaccess::detail
