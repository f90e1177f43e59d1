// The window's grid drawn off screen, on a large table and on long cells (a
// 50 MB text, blob and one-line text, through "all", the editor keys and "all"
// again): rows for the table of ./build.sh bench (format: BenchTable.h).
//   build-bench/bench/grid_bench           full sizes
//   build-bench/bench/grid_bench --smoke   tiny sizes, one round
//   build-bench/bench/grid_bench --probe memory DATABASE   what "all" adds to a fresh process

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>
#include <sqlite3.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "BenchTable.h"
#include "FreshProcess.h"
#include "LargeAndSmallTables.h"
#include "RawSqlite.h"
#include "dbaccess/TZQuery.h"
#include "support/AnsweredBoxes.h"
#include "support/ChildProcess.h"
#include "support/PaintWatch.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"
#include "ui/window/Unit1.h"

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
    int memoryRounds = 3;  // fresh processes per memory row
};

Sizes SmokeSizes() {
    Sizes sizes;
    sizes.largeRows = 3000;
    sizes.hugeCellBytes = 1'000'000;
    sizes.rounds = 1;
    sizes.lockRounds = 1;
    sizes.keyPresses = 2;
    sizes.memoryRounds = 1;
    return sizes;
}

constexpr int kWaitMs = 600000;

// Times come from benchtable::SecondsOf, as in the table's other rows; the
// window, its event loop included, runs on this one thread.

using testsupport::PaintWatch;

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
    // Processor time only, both windows in this process; first_screen_bench
    // has the wall-clock time the user waits, one window per process.
    PrintRow("\"all\" to the first painted screen: " + std::to_string(sizes.largeRows) + " rows vs " +
                 std::to_string(sizes.smallRows) + " rows (offscreen, processor time, both windows in one process)",
             FormatSeconds(m.ours), FormatSeconds(m.baseline), FormatRatio(m.Ratio()), "");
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

// --probe memory DATABASE, in a fresh process: what "all" then Ctrl+End adds
// to the whole process's resident memory once every row is read (the result
// store, the grid and the view's bookkeeping, the engine's page cache), in
// bytes on standard output.
int MemoryProbe(const std::string& database) {
    auto form = ShownForm(database);
    QCoreApplication::processEvents();
    malloc_trim(0);
    const double before = benchtable::ResidentBytes();
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    RunUntil([&] { return !form->zq1.CanFetchMore(); });
    form->DBGrid1->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(form->DBGrid1, Qt::Key_End, Qt::ControlModifier);
    RunUntil([&] { return !form->zq1.CanFetchMore(); });
    QCoreApplication::processEvents();
    malloc_trim(0);
    std::printf("%.0f\n", benchtable::ResidentBytes() - before);
    return 0;
}

void MemoryOfAShownTable(const Sizes& sizes, const std::string& database, const std::string& shape) {
    const double fileBytes = static_cast<double>(std::filesystem::file_size(database));
    std::vector<double> growths;
    for (int round = 0; round < std::max(1, sizes.memoryRounds); ++round)
        growths.push_back(std::stod(benchtable::RunThisExecutable({"--probe", "memory", database})));
    const double growth = benchtable::Median(growths);
    char perRow[64];
    std::snprintf(perRow, sizeof perRow, " (%.1f bytes/row)", growth / static_cast<double>(sizes.largeRows));
    PrintRow("what \"all\" then Ctrl+End adds to the whole process (result store, grid, page cache), " +
                 benchtable::FormatThousands(sizes.largeRows) + " rows of " + shape + ", fresh process each, vs the file's size",
             FormatMegabytes(growth) + perRow, FormatMegabytes(fileBytes) + " file", FormatRatio(growth / fileBytes),
             "<= 1.50x");
}

