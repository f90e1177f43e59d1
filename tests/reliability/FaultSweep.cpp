#include "FaultSweep.h"

#include <gtest/gtest.h>

#include "support/FaultAllocator.h"
#include "support/FaultVfs.h"

namespace reliability {

using testsupport::FaultAllocator;
using testsupport::FaultVfs;

TrialResult RunFaultTrial(const std::string& path, Command command, const FaultPlan& plan, std::int64_t n) {
    TrialResult result;
    const Rows before = ReadRows(path);
    const std::int64_t liveBefore = FaultAllocator::Live();
    std::optional<Rows> shown;
    std::string showAllError;
    {
        Program program(path, FaultVfs::kName);
        plan.arm(n);
        result.outcome = RunCommand(program, command);
        result.injected = plan.disarm();
        // What a successful "all" under faults shows must be the file's rows.
        if (command == Command::ShowAll && !result.outcome.Failed() && program.ShownRows() != before)
            result.problem += "\"all\" showed rows the file does not hold; ";
        // "all" in the same process, on the same connection, without faults.
        try {
            shown = program.ShowAll();
        } catch (const std::exception& error) {
            showAllError = error.what();
        }
    }
    std::string problem = result.problem;
    if (plan.checkLeaks && FaultAllocator::Live() != liveBefore)
        problem += std::to_string(FaultAllocator::Live() - liveBefore) + " engine allocations not freed; ";
    problem += CheckTrial(command, result.outcome, before, shown, showAllError, path);

    if (result.outcome.Failed() && command != Command::ShowAll) {
        const Rows done = command == Command::InsertFifty ? PlusFifty(before) : Rows{};
        result.failedButKept = ReadRows(path) == done;
    }

    // The file still takes work: a fault-free "insert 50" adds its 50 rows.
    const Rows now = ReadRows(path);
    Program next(path);
    const Outcome insert = RunCommand(next, Command::InsertFifty);
    if (insert.Failed()) problem += "a following \"insert 50\" failed: " + insert.Describe() + "; ";
    next.commands.Connect();
    if (ReadRows(path) != PlusFifty(now)) problem += "a following \"insert 50\" did not add its 50 rows; ";
    result.problem = problem;
    return result;
}

void RunFaultSweep(SweepReport& report, const std::string& path, Command command, const FaultPlan& plan) {
    // Far beyond the steps of any of the commands: a sweep that gets here never ends.
    constexpr std::int64_t kLimit = 200000;
    for (std::int64_t n = 1; n <= kLimit; ++n) {
        ResetSweepTable(path);
        const TrialResult trial = RunFaultTrial(path, command, plan, n);
        report.AddTrial(trial.injected, trial.outcome);
        if (trial.failedButKept) report.Note("failed_but_kept");
        EXPECT_EQ(trial.problem, "") << "fault at step " << n << ": the command " << trial.outcome.Describe();
        if (trial.injected == 0) break;
    }
    report.ExpectSweptToTheEnd(plan.reach);
}

}  // namespace reliability
