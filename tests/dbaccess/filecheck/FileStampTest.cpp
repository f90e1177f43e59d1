/*
 * Takes stamps of real files in a temporary directory and compares them. A stamp pairs the state
 * of a database file with that of the "-wal" log beside it. The tests stamp a path, change what
 * lies there, stamp it again and check whether the two stamps are equal.
 */
#include "dbaccess/filecheck/FileStamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using dbaccess::FileStamp;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

class FileStampTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialized in order of
    // declaration.
    const std::string path = dir.File("test.s3db");
};

TEST_F(FileStampTest, NoFileAndNoLogStampAsNone) {
    const FileStamp stamp = FileStamp::Of(path);
    EXPECT_FALSE(stamp.file.exists);
    EXPECT_FALSE(stamp.log.exists);
    EXPECT_EQ(stamp, FileStamp{});
}

TEST_F(FileStampTest, AFileIsStampedWithItsSizeAndStaysSoUntilItChanges) {
    WriteFileBytes(path, std::string(1000, 'a'));
    const FileStamp first = FileStamp::Of(path);
    EXPECT_TRUE(first.file.exists);
    EXPECT_EQ(first.file.size, 1000u);
    EXPECT_EQ(FileStamp::Of(path), first);

    // The length changes as well, so the stamps differ even if both writes fall within one tick of
    // the file clock.
    WriteFileBytes(path, std::string(2000, 'a'));
    const FileStamp grown = FileStamp::Of(path);
    EXPECT_EQ(grown.file.size, 2000u);
    EXPECT_NE(grown, first);
}

// Only the system's word for which file a path names tells a file renamed
// over the path from the one that was there; Windows says no such word.
TEST_F(FileStampTest, AFileRenamedOverThePathIsAnotherFile) {
    WriteFileBytes(path, std::string(1000, 'a'));
    const FileStamp before = FileStamp::Of(path);
#ifdef _WIN32
    // Even a stamp compared with itself answers no: false means "not known to be the same file".
    EXPECT_FALSE(before.file.SameFileAs(before.file));
    GTEST_SKIP() << "Windows does not say which file a path names";
#else
    EXPECT_TRUE(before.file.SameFileAs(FileStamp::Of(path).file));
    const std::string other = dir.File("other.s3db");
    // Same length and bytes as the first file, so neither can tell the two apart.
    WriteFileBytes(other, std::string(1000, 'a'));
    fs::rename(testsupport::PathFromUtf8(other), testsupport::PathFromUtf8(path));
    const FileStamp after = FileStamp::Of(path);
    EXPECT_FALSE(after.file.SameFileAs(before.file));
    EXPECT_NE(after, before);
    EXPECT_FALSE(before.file.SameFileAs(FileStamp{}.file)) << "no file is the same file as any";
#endif
}

// The engine makes an empty log as it first reads a file in WAL mode:
// nothing in it, nothing changed.
TEST_F(FileStampTest, OnlyALogWithBytesInItCountsAndOnlyWhenAskedFor) {
    WriteFileBytes(path, std::string(1000, 'a'));
    const FileStamp without = FileStamp::Of(path);

    WriteFileBytes(path + "-wal", "");
    EXPECT_EQ(FileStamp::Of(path), without) << "an empty log counted";

    WriteFileBytes(path + "-wal", std::string(500, 'w'));
    const FileStamp with = FileStamp::Of(path);
    EXPECT_TRUE(with.log.exists);
    EXPECT_EQ(with.log.size, 500u);
    EXPECT_EQ(with.file, without.file);
    EXPECT_NE(with, without);
    // The 500 log bytes are still there; passing false leaves them out, which gives the stamp
    // taken before the log existed.
    EXPECT_EQ(FileStamp::Of(path, false), without) << "the log counted where the caller knows there is none";
    // Stamping must leave the log's content as it was.
    EXPECT_EQ(ReadFileBytes(path + "-wal"), std::string(500, 'w'));
}

}  // namespace
