// The database layer against the raw SQLite C API doing the same work in the
// same run: rows for the table of ./build.sh bench (format: BenchTable.h).
//   build-bench/bench/dbaccess_vs_sqlite           full sizes
//   build-bench/bench/dbaccess_vs_sqlite --smoke   tiny sizes, one round
//   build-bench/bench/dbaccess_vs_sqlite --probe layer|raw DATABASE
//                                                 one full read in this process (what the
//                                                 first-read row runs per sample)

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "LargeAndSmallTables.h"
#include "CommandsOnFile.h"
#include "FreshProcess.h"
#include "RawSqlite.h"
#include "commands/TestCommands.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace {

using benchtable::FormatMegabytes;
using benchtable::FormatRatio;
using benchtable::FormatSeconds;
using benchtable::FormatThousands;
using benchtable::Interleaved;
using benchtable::Medians;
using benchtable::PrintRow;
using benchtable::SecondsOf;

struct Sizes {
    int inserts = 100000;
    long largeRows = 1000000;
    long smallRows = 1000;
    int firstRows = 100;
    int rounds = 11;      // short cases
    int longRounds = 7;   // the 100,000 inserts and the full load
    int repeats = 50;     // short runs timed together per sample
    int insertFiftyRepeats = 20;
};

Sizes SmokeSizes() {
    Sizes sizes;
    sizes.inserts = 500;
    sizes.largeRows = 3000;
    sizes.smallRows = 300;
    sizes.rounds = 1;
    sizes.longRounds = 1;
    sizes.repeats = 2;
    sizes.insertFiftyRepeats = 2;
    return sizes;
}

constexpr const char* kSelect = "select * from adm";
constexpr const char* kInsert = commands::TestCommands::kInsertText;

// A connection and a query on `path`, ready for "select * from adm".
struct LayerQuery {
    explicit LayerQuery(const std::string& path) {
        connection.SetDatabase(path);
        connection.Connect();
        query.SetConnection(&connection);
    }
    dbaccess::TZConnection connection;
    dbaccess::TZQuery query;
};

// SetSQL, Open, and the first `rows` rows read cell by cell, then Close.
std::size_t LayerFirstRows(dbaccess::TZQuery& query, std::size_t rows) {
    query.SetSQL(kSelect);
    query.Open();
    while (query.RecordCount() < rows && query.CanFetchMore()) query.FetchMore();
    std::size_t sum = 0;
    const std::size_t available = std::min(rows, query.RecordCount());
    for (std::size_t r = 0; r < available; ++r)
        for (int c = 0; c < query.FieldCount(); ++c) {
            const dbaccess::CellView cell = query.Cell(r, c);
            sum += cell.bytes.size() + static_cast<std::size_t>(cell.integer);
        }
    query.Close();
    return sum;
}

void LayerReadAll(dbaccess::TZQuery& query) {
    query.SetSQL(kSelect);
    query.Open();
    while (query.CanFetchMore()) query.FetchMore(std::numeric_limits<std::size_t>::max());
}

volatile std::size_t g_sink;  // keeps results alive

// Processor seconds of one full read of `path`, by the layer or raw, as the
// first thing a fresh process does with its memory.
double FirstReadInFreshProcess(const std::string& side, const std::string& path) {
    const std::string output = benchtable::RunThisExecutable({"--probe", side, path});
    return std::stod(output);
}

// --probe: the read that FirstReadInFreshProcess times, in this process.
int RunProbe(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s --probe layer|raw DATABASE\n", argv[0]);
        return 2;
    }
    const std::string side = argv[2];
    const std::string path = argv[3];
    double seconds = 0;
    if (side == "layer") {
        LayerQuery layer(path);
        seconds = SecondsOf([&] { LayerReadAll(layer.query); });
    } else if (side == "raw") {
        benchraw::Db raw = benchraw::Open(path);
        seconds = SecondsOf(
            [&] { g_sink = benchraw::ReadAsText(raw.get(), kSelect, std::numeric_limits<std::size_t>::max()); });
    } else {
        std::fprintf(stderr, "unknown side %s\n", side.c_str());
        return 2;
    }
    std::printf("%.9f\n", seconds);
    return 0;
}

