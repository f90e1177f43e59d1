#include "dbaccess/filecheck/KnownIntactFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace {

using dbaccess::FileStamp;
using dbaccess::KnownIntactFile;
using testsupport::WriteFileBytes;

// The memory's rules on stamps of a real file: what the connection relies
// on to skip the check before a write, and when it must check again.
class KnownIntactFileTest : public ::testing::Test {
protected:
    KnownIntactFileTest() {
        WriteFileBytes(path, std::string(1000, 'a'));
        stamp = FileStamp::Of(path);
    }
    // A count of others' commits that the test expects never to be asked for.
    static std::optional<std::int64_t> NotAsked() {
        ADD_FAILURE() << "the count of others' commits was asked for";
        return std::nullopt;
    }

    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    FileStamp stamp;
    KnownIntactFile intact;
};

TEST_F(KnownIntactFileTest, NothingIsKnownIntactBeforeACheck) {
    EXPECT_FALSE(intact.Known());
    EXPECT_FALSE(intact.Unchanged(stamp, NotAsked));
    intact.NoteOwnWrite(stamp);
    EXPECT_FALSE(intact.Known()) << "a write made a file known intact that was never checked";
}

TEST_F(KnownIntactFileTest, AFileCheckedStaysKnownIntactOnlyWhileItLooksTheSameAndNobodyElseCommitted) {
    intact.Remember(stamp, 3);
    EXPECT_TRUE(intact.Known());
    struct Case {
        const char* what;
        bool sameStamp;
        std::optional<std::int64_t> othersCommits;
        bool unchanged;
    };
    const Case cases[] = {
        {"as it was", true, 3, true},
        {"another connection committed", true, 4, false},
        {"the count cannot be told", true, std::nullopt, false},
        {"the file looks otherwise", false, 3, false},
    };
    WriteFileBytes(dir.File("other.s3db"), std::string(2000, 'b'));
    const FileStamp other = FileStamp::Of(dir.File("other.s3db"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(intact.Unchanged(c.sameStamp ? stamp : other, [&] { return c.othersCommits; }), c.unchanged);
    }
    EXPECT_FALSE(intact.Unchanged(other, NotAsked)) << "a changed stamp needs no count";
    intact.Forget();
    EXPECT_FALSE(intact.Known());
    EXPECT_FALSE(intact.Unchanged(stamp, [] { return std::optional<std::int64_t>(3); }));
}

// The count belongs to the connection that read it: once it has closed, the
// stamp alone decides, and a write on a new connection (which has not
// counted yet) leaves nothing known.
TEST_F(KnownIntactFileTest, TheCountOfOthersCommitsEndsWithTheConnectionButTheStampOutlivesIt) {
    intact.Remember(stamp, 3);
    intact.NoteConnectionClosed(path);
    EXPECT_TRUE(intact.Known());
    EXPECT_TRUE(intact.Unchanged(stamp, NotAsked));

    intact.NoteOwnWrite(stamp);
    EXPECT_FALSE(intact.Known());
}

TEST_F(KnownIntactFileTest, ThisProgramsOwnWriteMovesTheStampAlong) {
    intact.Remember(stamp, 3);
    WriteFileBytes(path, std::string(2000, 'a'));
    const FileStamp written = FileStamp::Of(path);
    intact.NoteOwnWrite(written);
    EXPECT_FALSE(intact.Unchanged(stamp, NotAsked));
    EXPECT_TRUE(intact.Unchanged(written, [] { return std::optional<std::int64_t>(3); }));
}

// Closing may fold the log into the file: the file is stamped again from
// the path, where a log was part of the stamp, and only then.
TEST_F(KnownIntactFileTest, ClosingStampsTheFileAgainOnlyWhereItHadALog) {
    intact.Remember(stamp, 3);
    WriteFileBytes(path, std::string(3000, 'a'));
    intact.NoteConnectionClosed(path);
    EXPECT_TRUE(intact.Unchanged(stamp, NotAsked)) << "a file without a log was stamped again on closing";

    WriteFileBytes(path + "-wal", std::string(500, 'w'));
    const FileStamp withLog = FileStamp::Of(path);
    intact.Remember(withLog, 3);
    WriteFileBytes(path, std::string(4000, 'a'));
    WriteFileBytes(path + "-wal", "");
    intact.NoteConnectionClosed(path);
    EXPECT_FALSE(intact.Unchanged(withLog, NotAsked));
    EXPECT_TRUE(intact.Unchanged(FileStamp::Of(path), NotAsked));
}

}  // namespace
