#pragma once

// Internal to the database layer: included only by its .cpp files, because it
// needs the engine's header.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

#include "dbaccess/Value.h"

namespace dbaccess::detail {

struct ConnectionCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using ConnectionHandle = std::unique_ptr<sqlite3, ConnectionCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Throws DatabaseError with the engine's message when rc is not a success code.
void Check(sqlite3* db, int rc);
[[noreturn]] void ThrowEngineError(sqlite3* db, int rc);

// Runs SQL that returns no rows (BEGIN, COMMIT, ...).
void Execute(sqlite3* db, const char* sql);

// One prepared statement. Construction prepares the first statement of `sql`
// and raises if the text holds a second one.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);

    bool Step();  // true while a row is ready; raises on failure
    void Reset() noexcept;
    void ClearBindings() noexcept;
    void Bind(const std::string& name, const Value& value);  // by ":name"; raises when the statement has none

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    CellView Column(int column) const;  // valid until the next Step/Reset

    sqlite3_stmt* Handle() const { return stmt_.get(); }

private:
    sqlite3* db_;
    StatementHandle stmt_;
};

}  // namespace dbaccess::detail
