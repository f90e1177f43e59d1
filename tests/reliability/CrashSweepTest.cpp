// Crashes: a child process ends at every write, sync or deletion N of a
// command (the fault VFS calls _exit just before the operation), and once
// more once the command has said it is done and the program has closed the file; each end is a power cut
// on a journalling file system, which keeps a file's deletion only once the
// folder or another file has been synced (a rollback journal's deletion is
// that file's commit). Then a child that loops "clear data" and "insert 50"
// is killed at random moments. After each crash the file must be whole and
// hold only complete runs of "insert 50", and a command that said it was
// done must have done its work.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "support/SweepHarness.h"
#include "support/FaultVfs.h"
#include "support/TempDir.h"

namespace reliability {
namespace {

using testsupport::FaultVfs;
using testsupport::FileOp;

// Kills of the looping child. Fewer under a sanitizer, which makes every
// process start slow; the normal build runs them all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kKills = 100;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr int kKills = 100;
#else
constexpr int kKills = 500;
#endif
#else
constexpr int kKills = 500;
#endif

// Integrity, and adm holding only whole runs of "1" to "50".
std::string CheckWholeRuns(const std::string& path) {
    const std::string integrity = IntegrityCheck(path);
    if (integrity != "ok") return "integrity check: " + integrity;
    const Rows rows = ReadRows(path);
    if (rows.size() % 50 != 0) return std::to_string(rows.size()) + " rows, not a multiple of 50";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string expected = "|text:" + std::to_string(i % 50 + 1);
        if (!rows[i].ends_with(expected)) return "row " + std::to_string(i) + " is " + rows[i];
    }
    return "";
}

struct CrashCase {
    Command command;
    Journal journal;
};

class CrashSweep : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashSweep, ACrashAtEveryWriteOrSyncLeavesTheRowsBeforeOrAfter) {
    const CrashCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    CreateSweepDatabase(path, c.journal);
    SweepReport report(std::string("crash.") + NameOf(c.command) + "." + NameOf(c.journal));

    for (std::int64_t n = 1;; ++n) {
        ResetSweepTable(path);
        const Rows before = ReadRows(path);
        const Rows done = c.command == Command::InsertFifty ? PlusFifty(before)
                          : c.command == Command::ClearData ? Rows{}
                                                            : before;
        const ChildExit child = RunCommandInChild([&] {
                                    std::optional<Outcome> outcome;
                                    {
                                        Program program(path, FaultVfs::kName);
                                        FaultVfs::KeepDeletionsOnlyOnceSynced();
                                        FaultVfs::ExitAt(FileOp::Write | FileOp::Sync | FileOp::Delete, n);
                                        outcome = RunCommand(program, c.command);
                                    }  // closed, as when the program ends (a WAL file is checkpointed)
                                    if (!outcome->Failed()) FaultVfs::CutPower();
                                    return outcome;
                                }).exit;
        const bool crashed = child.ExitedWith(FaultVfs::kCrashExitCode);
        const bool cutOnceDone = child.ExitedWith(FaultVfs::kPowerCutExitCode);
        ASSERT_TRUE(crashed || cutOnceDone) << "the child died another way at step " << n;
        report.AddTrial(crashed ? 1 : 0, crashed);
        SCOPED_TRACE(crashed ? "crash at write, sync or deletion " + std::to_string(n) : "power cut once done");

        // What the next start of the program finds.
        EXPECT_EQ(IntegrityCheck(path), "ok");
        const Rows after = ReadRows(path);
        EXPECT_TRUE(after == before || after == done) << after.size() << " rows";
        if (cutOnceDone) { EXPECT_EQ(after, done) << "the work of a command that said it was done was lost"; }
        if (crashed && after == done && done != before) report.Note("work_kept");
        Program next(path);
        EXPECT_EQ(next.ShowAll(), after);
        EXPECT_EQ(RunCommand(next, Command::InsertFifty).kind, Outcome::Kind::Succeeded);
        next.commands.Connect();
        EXPECT_EQ(ReadRows(path), PlusFifty(after));
        if (!crashed) break;
    }
    // "all" writes nothing: no crash before a write can reach it, only (in a
    // WAL file) the deletion of the empty log when the program closes the file.
    report.ExpectSweptToTheEnd(c.command == Command::ShowAll && c.journal == Journal::Rollback ? Reach::NothingToFail
                                                                                                 : Reach::FaultsLand);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, CrashSweep,
                         ::testing::Values(CrashCase{Command::InsertFifty, Journal::Rollback},
                                           CrashCase{Command::InsertFifty, Journal::Wal},
                                           CrashCase{Command::ClearData, Journal::Rollback},
                                           CrashCase{Command::ClearData, Journal::Wal},
                                           CrashCase{Command::ShowAll, Journal::Rollback},
                                           CrashCase{Command::ShowAll, Journal::Wal}),
                         [](const auto& info) {
                             return std::string(NameOf(info.param.command)) + "_" + NameOf(info.param.journal);
                         });

class KillSweep : public ::testing::TestWithParam<Journal> {};

TEST_P(KillSweep, AKillAtAnyMomentLeavesOnlyWholeRunsOfInsertFifty) {
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    CreateSweepDatabase(path, GetParam());
    const std::string journal = path + "-journal";
    SweepReport report(std::string("kill.insert50-clear.") + NameOf(GetParam()));

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // Long enough to land anywhere in the first few commands of the child.
    std::uniform_int_distribution<int> delayMicroseconds(0, 8000);
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Program program(path);
            for (;;) {
                RunCommand(program, Command::ClearData);
                RunCommand(program, Command::InsertFifty);
                RunCommand(program, Command::InsertFifty);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the looping child ended on its own";

        std::error_code ignored;
        const bool journalLeft = std::filesystem::file_size(journal, ignored) > 0 && !ignored;
        const std::string problem = CheckWholeRuns(path);
        EXPECT_EQ(problem, "") << "kill " << kill << " (random seed " << seed << ")";
        // Every kill cuts a command short: all trials count as failed commands.
        report.AddTrial(1, true);
        if (!problem.empty()) report.Note("inconsistent");
        if (journalLeft) report.Note("hot_journal_left");
        report.Note("rows_" + std::to_string(ReadRows(path).size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Journals, KillSweep, ::testing::Values(Journal::Rollback, Journal::Wal),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

}  // namespace
}  // namespace reliability
