#include "commands/TestCommands.h"

#include "commands/Display.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"

namespace commands {

TestCommands::TestCommands(dbaccess::TZConnection& connection, dbaccess::TZQuery& query, Display& display,
                           std::string databasePath)
    : connection_(connection), query_(query), display_(display), databasePath_(std::move(databasePath)) {}

void TestCommands::Connect() {
    connection_.Disconnect();
    connection_.SetDatabase(databasePath_);
}

void TestCommands::InsertFifty() {
    display_.ShowProgress("");
    try {
        query_.Close();
        query_.ClearSQL();
        connection_.Disconnect();
        connection_.SetDatabase(databasePath_);
        connection_.Connect();
        connection_.StartTransaction();
        // Set once: every row only rebinds the parameter of the same prepared statement.
        query_.SetSQL(kInsertText);
        for (int n = 1; n <= kRowsToInsert; ++n) {
            const std::string number = std::to_string(n);
            display_.ShowProgress(number);
            query_.ParamByName("users").SetAsString(number);
            query_.ExecSQL();
        }
        connection_.Commit();
        display_.ShowProgress("OK");
    } catch (...) {
        // A failing roll-back (nothing opened yet, or the commit already ended
        // the transaction) leaves the command with its own error.
        connection_.Rollback();
        display_.ShowMessage("error");
    }
}

void TestCommands::ShowAll() {
    query_.Close();
    query_.SetSQL(kSelectText);
    query_.Open();
}

void TestCommands::ClearData() {
    query_.Close();
    query_.SetSQL(kDeleteText);
    query_.ExecSQL();
}

}  // namespace commands