void ParameterisedInserts(const Sizes& sizes) {
    testsupport::TempDir dir;
    int fileNumber = 0;
    auto freshFile = [&] {
        const std::string path = dir.File("inserts-" + std::to_string(fileNumber++) + ".s3db");
        testsupport::SqliteFile(path).Exec("CREATE TABLE adm (f_user TEXT)");
        return path;
    };
    const Medians m = Interleaved(
        sizes.longRounds,
        [&] {
            LayerQuery layer(freshFile());
            return SecondsOf([&] {
                layer.connection.StartTransaction();
                layer.query.SetSQL(kInsert);
                for (int n = 1; n <= sizes.inserts; ++n) {
                    layer.query.ParamByName("users").SetAsString(std::to_string(n));
                    layer.query.ExecSQL();
                }
                layer.connection.Commit();
            });
        },
        [&] {
            benchraw::Db db = benchraw::Open(freshFile());
            return SecondsOf([&] { benchraw::InsertNumbers(db.get(), kInsert, sizes.inserts); });
        });
    PrintRow(FormatThousands(sizes.inserts) + " parameterised inserts through TZQuery in one transaction vs a prepare-once bind/step/reset loop",
             FormatSeconds(m.ours), FormatSeconds(m.baseline), FormatRatio(m.Ratio()), "<= 1.10x");
}

void InsertFiftyInMemory(const Sizes& sizes) {
    testsupport::TempDir dir(testsupport::MemoryFolder());
    const std::string oursPath = dir.File("ours.s3db");
    const std::string rawPath = dir.File("raw.s3db");
    for (const std::string& path : {oursPath, rawPath})
        testsupport::SqliteFile(path).Exec("CREATE TABLE adm (f_user TEXT)");
    CommandsOnFile ours(oursPath);
    const int repeats = sizes.insertFiftyRepeats;
    const auto oursSide = [&] {
        return SecondsOf([&] {
                   for (int i = 0; i < repeats; ++i) ours.commands.InsertFifty();
               }) /
               repeats;
    };
    // The raw transaction with the layer's setting; `readOthersCommits` adds
    // what the layer's promise to see every other program's commit costs the
    // engine: the count of others' commits read before the connection closes.
    const auto rawSide = [&](bool readOthersCommits) {
        return SecondsOf([&] {
                   for (int i = 0; i < repeats; ++i) {
                       benchraw::Db db = benchraw::Open(rawPath);
                       benchraw::SetSynchronous(db.get(), "EXTRA");
                       benchraw::InsertNumbers(db.get(), kInsert, commands::TestCommands::kRowsToInsert);
                       if (readOthersCommits) benchraw::Execute(db.get(), "PRAGMA data_version");
                   }
               }) /
               repeats;
    };
    const std::string where = testsupport::MemoryFolder().string();
    const Medians same = Interleaved(sizes.rounds, oursSide, [&] { return rawSide(true); });
    PrintRow("\"insert 50\" end to end on a file in " + where +
                 " (no sync cost) vs the raw 50-row transaction that also reads the count of others' commits before "
                 "it closes, as the layer must to see every other program's commit",
             FormatSeconds(same.ours), FormatSeconds(same.baseline), FormatRatio(same.Ratio()), "<= 1.10x");
    const Medians plain = Interleaved(sizes.rounds, oursSide, [&] { return rawSide(false); });
    PrintRow("the same \"insert 50\" vs the raw 50-row transaction alone", FormatSeconds(plain.ours),
             FormatSeconds(plain.baseline), FormatRatio(plain.Ratio()), "");
}

