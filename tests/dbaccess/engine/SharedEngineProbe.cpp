// A program that, like the window, links the database layer and not the
// engine: the engine's library is not in it until its first connection
// opens, and then serves it. Exits 0 when so, else says what it found.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"

namespace {

bool EngineLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libsqlite3") != std::string::npos) return true;
    return false;
}

}  // namespace

int main() {
    if (EngineLoaded()) {
        std::puts("the engine was loaded before any connection opened");
        return 1;
    }
    char folder[] = "/tmp/shared-engine-XXXXXX";
    if (!mkdtemp(folder)) return 2;
    const std::string database = std::string(folder) + "/test.s3db";
    int status = 0;
    try {
        dbaccess::TZConnection connection;
        connection.SetDatabase(database);
        dbaccess::TZQuery query;
        query.SetConnection(&connection);
        query.SetSQL("select sqlite_version()");
        query.Open();
        if (!EngineLoaded()) {
            std::puts("no engine library after the first connection");
            status = 1;
        } else {
            std::printf("SQLite %s loaded at the first connection\n", query.Cell(0, 0).ToText().c_str());
        }
    } catch (const std::exception& error) {
        std::printf("error: %s\n", error.what());
        status = 1;
    }
    std::remove(database.c_str());
    std::remove(folder);
    return status;
}
