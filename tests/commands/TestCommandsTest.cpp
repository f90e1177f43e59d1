// The four commands against real database files in a temporary folder, with a
// display that records what it was told.

#include "commands/TestCommands.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "commands/Display.h"
#include "dbaccess/DatabaseError.h"
#include "dbaccess/EngineAccess.h"
#include "dbaccess/StoredSettings.h"
#include "dbaccess/TDataSource.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"
#include "engine/Engine.h"
#include "support/Displays.h"
#include "support/FileBytes.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace {

using dbaccess::CellType;
using testsupport::ReadFileBytes;
using testsupport::RecordingDisplay;
using testsupport::SqliteFile;
namespace fs = std::filesystem;

// Both ends are included, so Numbers(1, 50) holds "1" to "50"; when `from` is greater than `to`
// the list is empty.
std::vector<std::string> Numbers(int from, int to) {
    std::vector<std::string> texts;
    for (int n = from; n <= to; ++n) texts.push_back(std::to_string(n));
    return texts;
}

// The error message a call raises, or "" when it raises none.
template <typename Call>
std::string ErrorOf(Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        // An exception with an empty message would look the same as no exception, so the tests
        // compare with the text they expect.
        return error.what();
    }
    return "";
}

// Wires a connection, a query and a data source together and gives the commands a recording
// display and a path in a temporary folder. `file` is null until CreateDatabase runs, so Users()
// needs that call first.
class CommandsTest : public ::testing::Test {
protected:
    CommandsTest() {
        dbaccess::ApplyStoredSettings(connection, query, source);
        // Comes after the stored settings so that they cannot replace it. A test that meets a lock
        // held by another connection then fails after about 50 ms.
        connection.SetBusyTimeoutMs(50);
    }

    // A database beside the "executable" with the given schema.
    SqliteFile& CreateDatabase(const std::string& schema) {
        // An existing database at `path` is opened with its contents, not replaced, so a test that
        // calls this twice must drop its tables in the schema text.
        file = std::make_unique<SqliteFile>(path);
        file->Exec(schema);
        return *file;
    }

    // Rowid order is the order of insertion here, so the result can be compared directly with
    // Numbers().
    std::vector<std::string> Users() { return file->Column("SELECT f_user FROM adm ORDER BY rowid"); }

    // The order of the members matters: `path` is made from `dir`, and `commands` takes the
    // connection, query, display and path declared above it. Destruction runs the other way, so
    // the file and the connection go before the folder they live in.
    testsupport::TempDir dir;
    std::string path = dir.File("test.s3db");
    dbaccess::TZConnection connection;
    dbaccess::TZQuery query;
    dbaccess::TDataSource source;
    RecordingDisplay display;
    commands::TestCommands commands{connection, query, display, path};
    std::unique_ptr<SqliteFile> file;
};

TEST_F(CommandsTest, InsertFiftyAddsTheNumbersInOneCommittedTransaction) {
    CreateDatabase(testsupport::SampleSchema());

    commands.InsertFifty();

    // The label is first emptied, then shows each number, then "OK": 1 + 50 + 1 = 52 texts.
    std::vector<std::string> expectedProgress{""};
    for (const auto& n : Numbers(1, 50)) expectedProgress.push_back(n);
    expectedProgress.push_back("OK");
    EXPECT_EQ(display.progress, expectedProgress);
    EXPECT_TRUE(display.messages.empty());
    EXPECT_EQ(Users(), Numbers(1, 50));
    // DISTINCT gives one row only when all fifty values share a storage class, so the one-element
    // list also rules out a mix of text and integers.
    EXPECT_EQ(file->Column("SELECT DISTINCT typeof(f_user) FROM adm"), std::vector<std::string>{"text"});
    // After a success the connection stays open on the command's file with its transaction ended,
    // and the query keeps the insert text without being active.
    EXPECT_TRUE(connection.Connected());
    EXPECT_TRUE(connection.AutoCommit());
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.SQL(), commands::TestCommands::kInsertText);
    EXPECT_EQ(connection.Database(), path);

    commands.InsertFifty();  // a second run adds each value again
    EXPECT_EQ(file->Count("adm"), 100);
}

