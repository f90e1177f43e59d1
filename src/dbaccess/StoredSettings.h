#pragma once

namespace dbaccess {

class TZConnection;
class TZQuery;
class TDataSource;

// The database the connection names until the program first points it beside
// the executable.
inline constexpr const char* kStoredDatabasePath = "E:\\testsqlite\\test.s3db";
// The text the query holds at start.
inline constexpr const char* kStoredQueryText = "select * from adm";

// Gives the three components the settings they start with: the SQLite 3
// protocol and the stored path (closed); the query on that connection with
// cached updates and the stored text (closed); the data source on the query.
void ApplyStoredSettings(TZConnection& connection, TZQuery& query, TDataSource& source);

}  // namespace dbaccess