// What the user waits for, syncs included, on a rollback-journal file on
// disk: the layer syncs the folder after a commit's journal is deleted
// (synchronous=EXTRA), so that a power cut cannot bring the journal back and
// undo a commit reported done. Against the raw engine with the same setting,
// and with its default (FULL), which leaves that commit to chance.
void DurableCommitsOnDisk(const Sizes& sizes) {
    testsupport::TempDir dir;
    const std::string oursPath = dir.File("ours.s3db");
    const std::string rawPath = dir.File("raw.s3db");
    for (const std::string& path : {oursPath, rawPath})
        testsupport::SqliteFile(path).Exec("CREATE TABLE adm (f_user TEXT)");
    CommandsOnFile ours(oursPath);
    const int rows = commands::TestCommands::kRowsToInsert;
    struct Baseline {
        const char* level;
        const char* insertRow;
        const char* clearRow;
        const char* target;
    };
    const Baseline baselines[] = {
        {"EXTRA",
         "\"insert 50\" end to end on disk (rollback journal, waits included) vs the raw 50-row transaction with "
         "the same synchronous=EXTRA",
         "\"clear data\" of 50 rows on disk, the same way, vs the raw DELETE with synchronous=EXTRA", "<= 1.10x"},
        {"FULL", "the same \"insert 50\" vs the raw engine's default synchronous=FULL (what the folder sync costs)",
         "the same \"clear data\" vs the raw engine's default synchronous=FULL", ""},
    };
    benchraw::Db raw = benchraw::Open(rawPath);
    for (const Baseline& baseline : baselines) {
        const Medians insert = Interleaved(
            sizes.rounds, [&] { return benchtable::WallSecondsOf([&] { ours.commands.InsertFifty(); }); },
            [&] {
                return benchtable::WallSecondsOf([&] {
                    benchraw::Db db = benchraw::Open(rawPath);
                    benchraw::SetSynchronous(db.get(), baseline.level);
                    benchraw::InsertNumbers(db.get(), kInsert, rows);
                });
            });
        PrintRow(baseline.insertRow, FormatSeconds(insert.ours), FormatSeconds(insert.baseline),
                 FormatRatio(insert.Ratio()), baseline.target);
    }
    for (const Baseline& baseline : baselines) {
        // The rows to delete go in untimed.
        const Medians clear = Interleaved(
            sizes.rounds,
            [&] {
                ours.commands.InsertFifty();
                return benchtable::WallSecondsOf([&] { ours.commands.ClearData(); });
            },
            [&] {
                benchraw::SetSynchronous(raw.get(), baseline.level);
                benchraw::InsertNumbers(raw.get(), kInsert, rows);
                return benchtable::WallSecondsOf(
                    [&] { benchraw::Execute(raw.get(), commands::TestCommands::kDeleteText); });
            });
        PrintRow(baseline.clearRow, FormatSeconds(clear.ours), FormatSeconds(clear.baseline),
                 FormatRatio(clear.Ratio()), baseline.target);
    }
}

