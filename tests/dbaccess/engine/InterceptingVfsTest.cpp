#include "engine/InterceptingVfs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../DbTestHelpers.h"
#include "dbaccess/DatabaseError.h"
#include "engine/Engine.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace {

using dbaccess::detail::VfsOp;

// What the interceptor was asked, and the operation it refuses (with its code).
std::map<VfsOp, int> asked;
std::map<VfsOp, long> bytesAsked;
VfsOp refused = VfsOp::Open;
int refusal = SQLITE_OK;

int Intercept(VfsOp op, int bytes) {
    ++asked[op];
    bytesAsked[op] += bytes;
    return op == refused ? refusal : SQLITE_OK;
}

const char* InterceptingVfs() { return dbaccess::detail::RegisterInterceptingVfs("intercepting-test", nullptr, Intercept); }

class InterceptingVfsTest : public ::testing::Test {
protected:
    InterceptingVfsTest() {
        testsupport::SqliteFile(path).Exec("CREATE TABLE adm (f_user TEXT); INSERT INTO adm VALUES ('kept')");
        asked.clear();
        bytesAsked.clear();
        refusal = SQLITE_OK;
    }

    // A connection to the file through the intercepting VFS.
    dbaccess::detail::EngineHandle Open() {
        dbaccess::detail::RequireEngine();
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, InterceptingVfs());
        dbaccess::detail::EngineHandle db(raw);
        dbaccess::detail::Check(raw, rc);
        return db;
    }

    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
};

// Every kind of operation of a write is asked about, reads and writes with
// the bytes they move, and the work reaches the file as through the engine's
// own VFS.
TEST_F(InterceptingVfsTest, AsksAboutEachOperationAndPassesItOn) {
    {
        dbaccess::detail::EngineHandle db = Open();
        dbaccess::detail::Execute(db.get(), "INSERT INTO adm VALUES ('added')");
    }
    for (const VfsOp op : {VfsOp::Open, VfsOp::Read, VfsOp::Write, VfsOp::Sync, VfsOp::Lock, VfsOp::Delete})
        EXPECT_GT(asked[op], 0) << "operation " << static_cast<int>(op) << " never asked about";
    EXPECT_GE(bytesAsked[VfsOp::Write], 4096) << "a page at least";
    EXPECT_GT(bytesAsked[VfsOp::Read], 0);
    EXPECT_EQ(testsupport::SqliteFile(path).Column("SELECT f_user FROM adm"),
              (std::vector<std::string>{"kept", "added"}));
}

// An operation the interceptor refuses fails with its code in the engine,
// and the file keeps what it held.
TEST_F(InterceptingVfsTest, ARefusedOperationFailsWithTheInterceptorsCode) {
    refused = VfsOp::Write;
    refusal = SQLITE_IOERR_WRITE;
    {
        dbaccess::detail::EngineHandle db = Open();
        const int rc = sqlite3_exec(db.get(), "INSERT INTO adm VALUES ('added')", nullptr, nullptr, nullptr);
        EXPECT_EQ(sqlite3_extended_errcode(db.get()), SQLITE_IOERR_WRITE) << sqlite3_errmsg(db.get());
        EXPECT_NE(rc, SQLITE_OK);
    }
    refusal = SQLITE_OK;
    EXPECT_EQ(testsupport::SqliteFile(path).Column("SELECT f_user FROM adm"), (std::vector<std::string>{"kept"}));
}

// A name registers once; a base that does not exist is refused by name.
TEST_F(InterceptingVfsTest, RegistersEachNameOnceAndRefusesAMissingBase) {
    const char* first = InterceptingVfs();
    EXPECT_STREQ(InterceptingVfs(), first);
    EXPECT_EQ(sqlite3_vfs_find(first), sqlite3_vfs_find(InterceptingVfs()));
    EXPECT_NE(sqlite3_vfs_find(nullptr), sqlite3_vfs_find(first)) << "never the default";
    EXPECT_TRUE(dbtest::RaisesDatabaseError(
        [] { dbaccess::detail::RegisterInterceptingVfs("intercepting-no-base", "no-such-vfs", Intercept); },
        "no usable file-system layer \"no-such-vfs\""));
}

}  // namespace
