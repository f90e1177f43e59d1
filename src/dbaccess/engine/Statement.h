#pragma once

#include <string>
#include <string_view>

#include "dbaccess/Value.h"
#include "engine/Engine.h"
#include "engine/StatementKind.h"

namespace dbaccess::detail {

// One prepared statement. Construction prepares the first statement of `sql`
// and raises if the text holds a second one. Bound values stay bound across
// Reset until they are bound again.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);

    bool Step();  // true while a row is ready; raises on failure
    void Reset() noexcept;
    // The engine's index of the parameter ":name"; raises when the statement has none.
    int ParameterIndex(const std::string& name) const;
    void Bind(int index, const Value& value);
    void Bind(const std::string& name, const Value& value) { Bind(ParameterIndex(name), value); }
    // Binds the value's own bytes, where Bind copies them: only for a run
    // that steps to its end and is reset while `value` stays unchanged (the
    // engine reads a bound value only while it steps), and that is bound
    // again before it runs again.
    void BindForOneRun(int index, const Value& value);

    // Whether running the statement may change the database, and whether the
    // engine runs it inside a transaction.
    StatementKind Kind() const { return kind_; }
    int ColumnCount() const;
    std::string ColumnName(int column) const;
    CellView Column(int column) const;  // valid until the next Step/Reset
    // How often the engine has prepared the statement again on a changed schema.
    int TimesPreparedAgain() const;

private:
    void Bind(int index, const Value& value, void (*lifetime)(void*));

    sqlite3* db_;
    StatementHandle stmt_;
    StatementKind kind_ = StatementKind::Writes;
};

}  // namespace dbaccess::detail
