#pragma once

#include <memory>

struct sqlite3;

namespace dbaccess::detail {

// Closes an engine connection handle: the layer's only way to close one.
struct EngineCloser {
    void operator()(sqlite3* db) const noexcept;
};
using EngineHandle = std::unique_ptr<sqlite3, EngineCloser>;

}  // namespace dbaccess::detail
