#pragma once

// The trials of the allocation sweeps run in child processes, each failing
// one allocation of its own copy of the process: what a trial reports to
// its sweep, and the running of one.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "support/SweepHarness.h"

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

// Runs trial(n) in a child for n = 1, 2, ... until one injects no fault. Each
// is tallied in `report` by the first word of its outcome ("succeeded", or
// how it failed), with the words after it as notes; every problem a trial
// reports fails the test. A trial that breaks before any has run would break
// for every n: the sweep stops there. One that breaks later is a failure and
// the sweep goes on. The sweep must reach its end (SweepReport::ExpectSweptToTheEnd).
void RunChildSweep(SweepReport& report, const std::function<ChildTrial(std::int64_t n)>& trial,
                   std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace reliability
