// Fuzz target: arbitrary bytes as the database file. The bytes become
// test.s3db in a private folder, and the commands run on it as the window runs
// them: "Connect", "all" (reading every cell), "insert 50", "all" again and
// "clear data". A command may fail with the layer's error, but nothing may
// crash, hang, leak or raise anything else, and a write reported done must
// leave a file that passes the engine's quick check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands/TestCommands.h"
#include "dbaccess/DatabaseError.h"
#include "dbaccess/StoredSettings.h"
#include "dbaccess/TDataSource.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"
#include "support/Displays.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace {

// A write reported done must not have left the file damaged.
void RequireWholeFile(const std::filesystem::path& database, const char* command) {
    std::string verdict;
    try {
        verdict = testsupport::SqliteFile(database.string()).Column("PRAGMA quick_check").at(0);
    } catch (const std::exception& error) {
        verdict = error.what();
    }
    if (verdict == "ok") return;
    std::fprintf(stderr, "%s reported success and left a damaged file: %s\n", command, verdict.c_str());
    std::abort();
}

// One folder for the whole run; each input starts from an empty one.
const std::filesystem::path& EmptyFolder() {
    static const testsupport::TempDir folder;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        std::filesystem::remove_all(entry.path());
    return folder.Path();
}

// Reads every row and every cell's bytes, as the grid would when scrolled to the end.
std::size_t ReadEveryCell(dbaccess::TZQuery& query) {
    while (query.CanFetchMore()) query.FetchMore();
    std::size_t sum = 0;
    for (std::size_t row = 0; row < query.RecordCount(); ++row) {
        for (int column = 0; column < query.FieldCount(); ++column) {
            const dbaccess::CellView cell = query.Cell(row, column);
            for (char byte : cell.bytes) sum += static_cast<unsigned char>(byte);
        }
    }
    return sum;
}

// Runs one command; the layer's own error is an expected outcome. True when it succeeded.
template <typename Command>
bool Run(Command&& command) {
    try {
        command();
        return true;
    } catch (const dbaccess::DatabaseError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path database = EmptyFolder() / "test.s3db";
    {
        std::ofstream file(database, std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    dbaccess::TZConnection connection;
    dbaccess::TZQuery query;
    dbaccess::TDataSource source;
    dbaccess::ApplyStoredSettings(connection, query, source);
    testsupport::RecordingDisplay display;
    commands::TestCommands commands(connection, query, display, database.string());

    static volatile std::size_t sink = 0;
    Run([&] { commands.Connect(); });
    Run([&] {
        commands.ShowAll();
        sink = sink + ReadEveryCell(query);
    });
    Run([&] { commands.InsertFifty(); });
    // "OK" is the last progress text once "insert 50" has reported success.
    if (!display.progress.empty() && display.progress.back() == "OK") RequireWholeFile(database, "insert 50");
    Run([&] {
        commands.ShowAll();
        sink = sink + ReadEveryCell(query);
    });
    if (Run([&] { commands.ClearData(); })) RequireWholeFile(database, "clear data");
    return 0;
}
