// A roll-back that fails (out of memory while the engine prepares it) must
// not leave the engine inside a transaction that the connection no longer
// knows of: that transaction would show uncommitted rows to "all", swallow a
// later "clear data" that reports success, and keep other programs out.

#include <gtest/gtest.h>

#include <string>

#include "support/SweepHarness.h"
#include "dbaccess/DatabaseError.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"
#include "support/FaultAllocator.h"
#include "support/FaultVfs.h"
#include "support/TempDir.h"

namespace reliability {
namespace {

using testsupport::FaultAllocator;
using testsupport::FaultVfs;
using testsupport::Persistence;

class FailedRollback : public ::testing::TestWithParam<Journal> {};

TEST_P(FailedRollback, LeavesNoHiddenTransactionBehind) {
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    CreateSweepDatabase(path, GetParam());
    SweepReport report(std::string("failed-rollback.insert50.") + NameOf(GetParam()));

    std::int64_t rollbackFailures = 0;
    for (std::int64_t n = 1;; ++n) {
        ResetSweepTable(path);
        Program program(path, FaultVfs::kName);
        // Every allocation from the Nth on fails, so the roll-back after a
        // failed insert meets the shortage too.
        FaultAllocator::FailAt(n, Persistence::FromThenOn);
        const Outcome outcome = RunCommand(program, Command::InsertFifty);
        FaultAllocator::Disarm();
        report.AddTrial(FaultAllocator::Injected(), outcome);
        const bool rollbackFailed = outcome.kind == Outcome::Kind::Raised &&
                                    outcome.raised != dbaccess::kNotConnectedMessage &&
                                    outcome.raised != dbaccess::kAutoCommitMessage;
        if (rollbackFailed) ++rollbackFailures;
        SCOPED_TRACE("allocation " + std::to_string(n) + ": " + outcome.Describe());

        EXPECT_TRUE(OtherProgram(path).CanTakeWriteLock()) << "the program still holds the write lock";
        EXPECT_EQ(program.ShowAll(), ReadRows(path)) << "\"all\" shows what the file does not hold";
        program.commands.ClearData();
        program.commands.Connect();
        EXPECT_TRUE(ReadRows(path).empty()) << "a \"clear data\" that reported success was lost";

        if (FaultAllocator::Injected() == 0) break;
    }
    report.ExpectSweptToTheEnd();
    report.Note("rollback_failed", rollbackFailures);
    EXPECT_GT(rollbackFailures, 0) << "no trial made the roll-back itself fail";
}

INSTANTIATE_TEST_SUITE_P(Journals, FailedRollback, ::testing::Values(Journal::Rollback, Journal::Wal),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// A statement the engine runs only outside a transaction (a pragma that
// writes) takes the write lock in a transaction of its own, ended just before
// the statement runs: when that end fails, no transaction may stay behind.
TEST_P(FailedRollback, LeavesNoTransactionBehindAStatementRunOutsideTransactions) {
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    CreateSweepDatabase(path, GetParam());
    std::int64_t failures = 0;
    for (std::int64_t n = 1;; ++n) {
        dbaccess::TZConnection connection;
        connection.SetDatabase(path);
        dbaccess::TZQuery query;
        query.SetConnection(&connection);
        query.SetSQL("PRAGMA user_version = 7");
        FaultAllocator::FailAt(n, Persistence::Once);
        try {
            connection.Connect();
            query.ExecSQL();
        } catch (const std::exception&) {
            ++failures;
        }
        FaultAllocator::Disarm();
        SCOPED_TRACE("allocation " + std::to_string(n));
        EXPECT_TRUE(OtherProgram(path).CanTakeWriteLock()) << "the program still holds the write lock";
        if (FaultAllocator::Injected() == 0) break;
    }
    EXPECT_GT(failures, 0) << "no trial failed";
}

}  // namespace
}  // namespace reliability