// A connection left open on another database is closed first: the rows land in
// the command's own file, and the other file is not touched.
TEST_F(CommandsTest, InsertFiftyWhileOpenOnAnotherFileLandsItsRowsInItsOwnFile) {
    CreateDatabase("CREATE TABLE adm (f_user TEXT)");
    const std::string otherPath = dir.File("other.s3db");
    SqliteFile other(otherPath);
    // Both files have a table adm, so rows sent to the wrong one would go in without an error;
    // only the two contents compared at the end tell the files apart.
    other.Exec("CREATE TABLE adm (f_user TEXT); INSERT INTO adm VALUES ('other');");
    connection.SetDatabase(otherPath);
    query.SetSQL(commands::TestCommands::kSelectText);
    query.Open();  // the connection is open on the other file, showing its rows
    ASSERT_TRUE(connection.Connected());

    commands.InsertFifty();

    EXPECT_EQ(display.progress.back(), "OK");
    EXPECT_EQ(connection.Database(), path);
    EXPECT_EQ(Users(), Numbers(1, 50));
    EXPECT_EQ(other.Column("SELECT f_user FROM adm"), std::vector<std::string>{"other"});
}

// Watches the engine from inside the command: the connection's prepared
// statements each time the label changes.
class StatementWatch : public commands::Display {
public:
    explicit StatementWatch(dbaccess::TZConnection& connection) : connection_(connection) {}

    // The command calls this between its steps, which lets the test look at the engine while the
    // transaction is still running.
    void ShowProgress(const std::string& text) override {
        // The handle may be null while the connection is not open, as can be the case for the
        // first, empty label; the loop then runs zero times and no statement is counted.
        sqlite3* db = dbaccess::detail::EngineAccess::Handle(connection_);
        std::vector<sqlite3_stmt*> inserts;
        // sqlite3_next_stmt returns the first prepared statement when given null, and null after
        // the last one. Comparing the SQL text leaves out other statements on the same connection.
        for (sqlite3_stmt* s = db ? sqlite3_next_stmt(db, nullptr) : nullptr; s; s = sqlite3_next_stmt(db, s))
            if (std::string(sqlite3_sql(s)) == commands::TestCommands::kInsertText) inserts.push_back(s);
        // The last argument, 0, reads the run counter without resetting it, so the recorded values
        // add up from label to label.
        seen.push_back({text, inserts.size(),
                        inserts.size() == 1 ? sqlite3_stmt_status(inserts[0], SQLITE_STMTSTATUS_RUN, 0) : -1});
    }
    void ShowMessage(const std::string& text) override { ADD_FAILURE() << "message: " << text; }

