// What the user waits for on the first write to a large file, which the
// program checks whole before writing: whether the window keeps answering,
// and what the check costs per gigabyte. Rows for the table of
// ./build.sh bench (format: BenchTable.h).
//   build-bench/bench/first_write_bench           a 1 GB file
//   build-bench/bench/first_write_bench --smoke   a small one, one round
//
// The window's answer is measured as WindowAnswer.h says.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include "BenchTable.h"
#include "WindowAnswer.h"
#include "support/AnsweredBoxes.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"
#include "ui/window/Unit1.h"

namespace {

using benchtable::FormatRatio;
using benchtable::FormatSeconds;
using benchtable::Median;
using benchtable::PrintRow;

constexpr double kGigabyte = 1e9;

struct Sizes {
    long fillerRows = 1000000;  // of about 1,000 bytes each
    int rounds = 3;
};

struct FirstInsert {
    double wallSeconds = 0;         // click to "OK"
    double longestWaitSeconds = 0;  // for the window's answer meanwhile
};

// A new window on `path` (so nothing is known of the file yet), then "insert 50".
FirstInsert TimeFirstInsert(const std::string& path) {
    testsupport::AnsweredBoxes boxes([](const testsupport::SeenBox& box) {
        std::fprintf(stderr, "a message box said: %s\n", box.text.toUtf8().constData());
        std::_Exit(2);
    });
    TForm1 form(path);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "the window was never shown\n");
    QTest::qWait(100);
    FirstInsert result;
    {
        benchtable::Pinger pinger;
        QTest::qWait(120);  // the pings reach the window before the click
        result.wallSeconds = benchtable::WallSecondsOf([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
        QTest::qWait(120);  // and the last one after it
        result.longestWaitSeconds = pinger.LongestWaitSeconds();
    }
    if (form.Label2->text() != "OK") {
        std::fprintf(stderr, "\"insert 50\" ended with %s\n", form.Label2->text().toUtf8().constData());
        std::_Exit(2);
    }
    return result;
}

// The engine's own quick check of the file, with nothing of the program around it.
double TimeRawCheck(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const double seconds = benchtable::WallSecondsOf([&] {
        if (sqlite3_exec(db, "PRAGMA quick_check(1)", nullptr, nullptr, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "quick_check: %s\n", sqlite3_errmsg(db));
    });
    sqlite3_close(db);
    return seconds;
}

void MakeFiles(const Sizes& sizes, const std::string& large, const std::string& small) {
    testsupport::CreateSampleDatabase(small, {});
    testsupport::CreateSampleDatabase(large, {});
    testsupport::SqliteFile(large).Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                                        "CREATE TABLE filler (x BLOB);" +
                                        testsupport::NumberedRowsSql("filler (x)", "randomblob(1000)",
                                                                     sizes.fillerRows) +
                                        "; COMMIT; PRAGMA journal_mode=DELETE;");
}

double FileBytes(const std::string& path) {
    testsupport::SqliteFile file(path);
    return std::stod(file.Column("PRAGMA page_count").at(0)) * std::stod(file.Column("PRAGMA page_size").at(0));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Sizes sizes;
    if (benchtable::SmokeRun(argc, argv)) sizes = Sizes{2000, 1};
    testsupport::TempDir dir;
    const std::string large = dir.File("large.s3db");
    const std::string small = dir.File("small.s3db");
    std::fprintf(stderr, "first_write_bench: making a file of %ld rows beside adm\n", sizes.fillerRows);
    MakeFiles(sizes, large, small);
    const double largeBytes = FileBytes(large);

    std::vector<double> largeWaits, smallWaits, largeInserts, smallInserts, rawChecks;
    for (int round = 0; round < sizes.rounds; ++round) {
        const FirstInsert onLarge = TimeFirstInsert(large);
        const FirstInsert onSmall = TimeFirstInsert(small);
        largeWaits.push_back(onLarge.longestWaitSeconds);
        smallWaits.push_back(onSmall.longestWaitSeconds);
        largeInserts.push_back(onLarge.wallSeconds);
        smallInserts.push_back(onSmall.wallSeconds);
        rawChecks.push_back(TimeRawCheck(large));
    }
    const std::string size = benchtable::FormatMegabytes(largeBytes);
    const double largeWait = Median(largeWaits);
    const double smallWait = Median(smallWaits);
    PrintRow("the longest wait for the window's answer (an event posted every 50 ms) during the first \"insert 50\": " +
                 size + " file vs 50-row file",
             FormatSeconds(largeWait), FormatSeconds(smallWait), FormatRatio(largeWait / smallWait),
             "ours <= 250 ms");
    const double checkPerGigabyte = (Median(largeInserts) - Median(smallInserts)) / (largeBytes / kGigabyte);
    const double rawPerGigabyte = Median(rawChecks) / (largeBytes / kGigabyte);
    PrintRow("the check before the first write, per GB (the first \"insert 50\" on the " + size +
                 " file less that on the 50-row file) vs the engine's quick check alone",
             FormatSeconds(checkPerGigabyte), FormatSeconds(rawPerGigabyte),
             FormatRatio(checkPerGigabyte / rawPerGigabyte), "<= 1.10x");
    return 0;
}
