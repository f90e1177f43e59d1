/*
 * Runs a helper program as a child process joined to this one by two pipes, one to its standard
 * input and one from its standard output. The constructor starts it, WaitUntilHolding may then
 * wait for its lock, and Finish sends the go-ahead, gathers the remaining output and reaps the
 * child. After that pid_ is -1, so the destructor does not finish it twice.
 */
#include "support/OtherProgram.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace testsupport {

OtherProgramRun::OtherProgramRun(const std::string& program, const std::string& path,
                                 const std::vector<std::string>& steps) {
    // Telling a helper that has already ended to go on must fail quietly.
    signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    if (pipe(in) != 0) throw std::runtime_error("pipe");
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child keeps only the copies on its standard streams; a leftover in[1] would stop it from
    // ever seeing the end of its own input.
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> words{program, path};
    words.insert(words.end(), steps.begin(), steps.end());
    std::vector<char*> argv;
    // argv points into words, which must stay unchanged until the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held out[1], ReadLine could never meet the end of the output.
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    if (rc != 0) {
        close(toChild_);
        close(fromChild_);
        throw std::runtime_error("cannot start " + program);
    }
}

OtherProgramRun::~OtherProgramRun() {
    if (pid_ > 0) Finish();
}

std::string OtherProgramRun::ReadLine() {
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t got = read(fromChild_, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        // End of file, a read error and a blank line all give an empty string, which Finish takes
        // as the end.
        if (got <= 0 || c == '\n') return line;
        line += c;
    }
}

void OtherProgramRun::WaitUntilHolding() {
    const std::string line = ReadLine();
    if (line != "holding") {
        // Kept because the line is already consumed and Finish could not read it again.
        output_ = line;
        throw std::runtime_error("the other program did not take its lock: " + line);
    }
}

std::string OtherProgramRun::Finish() {
    if (pid_ <= 0) return output_;
    // A holder reads one line; a helper that has ended reads none (SIGPIPE is ignored by the tests).
    const char go = '\n';
    if (write(toChild_, &go, 1) < 0) {
    }
    close(toChild_);
    // Drained before waitpid, since a child blocked on a full pipe would never exit.
    for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) output_ += line;
    close(fromChild_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    return output_.empty() ? "the other program failed" : output_;
}

std::string RunOtherProgram(const std::string& program, const std::string& path,
                            const std::vector<std::string>& steps) {
    return OtherProgramRun(program, path, steps).Finish();
}

}  // namespace testsupport
