#pragma once

#ifndef DBACCESS_ENGINE_SIDE
#error "engine-facing header: only the database layer and its tests may include it"
#endif

#include "dbaccess/TZConnection.h"

struct sqlite3;

namespace dbaccess::detail {

// The way from a connection to its engine handle (null when closed), for the
// layer's components and its tests; the engine's side never needs it.
struct EngineAccess {
    static sqlite3* Handle(const TZConnection& connection) { return connection.db_.get(); }
};

}  // namespace dbaccess::detail