    struct Seen {
        std::string label;
        std::size_t insertStatements;
        int runs;  // of the one insert statement, -1 when there is not exactly one
        // Compares all three fields, so one EXPECT_EQ checks label, statement count and runs
        // together.
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;

private:
    dbaccess::TZConnection& connection_;
};

// GoogleTest finds this function through the type of its argument and uses it to print a readable
// value when a comparison fails.
void PrintTo(const StatementWatch::Seen& seen, std::ostream* out) {
    *out << "{\"" << seen.label << "\", " << seen.insertStatements << " statements, " << seen.runs << " runs}";
}

// The text is set once and its one prepared statement runs fifty times; the
// engine counts the runs of each statement it has prepared.
TEST_F(CommandsTest, InsertFiftyPreparesItsStatementOnceAndRunsItFiftyTimes) {
    CreateDatabase("CREATE TABLE adm (f_user TEXT)");
    StatementWatch watch(connection);
    commands::TestCommands watched{connection, query, watch, path};

    watched.InsertFifty();

    // Index 0 is the empty label, index n is the label n, and index 51 is "OK".
    ASSERT_EQ(watch.seen.size(), 52u);
    EXPECT_EQ(watch.seen[0].label, "");
    // A label is shown before its row is inserted, so label n sees n - 1 finished runs: at "37"
    // there is one statement with 36 runs. The loop starts at 2 because at label "1" the statement
    // need not be prepared yet.
    for (int n = 2; n <= 50; ++n) {
        const StatementWatch::Seen expected{std::to_string(n), 1, n - 1};
        EXPECT_EQ(watch.seen[static_cast<std::size_t>(n)], expected);
    }
    // A statement prepared anew for each row would show fewer than 50 runs here, even though the
    // table would hold the same rows.
    EXPECT_EQ(watch.seen.back(), (StatementWatch::Seen{"OK", 1, 50}));
    EXPECT_EQ(Users(), Numbers(1, 50));
}

// Failures inside the transaction: the roll-back leaves adm as it was, the
// progress label stops at the failing row and "error" is shown.
struct InsertFailure {
    const char* name;
    const char* schema;
    // Runs the command once beforehand, so that the run being checked meets the rows of the first.
    bool runOnceBefore;
    // Compared only when the schema creates adm; the case without that table ignores it.
    std::vector<std::string> usersAfter;
    const char* lastProgress;
};

class InsertFailureTest : public CommandsTest, public ::testing::WithParamInterface<InsertFailure> {};

TEST_P(InsertFailureTest, RollsBackAndSaysError) {
    const InsertFailure& c = GetParam();
    CreateDatabase(c.schema);
    if (c.runOnceBefore) commands.InsertFifty();
    // Replaces the recorded contents, not the object, so `commands` still reports to this display
    // while the texts of the preparing run are gone.
    display = RecordingDisplay();

    commands.InsertFifty();

    EXPECT_EQ(display.progress.back(), c.lastProgress);
    EXPECT_EQ(display.messages, std::vector<std::string>{"error"});
    EXPECT_FALSE(file->InTransaction());
    EXPECT_TRUE(connection.AutoCommit());
    // The schema text decides which check applies, since Users() would itself raise an error when
    // there is no table adm.
    if (std::string(c.schema).find("adm") != std::string::npos) {
        EXPECT_EQ(Users(), c.usersAfter);
    } else {
        // The WHERE clause travels with the table name, so this counts the schema entries called
        // adm and shows that the failed command did not create one.
        EXPECT_EQ(file->Count("sqlite_master WHERE name = 'adm'"), 0);
    }
    // The connection is usable again: nothing is left half-done in the engine.
    file->Exec("BEGIN IMMEDIATE; ROLLBACK;");
}

// In the first case "1" is already there on the second run, so the label stops at "1" and the
// first fifty rows stay. In the second, rows 1 to 36 go in before 37 breaks the check, and the
// roll-back removes them again. In the third, the first insert finds no table.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertFailureTest,
    ::testing::Values(
        InsertFailure{"UniqueUserSecondRun", "CREATE TABLE adm (f_user TEXT UNIQUE)", true, Numbers(1, 50), "1"},
        InsertFailure{"CheckFailsAtRow37", "CREATE TABLE adm (f_user TEXT CHECK (f_user <> '37'))", false, {}, "37"},
        InsertFailure{"NoTableAdm", "CREATE TABLE other (x)", false, {}, "1"}),
    [](const auto& info) { return info.param.name; });

// Opening fails before the loop, so the label only gets its empty text. The roll-back that follows
// fails too because nothing is open, and its error is the one the caller receives, with no "error"
// message shown.
TEST_F(CommandsTest, InsertFiftyOnADatabaseThatCannotBeOpenedRaisesTheRollbackError) {
    commands::TestCommands missingFolder{connection, query, display, dir.File("no-such-folder/test.s3db")};

    EXPECT_EQ(ErrorOf([&] { missingFolder.InsertFifty(); }), "Connection is not opened yet");
    EXPECT_EQ(display.progress, std::vector<std::string>{""});
    EXPECT_TRUE(display.messages.empty());
    EXPECT_FALSE(connection.Connected());
    EXPECT_FALSE(fs::exists(dir.File("no-such-folder")));
}

