// The window's "all" after another program, a process of its own, has
// changed adm's columns: between two "all"s, and while the window reads the
// rest of the rows when idle. The grid's titles and cells are always those of
// one statement: the reading in progress ends in the shape it began with, and
// the next "all" shows the table as the file now has it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "UiTestHelpers.h"
#include "support/OtherProgram.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"
#include "ui/window/Unit1.h"

namespace {

using uitest::CellText;

constexpr int kRows = 200000;  // enough for the idle reading to take many turns
constexpr int kReadingTimeoutMs = 120000;

std::vector<QString> Titles(const QAbstractItemModel& model) {
    std::vector<QString> titles;
    for (int c = 0; c < model.columnCount(); ++c) titles.push_back(model.headerData(c, Qt::Horizontal).toString());
    return titles;
}

std::vector<QString> Row(const QAbstractItemModel& model, int row) {
    std::vector<QString> cells;
    for (int c = 0; c < model.columnCount(); ++c) cells.push_back(CellText(model, row, c));
    return cells;
}

struct Change {
    const char* step;  // of the other program
    std::vector<QString> titles;
    std::vector<QString> firstRow;
};

const Change kChanges[] = {
    {"add-column", {"id", "f_user", "note"}, {"1", "1", "new"}},
    {"rename-column", {"row_id", "f_user"}, {"1", "1"}},
    {"recreate", {"id", "note", "f_user"}, {"1", "new", "1"}},
};

bool ReadingEnded(const TForm1& form) { return !form.zq1.CanFetchMore(); }

TEST(TableChangedByAnotherProgramTest, TheNextAllShowsTheNewColumnsAndTheReadingInProgressKeepsItsOwn) {
    for (const bool duringTheReading : {false, true}) {
        for (const char* journal : {"DELETE", "WAL"}) {
            for (const Change& change : kChanges) {
                SCOPED_TRACE(std::string(change.step) + (duringTheReading ? " during the reading" : " between") +
                             ", journal " + journal);
                testsupport::TempDir dir;
                const std::string path = dir.File("test.s3db");
                testsupport::CreateNumberedSampleDatabase(path, duringTheReading ? kRows : 100);
                testsupport::SqliteFile(path).Exec(std::string("PRAGMA journal_mode=") + journal);
                auto form = uitest::ShowForm(path);
                const QAbstractItemModel& model = *form->DBGrid1->model();
                uitest::ConnectAndShowAll(*form);
                const std::vector<QString> before{"id", "f_user"};
                if (!duringTheReading) {
                    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadingEnded(*form); }, kReadingTimeoutMs));
                }
                ASSERT_EQ(Titles(model), before);

                testsupport::OtherProgramRun other(DBTEST_OTHER_PROGRAM, path, {change.step});
                if (duringTheReading) {
                    ASSERT_TRUE(form->zq1.CanFetchMore()) << "the reading ended before the other program came";
                    // A rollback-journal file: the other program waits for the reading to let go.
                    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadingEnded(*form); }, kReadingTimeoutMs));
                    QCoreApplication::processEvents();
                    EXPECT_EQ(Titles(model), before);
                    ASSERT_EQ(model.rowCount(), kRows);
                    const QString last = QString::number(kRows);
                    EXPECT_EQ(Row(model, kRows - 1), (std::vector<QString>{last, last}));
                }
                ASSERT_EQ(other.Finish(), "");

                QTest::mouseClick(form->Button2, Qt::LeftButton);
                EXPECT_EQ(Titles(model), change.titles);
                ASSERT_GT(model.rowCount(), 0);
                EXPECT_EQ(Row(model, 0), change.firstRow);
            }
        }
    }
}

}  // namespace
