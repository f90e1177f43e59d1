// Figures for the paths a user waits on: the first screen of "all" on a large
// table, reading the rest of it, and "insert 50".
//   build/bench/dbaccess_bench

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "CommandsOnFile.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace {

// One database file per row count, made once and kept for the whole run.
class LargeTable {
public:
    explicit LargeTable(long rows) { testsupport::CreateLargeTable(path, rows); }
    testsupport::TempDir dir;
    std::string path = dir.File("test.s3db");
};

LargeTable& TableOf(long rows) {
    static std::map<long, std::unique_ptr<LargeTable>> tables;
    auto& table = tables[rows];
    if (!table) table = std::make_unique<LargeTable>(rows);
    return *table;
}

// A query on "select * from adm" over its own connection.
struct SelectAll {
    explicit SelectAll(const std::string& path) {
        connection.SetDatabase(path);
        query.SetConnection(&connection);
        query.SetSQL("select * from adm");
    }
    dbaccess::TZConnection connection;
    dbaccess::TZQuery query;
};

// "all": open the query and read its first batch. Should not grow with the table.
void BM_OpenFirstBatch(benchmark::State& state) {
    SelectAll select(TableOf(state.range(0)).path);
    dbaccess::TZQuery& query = select.query;
    for (auto _ : state) {
        query.Close();
        query.Open();
        benchmark::DoNotOptimize(query.RecordCount());
    }
}
BENCHMARK(BM_OpenFirstBatch)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Scrolling to the end: every row read into the result set.
void BM_FetchAll(benchmark::State& state) {
    SelectAll select(TableOf(state.range(0)).path);
    dbaccess::TZQuery& query = select.query;
    for (auto _ : state) {
        query.Close();
        query.Open();
        while (query.CanFetchMore()) query.FetchMore();
        benchmark::DoNotOptimize(query.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FetchAll)->Arg(1000000)->Unit(benchmark::kMillisecond);

// "insert 50" end to end, including the durable commit.
void BM_InsertFifty(benchmark::State& state) {
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    testsupport::SqliteFile(path).Exec("CREATE TABLE adm (f_user TEXT)");
    CommandsOnFile ours(path);
    for (auto _ : state) ours.commands.InsertFifty();
}
BENCHMARK(BM_InsertFifty)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