// Typing a letter on a cell the grid cannot edit (here: cached updates off)
// once every row is read: the view's own search for a row starting with the
// letter would read every row's text.
void TypingOnACellThatCannotBeEdited(const Sizes& sizes, const std::string& largePath, const std::string& smallPath) {
    const auto side = [](TForm1& form) {
        return [&form] {
            QTableView& grid = *form.DBGrid1;
            grid.setFocus(Qt::OtherFocusReason);
            grid.setCurrentIndex(grid.model()->index(0, 1));
            return benchtable::SecondsOf([&] {
                QTest::keyClicks(&grid, "x");
                QCoreApplication::processEvents();
            });
        };
    };
    auto large = ShownForm(largePath);
    auto small = ShownForm(smallPath);
    for (TForm1* form : {large.get(), small.get()}) {
        form->zq1.SetCachedUpdates(false);
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        form->DBGrid1->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(form->DBGrid1, Qt::Key_End, Qt::ControlModifier);
    }
    const Medians m = Interleaved(sizes.rounds, side(*large), side(*small));
    PrintRow("typing a letter on a cell the grid cannot edit, " + std::to_string(sizes.largeRows) + " rows read vs " +
                 std::to_string(sizes.smallRows) + " rows",
             FormatSeconds(m.ours), FormatSeconds(m.baseline), FormatRatio(m.Ratio()), "ours < 100 ms");
}

// adm with `rows` rows, row 2's f_user being the value of `valueSql`.
void CreateTableWithOneCell(const std::string& path, long rows, const std::string& valueSql) {
    testsupport::CreateLargeTable(path, rows);
    testsupport::SqliteFile(path).Exec("UPDATE adm SET f_user = " + valueSql + " WHERE id = 2");
}

// The shapes a long cell comes in, each `bytes` long.
struct LongCell {
    const char* name;
    std::string (*valueSql)(long bytes);
};

std::string Zeros(long bytes) {
    return "substr(hex(zeroblob(" + std::to_string(bytes / 2 + 8) + ")), 1, " + std::to_string(bytes) + ")";
}

const LongCell kLongCells[] = {
    {"text cell (a short first line, then one long line)",
     [](long bytes) { return "substr('first line' || char(10) || " + Zeros(bytes) + ", 1, " + std::to_string(bytes) + ")"; }},
    {"blob", [](long bytes) { return "zeroblob(" + std::to_string(bytes) + ")"; }},
    {"text cell of one line without a break", [](long bytes) { return Zeros(bytes); }},
};

// What the user does on the cell, in this order, each step timed on its own.
enum Step { kAll, kMoveOnto, kDoubleClick, kEscape, kF2, kTyping, kEnter, kAllAgain, kSteps };
using StepTimes = std::array<double, kSteps>;

// Until the turn is over: queued events, editors closed and deleted, the grid painted.
void Settle(QTableView& grid) {
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    grid.viewport()->repaint();
}

// The keyboard's focus: the grid, or an editor open on it.
QWidget& Focus(QTableView& grid) {
    QWidget* focus = QApplication::focusWidget();
    return focus ? *focus : grid;
}

bool EditorOpen(QTableView& grid) {
    for (const QLineEdit* editor : grid.viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible()) return true;
    return false;
}

// Every step on row 2's f_user of the form's database, from "Connect" on.
// On a long cell no editor may open; `cellIsLong` says which side this is.
StepTimes TimeSteps(TForm1& form, bool cellIsLong) {
    QTableView& grid = *form.DBGrid1;
    StepTimes times{};
    const auto time = [&](Step step, const std::function<void()>& input) {
        times[step] = benchtable::SecondsOf([&] {
            input();
            Settle(grid);
        });
        if (cellIsLong && EditorOpen(grid))
            std::fprintf(stderr, "an editor opened on the long cell (step %d)\n", static_cast<int>(step));
    };
    form.activateWindow();  // keys go where the user's would: the grid or its editor
    if (!QTest::qWaitForWindowActive(&form)) std::fprintf(stderr, "the window never became active\n");
    QTest::mouseClick(form.Button3, Qt::LeftButton);  // "all" starts from a closed query
    times[kAll] = SecondsToFirstScreen(form);
    grid.setFocus(Qt::OtherFocusReason);
    grid.setCurrentIndex(grid.model()->index(0, 1));
    Settle(grid);
    time(kMoveOnto, [&] { QTest::keyClick(&grid, Qt::Key_Down); });
    const QPoint cell = grid.visualRect(grid.model()->index(1, 1)).center();
    time(kDoubleClick, [&] {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell);
    });
    time(kEscape, [&] { QTest::keyClick(&Focus(grid), Qt::Key_Escape); });
    time(kF2, [&] { QTest::keyClick(&grid, Qt::Key_F2); });
    QTest::keyClick(&Focus(grid), Qt::Key_Escape);
    Settle(grid);
    time(kTyping, [&] { QTest::keyClicks(&grid, "x"); });
    time(kEnter, [&] { QTest::keyClick(&Focus(grid), Qt::Key_Return); });
    times[kAllAgain] = SecondsToFirstScreen(form);
    return times;
}

