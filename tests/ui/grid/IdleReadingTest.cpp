// The idle reading of a large result set as the window drives it: when it
// starts, that it goes on while the window is idle, that what it reads shows
// as it goes, and that "all" during it starts over cleanly.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <QDeadlineTimer>
#include <QEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QtTest/QTest>

#include "UiTestHelpers.h"
#include "dbaccess/TZQuery.h"
#include "support/PaintWatch.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"
#include "ui/grid/IdleRowReader.h"
#include "ui/window/Unit1.h"

namespace {

using testsupport::PaintWatch;
using uitest::ConnectAndShowAll;

constexpr int kRows = 2000000;  // dozens of slices to read
constexpr std::size_t kBatch = dbaccess::TZQuery::kFetchBatch;
// Generous: the machine may be busy.
constexpr int kReadingTimeoutMs = 120000;

// Another program's write: true when it went through, false when the file was locked.
bool OtherProgramWrites(const std::string& database) {
    return testsupport::SqliteFile(database).ExecUnlessLocked("INSERT INTO notes DEFAULT VALUES");
}

// Single turns of the event loop until `done` holds or the reading ends.
// (QTest::qWait would hand the window whole stretches of time.)
void TurnUntil(const TForm1& form, const std::function<bool()>& done) {
    const QDeadlineTimer deadline(kReadingTimeoutMs);
    while (!done() && form.zq1.CanFetchMore() && !deadline.hasExpired()) QCoreApplication::processEvents();
}

// adm with f_user "1" .. kRows, made once for every test here; the tests only
// read it. Another program writes to its table notes.
class IdleReadingTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        database_ = dir_->File("test.s3db");
        testsupport::CreateNumberedSampleDatabase(database_, kRows);
        testsupport::SqliteFile(database_).Exec("CREATE TABLE notes (id INTEGER PRIMARY KEY)");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static testsupport::TempDir* dir_;
    static std::string database_;
};

testsupport::TempDir* IdleReadingTest::dir_ = nullptr;
std::string IdleReadingTest::database_;

// The grid's first paint starts the reading: within a few turns of the event
// loop, long before the fallback for a grid that never paints.
TEST_F(IdleReadingTest, StartsRightAfterTheGridsFirstPaint) {
    auto form = uitest::ShowForm(database_);
    PaintWatch watch(*form->DBGrid1->viewport());
    ConnectAndShowAll(*form);
    ASSERT_EQ(form->zq1.RecordCount(), kBatch) << "nothing has run since the click";

    for (int turn = 0; turn < 10 && form->zq1.RecordCount() == kBatch; ++turn) QCoreApplication::processEvents();
    EXPECT_TRUE(watch.Painted());
    EXPECT_GT(form->zq1.RecordCount(), kBatch) << "the reading did not start with the first paint";
}

// A window that never paints its grid still reads to the end and lets the
// file go.
TEST_F(IdleReadingTest, StartsAndReleasesTheFileWhenTheGridNeverPaints) {
    const struct {
        const char* window;
        std::function<void(TForm1&)> show;
        bool paints;
    } cases[] = {
        {"never shown", [](TForm1&) {}, false},
        {"minimised", [](TForm1& form) { form.showMinimized(); }, true},  // a platform may paint it all the same
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        TForm1 form(database_);
        PaintWatch watch(*form.DBGrid1->viewport());
        c.show(form);
        form.Button3Click();
        form.Button2Click();
        ASSERT_TRUE(form.zq1.CanFetchMore());
        EXPECT_FALSE(OtherProgramWrites(database_)) << "the open statement holds the read lock";

        EXPECT_TRUE(QTest::qWaitFor([&] { return OtherProgramWrites(database_); }, kReadingTimeoutMs))
            << "the read lock was never released; rows read: " << form.zq1.RecordCount();
        EXPECT_FALSE(form.zq1.CanFetchMore());
        EXPECT_EQ(form.zq1.RecordCount(), static_cast<std::size_t>(kRows));
        if (!c.paints) {
            EXPECT_FALSE(watch.Painted());
        }
    }
}

// The rows read reach the grid and its scroll bar before the reading ends,
// and while the window has nothing else to do, every turn of its event loop
// reads (a pause between slices would hold the read lock that much longer).
TEST_F(IdleReadingTest, TheGridShowsTheRowsAsTheyArriveAndTheReadingGoesOnWhileIdle) {
    auto form = uitest::ShowForm(database_);
    QTableView& grid = *form->DBGrid1;
    const QAbstractItemModel& model = *grid.model();
    ConnectAndShowAll(*form);
    grid.doItemsLayout();
    const int firstMaximum = grid.verticalScrollBar()->maximum();
    TurnUntil(*form, [&] { return form->zq1.RecordCount() > kBatch; });
    ASSERT_TRUE(form->zq1.CanFetchMore()) << "read to the end in one turn";

    // Turns a quarter of the interval between showings apart: a showing
    // falls due within a few slices, long before the reading ends, however
    // quick the machine.
    const auto shown = [&] {
        return model.rowCount() > static_cast<int>(kBatch) && grid.verticalScrollBar()->maximum() > firstMaximum;
    };
    const QDeadlineTimer deadline(kReadingTimeoutMs);
    while (!shown() && form->zq1.CanFetchMore() && !deadline.hasExpired()) {
        QTest::qSleep(ui::IdleRowReader::kShowMilliseconds / 4);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(form->zq1.CanFetchMore()) << "the rows read reached the grid only at the end";
    EXPECT_GT(model.rowCount(), static_cast<int>(kBatch));
    EXPECT_GT(grid.verticalScrollBar()->maximum(), firstMaximum);
    EXPECT_EQ(uitest::CellText(model, model.rowCount() - 1, 1), QString::number(model.rowCount()));

    int turns = 0;
    int turnsThatRead = 0;
    for (; turns < 10 && form->zq1.CanFetchMore(); ++turns) {
        const std::size_t before = form->zq1.RecordCount();
        QCoreApplication::processEvents();
        if (form->zq1.RecordCount() > before) ++turnsThatRead;
    }
    EXPECT_GE(2 * turnsThatRead, turns) << turnsThatRead << " of " << turns << " idle turns read";
}

// "all" again while rows read in the background wait to be shown: the
// grid starts over and ends with exactly the table's rows.
TEST_F(IdleReadingTest, AllAgainDuringTheReadingEndsWithExactlyTheTablesRows) {
    auto form = uitest::ShowForm(database_);
    const QAbstractItemModel& model = *form->DBGrid1->model();
    ConnectAndShowAll(*form);
    // Until rows read wait to be shown: on a slow machine the first slice may
    // come after the time to show rows has already passed, and show its rows at once.
    TurnUntil(*form, [&] {
        return form->zq1.RecordCount() > kBatch && static_cast<std::size_t>(model.rowCount()) < form->zq1.RecordCount();
    });
    ASSERT_TRUE(form->zq1.CanFetchMore());
    ASSERT_LT(static_cast<std::size_t>(model.rowCount()), form->zq1.RecordCount()) << "rows wait to be shown";

    QTest::mouseClick(form->Button2, Qt::LeftButton);
    EXPECT_EQ(model.rowCount(), static_cast<int>(kBatch));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->zq1.CanFetchMore(); }, kReadingTimeoutMs));
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(uitest::CellText(model, kRows - 1, 1), QString::number(kRows));
}

}  // namespace
