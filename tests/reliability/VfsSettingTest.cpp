// The connection opens through the VFS it names, and through the engine's
// default when it names none; a name the engine does not know fails the open.

#include <gtest/gtest.h>

#include <string>

#include "support/SweepHarness.h"
#include "dbaccess/DatabaseError.h"
#include "support/FaultVfs.h"
#include "support/TempDir.h"

namespace reliability {
namespace {

using testsupport::FaultVfs;
using testsupport::FileOps;

TEST(VfsSetting, TheConnectionOpensThroughTheNamedVfsOnly) {
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    CreateSweepDatabase(path, Journal::Rollback);

    for (const std::string vfs : {"", FaultVfs::kName}) {
        Program program(path, vfs);
        FaultVfs::Count(FileOps::All());
        EXPECT_EQ(program.ShowAll().size(), 50u);
        FaultVfs::Disarm();
        EXPECT_EQ(FaultVfs::Counted() > 0, !vfs.empty()) << "VFS \"" << vfs << "\"";
    }

    Program unknown(path, "no-such-vfs");
    try {
        unknown.connection.Connect();
        ADD_FAILURE() << "opened through a VFS that does not exist";
    } catch (const dbaccess::DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("no such vfs"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(unknown.connection.Connected());
}

}  // namespace
}  // namespace reliability
