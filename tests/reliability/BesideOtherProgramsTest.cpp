// The program beside another program working on the same file, a separate
// process on the engine alone: it reads and closes, writes and closes,
// checkpoints, rewrites the file, holds a read transaction or the write lock,
// renames a new file over it or deletes it and makes a new one. It also
// changes adm's columns, makes adm a table with a full-text index kept by
// triggers or a view over a full-text table, or adds a view and damages the
// file's free-page count.
// Each command runs before and after each visit, in rollback-journal and WAL
// files. Afterwards "all" shows exactly what the file holds under the file's
// column names, every row the other program committed is there, the file is
// whole, and only a lock held past the busy timeout makes a command fail,
// with the busy message and nothing changed; a damaged file is refused; and a
// file replaced under the open connection is refused with a message that says
// so, nothing written, and the next command works on the new file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/SweepHarness.h"
#include "dbaccess/DatabaseError.h"
#include "dbaccess/LockWait.h"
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
    bool holdsExclusive = false;  // readers too wait for it, in a rollback-journal file
    bool damages = false;  // every write after the visit must be refused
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
        {"hold-exclusive", {"hold-exclusive:10"}, 10, false, true, true},
        {"add-column", {"add-column"}},
        {"rename-column", {"rename-column"}},
        {"recreate", {"recreate"}},
        {"fts-trigger", {"fts-trigger"}},
        {"fts-view", {"fts-view"}},
        {"view-then-free-count-damage", {"view", "raise-free-count:3"}, 0, false, false, false, true},
        {"replace", {"replace:10"}, 10, false, false, false, false, true},
        {"delete-and-create", {"delete:10"}, 10, false, false, false, false, true},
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
    if (step == Step::ShowAll) return visit.holdsExclusive && journal == Journal::Rollback;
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
                        rows = visit.replacesFile ? visit.rowsAdded : rows + visit.rowsAdded;
                    }

                    // Nobody reads past an exclusive lock in a rollback-journal file; the
                    // count of rows afterwards tells there whether the file changed. Opened
                    // beside the program's connection on a replaced file, a reader here
                    // would take that connection's log.
                    const bool readable = !(visit.holdsExclusive && journal == Journal::Rollback) &&
                                          !visit.replacesFile;
                    const Rows fileBefore = readable ? ReadRows(path) : Rows{};
                    const Outcome second = RunStep(program, after, rows);
                    const bool writes = after == Step::InsertFifty || after == Step::ClearData;
                    if (RefusesReplacedFile(visit, before, after)) {
                        ASSERT_TRUE(second.Failed()) << second.Describe();
                        EXPECT_EQ(second.raised, dbaccess::FileMovedMessage(path));
                    } else if (visit.damages && writes) {
                        ASSERT_TRUE(second.Failed()) << second.Describe();
                        if (after == Step::ClearData) {
                            EXPECT_NE(second.raised.find("malformed"), std::string::npos) << second.Describe();
                        } else {
                            EXPECT_EQ(second.messages, std::vector<std::string>{"error"}) << second.Describe();
                        }
                        EXPECT_EQ(ReadRows(path), fileBefore) << "a damaged file was written to";
                    } else if (Blocks(visit, after, journal)) {
                        ASSERT_TRUE(second.Failed()) << second.Describe();
                        if (after != Step::InsertFifty) { EXPECT_EQ(second.raised, "database is locked"); }
                        // Refused the lock, "insert 50" rolls back and says "error"; refused
                        // at its commit, the commit has ended the transaction, and the
                        // roll-back's own error is shown instead.
                        if (after == Step::InsertFifty && second.raised != dbaccess::kAutoCommitMessage) {
                            EXPECT_EQ(second.messages, std::vector<std::string>{"error"}) << second.Describe();
                        }
                        if (readable) { EXPECT_EQ(ReadRows(path), fileBefore) << "a refused command changed the file"; }
                    } else {
                        ASSERT_FALSE(second.Failed()) << second.Describe();
                    }
                    if (after == Step::ShowAll && !second.Failed()) {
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
                    const bool othersCleared = after == Step::ClearData && !Blocks(visit, after, journal) && !holds &&
                                               !RefusesReplacedFile(visit, before, after);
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

// Waits as the window does, a pause at a time between the engine's tries,
// and notes how the wait went: how often it was asked, and the longest time
// the engine kept the thread between two pauses (the time a window would
// not answer).
class NotingWaiter : public dbaccess::LockWaiter {
public:
    using Clock = std::chrono::steady_clock;
    explicit NotingWaiter(int giveUpAfterMs) : giveUpAfterMs_(giveUpAfterMs) {}

    void Start() { free_ = Clock::now(); }
    void Stop() { NoteEngineTime(); }

    bool WaitForLock(const dbaccess::LockWaitState& state) noexcept override {
        NoteEngineTime();
        ++calls;
        path = std::string(state.path);
        timeoutMs = state.timeoutMs;
        longestPauseMs = std::max(longestPauseMs, state.nextTryMs);
        const bool giveUp = giveUpAfterMs_ >= 0 && state.waitedMs >= giveUpAfterMs_;
        if (!giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(state.nextTryMs));
        free_ = Clock::now();
        return !giveUp;
    }

    int calls = 0;
    std::string path;
    int timeoutMs = 0;
    int longestPauseMs = 0;
    Clock::duration longestInEngine{};

private:
    void NoteEngineTime() { longestInEngine = std::max(longestInEngine, Clock::now() - free_); }

    int giveUpAfterMs_;
    Clock::time_point free_{};
};

struct HeldLockCase {
    Journal journal;
    const char* hold;  // the other program's step
    Command command;
};

// Every command a lock of another program keeps waiting, in both journal
// modes: a read transaction keeps a rollback-journal writer from committing,
// the write lock keeps writers from beginning, an exclusive transaction in a
// rollback-journal file keeps out readers too.
const std::vector<HeldLockCase>& HeldLockCases() {
    static const std::vector<HeldLockCase> cases{
        {Journal::Rollback, "hold-read", Command::InsertFifty},
        {Journal::Rollback, "hold-read", Command::ClearData},
        {Journal::Rollback, "hold-write:10", Command::InsertFifty},
        {Journal::Rollback, "hold-write:10", Command::ClearData},
        {Journal::Rollback, "hold-exclusive:10", Command::InsertFifty},
        {Journal::Rollback, "hold-exclusive:10", Command::ClearData},
        {Journal::Rollback, "hold-exclusive:10", Command::ShowAll},
        {Journal::Wal, "hold-write:10", Command::InsertFifty},
        {Journal::Wal, "hold-write:10", Command::ClearData},
        {Journal::Wal, "hold-exclusive:10", Command::InsertFifty},
        {Journal::Wal, "hold-exclusive:10", Command::ClearData},
    };
    return cases;
}

// The wait for another program's lock goes through the connection's waiter:
// it is asked again and again, the engine never keeps the thread for more
// than a moment between two pauses, the wait ends at the busy timeout as
// before, or at once when the waiter gives up, and either way the command
// fails as busy with nothing written.
TEST(BesideOtherProgramsTest, AWaitForAnotherProgramsLockGoesThroughTheWaiterToTheTimeoutOrUntilGivenUp) {
    using namespace std::chrono_literals;
    testsupport::TempDir dir;
    constexpr int kTimeoutMs = 400;
    constexpr int kGiveUpAfterMs = 150;
    int cases = 0;
    for (const HeldLockCase& c : HeldLockCases()) {
        for (int giveUpAfter : {-1, kGiveUpAfterMs}) {
            SCOPED_TRACE(std::string(NameOf(c.journal)) + ", " + c.hold + ", " + NameOf(c.command) +
                         (giveUpAfter < 0 ? ", to the timeout" : ", given up"));
            const std::string path = dir.File("wait" + std::to_string(++cases) + ".s3db");
            CreateSweepDatabase(path, c.journal);
            ResetSweepTable(path, kRowsAtStart);
            Program program(path, "", kTimeoutMs);
            NotingWaiter waiter(giveUpAfter);
            program.connection.SetLockWaiter(&waiter);
            OtherProgramRun other(DBTEST_OTHER_PROGRAM, path, {c.hold});
            ASSERT_NO_THROW(other.WaitUntilHolding());

            const auto start = NotingWaiter::Clock::now();
            waiter.Start();
            const Outcome outcome = RunCommand(program, c.command);
            waiter.Stop();
            const auto took = NotingWaiter::Clock::now() - start;

            ASSERT_TRUE(outcome.Failed()) << outcome.Describe();
            if (c.command == Command::InsertFifty) {
                if (outcome.raised != dbaccess::kAutoCommitMessage) {
                    EXPECT_EQ(outcome.messages, std::vector<std::string>{"error"}) << outcome.Describe();
                }
            } else {
                EXPECT_EQ(outcome.raised, "database is locked");
            }
            EXPECT_GE(waiter.calls, 5) << "the waiter was not asked while the engine waited";
            EXPECT_EQ(waiter.path, path);
            EXPECT_EQ(waiter.timeoutMs, kTimeoutMs);
            EXPECT_LE(waiter.longestPauseMs, 100);
            EXPECT_LT(waiter.longestInEngine, 50ms) << "the engine waited without the waiter";
            if (giveUpAfter < 0) {
                EXPECT_GE(took, std::chrono::milliseconds(kTimeoutMs)) << "the timeout came early";
                EXPECT_LT(took, std::chrono::milliseconds(kTimeoutMs + 200)) << "the timeout came late";
            } else {
                EXPECT_LT(took, std::chrono::milliseconds(kGiveUpAfterMs + 150)) << "giving up did not end the wait";
            }
            ASSERT_EQ(other.Finish(), "");
            const Rows inFile = ReadRows(path);
            const int othersRows = c.hold == std::string("hold-read") ? 0 : 10;
            EXPECT_EQ(inFile.size(), static_cast<std::size_t>(kRowsAtStart + othersRows))
                << "the refused command changed the file";
            EXPECT_EQ(IntegrityCheck(path), "ok");
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
}  // namespace reliability
