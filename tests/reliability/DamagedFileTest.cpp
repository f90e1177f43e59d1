// A file damaged where a scan of adm does not look: "all" still shows adm, but
// a command that writes refuses the file with the engine's finding and leaves
// it as it was, since writing to it could make it unreadable. The check runs
// before the first write to a file and again only once it has changed other
// than by this program's own writes.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "support/SweepHarness.h"
#include "support/FileBytes.h"
#include "support/OtherProgram.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace reliability {
namespace {

using testsupport::ReadFileBytes;

// Writes `bytes` at `offset` of the file, leaving its size, modification time
// and header as they were when `keepStamp`: a change nothing but a full read shows.
void Overwrite(const std::string& path, std::size_t offset, const std::string& bytes, bool keepStamp) {
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(offset));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (keepStamp) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
}

// adm with the 50 rows of the sweeps, and a small table `other` on a page of
// its own, which a scan of adm never reads.
struct DamageableFile {
    explicit DamageableFile(const std::string& path, Journal journal = Journal::Rollback) : path(path) {
        CreateSweepDatabase(path, journal);
        ExecOnFile(path, "CREATE TABLE other (x TEXT); INSERT INTO other VALUES ('a'), ('b'), ('c');");
        testsupport::SqliteFile file(path);
        pageSize = std::stoul(file.Column("PRAGMA page_size").at(0));
        otherRoot = std::stoul(file.Column("SELECT rootpage FROM sqlite_schema WHERE name = 'other'").at(0));
    }

    // Points the first cell of other's page past the end of the page.
    void DamageOther(bool keepStamp) const {
        const std::size_t cellPointer = (otherRoot - 1) * pageSize + 8;  // a leaf page's header is 8 bytes
        Overwrite(path, cellPointer, std::string("\xff\xf0", 2), keepStamp);
    }

    std::string path;
    std::size_t pageSize = 0;
    std::size_t otherRoot = 0;
};

TEST(DamagedFileTest, WritingCommandsRefuseADamagedFileAndLeaveItAsItWas) {
    testsupport::TempDir dir;
    const DamageableFile file(dir.File("test.s3db"));
    file.DamageOther(false);
    const std::string damaged = ReadFileBytes(file.path);
    ASSERT_NE(IntegrityCheck(file.path), "ok");

    Program program(file.path);
    const Outcome all = RunCommand(program, Command::ShowAll);
    EXPECT_FALSE(all.Failed()) << "adm itself is readable: " << all.Describe();
    EXPECT_EQ(program.ShownRows().size(), 50u);

    const Outcome insert = RunCommand(program, Command::InsertFifty);
    EXPECT_EQ(insert.kind, Outcome::Kind::ShowedError) << insert.Describe();
    EXPECT_EQ(insert.progress, (std::vector<std::string>{"", "1"}));

    const Outcome clear = RunCommand(program, Command::ClearData);
    ASSERT_EQ(clear.kind, Outcome::Kind::Raised) << clear.Describe();
    // The engine's finding as the user sees it: without the engine's line
    // naming the database, which this program has only one of.
    EXPECT_EQ(clear.raised, "database disk image is malformed (On tree page " + std::to_string(file.otherRoot) +
                                " cell 0: Offset 65520 out of range 4081..4092)");

    program.commands.Connect();
    EXPECT_EQ(ReadFileBytes(file.path), damaged) << "a refused file was written to";
}

class DamagedFileJournalTest : public ::testing::TestWithParam<Journal> {};

TEST_P(DamagedFileJournalTest, AFileIsCheckedAgainOnlyOnceSomethingElseHasChangedIt) {
    testsupport::TempDir dir;
    const DamageableFile file(dir.File("test.s3db"), GetParam());
    Program program(file.path);
    ASSERT_FALSE(RunCommand(program, Command::InsertFifty).Failed());

    // Damage that leaves the file looking as this program left it is not
    // looked for again: the first write checked the whole file, and each of
    // this program's own writes since is known.
    file.DamageOther(true);
    const Outcome again = RunCommand(program, Command::InsertFifty);
    ASSERT_FALSE(again.Failed()) << "checked again without cause: " << again.Describe();
    EXPECT_EQ(ReadRows(file.path).size(), 150u);

    // Another program's write changes what the file looks like: checked again, and refused.
    ExecOnFile(file.path, "INSERT INTO adm (f_user) VALUES ('from elsewhere')");
    const Outcome insert = RunCommand(program, Command::InsertFifty);
    EXPECT_EQ(insert.kind, Outcome::Kind::ShowedError) << insert.Describe();
    const Outcome clear = RunCommand(program, Command::ClearData);
    EXPECT_EQ(clear.kind, Outcome::Kind::Raised) << clear.Describe();
    EXPECT_EQ(ReadRows(file.path).size(), 151u);
}

