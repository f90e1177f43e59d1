#include "support/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <stdexcept>

namespace testsupport {

namespace {

// What an exception in flight says of itself.
std::string Describe(const std::exception_ptr& raised) {
    try {
        std::rethrow_exception(raised);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "a non-standard exception";
    }
}

// The child is a copy of the test runner: it must never return into it (it
// would run the remaining tests and could exit 0 after a failure), so every
// way out ends in _exit, and anything that still escapes ends it through
// std::terminate, with a failing status.
[[noreturn]] void BeTheChild(const std::function<std::string()>& work, int channel) noexcept {
    int code = 0;
    std::string report;
    try {
        report = work();
    } catch (...) {
        code = kWorkRaised;
        // Saying what was raised may itself fail (no memory): the code tells enough.
        try {
            report = "the child's work raised: " + Describe(std::current_exception());
        } catch (...) {
        }
    }
    if (write(channel, report.data(), report.size()) < 0 && code == 0) code = kReportLost;
    _exit(code);
}

}  // namespace

bool ChildExit::ExitedWith(int code) const {
    return !hung && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

ChildExit RunInChild(const std::function<std::string()>& work, std::chrono::seconds limit) {
    int channel[2];
    if (pipe(channel) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        close(channel[0]);
        BeTheChild(work, channel[1]);
    }
    close(channel[1]);

    // The pipe reaches its end when the child ends, however it ends; a child
    // that keeps it open past the deadline has hung.
    ChildExit result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{channel[0], POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&readable, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            kill(pid, SIGKILL);
            result.hung = true;
            break;
        }
        const ssize_t got = read(channel[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.report.append(buffer, static_cast<size_t>(got));
    }
    close(channel[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

}  // namespace testsupport
