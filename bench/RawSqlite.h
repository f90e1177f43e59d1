#pragma once

// The baseline side of the benchmarks: the same work done straight on the
// SQLite C API. Only the opening of a file is shared with the tests' support.

#include <cstddef>
#include <string>

#include "support/SqliteFile.h"

struct sqlite3;

namespace benchraw {

// The flags the database layer opens its files with, so both sides run the
// same engine configuration.
int OpenFlags();

using Db = testsupport::SqliteHandle;
Db Open(const std::string& path);

// Runs SQL that returns no rows; raises on failure.
void Execute(sqlite3* db, const char* sql);

// The engine's synchronous setting on `db` ("FULL", the default, or
// "EXTRA", which the layer uses for its writes).
void SetSynchronous(sqlite3* db, const char* level);

// Prepares `sql`, steps up to `maxRows` rows reading every column as text,
// finalizes. Returns the bytes read, so the work cannot be optimised away.
std::size_t ReadAsText(sqlite3* db, const char* sql, std::size_t maxRows);

// One transaction of `rows` inserts of the texts "1", "2", ... into
// adm (f_user): prepare once, then bind, step, reset per row.
void InsertNumbers(sqlite3* db, const char* insertSql, int rows);

}  // namespace benchraw