// Another program may commit in the instant after this program's own commit
// has let go of the file, before the program has noted how it left it. That
// change is still seen: the next write checks the file again, whether it
// opens the file anew ("insert 50") or writes on the same connection ("clear
// data"), where the file's size and time tell nothing and only the engine's
// count of others' commits does.
TEST(DamagedFileTest, AnotherProgramsCommitRightAfterOursIsCheckedBeforeTheNextWrite) {
    for (const Command next : {Command::InsertFifty, Command::ClearData}) {
        SCOPED_TRACE(NameOf(next));
        testsupport::TempDir dir;
        const DamageableFile file(dir.File("test.s3db"));
        Program program(file.path, testsupport::FaultVfs::kName);
        ASSERT_FALSE(RunCommand(program, Command::InsertFifty).Failed());

        bool visited = false;
        testsupport::FaultVfs::AfterNextUnlock([&] {
            visited = true;
            EXPECT_EQ(testsupport::RunOtherProgram(DBTEST_OTHER_PROGRAM, file.path, {"write:1"}), "");
            file.DamageOther(true);
        });
        const Outcome clear = RunCommand(program, Command::ClearData);
        ASSERT_TRUE(visited) << "the other program never came";
        ASSERT_FALSE(clear.Failed()) << clear.Describe();
        const std::string damaged = ReadFileBytes(file.path);

        const Outcome after = RunCommand(program, next);
        EXPECT_TRUE(after.Failed()) << "written without a check: " << after.Describe();
        EXPECT_TRUE(ReadFileBytes(file.path) == damaged) << "the damaged file was written to";
    }
}

// A write that fails (here a trigger refuses the deletion) may still have
// told the engine of damage, or left the file otherwise than it knew: the
// next write checks the file again.
TEST(DamagedFileTest, AFailedWriteHasTheNextWriteCheckTheFileAgain) {
    testsupport::TempDir dir;
    const DamageableFile file(dir.File("test.s3db"));
    ExecOnFile(file.path, "CREATE TRIGGER adm_kept BEFORE DELETE ON adm BEGIN SELECT RAISE(ABORT, 'adm is kept'); END;");
    Program program(file.path);
    ASSERT_FALSE(RunCommand(program, Command::InsertFifty).Failed());

    file.DamageOther(true);
    const std::string damaged = ReadFileBytes(file.path);
    const Outcome clear = RunCommand(program, Command::ClearData);
    ASSERT_EQ(clear.kind, Outcome::Kind::Raised) << clear.Describe();
    EXPECT_EQ(clear.raised, "adm is kept");
    ASSERT_TRUE(ReadFileBytes(file.path) == damaged) << "the failed write wrote";

    const Outcome insert = RunCommand(program, Command::InsertFifty);
    EXPECT_EQ(insert.kind, Outcome::Kind::ShowedError) << "written without a check: " << insert.Describe();
    EXPECT_TRUE(ReadFileBytes(file.path) == damaged) << "the damaged file was written to";
}

