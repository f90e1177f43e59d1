/*
 * Checks the rule that puts test.s3db beside a program, the drive letter test, and the lookup of
 * the running program's own path. The rule is table driven: one parameterized body runs each
 * PathCase, and since a case names its path style, Windows paths are checked on a POSIX build too.
 * The last test joins the parts, passing this binary's real path through the rule and comparing
 * the result with what std::filesystem makes of it.
 */
#include "dbaccess/DatabasePath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/TempDir.h"

namespace {

using dbaccess::DatabasePathBeside;
using dbaccess::PathStyle;

struct PathCase {
    PathStyle style;
    const char* executable;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the path instead of the struct's
// raw bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.executable; }

class DatabasePathBesideTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DatabasePathBesideTest, KeepsTheDirectoryWithItsSeparatorAndAppendsTheFileName) {
    const PathCase& c = GetParam();
    EXPECT_EQ(DatabasePathBeside(c.executable, c.style), c.expected) << "executable: " << c.executable;
}

// Only a slash ends the folder part, which is copied as it stands: /a//b/ keeps its double slash.
// Without a slash there is no folder, and the result is the bare file name.
INSTANTIATE_TEST_SUITE_P(
    Posix, DatabasePathBesideTest,
    ::testing::Values(PathCase{PathStyle::Posix, "/usr/local/bin/dbtest", "/usr/local/bin/test.s3db"},
                      PathCase{PathStyle::Posix, "/dbtest", "/test.s3db"},
                      PathCase{PathStyle::Posix, "relative/dir/dbtest", "relative/dir/test.s3db"},
                      PathCase{PathStyle::Posix, "dbtest", "test.s3db"},
                      PathCase{PathStyle::Posix, "", "test.s3db"},
                      PathCase{PathStyle::Posix, "/dir/", "/dir/test.s3db"},
                      PathCase{PathStyle::Posix, "/a//b/dbtest", "/a//b/test.s3db"},
                      // Backslashes and colons are ordinary characters of a POSIX name.
                      PathCase{PathStyle::Posix, "/opt/odd\\name", "/opt/test.s3db"},
                      PathCase{PathStyle::Posix, "C:\\x.exe", "test.s3db"},
                      PathCase{PathStyle::Posix, "/mnt/c:x", "/mnt/test.s3db"}));

// The last slash of either kind ends the folder part, and so does a drive's colon. C:x.exe gives
// C:test.s3db with no backslash added, because C:name is relative to the current folder of drive
// C, while C:\name lies in its root.
INSTANTIATE_TEST_SUITE_P(
    Windows, DatabasePathBesideTest,
    ::testing::Values(PathCase{PathStyle::Windows, "C:\\Program Files\\dbtest\\dbtest.exe",
                               "C:\\Program Files\\dbtest\\test.s3db"},
                      PathCase{PathStyle::Windows, "C:\\x.exe", "C:\\test.s3db"},
                      PathCase{PathStyle::Windows, "C:x.exe", "C:test.s3db"},
                      PathCase{PathStyle::Windows, "C:/tools/x.exe", "C:/tools/test.s3db"},
                      PathCase{PathStyle::Windows, "C:\\mixed/dir\\x.exe", "C:\\mixed/dir\\test.s3db"},
                      PathCase{PathStyle::Windows, "C:\\mixed\\dir/x.exe", "C:\\mixed\\dir/test.s3db"},
                      PathCase{PathStyle::Windows, "\\\\server\\share\\x.exe", "\\\\server\\share\\test.s3db"},
                      PathCase{PathStyle::Windows, "\\x.exe", "\\test.s3db"},
                      PathCase{PathStyle::Windows, "x.exe", "test.s3db"},
                      PathCase{PathStyle::Windows, "", "test.s3db"}));

// EE: has its colon one place too late and 1: has no letter, while c: passes with nothing behind
// it.
TEST(HasDriveLetterTest, RecognisesALetterFollowedByAColonOnly) {
    struct Case {
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {"E:\\testsqlite\\test.s3db", true}, {"c:", true},          {"Z:/x", true},  {"E", false},
        {"", false},                         {":x", false},         {"1:\\x", false}, {"/E:/x", false},
        {"EE:\\x", false},                   {"/tmp/test.s3db", false},
    };
    for (const Case& c : cases) EXPECT_EQ(dbaccess::HasDriveLetter(c.path), c.expected) << "path: " << c.path;
}

TEST(RunningExecutablePathTest, NamesThisTestProgramByAnAbsolutePath) {
#ifdef _WIN32
    constexpr const char* kProgramFileName = "dbaccess_tests.exe";
#else
    constexpr const char* kProgramFileName = "dbaccess_tests";
#endif
    const std::string running = dbaccess::RunningExecutablePath();
    // The plain path constructor would read these UTF-8 bytes in the process's narrow encoding on
    // Windows.
    const std::filesystem::path path = testsupport::PathFromUtf8(running);
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.filename(), kProgramFileName);
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    // The rule and the running program together give a file in the program's folder.
    EXPECT_EQ(testsupport::PathFromUtf8(DatabasePathBeside(running)), path.parent_path() / "test.s3db");
}

}  // namespace
