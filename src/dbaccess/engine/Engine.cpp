/*
 * Turns the engine's result codes into DatabaseError and releases its handles. Check and Execute
 * pass a failure to EngineError, which reads the connection's state, so no other call on that
 * connection may come between.
 */
#include "engine/Engine.h"

#include <string>

namespace dbaccess::detail {

// Statements not yet finalized postpone the closing instead of making it fail.
void EngineCloser::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

void StatementFinalizer::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }

DatabaseError EngineError(sqlite3* db, int rc, std::string_view about) {
    // The connection's message belongs to its last failed call.
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    // For these two codes the message is built from the main database's path and `about` is left
    // out.
    if (db && (code == SQLITE_READONLY_DBMOVED || code == SQLITE_READONLY_DIRECTORY)) {
        const char* file = sqlite3_db_filename(db, "main");
        const std::string_view path = file ? file : "";
        return DatabaseError(code == SQLITE_READONLY_DBMOVED ? FileMovedMessage(path) : ReadOnlyFolderMessage(path),
                             code);
    }
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (!about.empty()) message.append(" \"").append(about).append("\"");
    return DatabaseError(message, code);
}

void ThrowEngineError(sqlite3* db, int rc) { throw EngineError(db, rc); }

void Check(sqlite3* db, int rc) {
    // SQLITE_ROW and SQLITE_DONE pass too, so a step's result can be handed in directly.
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) ThrowEngineError(db, rc);
}

void Execute(sqlite3* db, const char* sql) { Check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

}  // namespace dbaccess::detail
