#pragma once

// The trials of the allocation sweeps run in child processes, each failing
// one allocation of its own copy of the process: what a trial reports to
// its sweep, and the running of one.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace reliability {

struct ChildTrial {
    std::int64_t injected = 0;  // faults injected
    std::string outcome;        // how the work ended ("succeeded", "raised", ...), with notes after a space
    std::string problems;       // "" when every check passed
};

// Runs `trial` in a forked child for allocation `n`. Nothing when the child
// did not end normally, which is added as a test failure saying how it ended.
std::optional<ChildTrial> RunChildTrial(const std::function<ChildTrial()>& trial, std::int64_t n,
                                        std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace reliability
