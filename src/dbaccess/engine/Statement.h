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

    // Whether running the statement may change the database, and whether the
    // engine runs it inside a transaction.
    StatementKind Kind() const { return kind_; }
    int ColumnCount() const;
    std::string ColumnName(int column) const;
    CellView Column(int column) const;  // valid until the next Step/Reset
    // How often the engine has prepared the statement again on a changed schema.
    int TimesPreparedAgain() const;

private:
    sqlite3* db_;
    StatementHandle stmt_;
    StatementKind kind_ = StatementKind::Writes;
};

}  // namespace dbaccess::detail