// The file's time is compared to the nanosecond where the system keeps it: a
// change within the same second still has the file checked again.
TEST(DamagedFileTest, AChangeWithinTheSameSecondHasTheFileCheckedAgain) {
    testsupport::TempDir dir;
    const DamageableFile file(dir.File("test.s3db"));
    Program program(file.path);
    ASSERT_FALSE(RunCommand(program, Command::InsertFifty).Failed());
    program.commands.Connect();

    struct stat before {};
    ASSERT_EQ(stat(file.path.c_str(), &before), 0);
    file.DamageOther(true);
    timespec modified = before.st_mtim;
    modified.tv_nsec ^= 1;  // the same second, another nanosecond
    const timespec times[2] = {before.st_atim, modified};
    ASSERT_EQ(utimensat(AT_FDCWD, file.path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(stat(file.path.c_str(), &after), 0);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_NE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "this file system keeps no nanoseconds";
    const std::string damaged = ReadFileBytes(file.path);

    const Outcome clear = RunCommand(program, Command::ClearData);
    EXPECT_EQ(clear.kind, Outcome::Kind::Raised) << "written without a check: " << clear.Describe();
    EXPECT_TRUE(ReadFileBytes(file.path) == damaged) << "the damaged file was written to";
}

INSTANTIATE_TEST_SUITE_P(Journals, DamagedFileJournalTest, ::testing::Values(Journal::Rollback, Journal::Wal),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// Damage at every page of a file of several tables and an index, one kind of
// damage at a time, under each writing command: refused with the file left
// byte for byte as it was, or done with the file still whole. The damage
// kinds are what the engine's quick check reports in files damaged outside
// the pages a scan of adm reads.
enum class Damage { CellOffsetOutOfRange, CellCountTooLarge, FreeblockOutOfRange, ChildPageOutOfRange };

const char* NameOf(Damage damage) {
    switch (damage) {
        case Damage::CellOffsetOutOfRange: return "cell-offset";
        case Damage::CellCountTooLarge: return "cell-count";
        case Damage::FreeblockOutOfRange: return "freeblock";
        case Damage::ChildPageOutOfRange: return "child-page";
    }
    return "?";
}

// Damages page `page` (1-based) of the file; false where the damage does not apply there.
bool DamagePage(std::string& bytes, std::size_t pageSize, std::size_t page, Damage damage) {
    const std::size_t header = (page - 1) * pageSize + (page == 1 ? 100 : 0);
    if (header + 12 > bytes.size()) return false;
    const auto type = static_cast<unsigned char>(bytes[header]);
    const bool interior = type == 0x02 || type == 0x05;
    if (type != 0x02 && type != 0x05 && type != 0x0a && type != 0x0d) return false;  // not a b-tree page
    const std::size_t cells = (static_cast<unsigned char>(bytes[header + 3]) << 8) | static_cast<unsigned char>(bytes[header + 4]);
    switch (damage) {
        case Damage::CellOffsetOutOfRange:
            if (cells == 0) return false;
            bytes[header + (interior ? 12 : 8)] = '\xff';
            bytes[header + (interior ? 13 : 9)] = '\xf0';
            return true;
        case Damage::CellCountTooLarge:
            bytes[header + 3] = '\x7f';
            bytes[header + 4] = '\xff';
            return true;
        case Damage::FreeblockOutOfRange:
            bytes[header + 1] = '\xff';
            bytes[header + 2] = '\xf0';
            return true;
        case Damage::ChildPageOutOfRange:
            if (!interior) return false;
            bytes[header + 8] = '\x7f';
            return true;
    }
    return false;
}

TEST(DamagedFileSweep, AWritingCommandEitherRefusesTheFileOrLeavesItWhole) {
    testsupport::TempDir dir;
    const std::string base = dir.File("base.s3db");
    CreateSweepDatabase(base, Journal::Rollback);
    ResetSweepTable(base, 300);
    ExecOnFile(base, "CREATE TABLE other (x TEXT, y TEXT); CREATE INDEX other_x ON other (x);" +
                         testsupport::NumberedRowsSql("other", "'value ' || i, hex(randomblob(40))", 400));
    const std::string whole = ReadFileBytes(base);
    const std::size_t pageSize = std::stoul(testsupport::SqliteFile(base).Column("PRAGMA page_size").at(0));
    const std::size_t pages = whole.size() / pageSize;
    const std::string path = dir.File("test.s3db");

    for (Command command : {Command::InsertFifty, Command::ClearData}) {
        SweepReport report(std::string("damaged.") + NameOf(command));
        for (Damage damage : {Damage::CellOffsetOutOfRange, Damage::CellCountTooLarge, Damage::FreeblockOutOfRange,
                              Damage::ChildPageOutOfRange}) {
            for (std::size_t page = 1; page <= pages; ++page) {
                std::string bytes = whole;
                if (!DamagePage(bytes, pageSize, page, damage)) continue;
                testsupport::WriteFileBytes(path, bytes);
                SCOPED_TRACE(std::string(NameOf(damage)) + " on page " + std::to_string(page));
                Outcome outcome;
                {
                    Program program(path);
                    outcome = RunCommand(program, command);
                }
                report.AddTrial(1, outcome);
                if (outcome.Failed()) {
                    EXPECT_EQ(ReadFileBytes(path), bytes) << "a refused file was written to: " << outcome.Describe();
                    if (outcome.kind == Outcome::Kind::Raised) {
                        EXPECT_TRUE(IsClearMessage(outcome.raised)) << outcome.raised;
                    }
                } else {
                    report.Note("done_and_whole");
                    EXPECT_EQ(IntegrityCheck(path), "ok") << "reported done on a file left damaged";
                }
            }
        }
    }
}

}  // namespace
}  // namespace reliability
