#pragma once

#include <string>

#include "commands/TestCommands.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"
#include "support/Displays.h"

// The four commands on a connection and a query of their own, for the file
// at `path`, showing nothing: the layer's side of the "insert 50" figures.
struct CommandsOnFile {
    explicit CommandsOnFile(const std::string& path) : commands(connection, query, display, path) {
        query.SetConnection(&connection);
    }
    dbaccess::TZConnection connection;
    dbaccess::TZQuery query;
    testsupport::NullDisplay display;
    commands::TestCommands commands;
};
