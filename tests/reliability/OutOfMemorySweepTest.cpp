// Out of memory at every allocation N of each command, once and from then on:
// every trial must leave the file whole, hold exactly the rows before or
// after the command, show in "all" what the file holds, and free everything.

#include <gtest/gtest.h>

#include <string>

#include "FaultSweep.h"
#include "support/FaultAllocator.h"
#include "support/TempDir.h"

namespace reliability {
namespace {

using testsupport::FaultAllocator;

std::string CaseName(const CommandCase& c) { return SweepName("oom", c); }

class OutOfMemorySweep : public ::testing::TestWithParam<CommandCase> {};

TEST_P(OutOfMemorySweep, EveryAllocationFailureLeavesAConsistentFile) {
    const CommandCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    CreateSweepDatabase(path, c.journal);
    const FaultPlan plan{[&](std::int64_t n) { FaultAllocator::FailAt(n, c.persistence); },
                         [] {
                             FaultAllocator::Disarm();
                             return FaultAllocator::Injected();
                         },
                         true};
    SweepReport report(CaseName(c));
    RunFaultSweep(report, path, c.command, plan);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, OutOfMemorySweep,
                         ::testing::ValuesIn(SweepCases<CommandCase>(
                             {Command::InsertFifty, Command::ClearData, Command::ShowAll})),
                         [](const auto& info) { return TestNameOf(CaseName(info.param)); });

}  // namespace
}  // namespace reliability
