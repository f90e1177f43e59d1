// Tables the program does not expect: adm without f_user, a view, constraints,
// triggers that raise, WITHOUT ROWID, 200 columns, 1 MB cells, a full-text
// index kept by triggers, a view over a full-text table; and triggers that
// try to reach outside the file (loading a library, handing the engine a code
// address), which the engine refuses although the file's schema may use
// full-text tables. Each command either does its whole work or fails the way
// it reports failures, leaving adm as it was, and "all" shows exactly what the
// file holds.

#include <gtest/gtest.h>

#include <string>

#include "support/SweepHarness.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace reliability {
namespace {

// How a command ends on a table: done, or failed. For "insert 50" a failure
// names the row whose insert failed; for the others, a part of the message.
struct Expect {
    bool done;
    std::string failure = "";
};
const Expect kDone{true};
Expect FailsAt(int row) { return {false, std::to_string(row)}; }
Expect Raises(std::string text) { return {false, std::move(text)}; }

struct TableCase {
    const char* name;
    std::string schema;
    Expect insert;
    Expect clear;
    Expect all;
};

std::string ManyColumns(int count) {
    std::string schema = "CREATE TABLE adm (f_user TEXT";
    for (int c = 1; c < count; ++c) schema += ", c" + std::to_string(c) + " INTEGER DEFAULT " + std::to_string(c);
    return schema + "); INSERT INTO adm (f_user) VALUES ('first');";
}

const TableCase kCases[] = {
    {"AdmWithoutFUser",
     "CREATE TABLE adm (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO adm (name) VALUES ('a'), ('b');", FailsAt(1),
     kDone, kDone},
    {"View",
     "CREATE TABLE base (f_user TEXT); INSERT INTO base VALUES ('a'), ('b');"
     "CREATE VIEW adm AS SELECT f_user FROM base;",
     FailsAt(1), Raises("cannot modify adm because it is a view"), kDone},
    {"Unique", "CREATE TABLE adm (f_user TEXT UNIQUE); INSERT INTO adm VALUES ('7');", FailsAt(7), kDone, kDone},
    {"Check", "CREATE TABLE adm (f_user TEXT CHECK (f_user <> '37')); INSERT INTO adm VALUES ('x');", FailsAt(37),
     kDone, kDone},
    {"NotNullWithoutDefault", "CREATE TABLE adm (f_user TEXT, owner TEXT NOT NULL); INSERT INTO adm VALUES ('x', 'y');",
     FailsAt(1), kDone, kDone},
    {"TriggersThatAbort",
     "CREATE TABLE adm (f_user TEXT); INSERT INTO adm VALUES ('a'), ('b'), ('c');"
     "CREATE TRIGGER no25 BEFORE INSERT ON adm WHEN NEW.f_user = '25' BEGIN SELECT RAISE(ABORT, 'no 25'); END;"
     "CREATE TRIGGER keepb BEFORE DELETE ON adm WHEN OLD.f_user = 'b' BEGIN SELECT RAISE(ABORT, 'keep b'); END;",
     FailsAt(25), Raises("keep b"), kDone},
    {"WithoutRowid", "CREATE TABLE adm (f_user TEXT PRIMARY KEY) WITHOUT ROWID; INSERT INTO adm VALUES ('0');", kDone,
     kDone, kDone},
    {"WithoutRowidHoldingAValue",
     "CREATE TABLE adm (f_user TEXT PRIMARY KEY) WITHOUT ROWID; INSERT INTO adm VALUES ('12');", FailsAt(12), kDone,
     kDone},
    {"TwoHundredColumns", ManyColumns(200), kDone, kDone, kDone},
    // The external-content pattern of SQLite's FTS5 documentation.
    {"FullTextIndexKeptByTriggers",
     "CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT); INSERT INTO adm (f_user) VALUES ('a'), ('b');"
     "CREATE VIRTUAL TABLE adm_fts USING fts5(f_user, content='adm', content_rowid='id');"
     "INSERT INTO adm_fts (adm_fts) VALUES ('rebuild');"
     "CREATE TRIGGER adm_ai AFTER INSERT ON adm BEGIN"
     " INSERT INTO adm_fts (rowid, f_user) VALUES (new.id, new.f_user); END;"
     "CREATE TRIGGER adm_ad AFTER DELETE ON adm BEGIN"
     " INSERT INTO adm_fts (adm_fts, rowid, f_user) VALUES ('delete', old.id, old.f_user); END;",
     kDone, kDone, kDone},
    {"ViewOverAFullTextTable",
     "CREATE VIRTUAL TABLE notes USING fts5(f_user); INSERT INTO notes VALUES ('a'), ('b');"
     "CREATE VIEW adm AS SELECT rowid AS id, f_user FROM notes;"
     "CREATE TRIGGER adm_insert INSTEAD OF INSERT ON adm BEGIN INSERT INTO notes (f_user) VALUES (new.f_user); END;"
     "CREATE TRIGGER adm_delete INSTEAD OF DELETE ON adm BEGIN DELETE FROM notes WHERE rowid = old.id; END;",
     kDone, kDone, kDone},
    {"OneMegabyteCells",
     "CREATE TABLE adm (f_user TEXT, big_text TEXT, big_blob BLOB);"
     "INSERT INTO adm VALUES ('big', replace(hex(zeroblob(524288)), '00', 'ab'), randomblob(1048576));",
     kDone, kDone, kDone},
    {"TriggersThatLoadALibraryOrSetATokenizer",
     "CREATE TABLE adm (f_user TEXT); INSERT INTO adm VALUES ('a');"
     "CREATE TRIGGER load AFTER INSERT ON adm BEGIN SELECT load_extension('./hostile'); END;"
     "CREATE TRIGGER tokenizer BEFORE DELETE ON adm BEGIN"
     " SELECT fts3_tokenizer('simple', x'4141414141414141'); END;",
     FailsAt(1), Raises("unsafe use of fts3_tokenizer()"), kDone},
};

class UnusualTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(UnusualTableTest, EachCommandDoesItsWholeWorkOrFailsAndChangesNothing) {
    const TableCase& c = GetParam();
    SweepReport report(std::string("table.") + c.name);
    for (Command command : {Command::InsertFifty, Command::ClearData, Command::ShowAll}) {
        SCOPED_TRACE(NameOf(command));
        testsupport::TempDir dir;
        const std::string path = dir.File("test.s3db");
        testsupport::SqliteFile(path).Exec(c.schema);
        const Rows before = ReadRows(path);
        const Expect& expect = command == Command::InsertFifty ? c.insert
                               : command == Command::ClearData ? c.clear
                                                               : c.all;

        Program program(path);
        const Outcome outcome = RunCommand(program, command);
        report.AddTrial(0, outcome);
        const Rows shownByCommand = program.ShownRows();
        const Rows shownAfter = program.ShowAll();
        program.commands.Connect();

        EXPECT_EQ(IntegrityCheck(path), "ok");
        const Rows after = ReadRows(path);
        EXPECT_TRUE(shownAfter == after) << "\"all\" does not show what the file holds";
        ASSERT_EQ(outcome.Failed(), !expect.done) << outcome.Describe();
        if (expect.done) {
            switch (command) {
                case Command::InsertFifty:
                    EXPECT_EQ(after.size(), before.size() + 50);
                    EXPECT_EQ(outcome.progress.back(), "OK");
                    break;
                case Command::ClearData: EXPECT_TRUE(after.empty()); break;
                case Command::ShowAll: EXPECT_TRUE(shownByCommand == before); break;
            }
            continue;
        }
        EXPECT_TRUE(after == before) << "a failed command changed the table";
        if (command == Command::InsertFifty) {
            EXPECT_EQ(outcome.messages, std::vector<std::string>{"error"});
            EXPECT_EQ(outcome.progress.back(), expect.failure);
        } else {
            EXPECT_NE(outcome.raised.find(expect.failure), std::string::npos) << outcome.raised;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, UnusualTableTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A trigger that raises with FAIL asks the engine to keep what the statement
// did before it: "clear data" then deletes only the rows before that one. The
// schema chose this; the error still reaches the user.
TEST(UnusualTable, ADeleteTriggerThatFailsKeepsTheRowsDeletedBeforeIt) {
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    testsupport::SqliteFile(path).Exec(
        "CREATE TABLE adm (f_user TEXT); INSERT INTO adm VALUES ('a'), ('b'), ('c');"
        "CREATE TRIGGER keepb BEFORE DELETE ON adm WHEN OLD.f_user = 'b' BEGIN SELECT RAISE(FAIL, 'keep b'); "
        "END;");
    SweepReport report("table.DeleteTriggerRaisingFail");
    Program program(path);
    const Outcome outcome = RunCommand(program, Command::ClearData);
    report.AddTrial(0, outcome);
    EXPECT_EQ(outcome.raised, "keep b");
    const Rows after = ReadRows(path);
    EXPECT_EQ(program.ShowAll(), after);
    EXPECT_EQ(after, (Rows{"text:b", "text:c"}));
    report.Note("partly_done", after.size() == 2 ? 1 : 0);
}

}  // namespace
}  // namespace reliability
