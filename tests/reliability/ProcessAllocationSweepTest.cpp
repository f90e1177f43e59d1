// Allocation N of the process fails (the project's code, the C++ library for
// it, the engine, and the result store's mapped chunks), once or from then
// on, for every N until the command runs to its end. Each trial runs in a
// child process, so that a crash is a failed trial rather than the end of the
// tests. After each: the file is whole and holds the rows before or after the
// command, what the query holds is the first rows of the table in order, a
// failure was reported once (and never a success), nothing leaked, and
// fault-free commands work again.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/ChildTrial.h"
#include "support/SweepHarness.h"
#include "dbaccess/rows/RowStore.h"
#include "support/ProcessFaultAllocator.h"
#include "support/TempDir.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace reliability {
namespace {

using dbaccess::RowStore;
using testsupport::ProcessFaultAllocator;

// "all" reads a table of three of the result store's blocks, so that the
// later blocks are carved from its chunks.
constexpr int kShowAllRows = 2 * static_cast<int>(RowStore::kRowsPerBlock) + 100;

std::string CaseName(const CommandCase& c) { return SweepName("palloc", c); }

bool IsPrefix(const Rows& part, const Rows& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// The table a trial starts from. "all" leaves the table as it is, and each
// trial's own "insert 50" adds rows after it: taking those away is enough.
void ResetTable(const std::string& path, Command command) {
    if (command == Command::ShowAll)
        ExecOnFile(path, "DELETE FROM adm WHERE id > " + std::to_string(kShowAllRows));
    else
        ResetSweepTable(path);
}

// Runs `command` with allocation n failing, and everything a user would see
// afterwards. Runs in the child.
ChildTrial RunTrial(const std::string& path, const CommandCase& c, std::int64_t n) {
    const Rows before = ReadRows(path);
    const bool insert = c.command == Command::InsertFifty;
    const Rows done = insert ? PlusFifty(before) : c.command == Command::ClearData ? Rows{} : before;
    std::ostringstream problems;
    Outcome outcome;
    std::int64_t injected = 0;
    bool rowsLeftAfterFailure = false;
    Rows held;
    {
        Program program(path);
        std::string raised;
        bool didRaise = false;
        ProcessFaultAllocator::FailAt(n, c.persistence);
        try {
            switch (c.command) {
                case Command::InsertFifty: program.commands.InsertFifty(); break;
                case Command::ClearData: program.commands.ClearData(); break;
                case Command::ShowAll:
                    program.commands.ShowAll();
                    // As the grid does, to the last row.
                    while (program.query.CanFetchMore()) program.query.FetchMore();
                    break;
            }
        } catch (const std::exception& error) {
            // Nothing may be allocated before the injector lets go.
            ProcessFaultAllocator::Disarm();
            didRaise = true;
            raised = error.what();
        }
        ProcessFaultAllocator::Disarm();
        injected = ProcessFaultAllocator::Injected();
        outcome.kind = didRaise                            ? Outcome::Kind::Raised
                       : !program.display.messages.empty() ? Outcome::Kind::ShowedError
                                                           : Outcome::Kind::Succeeded;
        outcome.raised = raised;
        outcome.progress = program.display.progress;
        outcome.messages = program.display.messages;
        rowsLeftAfterFailure = didRaise && program.query.CanFetchMore();
        held = program.ShownRows();

        // The same components, fault-free: "all" shows the file.
        try {
            const Rows shown = program.ShowAll();
            const Rows file = ReadRows(path);
            if (shown != file)
                problems << "a following \"all\" showed " << shown.size() << " rows, the file holds " << file.size()
                         << "; ";
        } catch (const std::exception& error) {
            problems << "a following \"all\" failed: " << error.what() << "; ";
        }
    }

    const std::string integrity = IntegrityCheck(path);
    if (integrity != "ok") problems << "integrity check: " << integrity << "; ";
    const Rows inFile = ReadRows(path);
    if (inFile != before && inFile != done) problems << "the file holds " << inFile.size() << " rows; ";
    if (!IsPrefix(held, before) || (c.command != Command::ShowAll && !held.empty()))
        problems << "the query holds rows that are not the table's first ones in order; ";
    if (rowsLeftAfterFailure) problems << "rows are still read after a failure; ";
    switch (outcome.kind) {
        case Outcome::Kind::Succeeded:
            if (inFile != done) problems << "reported done, but the file does not hold its work; ";
            if (insert && !IsProgressOfInsert(outcome.progress, true)) problems << "progress is not 1 to 50, OK; ";
            if (c.command == Command::ShowAll && held != before) problems << "\"all\" succeeded with rows missing; ";
            if (!insert && !outcome.messages.empty()) problems << "a message was shown; ";
            break;
        case Outcome::Kind::ShowedError:
            if (!insert || outcome.messages != std::vector<std::string>{"error"}) problems << "unexpected messages; ";
            if (inFile != before) problems << "showed \"error\" but the file kept its work; ";
            break;
        case Outcome::Kind::Raised:
            if (!IsClearMessage(outcome.raised)) problems << "the error says nothing: \"" << outcome.raised << "\"; ";
            if (!outcome.messages.empty()) problems << "showed a message and raised; ";
            break;
    }

    // A fault-free "insert 50" from a fresh start adds its 50 rows.
    {
        Program next(path);
        const Outcome again = RunCommand(next, Command::InsertFifty);
        if (again.Failed()) problems << "a following \"insert 50\" failed: " << again.Describe() << "; ";
        next.commands.Connect();
        if (ReadRows(path) != PlusFifty(inFile)) problems << "a following \"insert 50\" did not add 50 rows; ";
    }
#if defined(__SANITIZE_ADDRESS__)
    if (__lsan_do_recoverable_leak_check() != 0) problems << "memory leaked; ";
#endif
    const char* kind = outcome.kind == Outcome::Kind::Succeeded     ? "succeeded"
                       : outcome.kind == Outcome::Kind::ShowedError ? "showed_error"
                                                                    : "raised";
    const bool kept = outcome.Failed() && inFile == done && inFile != before;
    return {injected, std::string(kind) + (kept ? " failed_but_kept" : ""), problems.str()};
}

class ProcessAllocationSweep : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ProcessAllocationSweep, EveryFailedAllocationIsReportedAndLosesNothing) {
    const CommandCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    CreateSweepDatabase(path, c.journal);
    if (c.command == Command::ShowAll) ResetSweepTable(path, kShowAllRows);
    SweepReport report(CaseName(c));
    RunChildSweep(report, [&](std::int64_t n) {
        ResetTable(path, c.command);
        return RunTrial(path, c, n);
    });
}

INSTANTIATE_TEST_SUITE_P(Sweeps, ProcessAllocationSweep,
                         ::testing::ValuesIn(SweepCases<CommandCase>(
                             {Command::InsertFifty, Command::ClearData, Command::ShowAll})),
                         [](const auto& info) { return TestNameOf(CaseName(info.param)); });

}  // namespace
}  // namespace reliability
