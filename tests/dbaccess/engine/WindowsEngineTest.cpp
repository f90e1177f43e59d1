// The engine a program runs on under Windows: the one linked in, or a
// sqlite3.dll beside the program, which must be a loadable, complete and
// recent enough SQLite engine or else be refused by name.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../WindowsPrograms.h"
#include "dbaccess/DatabasePath.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using dbtest::BesideThisProgram;
using dbtest::RunToCompletion;
using testsupport::TempDir;
using testsupport::Utf8;

// The DLLs the cross-build makes for these tests, copied beside the test programs.
fs::path TestDll(const char* name) { return BesideThisProgram("engine-test-dlls") / name; }

// Runs the probe from `folder` and returns what it reported, key by key.
std::map<std::string, std::string> RunProbeIn(const fs::path& folder) {
    const fs::path program = folder / "dbtest.exe";
    fs::copy_file(BesideThisProgram("engine_probe.exe"), program, fs::copy_options::overwrite_existing);
    // The report of an earlier run in the same folder must not pass for this one's.
    fs::remove(folder / "engine-report.txt");
    RunToCompletion(program);
    if (!fs::exists(folder / "engine-report.txt")) return {{"error", "the probe did not start or wrote no report"}};
    std::map<std::string, std::string> report;
    std::ifstream in(folder / "engine-report.txt");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
}

class WindowsEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(TestDll("marked.dll"))) GTEST_SKIP() << "the engine test DLLs were not built for this run";
    }
    TempDir dir;
};

TEST_F(WindowsEngineTest, WithoutADllTheLinkedEngineServes) {
    const auto report = RunProbeIn(dir.Path());
    EXPECT_EQ(report.count("error"), 0u) << report.at("error");
    EXPECT_EQ(report.at("origin"), "");
    EXPECT_EQ(report.at("marked"), "0");
}

TEST_F(WindowsEngineTest, ASqliteDllBesideTheProgramServesEverything) {
    fs::copy_file(TestDll("marked.dll"), dir.Path() / "sqlite3.dll");
    const auto report = RunProbeIn(dir.Path());
    ASSERT_EQ(report.count("error"), 0u) << report.at("error");
    EXPECT_EQ(report.at("origin"), Utf8(dir.Path() / "sqlite3.dll"));
    // Only the DLL was built with this option: the statement ran on the DLL.
    EXPECT_EQ(report.at("marked"), "1");
}

struct RefusedDll {
    const char* file;
    const char* reason;  // a part of the message, beside the DLL's path
};

TEST_F(WindowsEngineTest, ADllThatCannotServeIsRefusedByNameAndReason) {
    const RefusedDll cases[] = {
        {"text.dll", ""},  // the system's own words for a file that is no DLL
        {"32-bit.dll", ""},
        {"without-open-v2.dll", "it has no function sqlite3_open_v2"},
        {"old.dll", "it is SQLite 3.30.1; the program needs SQLite 3.31.0 or later"},
    };
    for (const RefusedDll& c : cases) {
        SCOPED_TRACE(c.file);
        const TempDir folder;
        fs::copy_file(TestDll(c.file), folder.Path() / "sqlite3.dll");
        const auto report = RunProbeIn(folder.Path());
        ASSERT_EQ(report.count("error"), 1u) << "the DLL was used";
        const std::string& message = report.at("error");
        EXPECT_EQ(message.rfind("cannot use the SQLite engine \"" + Utf8(folder.Path() / "sqlite3.dll") + "\": ", 0), 0u)
            << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_GT(message.size(), message.find("\": ") + 3) << "no reason given: " << message;
    }
}

}  // namespace
