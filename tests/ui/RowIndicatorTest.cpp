// The grid's row indicator: a narrow column of fixed width that marks the
// current, an edited and an inserted row, and "all" resetting the grid once.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest/QTest>

#include "UiTestHelpers.h"
#include "dbaccess/TZQuery.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"
#include "ui/DataSetModel.h"
#include "ui/Unit1.h"

namespace {

using RowChange = dbaccess::TZQuery::RowChange;

// The order matters: Button3 connects, and Button2 then runs the query over that connection.
void ConnectAndShowAll(TForm1& form) {
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
}

RowChange ChangeMarked(const QAbstractItemModel& model, int row) {
    return static_cast<RowChange>(model.headerData(row, Qt::Vertical, ui::DataSetModel::RowChangeRole).toInt());
}

// Grabs what the header really paints for one row. The position is relative to the viewport, so
// the row has to be scrolled into view, and two pictures can only be equal if their rows have the
// same height.
QImage SectionImage(QHeaderView& header, int row) {
    const QRect section(0, header.sectionViewportPosition(row), header.width(), header.sectionSize(row));
    return header.viewport()->grab(section).toImage();
}

class RowIndicatorTest : public testing::Test {
protected:
    // Declared before database_, whose value is built from it. Each test's form is a local of the
    // test body, so it is gone before the folder is removed.
    testsupport::TempDir dir_;
    const std::string database_ = dir_.File("test.s3db");
};

TEST_F(RowIndicatorTest, HasTheSameWidthForThreeRowsAndForAHundredThousand) {
    uitest::CreateAdmTable(database_, {"a", "b", "c"});
    auto form = uitest::ShowForm(database_);
    QTableView& grid = *form->DBGrid1;
    ConnectAndShowAll(*form);
    QCoreApplication::processEvents();
    const int threeRowsWidth = grid.verticalHeader()->width();
    EXPECT_GT(threeRowsWidth, 0) << "the indicator is shown";

    // Numbers 4 to 100000 add 99,997 rows to the three already there, which makes the 100,000
    // expected below.
    testsupport::SqliteFile(database_).Exec(
        "WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
        "  INSERT INTO adm (f_user) SELECT i FROM n");
    // The rows were written over another connection, so the grid shows them only once the query
    // runs again.
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    while (grid.model()->canFetchMore(QModelIndex())) grid.model()->fetchMore(QModelIndex());
    grid.scrollToBottom();  // the longest row numbers in view
    QCoreApplication::processEvents();
    ASSERT_EQ(grid.model()->rowCount(), 100000);
    EXPECT_EQ(grid.verticalHeader()->width(), threeRowsWidth);
    EXPECT_FALSE(grid.model()->headerData(99999, Qt::Vertical, Qt::DisplayRole).isValid()) << "no row numbers";
}

TEST_F(RowIndicatorTest, MarksTheCurrentAnEditedAndAnInsertedRow) {
    uitest::CreateAdmTable(database_, {"a", "b", "c", "d"});
    auto form = uitest::ShowForm(database_);
    QTableView& grid = *form->DBGrid1;
    QAbstractItemModel& model = *grid.model();
    ConnectAndShowAll(*form);
    // The change goes through the model, without an editor, and is still pending when the marks
    // are read.
    ASSERT_TRUE(model.setData(model.index(1, 1), "edited"));
    grid.setFocus(Qt::OtherFocusReason);
    grid.setCurrentIndex(model.index(3, 1));
    QTest::keyClick(&grid, Qt::Key_Insert);  // a new row before row 3 becomes the current one
    // The new row took index 3 and pushed "d" to index 4. Making "d" current leaves the inserted
    // row with only its own mark, and rows 0 and 2 with none.
    grid.setCurrentIndex(model.index(4, 1));

    EXPECT_EQ(ChangeMarked(model, 0), RowChange::None);
    EXPECT_EQ(ChangeMarked(model, 1), RowChange::Edited);
    EXPECT_EQ(ChangeMarked(model, 3), RowChange::Inserted);
    // The current row has no change of its own, yet its picture must differ below: that mark does
    // not come from RowChangeRole.
    EXPECT_EQ(ChangeMarked(model, 4), RowChange::None);

    QHeaderView& indicator = *grid.verticalHeader();
    const QImage plain = SectionImage(indicator, 0);
    EXPECT_EQ(SectionImage(indicator, 2), plain) << "two plain rows look alike";
    for (int row : {1, 3, 4}) EXPECT_NE(SectionImage(indicator, row), plain) << "row " << row << " is marked";
    EXPECT_NE(SectionImage(indicator, 1), SectionImage(indicator, 3)) << "edited and inserted differ";
    EXPECT_NE(SectionImage(indicator, 1), SectionImage(indicator, 4)) << "edited and current differ";
}

TEST_F(RowIndicatorTest, AllResetsTheGridOnceThoughItClosesAndOpensTheQuery) {
    uitest::CreateAdmTable(database_, {"a", "b"});
    auto form = uitest::ShowForm(database_);
    const QAbstractItemModel& model = *form->DBGrid1->model();
    ConnectAndShowAll(*form);
    // The spies start after the first "all", so its resets are not counted. Watching both signals
    // shows that each reset begun is also finished.
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // The third row proves that the single reset brought in fresh data and did not just redraw the
    // old rows.
    testsupport::SqliteFile(database_).Exec("INSERT INTO adm (f_user) VALUES ('c')");
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    EXPECT_EQ(aboutToReset.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(uitest::ColumnTexts(model, 1), (std::vector<QString>{"a", "b", "c"}));

    // A failing "all" empties the grid, also with one reset.
    testsupport::SqliteFile(database_).Exec("DROP TABLE adm");
    // Has to exist before the click: the error box is modal and would otherwise hold the test
    // inside mouseClick.
    uitest::ModalBoxCloser boxes;
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    // The spy keeps counting from the successful "all": one reset then and one now.
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(boxes.Seen().size(), 1u);
}

}  // namespace
