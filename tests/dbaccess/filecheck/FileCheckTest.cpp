#include "dbaccess/filecheck/FileCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "../DbTestHelpers.h"
#include "dbaccess/DatabaseError.h"
#include "engine/Engine.h"
#include "support/FileBytes.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace {

using dbaccess::FileCheck;
using dbtest::CaughtDatabaseError;
using testsupport::ReadFileBytes;
using testsupport::SqliteFile;
using testsupport::WriteFileBytes;

// The check on its own, on real files: what it finds, that it writes
// nothing, how it is cancelled and how far it says it is.
class FileCheckTest : public ::testing::Test {
protected:
    // A file of `rows` rows of 200 bytes each in table adm.
    static void MakeFile(const std::string& file, int rows) {
        SqliteFile(file).Exec(
            "CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(rows) + ") INSERT INTO adm (id, f_user) SELECT i, hex(randomblob(100)) FROM n;");
    }
    // A check of the file at `path` on a connection of its own, through the
    // file layer that counts what the check reads.
    FileCheck CheckOf(const std::string& file) {
        dbaccess::detail::RequireEngine();
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, FileCheck::CountingVfs(""));
        dbaccess::detail::EngineHandle handle(raw);
        dbaccess::detail::Check(raw, rc);
        return FileCheck(std::move(handle), file, ReadFileBytes(file).size());
    }

    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
};

TEST_F(FileCheckTest, ASoundFilePassesAndIsReadToTheEnd) {
    MakeFile(path, 2000);
    const std::string before = ReadFileBytes(path);
    FileCheck check = CheckOf(path);
    EXPECT_EQ(check.Path(), path);
    EXPECT_EQ(check.FileBytes(), before.size());
    EXPECT_FALSE(check.Finished());
    EXPECT_EQ(check.Progress(), 0.0);

    check.Run();
    EXPECT_TRUE(check.Finished());
    EXPECT_FALSE(check.Cancelled());
    EXPECT_NO_THROW(check.RaiseOutcome());
    EXPECT_GT(check.Progress(), 0.9) << "the check read far less than the file";
    EXPECT_LE(check.Progress(), 1.0);
    EXPECT_EQ(ReadFileBytes(path), before);
}

// A damaged page, and a free list the header miscounts in a file with a
// view (where the engine's own whole-file check would skip the free list).
TEST_F(FileCheckTest, ADamagedFileIsRefusedWithTheEnginesFindingAndLeftAsItWas) {
    struct Case {
        const char* what;
        const char* schema;
        void (*damage)(std::string& bytes);
    };
    const Case cases[] = {
        {"a table's page overwritten", "",
         [](std::string& bytes) { bytes.replace(4096 + 8, 64, 64, '\xff'); }},
        {"free-page count raised, with a view", "DELETE FROM adm WHERE id > 100; CREATE VIEW v AS SELECT * FROM adm;",
         [](std::string& bytes) { bytes[39] = static_cast<char>(bytes[39] + 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(testsupport::PathFromUtf8(path));
        MakeFile(path, 400);
        SqliteFile(path).Exec(c.schema);
        std::string bytes = ReadFileBytes(path);
        ASSERT_EQ(bytes.size() % 4096, 0u) << "the damage assumes pages of 4096 bytes";
        c.damage(bytes);
        WriteFileBytes(path, bytes);

        FileCheck check = CheckOf(path);
        check.Run();
        const auto error = CaughtDatabaseError([&] { check.RaiseOutcome(); });
        ASSERT_TRUE(error) << "the damage went unseen";
        EXPECT_EQ(error->PrimaryCode(), SQLITE_CORRUPT) << error->what();
        EXPECT_NE(std::string(error->what()).find("malformed"), std::string::npos) << error->what();
        EXPECT_EQ(ReadFileBytes(path), bytes) << "the check wrote to the file";
    }
}

TEST_F(FileCheckTest, ACancelledCheckFailsAsCancelledWhenItRunsAndWhileItRuns) {
    MakeFile(path, 200);
    FileCheck before = CheckOf(path);
    before.Cancel();
    before.Run();
    EXPECT_TRUE(before.Finished());
    auto error = CaughtDatabaseError([&] { before.RaiseOutcome(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()), dbaccess::kCheckCancelledMessage);
    EXPECT_EQ(error->PrimaryCode(), SQLITE_INTERRUPT);

    // Cancelled from another thread once it has read something.
    const std::string large = dir.File("large.s3db");
    MakeFile(large, 100000);
    FileCheck running = CheckOf(large);
    std::thread runner([&] { running.Run(); });
    while (running.Progress() == 0.0 && !running.Finished()) std::this_thread::yield();
    running.Cancel();
    runner.join();
    EXPECT_TRUE(running.Cancelled());
    error = CaughtDatabaseError([&] { running.RaiseOutcome(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->PrimaryCode(), SQLITE_INTERRUPT);
}

TEST_F(FileCheckTest, TheCountingFileLayerStandsOnAnExistingOneOnly) {
    EXPECT_STREQ(FileCheck::CountingVfs(""), FileCheck::CountingVfs("")) << "registered once per name";
    EXPECT_TRUE(dbtest::RaisesDatabaseError([] { FileCheck::CountingVfs("no-such-vfs"); }, ""));
}

}  // namespace
