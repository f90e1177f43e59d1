#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The sample database's schema, packaging/sample.sql: the table the program
// works on, adm (id INTEGER PRIMARY KEY, f_user TEXT).
const char* SampleSchema();

// Creates the sample table in the database at `path` (made if missing),
// holding these f_user values in order, with ids 1, 2, ...
void CreateSampleDatabase(const std::string& path, const std::vector<std::string>& users = {});
// The same holding f_user "1" to "<rows>", with ids 1 to rows.
void CreateNumberedSampleDatabase(const std::string& path, std::int64_t rows);
// The table the benchmarks read: the sample table with a text column `note`,
// holding f_user "1" to "<rows>" and note "row number 1" ...
void CreateLargeTable(const std::string& path, std::int64_t rows);

// SQL that inserts `count` rows numbered i = 1, 2, ...: `into` is the table
// and its columns, `values` the select list over i, so that
// NumberedRowsSql("adm (f_user)", "'user' || i", 3) adds "user1" to "user3".
// No statement at all for a count below 1.
std::string NumberedRowsSql(const std::string& into, const std::string& values, std::int64_t count);

}  // namespace testsupport