// The file opens; its first statement fails, inside the loop: the label shows
// "1", the roll-back succeeds, "error" is shown and the file is left as it was.
TEST_F(CommandsTest, InsertFiftyOnAFileThatIsNotADatabaseOrIsLockedFailsAtItsFirstRow) {
    const struct {
        const char* what;
        bool textFile;
        const char* lock;  // what another program holds meanwhile
    } cases[] = {
        {"text file", true, nullptr},
        {"exclusive lock", false, "BEGIN EXCLUSIVE"},
        {"write lock", false, "BEGIN IMMEDIATE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Closes the connection of the previous round first, since Windows does not delete a file
        // that is still open.
        file.reset();
        fs::remove(testsupport::PathFromUtf8(path));
        if (c.textFile) {
            testsupport::WriteFileBytes(path, "name;value\nalpha;1\n");
        } else {
            CreateDatabase("CREATE TABLE adm (f_user TEXT); INSERT INTO adm VALUES ('before');");
        }
        // Stands for the other program; its lock lasts until this pointer is reset below.
        std::unique_ptr<SqliteFile> other;
        if (c.lock) {
            other = std::make_unique<SqliteFile>(path);
            other->Exec(c.lock);
        }
        const std::string before = ReadFileBytes(path);
        display = RecordingDisplay();

        commands.InsertFifty();

        EXPECT_EQ(display.progress, (std::vector<std::string>{"", "1"}));
        EXPECT_EQ(display.messages, std::vector<std::string>{"error"});
        EXPECT_TRUE(connection.Connected());
        EXPECT_TRUE(connection.AutoCommit());
        // Both connections are closed before the bytes are compared, and the lock must be gone
        // before Users() reads, because an exclusive lock keeps readers out as well.
        connection.Disconnect();
        other.reset();
        EXPECT_EQ(ReadFileBytes(path), before);
        // For the text file `file` is null and there is no table to read; the byte comparison
        // alone covers it.
        if (!c.textFile) {
            EXPECT_EQ(Users(), std::vector<std::string>{"before"});
        }
    }
}

TEST_F(CommandsTest, ShowAllAndClearDataOnAFileThatIsNotADatabaseRaiseTheEngineMessage) {
    testsupport::WriteFileBytes(path, "name;value\nalpha;1\n");
    const std::string before = ReadFileBytes(path);
    // Connect only points the connection at the path and does not open it, so the unreadable
    // content is first noticed by the command that follows.
    commands.Connect();

    EXPECT_EQ(ErrorOf([&] { commands.ShowAll(); }), "file is not a database");
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(ErrorOf([&] { commands.ClearData(); }), "file is not a database");
    connection.Disconnect();
    EXPECT_EQ(ReadFileBytes(path), before);
}

// All fifty rows are inserted and the label reaches "50", then the commit fails. The transaction
// has ended by the time of the roll-back, so that raises its own error, which reaches the caller
// in place of the "error" message.
TEST_F(CommandsTest, FailedCommitEndsTheTransactionAndRaisesTheRollbackError) {
    CreateDatabase("CREATE TABLE adm (f_user TEXT); INSERT INTO adm VALUES ('before');");
    // Another program holds a read transaction, so the commit cannot get its exclusive lock.
    SqliteFile reader(path);
    reader.Exec("BEGIN");
    // This read matters: BEGIN alone takes no lock in SQLite. The count takes the shared lock,
    // which the open transaction keeps until its COMMIT, and while it is held another connection
    // can insert but not commit.
    ASSERT_EQ(reader.Count("adm"), 1);

    EXPECT_EQ(ErrorOf([&] { commands.InsertFifty(); }), "Invalid operation in AutoCommit mode");
    EXPECT_EQ(display.progress.back(), "50");
    EXPECT_TRUE(display.messages.empty());
    EXPECT_TRUE(connection.AutoCommit());
    reader.Exec("COMMIT");

    // Our connection holds no transaction any more: another one can take the write lock,
    // and the table is as it was.
    file->Exec("BEGIN IMMEDIATE; COMMIT;");
    EXPECT_EQ(Users(), std::vector<std::string>{"before"});
}

TEST_F(CommandsTest, ConnectClosesAndRepointsWithoutTouchingAnyFile) {
    CreateDatabase("CREATE TABLE adm (f_user TEXT)");
    // Leaves the connection open, and ShowAll then leaves the query active, so that Connect has
    // something to close.
    commands.InsertFifty();
    commands.ShowAll();
    ASSERT_TRUE(query.Active());

    // Shares the connection and the query with `commands`; only the path differs.
    commands::TestCommands elsewhere{connection, query, display, dir.File("other.s3db")};
    elsewhere.Connect();

    EXPECT_FALSE(connection.Connected());
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(connection.Database(), dir.File("other.s3db"));
    EXPECT_FALSE(fs::exists(dir.File("other.s3db")));
}

TEST_F(CommandsTest, ClearDataEmptiesTheTableWhateverItHeld) {
    for (int rows : {0, 1, 120}) {
        // The rounds share one file, so the table of the previous round is dropped before the new
        // one is made.
        CreateDatabase("DROP TABLE IF EXISTS adm; CREATE TABLE adm (f_user TEXT);");
        for (int i = 0; i < rows; ++i) file->Exec("INSERT INTO adm VALUES ('x')");
        // Without this call the first round would use the stored drive path instead of the test's
        // file.
        commands.Connect();

        commands.ClearData();

        EXPECT_EQ(file->Count("adm"), 0) << rows << " rows before";
        EXPECT_FALSE(query.Active());
        EXPECT_TRUE(connection.AutoCommit());
    }
    EXPECT_TRUE(display.progress.empty());
    EXPECT_TRUE(display.messages.empty());
}

TEST_F(CommandsTest, ShowAllYieldsEveryColumnAndCellType) {
    // The column `note` has no declared type and so no conversion: 2.5 stays a real number.
    CreateDatabase(
        "CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT, note, picture BLOB);"
        "INSERT INTO adm VALUES (1, 'a', NULL, x'00ff10'), (2, 'b', 2.5, NULL);");
    commands.Connect();

    commands.ShowAll();

    ASSERT_TRUE(query.Active());
    ASSERT_EQ(query.FieldCount(), 4);
    EXPECT_EQ(query.FieldName(0), "id");
    EXPECT_EQ(query.FieldName(3), "picture");
    ASSERT_EQ(query.RecordCount(), 2u);
    EXPECT_EQ(query.Cell(0, 1).bytes, "a");
    EXPECT_EQ(query.Cell(0, 2).type, CellType::Null);
    EXPECT_EQ(query.Cell(0, 3).type, CellType::Blob);
    // The length is given because the first byte is zero; without it the expected string would be
    // empty.
    EXPECT_EQ(query.Cell(0, 3).bytes, std::string("\x00\xff\x10", 3));
    EXPECT_EQ(query.Cell(1, 2).type, CellType::Real);
    EXPECT_EQ(query.Cell(1, 2).real, 2.5);
}

TEST_F(CommandsTest, ShowAllAgainRereadsTheTableAndDropsCachedEdits) {
    CreateDatabase("CREATE TABLE adm (f_user TEXT); INSERT INTO adm VALUES ('a');");
    commands.Connect();
    commands.ShowAll();
    // The edit and the new row exist only in the query's cache, while 'b' below is written to the
    // file by another connection. The second ShowAll must therefore show two rows, "a" and "b",
    // and neither cached change.
    query.SetCell(0, 0, dbaccess::Value::Text("edited"));
    query.InsertRow(1);
    file->Exec("INSERT INTO adm VALUES ('b')");

    commands.ShowAll();

    ASSERT_EQ(query.RecordCount(), 2u);
    EXPECT_EQ(query.Cell(0, 0).bytes, "a");
    EXPECT_EQ(query.Cell(1, 0).bytes, "b");
    EXPECT_FALSE(query.UpdatesPending());
    EXPECT_EQ(Users(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(CommandsTest, ShowAllAndClearDataRaiseEngineErrors) {
    CreateDatabase("CREATE TABLE other (x)");
    commands.Connect();

    EXPECT_EQ(ErrorOf([&] { commands.ShowAll(); }), "no such table: adm");
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(ErrorOf([&] { commands.ClearData(); }), "no such table: adm");
}

TEST_F(CommandsTest, BeforeConnectTheStoredDrivePathFailsAndCreatesNothing) {
    // Outside Windows the stored path is a valid name for a file in the current folder, so a
    // wrongly created database would appear in this listing.
    const auto before = std::vector<fs::path>(fs::directory_iterator(fs::current_path()), {});

    // Each command runs without a Connect before it, so the connection still has the path from the
    // stored settings.
    for (auto command : {&commands::TestCommands::ShowAll, &commands::TestCommands::ClearData}) {
        const std::string error = ErrorOf([&] { (commands.*command)(); });
        EXPECT_NE(error.find("E:\\testsqlite\\test.s3db"), std::string::npos) << error;
        EXPECT_FALSE(connection.Connected());
    }
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(fs::current_path()), {}), before);
}

}  // namespace
