#pragma once

#include <string>
#include <string_view>

#include "dbaccess/Value.h"
#include "engine/Engine.h"

namespace dbaccess::detail {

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
