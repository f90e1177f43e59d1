/*
 * Runs a piece of work in a forked copy of the process and collects, through a pipe, the text it
 * returns. The parent drains the pipe until its end or the deadline and only then reaps the child,
 * so a report larger than the pipe's buffer cannot leave both waiting on each other.
 */
#include "ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace reliability {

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
        const std::string report = work();
        // _exit skips the exit handlers and stream buffers inherited from the parent, which must
        // not run or be flushed twice.
        if (write(channel[1], report.data(), report.size()) < 0) _exit(120);
        _exit(0);
    }
    // While the parent held its own write end, read would never report the end.
    close(channel[1]);

    // The pipe reaches its end when the child ends, however it ends; a child
    // that keeps it open past the deadline has hung.
    ChildExit result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
        // Recomputed each round, so the limit covers the whole run.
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

}  // namespace reliability
