// Opens the database beside this program, as the window does at start, and
// records there the path it used. The Windows path tests copy it into
// folders and onto drives and read back what it wrote.
#include <cstdio>
#include <exception>

#include "dbaccess/DatabasePath.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"

int main() {
    try {
        dbaccess::TZConnection connection;
        connection.SetDatabase(dbaccess::DatabasePathBeside(dbaccess::RunningExecutablePath()));
        dbaccess::TZQuery query;
        query.SetConnection(&connection);
        query.SetSQL("CREATE TABLE IF NOT EXISTS probe (path TEXT)");
        query.ExecSQL();
        query.SetSQL("INSERT INTO probe (path) VALUES (:path)");
        query.ParamByName("path").SetAsString(connection.Database());
        query.ExecSQL();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
