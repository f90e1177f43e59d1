// The window's grid drawn off screen, on a large table and on a huge cell:
// rows for the table of ./build.sh bench (format: BenchTable.h).
//   build-bench/bench/grid_bench           full sizes
//   build-bench/bench/grid_bench --smoke   tiny sizes, one round

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <malloc.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>

#include "BenchTable.h"
#include "RawSqlite.h"
#include "dbaccess/TZQuery.h"
#include "ui/Unit1.h"

namespace {

using benchtable::FormatMegabytes;
using benchtable::FormatRatio;
using benchtable::FormatSeconds;
using benchtable::Interleaved;
using benchtable::Medians;
using benchtable::PrintRow;

struct Sizes {
    long largeRows = 1000000;
    long smallRows = 50;
    long hugeCellBytes = 50'000'000;
    int rounds = 7;
    int lockRounds = 3;
    int keyPresses = 10;  // per side and round
};

Sizes SmokeSizes() {
    Sizes sizes;
    sizes.largeRows = 3000;
    sizes.hugeCellBytes = 1'000'000;
    sizes.rounds = 1;
    sizes.lockRounds = 1;
    sizes.keyPresses = 2;
    return sizes;
}

constexpr int kWaitMs = 600000;

// Times come from benchtable::SecondsOf, as in the table's other rows; the
// window, its event loop included, runs on this one thread.

// A failing command would wait for its message box for ever: close any box
// and report it.
class BoxCloser : public QObject {
public:
    BoxCloser() {
        connect(&poll_, &QTimer::timeout, this, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                std::fprintf(stderr, "a message box said: %s\n", box->text().toUtf8().constData());
                box->done(QMessageBox::Ok);
            }
        });
        poll_.start(50);
    }

private:
    QTimer poll_;
};

// Notes when the watched widget gets a paint event.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& widget) : widget_(widget) { widget_.installEventFilter(this); }
    ~PaintWatch() override { widget_.removeEventFilter(this); }
    bool Painted() const { return painted_; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    QWidget& widget_;
    bool painted_ = false;
};

// Turns of the event loop, one at a time, until `done` holds.
void RunUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents();
}

// The window on `database`, shown, with "Connect" pointing it there.
std::unique_ptr<TForm1> ShownForm(const std::string& database) {
    auto form = std::make_unique<TForm1>(database);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) std::fprintf(stderr, "the window was never shown\n");
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    return form;
}

// Seconds from the click on "all" until the grid has painted its first screen.
double SecondsToFirstScreen(TForm1& form) {
    PaintWatch watch(*form.DBGrid1->viewport());
    return benchtable::SecondsOf([&] {
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        // The paint is done once the turn that delivered it has ended.
        RunUntil([&] { return watch.Painted(); });
    });
}

void FirstScreen(const Sizes& sizes, const std::string& largePath, const std::string& smallPath) {
    auto large = ShownForm(largePath);
    auto small = ShownForm(smallPath);
    // "Connect" after each side closes the query: no idle reading is left to
    // run during the other side's turn.
    auto side = [](TForm1& form) {
        return [&form] {
            const double seconds = SecondsToFirstScreen(form);
            QTest::mouseClick(form.Button3, Qt::LeftButton);
            return seconds;
        };
    };
    const Medians m = Interleaved(sizes.rounds, side(*large), side(*small));
    PrintRow("\"all\" to the first painted screen: " + std::to_string(sizes.largeRows) + " rows vs " +
                 std::to_string(sizes.smallRows) + " rows (offscreen)",
             FormatSeconds(m.ours), FormatSeconds(m.baseline), FormatRatio(m.Ratio()), "<= 1.20x");
}

void LockReleased(const Sizes& sizes, const std::string& largePath) {
    auto form = ShownForm(largePath);
    benchraw::Db raw = benchraw::Open(largePath);
    volatile std::size_t sink = 0;
    const Medians m = Interleaved(
        sizes.lockRounds,
        [&] {
            const double seconds = benchtable::SecondsOf([&] {
                QTest::mouseClick(form->Button2, Qt::LeftButton);
                // The query ends its engine statement, and with it the read lock, after its last row.
                RunUntil([&] { return !form->zq1.CanFetchMore(); });
            });
            QTest::mouseClick(form->Button3, Qt::LeftButton);
            return seconds;
        },
        [&] { return benchtable::SecondsOf([&] { sink = benchraw::ReadAsText(raw.get(), "select * from adm", SIZE_MAX); }); });
    PrintRow("\"all\" on " + std::to_string(sizes.largeRows) +
                 " rows of 3 columns until the read lock is released (idle reading) vs raw read of every row",
             FormatSeconds(m.ours), FormatSeconds(m.baseline), FormatRatio(m.Ratio()), "ours <= 1.5 s");
}