// The process's peak resident memory since the last ResetPeakResident, in
// bytes; 0 where the system cannot tell.
double PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024;
    return 0;
}

bool ResetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

// The floor for the peak: the engine alone, in a forked child, reading every
// row of `database` and keeping one copy of each value over 1 MB. Its peak
// resident growth holds the engine's buffer of the value being read, its page
// cache and the copy.
double RawPeakGrowth(const std::string& database) {
    const testsupport::ChildExit child = testsupport::RunInChild(
        [&] {
            benchraw::Db db = benchraw::Open(database);
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db.get(), "select * from adm", -1, &statement, nullptr) != SQLITE_OK)
                return std::string("0");
            std::vector<std::string> kept;
            malloc_trim(0);
            const double before = benchtable::ResidentBytes();
            ResetPeakResident();
            while (sqlite3_step(statement) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                    const void* bytes = sqlite3_column_blob(statement, c);
                    const int size = sqlite3_column_bytes(statement, c);
                    if (size > 1'000'000) kept.emplace_back(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
                }
            sqlite3_finalize(statement);
            return std::to_string(PeakResidentBytes() - before);
        },
        std::chrono::minutes(10));
    if (!child.ExitedWith(0)) throw std::runtime_error("the raw reading failed: " + child.report);
    return std::stod(child.report);
}

double MedianOf(const std::vector<StepTimes>& rounds, Step step) {
    std::vector<double> values;
    for (const StepTimes& times : rounds) values.push_back(times[step]);
    return benchtable::Median(values);
}

double MedianRatio(const std::vector<double>& ours, const std::vector<double>& baseline) {
    std::vector<double> ratios;
    for (std::size_t n = 0; n < ours.size(); ++n)
        if (baseline[n] > 0) ratios.push_back(ours[n] / baseline[n]);
    return benchtable::Median(ratios);
}

