// Opens the database beside this program, as the window does, and writes
// beside itself which engine served it: the tests copy it into folders with
// and without a sqlite3.dll and read back engine-report.txt.
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "dbaccess/DatabasePath.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"
#include "engine/Api.h"

namespace {

std::filesystem::path FromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

int main() {
    const std::string program = dbaccess::RunningExecutablePath();
    std::ofstream report(FromUtf8(dbaccess::PathBeside(program, "engine-report.txt")));
    try {
        dbaccess::TZConnection connection;
        connection.SetDatabase(dbaccess::DatabasePathBeside(program));
        dbaccess::TZQuery query;
        query.SetConnection(&connection);
        query.SetSQL("select sqlite_version()");
        query.Open();
        report << "origin=" << dbaccess::detail::EngineOrigin() << "\n"
               << "version=" << query.Cell(0, 0).ToText() << "\n"
               << "marked=" << sqlite3_compileoption_used("DEFAULT_CACHE_SIZE=-2001") << "\n";
        return 0;
    } catch (const std::exception& error) {
        report << "error=" << error.what() << "\n";
        return 1;
    }
}
