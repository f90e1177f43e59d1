// The program beside another program working on the same file, a separate
// process on the engine alone: it reads and closes, writes and closes,
// checkpoints, rewrites the file, holds a read transaction or the write lock,
// renames a new file over it or deletes it and makes a new one. Each command
// runs before and after each visit, in rollback-journal and WAL files.
// Afterwards "all" shows exactly what the file holds, every row the other
// program committed is there, the file is whole, and only a lock held past
// the busy timeout makes a command fail, with the busy message and nothing
// changed; or a file replaced under the open connection, with a message that
// says so, nothing written, and the next command on the new file.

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
    // The visit leaves a new file at the path, holding only its own rows.
    bool replacesFile = false;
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
        {"replace", {"replace:10"}, 10, false, false, true},
        {"delete-and-create", {"delete:10"}, 10, false, false, true},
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

// Whether `step` must refuse the file another program put in place of the
// one the connection has open: a read or a write on the open connection.
// "Connect" and "insert 50" (which connects again first) use the new file.
bool RefusesReplacedFile(const Visit& visit, Step before, Step step) {
    return visit.replacesFile && before != Step::Connect && (step == Step::ShowAll || step == Step::ClearData);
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

                    OtherProgramRun other(DBTEST_OTHER_PROGRAM, path, visit.steps);
                    // The window's idle reading goes on while the other program works.
                    if (before == Step::ShowAll) { EXPECT_EQ(program.ShownRows().size(), std::size_t{kRowsAtStart}); }
                    const bool holds = visit.holdsRead || visit.holdsWrite;
                    if (holds) {
                        ASSERT_NO_THROW(other.WaitUntilHolding());
                    } else {
                        ASSERT_EQ(other.Finish(), "");
                        rows = visit.replacesFile ? visit.rowsAdded : rows + visit.rowsAdded;
                    }

                    // Opened beside the program's connection on a replaced
                    // file, a reader here would take that connection's log.
                    const Rows fileBefore = visit.replacesFile ? Rows{} : ReadRows(path);
                    const Outcome second = RunStep(program, after, rows);
                    if (RefusesReplacedFile(visit, before, after)) {
                        ASSERT_TRUE(second.Failed()) << second.Describe();
                        EXPECT_EQ(second.raised, dbaccess::FileMovedMessage(path));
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
                    if (holds) {
                        // The window reads the rest of "all" while idle, and so lets go of the file.
                        if (after == Step::ShowAll) program.ShownRows();
                        ASSERT_EQ(other.Finish(), "");
                        rows += visit.rowsAdded;
                    }
                    report.AddTrial(0, second);

                    const Rows inFile = ReadRows(path);
                    EXPECT_EQ(program.ShowAll(), inFile) << "\"all\" shows other rows than the file holds";
                    EXPECT_EQ(inFile.size(), static_cast<std::size_t>(rows));
                    const bool othersCleared = after == Step::ClearData && !Blocks(visit, after, journal) && !holds &&
                                               !RefusesReplacedFile(visit, before, after);
                    EXPECT_EQ(OthersRows(inFile), othersCleared ? 0 : visit.rowsAdded) << "the other program's rows";
                    EXPECT_EQ(IntegrityCheck(path), "ok");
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
