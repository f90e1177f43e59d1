// "all" on large tables: the first batch shows at once, the rest is read while
// the window is idle, so the engine's read lock ends soon; Ctrl+End and the
// scroll bar reach the true last row even before that.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include <QDeadlineTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "UiTestHelpers.h"
#include "WindowTest.h"
#include "dbaccess/TZQuery.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "ui/window/Unit1.h"

namespace {

constexpr int kBatch = static_cast<int>(dbaccess::TZQuery::kFetchBatch);
// Generous: the machine may be busy; the reading itself takes a second or so.
constexpr int kReadingTimeoutMs = 120000;

using uitest::ConnectAndShowAll;

// Another program's write: true when it went through, false when the file was locked.
bool OtherProgramDeletes(const std::string& database, const std::string& table = "adm") {
    return testsupport::SqliteFile(database).ExecUnlessLocked("DELETE FROM " + table + " WHERE id = 1");
}

// Gives the window single turns until the idle reading has read some rows.
// (QTest::qWait would hand it whole stretches of time and let it finish.)
void RunUntilTheReadingIsUnderWay(const TForm1& form) {
    const QDeadlineTimer deadline(kReadingTimeoutMs);
    while (form.zq1.RecordCount() <= dbaccess::TZQuery::kFetchBatch && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QTest::qSleep(1);
    }
}

class LargeTableTest : public uitest::WindowTest {
protected:
    // adm with f_user "1" .. rows.
    void CreateNumberedTable(int rows) { testsupport::CreateNumberedSampleDatabase(database_, rows); }
};

TEST_F(LargeTableTest, AllShowsOneBatchAtOnceThenReadsTheRestWhileIdleAndReleasesTheFile) {
    constexpr int kRows = 1000000;
    CreateNumberedTable(kRows);
    TForm1& form = ShowForm();
    QAbstractItemModel& model = *form.DBGrid1->model();

    ConnectAndShowAll(form);
    // Nothing has run since the click: "all" itself read one batch.
    EXPECT_EQ(model.rowCount(), kBatch);
    EXPECT_EQ(uitest::CellText(model, 0, 1), "1");
    ASSERT_TRUE(form.zq1.CanFetchMore());
    EXPECT_FALSE(OtherProgramDeletes(database_)) << "the open statement holds the read lock";

    // The rest arrives while the window is idle; then the file is free again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return OtherProgramDeletes(database_); }, kReadingTimeoutMs))
        << "the read lock was never released; rows read: " << model.rowCount();
    EXPECT_FALSE(form.zq1.CanFetchMore());
    ASSERT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(uitest::CellText(model, 0, 1), "1") << "the rows read stay";
    EXPECT_EQ(uitest::CellText(model, kRows - 1, 1), QString::number(kRows));
}

TEST_F(LargeTableTest, EveryCommandAndClosingTheWindowStopTheReadingAtOnce) {
    constexpr int kRows = 500000;
    CreateNumberedTable(kRows);
    const std::vector<std::pair<const char*, std::function<void(std::unique_ptr<TForm1>&)>>> interruptions{
        {"Connect", [](auto& form) { QTest::mouseClick(form->Button3, Qt::LeftButton); }},
        {"closing the window", [](auto& form) { form.reset(); }},
        {"clear data", [](auto& form) { QTest::mouseClick(form->Button12, Qt::LeftButton); }},  // the last: it empties adm
    };
    for (const auto& [name, interrupt] : interruptions) {
        TForm1& form = ShowForm();
        ConnectAndShowAll(form);
        RunUntilTheReadingIsUnderWay(form);
        ASSERT_GT(form.zq1.RecordCount(), dbaccess::TZQuery::kFetchBatch) << name;
        ASSERT_TRUE(form.zq1.CanFetchMore()) << name << ": read the whole table in one turn";
        interrupt(form_);
        EXPECT_TRUE(OtherProgramDeletes(database_)) << name;
        if (form_) {
            QCoreApplication::processEvents();
            EXPECT_EQ(form_->DBGrid1->model()->rowCount(), 0) << name;
        }
    }
}

TEST_F(LargeTableTest, AReadErrorWhileIdleIsShownOnceAndTheRowsReadStay) {
    constexpr int kFailingId = 5000;
    // Reading the row with that id fails in the engine.
    testsupport::SqliteFile(database_).Exec(
        "CREATE TABLE numbers (id INTEGER PRIMARY KEY);" + testsupport::NumberedRowsSql("numbers", "i", 20000) +
        "; CREATE VIEW adm AS SELECT id, CASE WHEN id = " + std::to_string(kFailingId) +
        " THEN abs(-9223372036854775807 - 1) ELSE id END AS f_user FROM numbers;");
    TForm1& form = ShowForm();

    ConnectAndShowAll(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.Seen().empty(); }, kReadingTimeoutMs));
    QTest::qWait(100);  // a second report would come now
    ASSERT_EQ(boxes_.Seen().size(), 1u);
    EXPECT_EQ(boxes_.Seen().front().text, "integer overflow.");
    EXPECT_EQ(boxes_.Seen().front().icon, QMessageBox::Critical);
    const QAbstractItemModel& model = *form.DBGrid1->model();
    ASSERT_EQ(model.rowCount(), kFailingId - 1);
    EXPECT_EQ(uitest::CellText(model, kFailingId - 2, 1), QString::number(kFailingId - 1));
    EXPECT_TRUE(OtherProgramDeletes(database_, "numbers"));
}

