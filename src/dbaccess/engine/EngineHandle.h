#pragma once

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace dbaccess::detail {

// Closes an engine connection handle: the layer's only way to close one.
struct EngineCloser {
    void operator()(sqlite3* db) const noexcept;
};
using EngineHandle = std::unique_ptr<sqlite3, EngineCloser>;

// Finalizes a prepared statement, whose engine connection must still be open.
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept;
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace dbaccess::detail
