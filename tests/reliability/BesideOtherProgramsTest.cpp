// The program beside another program working on the same file, a separate
// process on the engine alone: it reads and closes, writes and closes,
// checkpoints, rewrites the file, holds a read transaction or the write lock.
// It also changes adm's columns, makes adm a table with a full-text index
// kept by triggers or a view over a full-text table, or adds a view and
// damages the file's free-page count.
// Each command runs before and after each visit, in rollback-journal and WAL
// files. Afterwards "all" shows exactly what the file holds under the file's
// column names, every row the other program committed is there, the file is
// whole, and only a lock held past the busy timeout makes a command fail,
// with the busy message and nothing changed; a damaged file is refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/SweepHarness.h"
#include "dbaccess/DatabaseError.h"
#include "support/OtherProgram.h"
#include "support/TempDir.h"

namespace reliability {
namespace {

using testsupport::OtherProgramRun;

// Before the visit "all" leaves rows unread, as the window does while it
// reads the rest when idle; the visit comes in the middle of that reading.
enum class Step { Connect, InsertFifty, ShowAll, ClearData };

const char* NameOf(Step step) {
    switch (step) {
        case Step::Connect: return "connect";
        case Step::InsertFifty: return "insert50";
        case Step::ShowAll: return "all";
        case Step::ClearData: return "clear";
    }
    return "?";
}

struct Visit {
    const char* name;
    std::vector<std::string> steps;
    int rowsAdded = 0;  // to adm, committed by the visit
    bool holdsRead = false;
    bool holdsWrite = false;
    bool damages = false;  // every write after the visit must be refused
};

const std::vector<Visit>& Visits() {
    static const std::vector<Visit> visits{
        {"read", {"read"}},
        {"write", {"write:10"}, 10},
        {"read-then-write", {"read", "write:10"}, 10},
        {"read-then-write-elsewhere", {"read", "write-other:2000"}},
        {"write-then-checkpoint", {"write:10", "checkpoint"}, 10},
        {"checkpoint", {"checkpoint"}},
        {"vacuum", {"vacuum"}},
        {"hold-read", {"hold-read"}, 0, true},
        {"hold-write", {"hold-write:10"}, 10, false, true},
        {"add-column", {"add-column"}},
        {"rename-column", {"rename-column"}},
        {"recreate", {"recreate"}},
        {"fts-trigger", {"fts-trigger"}},
        {"fts-view", {"fts-view"}},
        {"view-then-free-count-damage", {"view", "raise-free-count:3"}, 0, false, false, true},
    };
    return visits;
}

constexpr int kRowsAtStart = 100;  // more than the first batch "all" reads

// The rows of adm the other program wrote.
int OthersRows(const Rows& rows) {
    int count = 0;
    for (const std::string& row : rows) count += row.find("|text:other ") != std::string::npos ? 1 : 0;
    return count;
}

// The column names "all" shows now, and those of adm in the file.
std::vector<std::string> ShownTitles(const Program& program) {
    std::vector<std::string> titles;
    for (int c = 0; c < program.query.FieldCount(); ++c) titles.push_back(program.query.FieldName(c));
    return titles;
}
std::vector<std::string> TitlesInFile(const std::string& path) {
    return OtherProgram(path).Column("SELECT name FROM pragma_table_info('adm')");
}

// Runs `step`; the rows adm holds afterwards, as far as the step itself goes.
Outcome RunStep(Program& program, Step step, int& rows) {
    switch (step) {
        case Step::Connect:
            program.commands.Connect();
            return {};
        case Step::InsertFifty: {
            const Outcome outcome = RunCommand(program, Command::InsertFifty);
            if (!outcome.Failed()) rows += 50;
            return outcome;
        }
        case Step::ShowAll: return RunCommand(program, Command::ShowAll);
        case Step::ClearData: {
            const Outcome outcome = RunCommand(program, Command::ClearData);
            if (!outcome.Failed()) rows = 0;
            return outcome;
        }
    }
    return {};
}

// Whether the visit's lock keeps `step` from finishing within the busy timeout.
bool Blocks(const Visit& visit, Step step, Journal journal) {
    if (step != Step::InsertFifty && step != Step::ClearData) return false;
    // Readers keep a writer from committing only where it must wait for them.
    return visit.holdsWrite || (visit.holdsRead && journal == Journal::Rollback);
}

TEST(BesideOtherProgramsTest, EveryCommandBeforeAndAfterEveryVisitShowsWhatTheFileHolds) {
    testsupport::TempDir dir;
    int cases = 0;
    for (Journal journal : {Journal::Rollback, Journal::Wal}) {
        for (const Visit& visit : Visits()) {
            SweepReport report(std::string("beside.") + visit.name + "." + NameOf(journal));
            for (Step before : {Step::Connect, Step::InsertFifty, Step::ShowAll, Step::ClearData}) {
                for (Step after : {Step::Connect, Step::InsertFifty, Step::ShowAll, Step::ClearData}) {
                    SCOPED_TRACE(std::string(NameOf(journal)) + ": " + NameOf(before) + ", then " + visit.name +
                                 ", then " + NameOf(after));
                    const std::string path = dir.File("case" + std::to_string(++cases) + ".s3db");
                    CreateSweepDatabase(path, journal);
                    ResetSweepTable(path, kRowsAtStart);
                    Program program(path);
                    int rows = kRowsAtStart;

                    const Outcome first = RunStep(program, before, rows);
                    ASSERT_FALSE(first.Failed()) << first.Describe();
                    if (before == Step::ShowAll) { ASSERT_TRUE(program.query.CanFetchMore()); }

                    const Rows fileBeforeVisit = ReadRows(path);
                    OtherProgramRun other(DBTEST_OTHER_PROGRAM, path, visit.steps);
                    // The window's idle reading goes on while the other program works:
                    // the rest of the rows, in the shape they had when "all" began.
                    if (before == Step::ShowAll) { EXPECT_EQ(program.ShownRows(), fileBeforeVisit); }
                    const bool holds = visit.holdsRead || visit.holdsWrite;
                    if (holds) {
                        ASSERT_NO_THROW(other.WaitUntilHolding());
                    } else {
                        ASSERT_EQ(other.Finish(), "");
                        rows += visit.rowsAdded;
                    }

                    const Rows fileBefore = ReadRows(path);
                    const Outcome second = RunStep(program, after, rows);
                    const bool writes = after == Step::InsertFifty || after == Step::ClearData;
                    if (visit.damages && writes) {
                        ASSERT_TRUE(second.Failed()) << second.Describe();
                        if (after == Step::ClearData) {
                            EXPECT_NE(second.raised.find("malformed"), std::string::npos) << second.Describe();
                        } else {
                            EXPECT_EQ(second.messages, std::vector<std::string>{"error"}) << second.Describe();
                        }
                        EXPECT_EQ(ReadRows(path), fileBefore) << "a damaged file was written to";
                    } else if (Blocks(visit, after, journal)) {
                        ASSERT_TRUE(second.Failed()) << second.Describe();
                        if (after == Step::ClearData) { EXPECT_EQ(second.raised, "database is locked"); }
                        // Refused the lock, "insert 50" rolls back and says "error"; refused
                        // at its commit, the commit has ended the transaction, and the
                        // roll-back's own error is shown instead.
                        if (after == Step::InsertFifty && second.raised != dbaccess::kAutoCommitMessage) {
                            EXPECT_EQ(second.messages, std::vector<std::string>{"error"}) << second.Describe();
                        }
                        EXPECT_EQ(ReadRows(path), fileBefore) << "a refused command changed the file";
                    } else {
                        ASSERT_FALSE(second.Failed()) << second.Describe();
                    }
                    if (after == Step::ShowAll) {
                        // The first "all" after the visit already shows the file as it is now.
                        // (The window reads the rest while idle, and so lets go of the file.)
                        EXPECT_EQ(ShownTitles(program), TitlesInFile(path)) << "the columns of the first \"all\"";
                        EXPECT_EQ(program.ShownRows(), ReadRows(path)) << "the rows of the first \"all\"";
                    }
                    if (holds) {
                        ASSERT_EQ(other.Finish(), "");
                        rows += visit.rowsAdded;
                    }
                    report.AddTrial(0, second);

                    const Rows inFile = ReadRows(path);
                    EXPECT_EQ(program.ShowAll(), inFile) << "\"all\" shows other rows than the file holds";
                    EXPECT_EQ(ShownTitles(program), TitlesInFile(path));
                    EXPECT_EQ(inFile.size(), static_cast<std::size_t>(rows));
                    const bool othersCleared = after == Step::ClearData && !Blocks(visit, after, journal) && !holds;
                    EXPECT_EQ(OthersRows(inFile), othersCleared ? 0 : visit.rowsAdded) << "the other program's rows";
                    if (visit.damages) {
                        // The engine's own whole-file check misses this damage in a file with a view.
                        EXPECT_NE(OtherProgram(path).Column("PRAGMA integrity_check(sqlite_schema)"),
                                  std::vector<std::string>{"ok"});
                    } else {
                        EXPECT_EQ(IntegrityCheck(path), "ok");
                    }
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

// While the program's connection is open on a WAL file it holds the engine's
// lock on the file: another program that opens, reads and closes the file
// knows it is not the last, and leaves the log and its index in place.
TEST(BesideOtherProgramsTest, TheProgramKeepsItsLockSoAnotherProgramLeavesTheLogInPlace) {
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    CreateSweepDatabase(path, Journal::Wal);
    Program program(path);
    for (Command command : {Command::InsertFifty, Command::ClearData, Command::InsertFifty}) {
        SCOPED_TRACE(NameOf(command));
        ASSERT_FALSE(RunCommand(program, command).Failed());
        ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
        EXPECT_EQ(testsupport::RunOtherProgram(DBTEST_OTHER_PROGRAM, path, {"read"}), "");
        EXPECT_TRUE(std::filesystem::exists(path + "-wal")) << "the other program took itself for the last one";
        EXPECT_TRUE(std::filesystem::exists(path + "-shm"));
    }
}

}  // namespace
}  // namespace reliability
