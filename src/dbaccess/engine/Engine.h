#pragma once

// The database layer's side of the engine boundary: the only headers that
// include the engine's own. Other layers never see them; the layer's build
// alone (and its own tests) defines the mark below.
#ifndef DBACCESS_ENGINE_SIDE
#error "engine-facing header: only the database layer and its tests may include it"
#endif

#include "engine/Api.h"

#include <memory>
#include <string_view>

#include "dbaccess/DatabaseError.h"
#include "dbaccess/engine/EngineHandle.h"

namespace dbaccess::detail {

// The error of the engine's last failed call on `db`: its message and extended
// code, or the generic text of `rc` when there is no handle. With `about`, the
// message ends with that name in quotes (the file that failed to open, say).
DatabaseError EngineError(sqlite3* db, int rc, std::string_view about = {});
[[noreturn]] void ThrowEngineError(sqlite3* db, int rc);

// Throws EngineError when rc is not a success code.
void Check(sqlite3* db, int rc);

// Runs SQL that returns no rows (BEGIN, COMMIT, ...).
void Execute(sqlite3* db, const char* sql);

}  // namespace dbaccess::detail