void MemoryAfterReading(const Sizes& sizes, const std::string& largePath) {
    auto form = ShownForm(largePath);
    malloc_trim(0);
    const double before = benchtable::ResidentBytes();
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    RunUntil([&] { return !form->zq1.CanFetchMore(); });
    QCoreApplication::processEvents();
    malloc_trim(0);
    const double after = benchtable::ResidentBytes();
    PrintRow("resident memory once \"all\" on " + std::to_string(sizes.largeRows) +
                 " rows has read them all vs the window before \"all\"",
             FormatMegabytes(after), FormatMegabytes(before), FormatRatio(after / before), "");
}

// adm with `rows` rows, row 2's f_user being a text of `bytes` bytes (a short
// first line, then '0's).
void CreateTableWithOneCell(const std::string& path, long rows, long bytes) {
    benchraw::Db db = benchraw::Open(path);
    benchraw::Exec(db.get(),
                   "CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT, note TEXT);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(rows) +
                       ") INSERT INTO adm SELECT i, i, 'row number ' || i FROM n;"
                       "UPDATE adm SET f_user = substr('first line' || char(10) || hex(zeroblob(" +
                       std::to_string(bytes / 2 + 8) + ")), 1, " + std::to_string(bytes) + ") WHERE id = 2;");
}

void HugeCell(const Sizes& sizes, const benchraw::ScratchDir& dir) {
    const std::string hugePath = dir.File("huge.s3db");
    const std::string shortPath = dir.File("short.s3db");
    CreateTableWithOneCell(hugePath, sizes.smallRows, sizes.hugeCellBytes);
    CreateTableWithOneCell(shortPath, sizes.smallRows, 20);
    const std::string size = FormatMegabytes(static_cast<double>(sizes.hugeCellBytes));

    // Memory first, while nothing else has been read.
    {
        auto form = ShownForm(hugePath);
        malloc_trim(0);
        const double before = benchtable::ResidentBytes();
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        RunUntil([&] { return !form->zq1.CanFetchMore(); });
        form->DBGrid1->viewport()->repaint();
        malloc_trim(0);
        const double growth = benchtable::ResidentBytes() - before;
        PrintRow("resident memory growth of \"all\" with one " + size + " text cell vs the cell's size", FormatMegabytes(growth),
                 size, FormatRatio(growth / static_cast<double>(sizes.hugeCellBytes)), "< 2.00x");
    }

    auto huge = ShownForm(hugePath);
    auto plain = ShownForm(shortPath);
    // The engine alone needs a good part of the time to gather the cell's pages.
    benchraw::Db raw = benchraw::Open(hugePath);
    volatile std::size_t sink = 0;
    const Medians all = Interleaved(
        sizes.rounds, [&] { return SecondsToFirstScreen(*huge); },
        [&] { return benchtable::SecondsOf([&] { sink = benchraw::ReadAsText(raw.get(), "select * from adm", SIZE_MAX); }); });
    PrintRow("\"all\" to the first painted screen with one " + size +
                 " text cell vs the engine alone reading the same rows",
             FormatSeconds(all.ours), FormatSeconds(all.baseline), FormatRatio(all.Ratio()), "ours < 100 ms");

    // Down onto the huge cell and Up off it again, each press painted at once.
    const int presses = sizes.keyPresses;
    auto keySide = [presses](TForm1& form) {
        return [&form, presses] {
            QTableView& grid = *form.DBGrid1;
            grid.setFocus(Qt::OtherFocusReason);
            grid.setCurrentIndex(grid.model()->index(0, 1));
            return benchtable::SecondsOf([&] {
                       for (int n = 0; n < presses; ++n) {
                           QTest::keyClick(&grid, n % 2 == 0 ? Qt::Key_Down : Qt::Key_Up);
                           grid.viewport()->repaint();
                       }
                   }) /
                   presses;
        };
    };
    const Medians keys = Interleaved(sizes.rounds, keySide(*huge), keySide(*plain));
    PrintRow("a key press moving onto and off a " + size + " text cell, painted, vs over a short cell",
             FormatSeconds(keys.ours), FormatSeconds(keys.baseline), FormatRatio(keys.Ratio()), "ours < 100 ms");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const Sizes sizes = benchtable::SmokeRun(argc, argv) ? SmokeSizes() : Sizes();
    QApplication application(argc, argv);
    BoxCloser boxes;

    benchraw::ScratchDir dir;
    const std::string largePath = dir.File("large.s3db");
    const std::string smallPath = dir.File("small.s3db");
    std::fprintf(stderr, "creating a table of %ld rows...\n", sizes.largeRows);
    benchraw::CreateLargeTable(largePath, sizes.largeRows);
    benchraw::CreateLargeTable(smallPath, sizes.smallRows);

    MemoryAfterReading(sizes, largePath);
    FirstScreen(sizes, largePath, smallPath);
    LockReleased(sizes, largePath);
    HugeCell(sizes, dir);
    return 0;
}
