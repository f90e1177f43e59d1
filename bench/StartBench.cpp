// Start to the first painted window, wall-clock time, a fresh process each:
// the program (dbtest) against a bare Qt window with the same widgets
// (bare_window). Both run with start_probe preloaded, which ends each process
// at the end of its first paint and writes the time; the clock starts just
// before the process is spawned. Rows for the table of ./build.sh bench.
//   build-bench/bench/start_bench           full rounds
//   build-bench/bench/start_bench --smoke   one round

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchTable.h"

extern char** environ;

namespace {

long long NowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Seconds from just before `program` is spawned to the end of its first
// paint; `alsoLoaded`, a library, is loaded into it before it starts.
double StartToFirstPaint(const std::string& program, const std::string& alsoLoaded = "") {
    std::vector<std::string> environment;
    std::string preload = std::string("LD_PRELOAD=") + START_PROBE + (alsoLoaded.empty() ? "" : ":" + alsoLoaded);
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("LD_PRELOAD=", 0) == 0)
            preload += ":" + variable.substr(11);
        else if (variable.rfind("QT_QPA_PLATFORM=", 0) != 0)
            environment.push_back(variable);
    }
    environment.push_back(preload);
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const long long start = NowNanoseconds();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; spawned == 0 && ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
        if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    if (spawned == 0) waitpid(child, &status, 0);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty())
        throw std::runtime_error(program + " did not paint a window and end");
    return static_cast<double>(std::stoll(output) - start) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = benchtable::SmokeRun(argc, argv) ? 1 : 20;
    const benchtable::Medians m = benchtable::Interleaved(rounds, [] { return StartToFirstPaint(DBTEST_PROGRAM); },
                                                          [] { return StartToFirstPaint(BARE_WINDOW); });
    benchtable::PrintRow(
        "start to the first painted window, wall-clock, a fresh process each (" + std::to_string(2 * rounds) +
            " starts, offscreen): the program vs a bare Qt window with the same widgets",
        benchtable::FormatSeconds(m.ours), benchtable::FormatSeconds(m.baseline), benchtable::FormatRatio(m.Ratio()),
        "<= 1.05x");
    // What the engine's library, which the program loads at its start and
    // the bare window does not, costs the bare window.
    const benchtable::Medians engine = benchtable::Interleaved(
        rounds, [] { return StartToFirstPaint(BARE_WINDOW, SQLITE_LIBRARY); }, [] { return StartToFirstPaint(BARE_WINDOW); });
    benchtable::PrintRow("the same bare window with the SQLite library loaded too vs without",
                         benchtable::FormatSeconds(engine.ours), benchtable::FormatSeconds(engine.baseline),
                         benchtable::FormatRatio(engine.Ratio()), "");
    return 0;
}
