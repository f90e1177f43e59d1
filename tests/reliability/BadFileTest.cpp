// Bad things at the database path: files that are not databases or are
// damaged, a folder, links, a FIFO, files the user may not write, unusual and
// over-long paths. Each command runs in a child process (so that a crash or a
// hang shows as such) and must end with a clear message through the channel
// it reports failures on, leaving a file it failed on byte for byte as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "support/SweepHarness.h"
#include "support/FileBytes.h"
#include "support/SampleDatabase.h"
#include "support/TempDir.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

// Who runs the command: anyone, or a user without root's power to ignore
// file permissions.
enum class User { Any, Unprivileged };

// How a command should end.
struct Expect {
    enum class Kind { Succeeds, ShowsError, Raises };
    Kind kind;
    std::string text = "";  // ShowsError: the last progress text; Raises: part of the message
};
const Expect kSucceeds{Expect::Kind::Succeeds};
Expect ErrorAtRow(int row) { return {Expect::Kind::ShowsError, std::to_string(row)}; }
Expect Raises(std::string part) { return {Expect::Kind::Raises, std::move(part)}; }
const Expect kNotOpened = Raises("Connection is not opened yet");

struct BadFile {
    const char* name;
    // Puts the bad thing in `dir` and returns the database path to use.
    std::function<std::string(const fs::path& dir)> make;
    User user;
    Expect insert;
    Expect clear;
    Expect all;
};

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// A real database with adm holding 2000 rows: several pages.
std::string MakeDatabase(const fs::path& path) {
    testsupport::CreateSampleDatabase(path);
    ExecOnFile(path, testsupport::NumberedRowsSql("adm (f_user)", "'user ' || i", 2000));
    return path.string();
}

// A database whose bytes at `offset` are overwritten by `bytes`.
std::string MakeDamaged(const fs::path& dir, std::size_t offset, const std::string& bytes) {
    const fs::path path = dir / "test.s3db";
    MakeDatabase(path);
    std::string content = ReadFileBytes(path);
    content.replace(offset, bytes.size(), bytes);
    WriteFileBytes(path, content);
    return path.string();
}

