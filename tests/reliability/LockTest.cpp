// Another process holds a lock on the database: BEGIN IMMEDIATE, BEGIN
// EXCLUSIVE, or an open read transaction. Released within the busy timeout,
// every command waits and succeeds; held past it, a command that needs what
// the lock withholds fails the way it reports failures and changes nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "support/SweepHarness.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace reliability {
namespace {

enum class Lock { Immediate, Exclusive, Read };
enum class Release { WithinTimeout, PastTimeout };

const char* NameOf(Lock lock) {
    switch (lock) {
        case Lock::Immediate: return "immediate";
        case Lock::Exclusive: return "exclusive";
        case Lock::Read: return "read";
    }
    return "?";
}

// Whether the lock keeps `command` from finishing. A read transaction keeps a
// writer from committing only where the writer must wait for readers (rollback
// journal); in WAL mode an exclusive transaction still lets others read.
bool Blocks(Lock lock, Command command, Journal journal) {
    if (command == Command::ShowAll) return lock == Lock::Exclusive && journal == Journal::Rollback;
    return lock != Lock::Read || journal == Journal::Rollback;
}

// A child process that takes `lock` on the file, says so through a pipe, and
// releases it after a short while or when told.
class LockHolder {
public:
    LockHolder(const std::string& path, Lock lock, Release release) {
        int ready[2];
        int go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            close(ready[0]);
            close(go[1]);
            HoldAndRelease(path, lock, release, ready[1], go[0]);
        }
        close(ready[1]);
        close(go[0]);
        release_ = go[1];
        char byte = 0;
        const bool holding = read(ready[0], &byte, 1) == 1 && byte == 'y';
        close(ready[0]);
        if (!holding) {
            // No destructor runs for a constructor that throws: end and reap
            // the child here, or it would wait for its release for ever.
            kill(pid_, SIGKILL);
            Finish();
            throw std::runtime_error("the lock holder failed to take its lock");
        }
    }

    ~LockHolder() { Finish(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Tells the holder to release its lock (if it still holds it) and waits for it to end.
    bool Finish() {
        if (pid_ <= 0) return true;
        const char byte = 'g';
        [[maybe_unused]] const auto ignored = write(release_, &byte, 1);
        close(release_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    [[noreturn]] static void HoldAndRelease(const std::string& path, Lock lock, Release release, int ready, int go) {
        int code = 0;
        try {
            testsupport::SqliteFile file(path);
            switch (lock) {
                case Lock::Immediate: file.Exec("BEGIN IMMEDIATE"); break;
                case Lock::Exclusive: file.Exec("BEGIN EXCLUSIVE"); break;
                case Lock::Read:
                    file.Exec("BEGIN");
                    file.Count("adm");  // the read transaction starts with the first read
                    break;
            }
            const char byte = 'y';
            if (write(ready, &byte, 1) != 1) _exit(2);
            if (release == Release::WithinTimeout) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            } else {
                char answer = 0;
                [[maybe_unused]] const auto ignored = read(go, &answer, 1);
            }
            file.Exec("ROLLBACK");
        } catch (...) {
            code = 1;
        }
        _exit(code);
    }

    pid_t pid_ = 0;
    int release_ = -1;
};

TEST(LockHolderTest, AHolderThatCannotTakeItsLockIsEndedAndReaped) {
    EXPECT_THROW(LockHolder("/nonexistent-folder/test.s3db", Lock::Immediate, Release::PastTimeout),
                 std::runtime_error);
    // No child of this process is left running or unreaped.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

struct LockCase {
    Journal journal;
    Release release;
};

class LockTest : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockTest, ACommandWaitsForTheLockOrFailsWithoutChangingAnything) {
    const LockCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    CreateSweepDatabase(path, c.journal);
    const bool past = c.release == Release::PastTimeout;
    SweepReport report(std::string("lock.") + reliability::NameOf(c.journal) + "." +
                       (past ? "held-past-timeout" : "released-within-timeout"));

    for (Lock lock : {Lock::Immediate, Lock::Exclusive, Lock::Read}) {
        for (Command command : {Command::InsertFifty, Command::ClearData, Command::ShowAll}) {
            SCOPED_TRACE(std::string(NameOf(lock)) + " lock, " + reliability::NameOf(command));
            ResetSweepTable(path);
            const Rows before = ReadRows(path);
            // Waiting is bounded only by the busy timeout: generous when the
            // holder lets go by itself, short when it holds on until told.
            Program program(path, "", past ? 100 : 60000);
            LockHolder holder(path, lock, c.release);
            const Outcome outcome = RunCommand(program, command);
            ASSERT_TRUE(holder.Finish()) << "the lock holder failed";
            report.AddTrial(1, outcome);

            const bool blocked = past && Blocks(lock, command, c.journal);
            EXPECT_EQ(outcome.Failed(), blocked) << outcome.Describe();
            std::optional<Rows> shown;
            std::string showAllError;
            try {
                shown = program.ShowAll();
            } catch (const std::exception& error) {
                showAllError = error.what();
            }
            program.commands.Connect();
            EXPECT_EQ(CheckTrial(command, outcome, before, shown, showAllError, path), "") << outcome.Describe();
            if (outcome.Failed()) {
                EXPECT_EQ(ReadRows(path), before) << "a command stopped by a lock changed the file";
                if (command == Command::InsertFifty && lock != Lock::Read) {
                    // The first insert cannot get the write lock.
                    EXPECT_EQ(outcome.progress.back(), "1");
                    EXPECT_EQ(outcome.messages, std::vector<std::string>{"error"});
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LockTest,
                         ::testing::Values(LockCase{Journal::Rollback, Release::WithinTimeout},
                                           LockCase{Journal::Rollback, Release::PastTimeout},
                                           LockCase{Journal::Wal, Release::WithinTimeout},
                                           LockCase{Journal::Wal, Release::PastTimeout}),
                         [](const auto& info) {
                             return std::string(reliability::NameOf(info.param.journal)) +
                                    (info.param.release == Release::PastTimeout ? "_HeldPastTimeout"
                                                                                : "_ReleasedWithinTimeout");
                         });

}  // namespace
}  // namespace reliability
