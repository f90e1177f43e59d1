// For comparison only: Qt's own SQL model reading the same large table as
// the layer's full-load row, against the same raw stepping. Rows for the
// table of ./build.sh bench (format: BenchTable.h).
//   build-bench/bench/qtsql_peer [--smoke]

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQueryModel>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "RawSqlite.h"
#include "support/SampleDatabase.h"
#include "support/TempDir.h"

namespace {

// Same statement for both sides, so the model and the raw loop read identical rows.
constexpr const char* kSelect = "select * from adm";
// Volatile, so the compiler must perform each store and can't drop the reads that produce the
// value.
volatile std::size_t g_sink;

// One Qt connection of its own name per use, removed with it.
class QtConnection {
public:
    // The counter is raised before use, giving peer1, peer2 and so on. Qt replaces an existing
    // connection when addDatabase gets its name again, so names must not repeat.
    explicit QtConnection(const std::string& path) : name_("peer" + QString::number(++count_)) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name_);
        db.setDatabaseName(QString::fromStdString(path));
        if (!db.open()) throw std::runtime_error("Qt cannot open the database");
    }
    ~QtConnection() {
        {
            // The inner block destroys this handle before removeDatabase runs; Qt warns that a
            // connection is still in use if a handle outlives it. The false argument keeps the
            // lookup from reopening a closed connection.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase Database() const { return QSqlDatabase::database(name_, false); }

private:
    static inline int count_ = 0;
    QString name_;
};

// setQuery loads only a first batch on a driver that can't report the result size, so the loop
// fetches until nothing is left. Only then is rowCount the full number of rows.
std::size_t LoadModel(QSqlQueryModel& model, const QSqlDatabase& db) {
    model.setQuery(kSelect, db);
    while (model.canFetchMore()) model.fetchMore();
    return static_cast<std::size_t>(model.rowCount());
}

}  // namespace

int main(int argc, char** argv) {
    // Qt needs an application object before it loads the SQL driver plugin.
    QCoreApplication application(argc, argv);
    const bool smoke = benchtable::SmokeRun(argc, argv);
    const long rows = smoke ? 3000 : 1000000;
    const int rounds = smoke ? 1 : 5;

    testsupport::TempDir dir;
    const std::string path = dir.File("large.s3db");
    std::fprintf(stderr, "creating a table of %ld rows...\n", rows);
    testsupport::CreateLargeTable(path, rows);
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path));

    benchraw::Db raw = benchraw::Open(path);
    const benchtable::Medians load = benchtable::Interleaved(
        rounds,
        [&] {
            // Opened outside the timed part. The model is declared after the connection, so it is
            // destroyed first and releases its query before the connection is removed.
            QtConnection connection(path);
            QSqlQueryModel model;
            return benchtable::SecondsOf([&] { g_sink = LoadModel(model, connection.Database()); });
        },
        [&] {
            return benchtable::SecondsOf(
                [&] { g_sink = benchraw::ReadAsText(raw.get(), kSelect, std::numeric_limits<std::size_t>::max()); });
        });
    benchtable::PrintRow("peer for comparison: Qt's QSqlQueryModel fetching the same rows vs raw stepping",
                         benchtable::FormatSeconds(load.ours), benchtable::FormatSeconds(load.baseline),
                         benchtable::FormatRatio(load.Ratio()), "");

    std::vector<double> growths;
    // 5 rounds give 2 samples; a smoke run's 1 / 2 is 0, which max raises to 1.
    for (int round = 0; round < std::max(1, rounds / 2); ++round) {
        // Both stay null until the first callback fills them, which keeps the cost of opening out
        // of the measured growth. Declaration order again destroys the model before its
        // connection.
        std::unique_ptr<QtConnection> connection;
        std::unique_ptr<QSqlQueryModel> model;
        growths.push_back(benchtable::ResidentGrowthInChild(
            [&] {
                connection = std::make_unique<QtConnection>(path);
                model = std::make_unique<QSqlQueryModel>();
            },
            [&] { g_sink = LoadModel(*model, connection->Database()); }));
    }
    const double growth = benchtable::Median(growths);
    char perRow[64];
    // Growth is in bytes: 150,000,000 over 1,000,000 rows would print 150 bytes/row.
    std::snprintf(perRow, sizeof perRow, " (%.0f bytes/row)", growth / static_cast<double>(rows));
    benchtable::PrintRow("peer for comparison: QSqlQueryModel's memory growth vs the database file's size",
                         benchtable::FormatMegabytes(growth) + perRow, benchtable::FormatMegabytes(fileBytes) + " file",
                         benchtable::FormatRatio(growth / fileBytes), "");
    return 0;
}