// Ctrl+End and the scroll bar dragged to its bottom, right after "all", before
// the idle reading has had a turn.
TEST_F(LargeTableTest, CtrlEndAndTheScrollBarAtItsBottomReachTheTrueLastRow) {
    constexpr int kRows = 100000;
    CreateNumberedTable(kRows);
    const struct {
        const char* name;
        std::function<void(QTableView&)> move;
        bool movesTheCurrentCell;
    } moves[] = {
        {"Ctrl+End", [](QTableView& grid) { QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier); }, true},
        {"Ctrl+Shift+End", [](QTableView& grid) { QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier); },
         true},
        {"Ctrl+End on the keypad",
         [](QTableView& grid) { QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier | Qt::KeypadModifier); }, true},
        {"dragging the scroll bar",
         [](QTableView& grid) {
             QScrollBar* bar = grid.verticalScrollBar();
             bar->setSliderDown(true);  // what a press on the handle does
             bar->setSliderPosition(bar->maximum());
             bar->setSliderDown(false);
         },
         false},
        {"the scroll bar's Bottom action",
         [](QTableView& grid) { grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum); }, false},
    };
    for (const auto& [name, move, movesTheCurrentCell] : moves) {
        TForm1& form = ShowForm();
        QTableView& grid = *form.DBGrid1;
        ConnectAndShowAll(form);
        grid.setFocus(Qt::OtherFocusReason);
        grid.setCurrentIndex(grid.model()->index(0, 1));
        ASSERT_TRUE(form.zq1.CanFetchMore()) << name;

        move(grid);
        ASSERT_EQ(grid.model()->rowCount(), kRows) << name;
        const int bottomRow = grid.rowAt(grid.viewport()->height() - 2);
        EXPECT_EQ(bottomRow, kRows - 1) << name << ": the last row is in view";
        EXPECT_EQ(uitest::CellText(*grid.model(), kRows - 1, 1), QString::number(kRows)) << name;
        if (movesTheCurrentCell) {
            EXPECT_EQ(grid.currentIndex().row(), kRows - 1) << name;
        }
    }
}

// With no result set there is nothing to read: Ctrl+End leaves the empty
// grid as it is and reports nothing.
TEST_F(LargeTableTest, CtrlEndWithNoOpenQueryDoesNothing) {
    CreateNumberedTable(10);
    const std::vector<std::pair<const char*, std::function<void(TForm1&)>>> states{
        {"at start", [](TForm1&) {}},
        {"after Connect", [](TForm1& form) { QTest::mouseClick(form.Button3, Qt::LeftButton); }},
        {"after all, then clear data",
         [](TForm1& form) {
             ConnectAndShowAll(form);
             QTest::mouseClick(form.Button12, Qt::LeftButton);
         }},
    };
    for (const auto& [name, reach] : states) {
        TForm1& form = ShowForm();
        reach(form);
        ASSERT_FALSE(form.zq1.Active()) << name;
        QTableView& grid = *form.DBGrid1;
        grid.setFocus(Qt::OtherFocusReason);
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(grid.model()->rowCount(), 0) << name;
        EXPECT_FALSE(grid.currentIndex().isValid()) << name;
    }
    EXPECT_TRUE(boxes_.Seen().empty());
}

// The scroll bar's Bottom action reads every row; once it has been used, a
// wheel scroll to the end of the rows read of the NEXT result set asks for one
// more batch like any scroll, not for the whole table.
TEST_F(LargeTableTest, AfterTheBottomActionAWheelScrollOnANewResultReadsOneBatch) {
    constexpr int kRows = 1000000;
    CreateNumberedTable(kRows);
    TForm1& form = ShowForm();
    QTableView& grid = *form.DBGrid1;
    ConnectAndShowAll(form);
    grid.doItemsLayout();
    grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    ASSERT_EQ(grid.model()->rowCount(), kRows);

    QTest::mouseClick(form.Button2, Qt::LeftButton);
    grid.doItemsLayout();  // the scroll bar's new range; no turn of the event loop, so no idle reading
    ASSERT_EQ(grid.model()->rowCount(), kBatch);
    EXPECT_EQ(grid.rowAt(0), 0) << "the new result shows from its first row";
    QScrollBar& bar = *grid.verticalScrollBar();
    const QPoint inside = grid.viewport()->rect().center();
    for (int notch = 0; notch < 100 && bar.value() < bar.maximum(); ++notch) {
        QWheelEvent wheel(inside, grid.viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid.viewport(), &wheel);
    }
    EXPECT_EQ(grid.model()->rowCount(), 2 * kBatch);
    EXPECT_TRUE(form.zq1.CanFetchMore()) << "the wheel read the whole table";
}

}  // namespace
