#pragma once
// Forked children: for the tests that must survive what they provoke (a crash
// in the middle of a write, a signal, a hang on a strange file), and for the
// benchmarks' figures that must start from a copy of the process. POSIX only.

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

struct ChildExit {
    bool hung = false;   // still running at the deadline, and killed then
    int status = 0;      // as waitpid gives it
    std::string report;  // everything the child wrote to the parent

    bool ExitedWith(int code) const;
};

// Exit codes of a child whose work did not end the normal way.
inline constexpr int kWorkRaised = 121;  // `work` raised; the report says what
inline constexpr int kReportLost = 120;  // the report could not reach the parent

// Runs `work` in a forked child, which hands the text `work` returns to the
// parent and exits with 0, unless it ends another way inside `work`. When
// `work` raises, the child reports the error and exits with kWorkRaised; it
// never returns into the caller. A child still running after `limit` has hung
// and is killed.
ChildExit RunInChild(const std::function<std::string()>& work,
                     std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace testsupport
