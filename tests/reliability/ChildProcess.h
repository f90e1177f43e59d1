#pragma once
// Forked children for the tests that must survive what they provoke: a crash
// in the middle of a write, a signal, a hang on a strange file.

#include <chrono>
#include <functional>
#include <string>

namespace reliability {

struct ChildExit {
    bool hung = false;   // still running at the deadline, and killed then
    int status = 0;      // as waitpid gives it
    std::string report;  // everything the child wrote to the parent

    bool ExitedWith(int code) const;
};

// Runs `work` in a forked child, which hands the text `work` returns to the
// parent and exits with 0, unless it ends another way inside `work`. A child
// still running after `limit` has hung and is killed.
ChildExit RunInChild(const std::function<std::string()>& work,
                     std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace reliability
