// Allocation N of the process fails while the grid reads the rows of "all"
// itself: in the idle slices after the first screen, and through Ctrl+End.
// Each trial is a child process with its own window. After each: no crash,
// the grid shows exactly the rows the query holds, those are the table's
// first rows in order, a failure was reported once by the error display, the
// file is untouched, and a fault-free "all" shows the whole table again.
// Likewise while the grid edits a cell, inserts a row or removes one: what
// failed is shown once, and the grid shows the query, changed or as it was.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "support/ChildTrial.h"
#include "support/SweepHarness.h"
#include "dbaccess/TZQuery.h"
#include "support/AnsweredBoxes.h"
#include "support/ProcessFaultAllocator.h"
#include "support/TempDir.h"
#include "ui/window/TApplication.h"
#include "ui/window/Unit1.h"

namespace reliability {
namespace {

using testsupport::Persistence;
using testsupport::ProcessFaultAllocator;

// More rows than one idle step reads, so the reading takes several.
constexpr int kRows = 5000;
constexpr int kSettleMs = 20000;

enum class Reading { Idle, CtrlEnd };

struct GridCase {
    Reading reading;
    Journal journal;
    Persistence persistence;
};

std::string CaseName(const GridCase& c) {
    return std::string("grid.") + (c.reading == Reading::Idle ? "idle" : "ctrl-end") + "." + NameOf(c.journal) +
           "." + (c.persistence == Persistence::Once ? "once" : "persistent");
}

int Boxes(const testsupport::AnsweredBoxes& boxes) { return static_cast<int>(boxes.Seen().size()); }

QString LastText(const testsupport::AnsweredBoxes& boxes) {
    return boxes.Seen().empty() ? QString() : boxes.Seen().back().text;
}

// Rows the grid model shows, as the sweep harness spells them.
Rows ModelRows(const QAbstractItemModel& model) {
    Rows rows;
    for (int r = 0; r < model.rowCount(); ++r)
        rows.push_back("integer:" + model.data(model.index(r, 0)).toString().toStdString() +
                       "|text:" + model.data(model.index(r, 1)).toString().toStdString());
    return rows;
}

// Gives the window turns until the query has read every row it will read.
void RunUntilReadingEnds(const TForm1& form) {
    const QDeadlineTimer deadline(kSettleMs);
    while (form.zq1.CanFetchMore() && !deadline.hasExpired()) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

ChildTrial RunTrial(const std::string& path, const GridCase& c, std::int64_t n) {
    const Rows file = ReadRows(path);
    std::ostringstream problems;
    std::int64_t injected = 0;
    bool failed = false;
    {
        const testsupport::AnsweredBoxes boxes;
        TForm1 form(path);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) return {0, "succeeded", "the window never showed"};
        QTest::mouseClick(form.Button3, Qt::LeftButton);  // "Connect"
        QTest::mouseClick(form.Button2, Qt::LeftButton);  // "all": the first screen
        if (Boxes(boxes) != 0)
            return {0, "succeeded", "\"all\" failed without a fault: " + LastText(boxes).toStdString()};

        if (c.reading == Reading::CtrlEnd) form.DBGrid1->setFocus();
        ProcessFaultAllocator::FailAt(n, c.persistence);
        if (c.reading == Reading::Idle) {
            RunUntilReadingEnds(form);
        } else {
            QTest::keyClick(form.DBGrid1, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::processEvents();
        }
        ProcessFaultAllocator::Disarm();
        injected = ProcessFaultAllocator::Injected();
        // Whatever the reader has left to do, fault-free.
        RunUntilReadingEnds(form);

        const Rows held = [&] {
            Rows rows;
            for (std::size_t r = 0; r < form.zq1.RecordCount(); ++r)
                rows.push_back("integer:" + form.zq1.Cell(r, 0).ToText() + "|text:" + form.zq1.Cell(r, 1).ToText());
            return rows;
        }();
        failed = held.size() < file.size();
        if (held.size() > file.size() || !std::equal(held.begin(), held.end(), file.begin()))
            problems << "the query holds rows that are not the table's first ones in order; ";
        if (ModelRows(*form.DBGrid1->model()) != held)
            problems << "the grid shows " << form.DBGrid1->model()->rowCount() << " rows, the query holds "
                     << held.size() << "; ";
        // Rows missing mean the reading failed, which is shown once; a failure
        // elsewhere (the window's own work) may be shown once too, with every row there.
        const int expectedBoxes = failed ? 1 : 0;
        if (Boxes(boxes) != expectedBoxes && !(Boxes(boxes) == 1 && injected > 0))
            problems << Boxes(boxes) << " error boxes for " << (failed ? "a failure" : "no failure") << " (the last: \""
                     << LastText(boxes).toStdString() << "\"); ";
        if (Boxes(boxes) > 0 && LastText(boxes) != QStringLiteral("out of memory."))
            problems << "the error box says \"" << LastText(boxes).toStdString() << "\"; ";
        if (form.zq1.CanFetchMore()) problems << "rows are still read after a failure; ";

        // Fault-free, the same window shows the whole table again.
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        RunUntilReadingEnds(form);
        if (ModelRows(*form.DBGrid1->model()) != file) problems << "a following \"all\" did not show the table; ";
    }
    if (IntegrityCheck(path) != "ok" || ReadRows(path) != file) problems << "the file changed; ";
    return {injected, failed ? "raised" : "succeeded", problems.str()};
}

class GridAllocationSweep : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridAllocationSweep, EveryFailedAllocationIsReportedOnceAndTheGridShowsTheQuery) {
    const GridCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    CreateSweepDatabase(path, c.journal);
    ResetSweepTable(path, kRows);
    SweepReport report(CaseName(c));
    RunChildSweep(report, [&](std::int64_t n) { return RunTrial(path, c, n); }, std::chrono::seconds(120));
}

INSTANTIATE_TEST_SUITE_P(Sweeps, GridAllocationSweep,
                         ::testing::ValuesIn(SweepCases<GridCase>({Reading::Idle, Reading::CtrlEnd})),
                         [](const auto& info) { return TestNameOf(CaseName(info.param)); });

enum class GridChange { Edit, Insert, Remove };

const char* NameOf(GridChange change) {
    switch (change) {
        case GridChange::Edit: return "edit";
        case GridChange::Insert: return "insert";
        case GridChange::Remove: return "remove";
    }
    return "?";
}

// The grid changes its cache of the rows with allocation n failing, as the
// view's editor and keys have its model do.
ChildTrial RunChangeTrial(const std::string& path, GridChange change, std::int64_t n) {
    const Rows file = ReadRows(path);
    std::ostringstream problems;
    const testsupport::AnsweredBoxes boxes;
    TForm1 form(path);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return {0, "succeeded", "the window never showed"};
    QTest::mouseClick(form.Button3, Qt::LeftButton);  // "Connect"
    QTest::mouseClick(form.Button2, Qt::LeftButton);  // "all"
    QAbstractItemModel& model = *form.DBGrid1->model();
    const Rows shownBefore = ModelRows(model);
    if (Boxes(boxes) != 0 || shownBefore.empty()) return {0, "succeeded", "\"all\" failed without a fault"};

    ProcessFaultAllocator::FailAt(n, Persistence::Once);
    bool done = false;
    switch (change) {
        case GridChange::Edit: done = model.setData(model.index(0, 1), QStringLiteral("edited")); break;
        case GridChange::Insert: done = model.insertRows(1, 1); break;
        case GridChange::Remove: done = model.removeRows(1, 1); break;
    }
    ProcessFaultAllocator::Disarm();
    const std::int64_t injected = ProcessFaultAllocator::Injected();
    QCoreApplication::processEvents();  // the error display shows what the model held

    const Rows shown = ModelRows(model);
    Rows held;
    for (std::size_t r = 0; r < form.zq1.RecordCount(); ++r)
        held.push_back("integer:" + form.zq1.Cell(r, 0).ToText() + "|text:" + form.zq1.Cell(r, 1).ToText());
    if (held.size() > shown.size() ? !std::equal(shown.begin(), shown.end(), held.begin()) : shown != held)
        problems << "the grid shows " << shown.size() << " rows that are not the query's; ";
    Rows expected = shownBefore;
    switch (change) {
        case GridChange::Edit: expected[0] = expected[0].substr(0, expected[0].find('|')) + "|text:edited"; break;
        case GridChange::Insert: expected.insert(expected.begin() + 1, "integer:|text:"); break;
        case GridChange::Remove: expected.erase(expected.begin() + 1); break;
    }
    if (done && shown != expected) problems << "reported done, the grid does not show the change; ";
    if (!done && change == GridChange::Edit && shown != shownBefore) problems << "a failed edit changed the cell; ";
    const int expectedBoxes = done ? 0 : 1;
    if (Boxes(boxes) != expectedBoxes)
        problems << Boxes(boxes) << " error boxes for " << (done ? "a change made" : "a change refused") << "; ";
    if (Boxes(boxes) > 0 && LastText(boxes) != QStringLiteral("out of memory."))
        problems << "the error box says \"" << LastText(boxes).toStdString() << "\"; ";
    form.zq1.Close();
    if (ReadRows(path) != file) problems << "the file changed; ";
    return {injected, done ? "succeeded" : "raised", problems.str()};
}

TEST(GridChangeAllocationSweep, AFailedEditInsertionOrRemovalIsShownOnceAndTheGridShowsTheQuery) {
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    CreateSweepDatabase(path, Journal::Rollback);
    for (const GridChange change : {GridChange::Edit, GridChange::Insert, GridChange::Remove}) {
        SCOPED_TRACE(NameOf(change));
        SweepReport report(std::string("grid.") + NameOf(change) + ".rollback.once");
        RunChildSweep(report, [&](std::int64_t n) { return RunChangeTrial(path, change, n); });
    }
}

}  // namespace
}  // namespace reliability