void FirstRowsAndLoad(const Sizes& sizes) {
    const benchtable::LargeAndSmallTables tables(sizes.largeRows, sizes.smallRows);
    const std::string& largePath = tables.large;
    const std::string& smallPath = tables.small;
    const double fileBytes = static_cast<double>(std::filesystem::file_size(largePath));

    LayerQuery large(largePath);
    LayerQuery small(smallPath);
    benchraw::Db raw = benchraw::Open(largePath);
    const auto first = static_cast<std::size_t>(sizes.firstRows);
    const int repeats = sizes.repeats;
    auto oursFirstRows = [&](LayerQuery& layer) {
        return [&layer, first, repeats] {
            return SecondsOf([&] {
                       for (int i = 0; i < repeats; ++i) g_sink = LayerFirstRows(layer.query, first);
                   }) / repeats;
        };
    };

    const Medians firstRows = Interleaved(sizes.rounds, oursFirstRows(large), [&] {
        return SecondsOf([&] {
                   for (int i = 0; i < repeats; ++i) g_sink = benchraw::ReadAsText(raw.get(), kSelect, first);
               }) / repeats;
    });
    PrintRow("SetSQL + Open + read the first " + std::to_string(first) + " rows vs raw prepare + " +
                 std::to_string(first) + " steps",
             FormatSeconds(firstRows.ours), FormatSeconds(firstRows.baseline), FormatRatio(firstRows.Ratio()),
             "<= 2.00x");

    const Medians scaling = Interleaved(sizes.rounds, oursFirstRows(large), oursFirstRows(small));
    PrintRow("the same on " + FormatThousands(sizes.largeRows) + " rows vs on " + FormatThousands(sizes.smallRows) +
                 " rows",
             FormatSeconds(scaling.ours), FormatSeconds(scaling.baseline), FormatRatio(scaling.Ratio()), "<= 1.50x");

    const Medians load = Interleaved(
        sizes.longRounds,
        [&] {
            const double seconds = SecondsOf([&] { LayerReadAll(large.query); });
            large.query.Close();
            return seconds;
        },
        [&] {
            return SecondsOf([&] {
                g_sink = benchraw::ReadAsText(raw.get(), kSelect, std::numeric_limits<std::size_t>::max());
            });
        });
    PrintRow("reading all " + FormatThousands(sizes.largeRows) + " rows (3 columns, " + FormatMegabytes(fileBytes) +
                 " file) into the result store vs raw stepping that reads every column as text",
             FormatSeconds(load.ours), FormatSeconds(load.baseline), FormatRatio(load.Ratio()), "<= 1.50x");

    // In the rounds above the store may reuse memory an earlier round gave
    // back; the first "all" of a program fills memory it has never touched.
    const Medians firstLoad = Interleaved(
        sizes.longRounds, [&] { return FirstReadInFreshProcess("layer", largePath); },
        [&] { return FirstReadInFreshProcess("raw", largePath); });
    PrintRow("the same, each read the first one of a fresh process", FormatSeconds(firstLoad.ours),
             FormatSeconds(firstLoad.baseline), FormatRatio(firstLoad.Ratio()), "<= 1.50x");

    // A fresh process per reading: nothing earlier runs left behind counts.
    const auto storeGrowth = [&](const std::string& path) {
        std::vector<double> growths;
        for (int round = 0; round < std::max(1, sizes.longRounds / 2); ++round) {
            std::unique_ptr<LayerQuery> child;  // the child's own connection, opened before the first reading
            growths.push_back(benchtable::ResidentGrowthInChild([&] { child = std::make_unique<LayerQuery>(path); },
                                                                [&] { LayerReadAll(child->query); }));
        }
        return benchtable::Median(growths);
    };
    const auto memoryRow = [&](const std::string& what, double growth, double bytes) {
        char perRow[64];
        std::snprintf(perRow, sizeof perRow, " (%.1f bytes/row)", growth / static_cast<double>(sizes.largeRows));
        PrintRow(what, FormatMegabytes(growth) + perRow, FormatMegabytes(bytes) + " file", FormatRatio(growth / bytes),
                 "<= 1.50x");
    };
    memoryRow("memory growth of that full store vs the database file's size", storeGrowth(largePath), fileBytes);
    // The program's own table: an integer key and one short text.
    const std::string narrowPath = tables.dir.File("narrow.s3db");
    testsupport::CreateNumberedSampleDatabase(narrowPath, sizes.largeRows);
    memoryRow("the same on " + FormatThousands(sizes.largeRows) +
                  " rows of 2 columns (id INTEGER PRIMARY KEY, f_user TEXT)",
              storeGrowth(narrowPath), static_cast<double>(std::filesystem::file_size(narrowPath)));

    // Before the program first writes to a file it runs the engine's quick
    // check over all of it; later writes skip it while nobody else has
    // changed the file. A first "insert 50" of a fresh program against the
    // next one of the same program.
    const Medians writeCheck = Interleaved(
        sizes.longRounds,
        [&] {
            CommandsOnFile fresh(largePath);
            return SecondsOf([&] { fresh.commands.InsertFifty(); });
        },
        [&] {
            CommandsOnFile warm(largePath);
            warm.commands.InsertFifty();
            return SecondsOf([&] { warm.commands.InsertFifty(); });
        });
    PrintRow("the first \"insert 50\" to that file, which checks the whole file first, vs the next one",
             FormatSeconds(writeCheck.ours), FormatSeconds(writeCheck.baseline), FormatRatio(writeCheck.Ratio()),
             "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0) return RunProbe(argc, argv);
    const Sizes sizes = benchtable::SmokeRun(argc, argv) ? SmokeSizes() : Sizes();
    ParameterisedInserts(sizes);
    InsertFiftyInMemory(sizes);
    DurableCommitsOnDisk(sizes);
    FirstRowsAndLoad(sizes);
    return 0;
}
