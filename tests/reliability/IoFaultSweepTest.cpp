// I/O errors and a full disk at every file operation N of each command, once
// and from then on: every trial must leave the file whole, hold exactly the
// rows before or after the command, show in "all" what the file holds, and
// still take a following "insert 50".

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "FaultSweep.h"
#include "support/FaultVfs.h"
#include "support/TempDir.h"

namespace reliability {
namespace {

using testsupport::FaultVfs;
using testsupport::FileOp;
using testsupport::FileOps;
using testsupport::Persistence;

enum class Fault { IoError, DiskFull };

struct IoCase {
    Command command;
    Journal journal;
    Fault fault;
    Persistence persistence;
};

std::string CaseName(const IoCase& c) {
    return std::string(c.fault == Fault::IoError ? "ioerr." : "full.") + NameOf(c.command) + "." + NameOf(c.journal) +
           "." + (c.persistence == Persistence::Once ? "once" : "persistent");
}

class IoFaultSweep : public ::testing::TestWithParam<IoCase> {};

TEST_P(IoFaultSweep, EveryFailedFileOperationLeavesAConsistentFile) {
    const IoCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    CreateSweepDatabase(path, c.journal);
    // An I/O error may hit any operation, each with its own error code; a
    // full disk shows only when writing.
    const FileOps ops = c.fault == Fault::IoError ? FileOps::All() : FileOps(FileOp::Write);
    const int errorCode = c.fault == Fault::IoError ? 0 : SQLITE_FULL;
    // "all" writes nothing: a full disk must not reach it.
    const Reach reach =
        c.fault == Fault::DiskFull && c.command == Command::ShowAll ? Reach::NothingToFail : Reach::FaultsLand;
    const FaultPlan plan{[&](std::int64_t n) { FaultVfs::FailAt(ops, n, c.persistence, errorCode); },
                         [] {
                             FaultVfs::Disarm();
                             return FaultVfs::Injected();
                         },
                         false, reach};
    SweepReport report(CaseName(c));
    RunFaultSweep(report, path, c.command, plan);
}

std::vector<IoCase> AllCases() {
    std::vector<IoCase> cases;
    for (Fault fault : {Fault::IoError, Fault::DiskFull})
        for (Command command : {Command::InsertFifty, Command::ClearData, Command::ShowAll})
            for (Journal journal : {Journal::Rollback, Journal::Wal})
                for (Persistence persistence : {Persistence::Once, Persistence::FromThenOn})
                    cases.push_back({command, journal, fault, persistence});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, IoFaultSweep, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    std::string name = CaseName(info.param);
    for (char& ch : name)
        if (ch == '.') ch = '_';
    return name;
});

}  // namespace
}  // namespace reliability
