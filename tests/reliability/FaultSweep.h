#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "support/SweepHarness.h"

namespace reliability {

// One way of injecting faults for a sweep: `arm(n)` places a fault at the
// Nth counted step of the next command; `disarm()` stops injecting and
// returns how many faults were injected.
struct FaultPlan {
    std::function<void(std::int64_t n)> arm;
    std::function<std::int64_t()> disarm;
    // Also check that every engine allocation made during the trial was freed.
    bool checkLeaks = false;
    // Whether the faults can reach the command at all.
    Reach reach = Reach::FaultsLand;
};

// What one trial found.
struct TrialResult {
    Outcome outcome;
    std::int64_t injected = 0;
    // The command reported failure, yet the file holds its work (a commit
    // whose last step failed after the work had become durable).
    bool failedButKept = false;
    std::string problem;  // "" when every check passed
};

// Runs `command` once on a fresh copy of the program opening `path` through
// the fault VFS, with `plan` armed at step n; then checks the file, what a
// following "all" shows, and that a fault-free "insert 50" still adds 50.
TrialResult RunFaultTrial(const std::string& path, Command command, const FaultPlan& plan, std::int64_t n);

// Runs trials at n = 1, 2, ... until a trial meets no fault (the command ran
// to its end before step n), resetting the table before each; every problem
// found is a test failure, and so is a sweep that did not reach its end
// (SweepReport::ExpectSweptToTheEnd). Tallies the trials in `report`.
void RunFaultSweep(SweepReport& report, const std::string& path, Command command, const FaultPlan& plan);

}  // namespace reliability
