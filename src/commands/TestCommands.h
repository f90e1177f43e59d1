#pragma once

#include <string>

namespace dbaccess {
class TZConnection;
class TZQuery;
}  // namespace dbaccess

namespace commands {

class Display;

// The program's four commands on one connection and its query. Each runs to
// its end on the calling (UI) thread. Only InsertFifty handles errors; every
// other error leaves the command as an exception.
class TestCommands {
public:
    // `databasePath` is the file that Connect and InsertFifty point the
    // connection at: the program passes the path beside its executable.
    TestCommands(dbaccess::TZConnection& connection, dbaccess::TZQuery& query, Display& display,
                 std::string databasePath);

    // "Connect": closes the connection and points it at the database path. Opens nothing.
    void Connect();
    // "insert 50": inserts f_user "1" to "50" into adm in one transaction,
    // showing each number and then "OK". On any failure rolls back and shows
    // "error"; if the roll-back itself fails, its error leaves the command instead.
    void InsertFifty();
    // "all": opens the query on every row of adm.
    void ShowAll();
    // "clear data": deletes every row of adm, durable at once.
    void ClearData();

    static constexpr const char* kInsertText = "insert into adm (f_user) values(:users)";
    static constexpr const char* kSelectText = "select * from adm";
    static constexpr const char* kDeleteText = "delete from adm";
    static constexpr int kRowsToInsert = 50;

private:
    dbaccess::TZConnection& connection_;
    dbaccess::TZQuery& query_;
    Display& display_;
    std::string databasePath_;
};

}  // namespace commands