void LongCellRows(const Sizes& sizes, const testsupport::TempDir& dir, const LongCell& shape, const std::string& shortPath) {
    const std::string longPath = dir.File("long.s3db");
    std::filesystem::remove(longPath);
    CreateTableWithOneCell(longPath, sizes.smallRows, shape.valueSql(sizes.hugeCellBytes));
    const std::string what = "one " + FormatMegabytes(static_cast<double>(sizes.hugeCellBytes)) + " " + shape.name;
    const double cellBytes = static_cast<double>(sizes.hugeCellBytes);

    // Memory first, while nothing else has been read: the peak over every step and what stays.
    {
        auto form = ShownForm(longPath);
        malloc_trim(0);
        const double before = benchtable::ResidentBytes();
        const bool peakKnown = ResetPeakResident();
        TimeSteps(*form, true);
        const double peak = PeakResidentBytes() - before;
        malloc_trim(0);
        const double left = benchtable::ResidentBytes() - before;
        // Reading the value, the engine holds it whole once besides the
        // store's copy, and its page cache besides: the floor is raw reading.
        if (peakKnown) {
            const double floor = RawPeakGrowth(longPath);
            PrintRow("peak resident memory growth over \"all\", the editor keys and \"all\" again, " + what +
                         ", vs the engine alone reading the same rows and keeping one copy of the cell (its buffer, "
                         "page cache and the copy)",
                     FormatMegabytes(peak) + " (" + FormatRatio(peak / cellBytes) + " the cell)",
                     FormatMegabytes(floor) + " (" + FormatRatio(floor / cellBytes) + ")", FormatRatio(peak / floor),
                     "<= 1.02x");
        }
        PrintRow("resident memory left after \"all\" again (the cell is held once), " + what + ", vs the cell's size",
                 FormatMegabytes(left), FormatMegabytes(cellBytes), FormatRatio(left / cellBytes), "<= 1.10x");
    }

    auto longForm = ShownForm(longPath);
    auto shortForm = ShownForm(shortPath);
    benchraw::Db raw = benchraw::Open(longPath);
    volatile std::size_t sink = 0;
    const auto engineRead = [&] {
        return benchtable::SecondsOf([&] { sink = benchraw::ReadAsText(raw.get(), "select * from adm", SIZE_MAX); });
    };
    std::vector<StepTimes> longRounds;
    std::vector<StepTimes> shortRounds;
    std::vector<double> engine;
    for (int round = 0; round < sizes.rounds; ++round) {
        // Alternating the order, so a machine speeding up or slowing down weighs on both sides alike.
        if (round % 2 == 0) {
            longRounds.push_back(TimeSteps(*longForm, true));
            shortRounds.push_back(TimeSteps(*shortForm, false));
            engine.push_back(engineRead());
        } else {
            engine.push_back(engineRead());
            shortRounds.push_back(TimeSteps(*shortForm, false));
            longRounds.push_back(TimeSteps(*longForm, true));
        }
    }

    // "all" reads the cell through the engine, which takes its time gathering
    // the cell's pages whatever reads it; the figure is what the program adds.
    for (const auto& [step, name] : {std::pair{kAll, "\"all\""}, std::pair{kAllAgain, "\"all\" again"}}) {
        std::vector<double> ourPart;
        for (std::size_t n = 0; n < engine.size(); ++n) ourPart.push_back(longRounds[n][step] - engine[n]);
        PrintRow(std::string(name) + " to the first painted screen with " + what +
                     ": the program's own part (less the engine's read) vs the engine alone reading the same rows",
                 FormatSeconds(benchtable::Median(ourPart)), FormatSeconds(benchtable::Median(engine)),
                 FormatRatio(MedianRatio(ourPart, engine)), "ours < 100 ms");
    }
    const std::pair<Step, const char*> actions[] = {
        {kMoveOnto, "the key moving onto"}, {kDoubleClick, "a double-click on"}, {kEscape, "Escape on"},
        {kF2, "F2 on"},                     {kTyping, "typing a letter on"},  {kEnter, "Enter on"},
    };
    for (const auto& [step, action] : actions) {
        std::vector<double> ours;
        std::vector<double> baseline;
        for (std::size_t n = 0; n < longRounds.size(); ++n) {
            ours.push_back(longRounds[n][step]);
            baseline.push_back(shortRounds[n][step]);
        }
        PrintRow(std::string(action) + " " + what + ", painted (no editor opens), vs on a short text cell (editor opens)",
                 FormatSeconds(MedianOf(longRounds, step)), FormatSeconds(MedianOf(shortRounds, step)),
                 FormatRatio(MedianRatio(ours, baseline)), "ours < 100 ms");
    }
}

void LongCells(const Sizes& sizes, const testsupport::TempDir& dir) {
    const std::string shortPath = dir.File("short.s3db");
    CreateTableWithOneCell(shortPath, sizes.smallRows, "'a short text'");
    for (const LongCell& shape : kLongCells) LongCellRows(sizes, dir, shape, shortPath);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const Sizes sizes = benchtable::SmokeRun(argc, argv) ? SmokeSizes() : Sizes();
    QApplication application(argc, argv);
    if (argc > 3 && std::string(argv[1]) == "--probe" && std::string(argv[2]) == "memory") return MemoryProbe(argv[3]);
    // A failing command would leave its message box to nobody: say what it said.
    const testsupport::AnsweredBoxes boxes([](const testsupport::SeenBox& box) {
        std::fprintf(stderr, "a message box said: %s\n", box.text.toUtf8().constData());
    });

    const benchtable::LargeAndSmallTables tables(sizes.largeRows, sizes.smallRows);
    const std::string& largePath = tables.large;
    const std::string& smallPath = tables.small;

    MemoryOfAShownTable(sizes, largePath, "3 columns");
    {
        const std::string narrowPath = tables.dir.File("narrow.s3db");
        testsupport::CreateNumberedSampleDatabase(narrowPath, sizes.largeRows);
        MemoryOfAShownTable(sizes, narrowPath, "2 columns (id INTEGER PRIMARY KEY, f_user TEXT)");
    }
    FirstScreen(sizes, largePath, smallPath);
    LockReleased(sizes, largePath);
    TypingOnACellThatCannotBeEdited(sizes, largePath, smallPath);
    LongCells(sizes, tables.dir);
    return 0;
}
