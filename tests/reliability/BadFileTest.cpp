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
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "SweepHarness.h"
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

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A real database with adm holding 2000 rows: several pages.
std::string MakeDatabase(const fs::path& path) {
    CreateDatabase(path.string(),
                   "CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                   " INSERT INTO adm (f_user) SELECT 'user ' || i FROM n;");
    return path.string();
}

// A database whose bytes at `offset` are overwritten by `bytes`.
std::string MakeDamaged(const fs::path& dir, std::size_t offset, const std::string& bytes) {
    const fs::path path = dir / "test.s3db";
    MakeDatabase(path);
    std::string content = ReadBytes(path);
    content.replace(offset, bytes.size(), bytes);
    WriteBytes(path, content);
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
         WriteBytes(dir / "test.s3db", "These are notes, not a database.\nSecond line.\n");
         return (dir / "test.s3db").string();
     },
     User::Any, ErrorAtRow(1), Raises("file is not a database"), Raises("file is not a database")},
    {"RandomBytes",
     [](const fs::path& dir) {
         WriteBytes(dir / "test.s3db", RandomBytes(16384));
         return (dir / "test.s3db").string();
     },
     User::Any, ErrorAtRow(1), Raises("file is not a database"), Raises("file is not a database")},
    {"ZeroLength",
     [](const fs::path& dir) {
         WriteBytes(dir / "test.s3db", "");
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
     User::Unprivileged, ErrorAtRow(1), Raises("attempt to write a readonly database"), kSucceeds},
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

// What the child saw, or how it ended otherwise.
struct ChildRun {
    enum class End { Normal, Crashed, Hung, Skipped };
    End end = End::Normal;
    std::string kind;       // "succeeded", "error", "raised"
    std::string lastShown;  // the last progress text
    std::string messages;   // message boxes, joined by ','
    std::string raised;
    std::string detail;
};

bool BecomeUnprivileged() {
    if (geteuid() != 0) return true;
    const passwd* nobody = getpwnam("nobody");
    return nobody && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0 && geteuid() != 0;
}

// Runs `command` on `path` in a child process, as `user`, and waits for it
// with a generous limit: a child still running then has hung.
ChildRun RunCommandInChild(const std::string& path, Command command, User user) {
    const ChildExit child = RunInChild([&] {
        std::ostringstream out;
        if (user == User::Unprivileged && !BecomeUnprivileged()) {
            out << "skipped\n";
        } else {
            Program program(path);
            const Outcome outcome = RunCommand(program, command);
            out << (outcome.kind == Outcome::Kind::Succeeded     ? "succeeded"
                    : outcome.kind == Outcome::Kind::ShowedError ? "error"
                                                                 : "raised")
                << '\n'
                << (outcome.progress.empty() ? "" : outcome.progress.back()) << '\n';
            for (const std::string& message : outcome.messages) out << message << ',';
            out << '\n' << outcome.raised << '\n';
        }
        return out.str();
    });

    ChildRun run;
    if (child.hung) {
        run.end = ChildRun::End::Hung;
        return run;
    }
    if (!child.ExitedWith(0)) {
        run.end = ChildRun::End::Crashed;
        run.detail = "status " + std::to_string(child.status);
        return run;
    }
    std::istringstream in(child.report);
    std::getline(in, run.kind);
    if (run.kind == "skipped") run.end = ChildRun::End::Skipped;
    std::getline(in, run.lastShown);
    std::getline(in, run.messages);
    std::getline(in, run.raised);
    return run;
}

// The bytes at the path, or a note of what other thing lies there.
std::string Snapshot(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::exists(status)) return "<nothing>";
    if (fs::is_symlink(status)) return "<link to " + fs::read_symlink(path, error).string() + ">";
    if (!fs::is_regular_file(status)) return "<not a regular file>";
    return ReadBytes(path);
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

        const ChildRun run = RunCommandInChild(path, command, c.user);
        if (run.end == ChildRun::End::Skipped) {
            report.Note("skipped");
            GTEST_SKIP() << "cannot run as a user without root's rights here";
        }
        ASSERT_NE(run.end, ChildRun::End::Hung) << "the command hung";
        ASSERT_EQ(run.end, ChildRun::End::Normal) << "the command crashed: " << run.detail;
        report.AddTrial(1, run.kind != "succeeded");

        switch (expect.kind) {
            case Expect::Kind::Succeeds: EXPECT_EQ(run.kind, "succeeded") << run.raised << run.messages; break;
            case Expect::Kind::ShowsError:
                EXPECT_EQ(run.kind, "error") << run.raised;
                EXPECT_EQ(run.messages, "error,");
                EXPECT_EQ(run.lastShown, expect.text);
                break;
            case Expect::Kind::Raises:
                EXPECT_EQ(run.kind, "raised") << run.messages;
                EXPECT_NE(run.raised.find(expect.text), std::string::npos) << "raised \"" << run.raised << "\"";
                if (command == Command::InsertFifty) {
                    EXPECT_EQ(run.lastShown, "");
                }
                break;
        }
        if (run.kind != "succeeded") {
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