std::string RandomBytes(std::size_t size) {
    std::mt19937 random(20240601);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

const BadFile kBadFiles[] = {
    {"Text",
     [](const fs::path& dir) {
         WriteFileBytes(dir / "test.s3db", "These are notes, not a database.\nSecond line.\n");
         return (dir / "test.s3db").string();
     },
     User::Any, ErrorAtRow(1), Raises("file is not a database"), Raises("file is not a database")},
    {"RandomBytes",
     [](const fs::path& dir) {
         WriteFileBytes(dir / "test.s3db", RandomBytes(16384));
         return (dir / "test.s3db").string();
     },
     User::Any, ErrorAtRow(1), Raises("file is not a database"), Raises("file is not a database")},
    {"ZeroLength",
     [](const fs::path& dir) {
         WriteFileBytes(dir / "test.s3db", "");
         return (dir / "test.s3db").string();
     },
     User::Any, ErrorAtRow(1), Raises("no such table: adm"), Raises("no such table: adm")},
    {"Truncated",
     [](const fs::path& dir) {
         const fs::path path = dir / "test.s3db";
         MakeDatabase(path);
         fs::resize_file(path, fs::file_size(path) / 2 + 100);
         return path.string();
     },
     User::Any, ErrorAtRow(1), Raises("database disk image is malformed"), Raises("database disk image is malformed")},
    {"CorruptHeader", [](const fs::path& dir) { return MakeDamaged(dir, 0, "Not a database!"); }, User::Any,
     ErrorAtRow(1), Raises("file is not a database"), Raises("file is not a database")},
    {"CorruptPage",  // the table's root page (page 2) filled with 0xff
     [](const fs::path& dir) { return MakeDamaged(dir, 4096, std::string(4096, '\xff')); }, User::Any, ErrorAtRow(1),
     Raises("database disk image is malformed"), Raises("database disk image is malformed")},
    {"Folder",
     [](const fs::path& dir) {
         fs::create_directory(dir / "test.s3db");
         return (dir / "test.s3db").string();
     },
     User::Any, kNotOpened, Raises("it is a folder"), Raises("it is a folder")},
    {"SymlinkIntoAMissingFolder",
     [](const fs::path& dir) {
         fs::create_symlink(dir / "missing" / "target.s3db", dir / "test.s3db");
         return (dir / "test.s3db").string();
     },
     User::Any, kNotOpened, Raises("unable to open database file"), Raises("unable to open database file")},
    {"SymlinkToAMissingFile",  // the engine creates the file the link names, like any missing file
     [](const fs::path& dir) {
         fs::create_symlink(dir / "target.s3db", dir / "test.s3db");
         return (dir / "test.s3db").string();
     },
     User::Any, ErrorAtRow(1), Raises("no such table: adm"), Raises("no such table: adm")},
    {"Fifo",
     [](const fs::path& dir) {
         if (mkfifo((dir / "test.s3db").c_str(), 0666) != 0) throw std::runtime_error("mkfifo");
         return (dir / "test.s3db").string();
     },
     User::Any, kNotOpened, Raises("it is not a regular file"), Raises("it is not a regular file")},
    {"ReadOnlyFile",
     [](const fs::path& dir) {
         const fs::path path = dir / "test.s3db";
         MakeDatabase(path);
         fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return path.string();
     },
     User::Unprivileged, ErrorAtRow(1), Raises("attempt to write a readonly database"), kSucceeds},
    {"ReadOnlyFolder",  // the file may be written, but no journal can be made beside it
     [](const fs::path& dir) {
         const fs::path folder = dir / "locked";
         fs::create_directory(folder);
         const fs::path path = folder / "test.s3db";
         MakeDatabase(path);
         fs::permissions(path, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         return path.string();
     },
     User::Unprivileged, ErrorAtRow(1), Raises("its folder is read-only"), kSucceeds},
    {"SpacesAndNonAsciiInThePath",
     [](const fs::path& dir) {
         const fs::path folder = dir / "my data \xc3\xa9t\xc3\xa9 \xd0\xb4\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5";
         fs::create_directory(folder);
         return MakeDatabase(folder / "test \xe2\x9c\x93.s3db");
     },
     User::Any, kSucceeds, kSucceeds, kSucceeds},
    {"PathLongerThanTheSystemAllows",
     [](const fs::path& dir) {
         std::string path = dir.string();
         while (path.size() <= PATH_MAX) path += "/" + std::string(200, 'd');
         return path + "/test.s3db";
     },
     User::Any, kNotOpened, Raises("unable to open database file"), Raises("unable to open database file")},
};

bool BecomeUnprivileged() {
    if (geteuid() != 0) return true;
    const passwd* nobody = getpwnam("nobody");
    return nobody && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0 && geteuid() != 0;
}

// Runs `command` on `path` in a child process, as `user`; no outcome when
// this system cannot run it as that user.
ChildCommand RunAs(User user, const std::string& path, Command command) {
    return RunCommandInChild([&]() -> std::optional<Outcome> {
        if (user == User::Unprivileged && !BecomeUnprivileged()) return std::nullopt;
        Program program(path);
        return RunCommand(program, command);
    });
}

std::string LastShown(const Outcome& outcome) { return outcome.progress.empty() ? "" : outcome.progress.back(); }

// The bytes at the path, or a note of what other thing lies there.
std::string Snapshot(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::exists(status)) return "<nothing>";
    if (fs::is_symlink(status)) return "<link to " + fs::read_symlink(path, error).string() + ">";
    if (!fs::is_regular_file(status)) return "<not a regular file>";
    return ReadFileBytes(path);
}

void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFileTest, EachCommandEndsWithAClearMessageAndLeavesTheFileAsItWas) {
    const BadFile& c = GetParam();
    SweepReport report(std::string("badfile.") + c.name);
    for (Command command : {Command::InsertFifty, Command::ClearData, Command::ShowAll}) {
        SCOPED_TRACE(NameOf(command));
        testsupport::TempDir dir;
        // Others (the unprivileged user) may enter the folder.
        fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        const std::string path = c.make(dir.Path());
        const std::string before = Snapshot(path);
        const Expect& expect = command == Command::InsertFifty ? c.insert
                               : command == Command::ClearData ? c.clear
                                                               : c.all;

        const ChildCommand run = RunAs(c.user, path, command);
        ASSERT_FALSE(run.exit.hung) << "the command hung";
        ASSERT_TRUE(run.exit.ExitedWith(0)) << "the command crashed: status " << run.exit.status;
        if (!run.outcome) {
            report.Note("skipped");
            GTEST_SKIP() << "cannot run as a user without root's rights here";
        }
        const Outcome& outcome = *run.outcome;
        report.AddTrial(1, outcome.Failed());

        switch (expect.kind) {
            case Expect::Kind::Succeeds:
                EXPECT_EQ(outcome.kind, Outcome::Kind::Succeeded) << outcome.Describe();
                break;
            case Expect::Kind::ShowsError:
                EXPECT_EQ(outcome.kind, Outcome::Kind::ShowedError) << outcome.Describe();
                EXPECT_EQ(outcome.messages, std::vector<std::string>{"error"});
                EXPECT_EQ(LastShown(outcome), expect.text);
                break;
            case Expect::Kind::Raises:
                EXPECT_EQ(outcome.kind, Outcome::Kind::Raised) << outcome.Describe();
                EXPECT_NE(outcome.raised.find(expect.text), std::string::npos) << "raised \"" << outcome.raised << "\"";
                if (command == Command::InsertFifty) {
                    EXPECT_EQ(LastShown(outcome), "");
                }
                break;
        }
        if (outcome.Failed()) {
            EXPECT_TRUE(Snapshot(path) == before) << "the command changed what it failed on";
        }
        // Let the temporary folder go, whoever runs the tests.
        std::error_code ignored;
        fs::permissions(dir.Path() / "locked", fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reliability
