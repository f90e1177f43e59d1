/*
 * Fills test databases by running a schema and inserts through a SqliteFile that each Create
 * function opens for itself and closes on return.
 */
#include "support/SampleDatabase.h"

#include "SampleSchema.h"
#include "support/SqliteFile.h"

namespace testsupport {
namespace {

// `text` as an SQL string literal.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    // Doubles each single quote, so O'Brien becomes 'O''Brien'.
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

const char* SampleSchema() { return generated::kSampleSql; }

void CreateSampleDatabase(const std::string& path, const std::vector<std::string>& users) {
    SqliteFile file(path);
    file.Exec(SampleSchema());
    for (const std::string& user : users) file.Exec("INSERT INTO adm (f_user) VALUES (" + Quoted(user) + ")");
}

void CreateNumberedSampleDatabase(const std::string& path, std::int64_t rows) {
    SqliteFile file(path);
    file.Exec(SampleSchema());
    file.Exec(NumberedRowsSql("adm (f_user)", "i", rows));
}

void CreateLargeTable(const std::string& path, std::int64_t rows) {
    SqliteFile file(path);
    file.Exec("CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT, note TEXT)");
    file.Exec(NumberedRowsSql("adm (f_user, note)", "i, 'row number ' || i", rows));
}

std::string NumberedRowsSql(const std::string& into, const std::string& values, std::int64_t count) {
    // The seed row 1 comes out whatever the limit, so a count of 0 would still insert one row.
    if (count < 1) return "";
    // With count 3, i runs 1, 2, 3: the row i = 2 still produces a successor, the row i = 3 does
    // not.
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
           ") INSERT INTO " + into + " SELECT " + values + " FROM n";
}

}  // namespace testsupport
