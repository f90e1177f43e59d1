// A file-size limit (ulimit -f) smaller than the database's writes: with the
// program's start-up signal setting, the write fails and the command reports
// it; without it, the process is killed by SIGXFSZ without a word.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "support/SweepHarness.h"
#include "support/TempDir.h"
#include "ui/window/ProcessSignals.h"

namespace reliability {
namespace {

enum class StartUp { AsTheProgram, SignalLeftAlone };

// Runs `command` in a child limited to files of `limit` bytes and reports how it ended.
ChildExit RunLimited(const std::string& path, Command command, StartUp startUp, rlim_t limit) {
    return RunInChild([&] {
        if (startUp == StartUp::AsTheProgram) IgnoreFileSizeLimitSignal();
        const rlimit fileSize{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) _exit(3);
        Program program(path);
        return RunCommand(program, command).Describe();
    });
}

TEST(FileSizeLimit, AWritePastTheLimitFailsAsAnErrorInsteadOfEndingTheProgram) {
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    CreateSweepDatabase(path, Journal::Rollback);
    ExecOnFile(path, "INSERT INTO adm (f_user) SELECT f_user FROM adm, (SELECT 1 FROM adm LIMIT 20)");
    const Rows before = ReadRows(path);
    // Smaller than the file: every write beyond its first two kilobytes fails.
    constexpr rlim_t kLimit = 2048;
    SweepReport report("file-size-limit");

    for (Command command : {Command::ClearData, Command::InsertFifty}) {
        SCOPED_TRACE(NameOf(command));
        const ChildExit limited = RunLimited(path, command, StartUp::AsTheProgram, kLimit);
        ASSERT_TRUE(WIFEXITED(limited.status) && WEXITSTATUS(limited.status) == 0)
            << "the child did not end normally: " << limited.status;
        report.AddTrial(1, limited.report.rfind("succeeded", 0) != 0);
        if (command == Command::ClearData) {
            // The engine reports a full disk only for ENOSPC; the EFBIG of a
            // file-size limit comes as a failed write.
            const bool full = limited.report.find("raised \"database or disk is full\"") != std::string::npos;
            const bool ioError = limited.report.find("raised \"disk I/O error\"") != std::string::npos;
            EXPECT_TRUE(full || ioError) << limited.report;
            report.Note(full ? "reported_disk_full" : "reported_io_error");
        } else {
            EXPECT_NE(limited.report.find("messages ['error']"), std::string::npos) << limited.report;
        }
        EXPECT_EQ(IntegrityCheck(path), "ok");
        EXPECT_TRUE(ReadRows(path) == before) << "a failed command changed the file";

        const ChildExit killed = RunLimited(path, command, StartUp::SignalLeftAlone, kLimit);
        EXPECT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGXFSZ)
            << "without the start-up setting the limit should end the process";
        EXPECT_TRUE(ReadRows(path) == before);
    }
}

#ifdef DBTEST_PROGRAM
// Whether the process ignores `signal`, from its entry in /proc; nullopt once it has ended.
std::optional<bool> Ignores(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return std::nullopt;
}

TEST(FileSizeLimit, TheProgramItselfIgnoresTheSignalFromItsStart) {
    // The program as built, started as a user would (drawn off screen here)
    // under a file-size limit far below any database's size.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit fileSize{512, 512};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(DBTEST_PROGRAM, DBTEST_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    // It sets the signal aside before it opens its window; a program that
    // never does fails here after a while.
    bool ignored = false;
    for (int wait = 0; wait < 300 && !ignored; ++wait) {
        const std::optional<bool> now = Ignores(pid, SIGXFSZ);
        if (!now) break;
        ignored = *now;
        if (!ignored) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(ignored) << "dbtest does not ignore SIGXFSZ";
}
#endif

}  // namespace
}  // namespace reliability
