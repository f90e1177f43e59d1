#pragma once

#ifndef DBACCESS_ENGINE_SIDE
#error "engine-facing header: only the database layer and its tests may include it"
#endif

// Every engine call of the database layer goes through one table of entry
// points, `sqlite3_api`, the way the engine's own loadable extensions call it:
// the engine's extension header turns each sqlite3_xxx(...) into
// sqlite3_api->xxx(...). The table points at the engine linked into the
// program, or (Windows) at a sqlite3.dll found beside the executable, so that
// a user can run the program on another build of the engine.
#include <sqlite3ext.h>

#include <string>

SQLITE_EXTENSION_INIT3

namespace dbaccess::detail {

// The oldest engine the layer runs on: the first with the connection settings
// it relies on (SQLITE_DBCONFIG_TRUSTED_SCHEMA).
inline constexpr int kOldestEngineVersion = 3031000;

// Makes sure the table points at the engine the program runs on, choosing it
// at the first call: on Windows a "sqlite3.dll" beside the executable when
// there is one, else (and elsewhere) the engine linked in. Raises
// DatabaseError naming the DLL and the reason when the DLL cannot serve (not a
// loadable DLL of this machine's kind, a function missing, too old); nothing
// falls back to the linked engine then, and the next call tries again.
void RequireEngine();

// Where the engine in use comes from: empty for the one linked in, else the
// DLL's full path.
std::string EngineOrigin();

}  // namespace dbaccess::detail
