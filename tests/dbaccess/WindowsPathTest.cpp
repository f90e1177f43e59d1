// The path rule on Windows itself: the running program's name as the system
// reports it, drive letters, and folder names the narrow code page cannot spell.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DbTestHelpers.h"
#include "WindowsPrograms.h"
#include "dbaccess/DatabasePath.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using dbaccess::TZConnection;
using dbtest::RaisesDatabaseError;
using testsupport::PathFromUtf8;
using testsupport::SqliteFile;
using testsupport::TempDir;
using testsupport::Utf8;
using Strings = std::vector<std::string>;

constexpr const char* kStoredPath = "E:\\testsqlite\\test.s3db";

bool DriveExists(char letter) { return (GetLogicalDrives() >> (letter - 'A')) & 1; }

// A drive the test run has set aside for these tests to write to (under Wine,
// a drive letter of a private prefix mapped to a scratch folder). Empty when
// there is none: a real drive of a real machine is never written to.
std::string ScratchDrive() {
    const char* drive = std::getenv("DBTEST_SCRATCH_DRIVE");
    return drive && dbaccess::HasDriveLetter(drive) ? std::string(drive, 2) : std::string();
}

// The helper program built beside this test program.
fs::path ProbeProgram() { return dbtest::BesideThisProgram("database_path_probe.exe"); }

// Copies the probe to `program`, runs it and gives the paths it recorded in
// the database beside it (checked to be at `expectedDatabase`).
Strings RunProbeAs(const fs::path& program, const fs::path& expectedDatabase) {
    fs::copy_file(ProbeProgram(), program, fs::copy_options::overwrite_existing);
    EXPECT_EQ(dbtest::RunToCompletion(program), 0u) << Utf8(program);
    if (!fs::exists(expectedDatabase)) {
        ADD_FAILURE() << "no database at " << Utf8(expectedDatabase);
        return {};
    }
    return SqliteFile(Utf8(expectedDatabase)).Column("SELECT path FROM probe");
}

TEST(RunningExecutableOnWindowsTest, TheDatabaseIsBesideTheProgramWhateverItsFolderIsCalled) {
    TempDir dir;
    const char* folders[] = {
        "plain",
        "with spaces",
        "\xC3\xBCn\xC3\xAF c\xC3\xB8\x64\xC3\xA9 \xE6\x95\xB0\xE6\x8D\xAE",  // Latin and CJK letters
        "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 \xF0\x9F\x93\x81",         // Cyrillic and a non-BMP character
    };
    for (const char* folder : folders) {
        const fs::path place = dir.Path() / PathFromUtf8(folder);
        fs::create_directory(place);
        const fs::path database = place / "test.s3db";
        EXPECT_EQ(RunProbeAs(place / "dbtest.exe", database), Strings{Utf8(database)}) << folder;
    }
}

TEST(RunningExecutableOnWindowsTest, NamesTheProgramWithItsDriveAndBackslashes) {
    const std::string path = dbaccess::RunningExecutablePath();
    ASSERT_TRUE(dbaccess::HasDriveLetter(path) || path.starts_with("\\\\")) << path;
    const std::string name = "\\dbaccess_tests.exe";
    ASSERT_TRUE(path.ends_with(name)) << path;
    EXPECT_EQ(dbaccess::DatabasePathBeside(path), path.substr(0, path.size() - name.size()) + "\\test.s3db");
}

TEST(RunningExecutableOnWindowsTest, ANameWithoutAUtf8SpellingIsRefusedNotGuessed) {
    EXPECT_EQ(dbaccess::Utf8FromWide(L"C:\\Dossier sp\u00e4\u0165\\dbtest.exe"),
              "C:\\Dossier sp\xc3\xa4\xc5\xa5\\dbtest.exe");
    // A lone surrogate, which NTFS allows in a name, has no UTF-8 spelling; an
    // approximate one (or an empty one) would name another folder.
    const std::wstring lone = std::wstring(L"C:\\a") + wchar_t(0xD800) + L"\\dbtest.exe";
    try {
        dbaccess::Utf8FromWide(lone);
        FAIL() << "a name with a lone surrogate was converted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("UTF-8"), std::string::npos) << error.what();
    }
}

TEST(StoredDrivePathOnWindowsTest, FailsClearlyWhereTheDriveDoesNotExist) {
    if (DriveExists('E')) GTEST_SKIP() << "this machine has a drive E:";
    TZConnection connection;
    connection.SetDatabase(kStoredPath);
    EXPECT_TRUE(RaisesDatabaseError([&] { connection.Connect(); }, "unable to open database file"));
    EXPECT_TRUE(RaisesDatabaseError([&] { connection.Connect(); }, std::string("\"") + kStoredPath + "\""));
    EXPECT_FALSE(connection.Connected());

    dbaccess::TZQuery query;
    query.SetConnection(&connection);
    query.SetSQL("select * from adm");
    EXPECT_TRUE(RaisesDatabaseError([&] { query.Open(); }, kStoredPath));
    EXPECT_FALSE(query.Active());
}

// Runs only where the test run has mapped a scratch drive E:.
TEST(MappedDriveTest, TheStoredDrivePathOpensWhereTheDriveExists) {
    if (ScratchDrive() != "E:") GTEST_SKIP() << "no scratch drive E: (set DBTEST_SCRATCH_DRIVE=E:)";
    ASSERT_TRUE(DriveExists('E'));
    const fs::path folder = "E:\\testsqlite";
    fs::remove_all(folder);
    fs::create_directory(folder);
    {
        TZConnection connection;
        connection.SetDatabase(kStoredPath);
        connection.Connect();
        dbaccess::TZQuery query;
        query.SetConnection(&connection);
        query.SetSQL("CREATE TABLE adm (f_user TEXT)");
        query.ExecSQL();
        query.SetSQL("INSERT INTO adm VALUES ('on E')");
        query.ExecSQL();
    }
    EXPECT_EQ(SqliteFile(kStoredPath).Column("SELECT f_user FROM adm"), Strings{"on E"});
    fs::remove_all(folder);
}

TEST(MappedDriveTest, AProgramAtTheDriveRootUsesTheDatabaseAtTheRoot) {
    const std::string drive = ScratchDrive();
    if (drive.empty()) GTEST_SKIP() << "no scratch drive (set DBTEST_SCRATCH_DRIVE)";
    const fs::path root = PathFromUtf8(drive + "\\");
    fs::remove(root / "test.s3db");
    EXPECT_EQ(RunProbeAs(root / "dbtest.exe", root / "test.s3db"), Strings{drive + "\\test.s3db"});
    fs::remove(root / "test.s3db");
    fs::remove(root / "dbtest.exe");
}

}  // namespace
