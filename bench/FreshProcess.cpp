/*
 * Starts the running program again with its standard output going into a pipe, gathers that output
 * and then checks how the child ended. The order matters: the parent closes its write end before
 * reading, and reads to the end before waiting, since a child facing a full pipe would never exit.
 * Two small owner classes release the pipe and the spawn actions on every way out, exceptions
 * included.
 */
#include "FreshProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

extern char** environ;

namespace benchtable {

namespace {

// Both ends of a pipe, closed when it goes.
class Pipe {
public:
    Pipe() {
        if (pipe(ends_) != 0) throw std::runtime_error("pipe failed");
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int Read() const { return ends_[0]; }
    int Write() const { return ends_[1]; }
    void CloseRead() { Close(ends_[0]); }
    void CloseWrite() { Close(ends_[1]); }

private:
    // The -1 makes a second close do nothing, so the destructor cannot close a number the system
    // has since given to another file.
    static void Close(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int ends_[2] = {-1, -1};
};

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

std::string RunThisExecutable(const std::vector<std::string>& arguments) {
    const std::string self = "/proc/self/exe";
    // These pointers borrow from self and arguments, which both outlive the spawn call; the list
    // must end in a null pointer.
    std::vector<char*> argv{const_cast<char*>(self.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    Pipe output;
    SpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.Get(), output.Write(), STDOUT_FILENO);
    posix_spawn_file_actions_addclose(actions.Get(), output.Read());
    std::fflush(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), actions.Get(), nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + self);
    // The end of the output is seen only when no write end is open, so keeping this one would
    // leave the loop below waiting forever.
    output.CloseWrite();

    std::string text;
    char buffer[4096];
    for (;;) {
        // A read interrupted by a signal is tried again; end of output or another error ends the
        // loop.
        const ssize_t got = read(output.Read(), buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal counts as failure too, and the text gathered so far is then dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child process " + (arguments.empty() ? self : arguments.front()) + " failed");
    return text;
}

}  // namespace benchtable
