// The grid's row indicator: a narrow column of fixed width that marks the
// current, an edited and an inserted row, and "all" resetting the grid once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <QHeaderView>
#include <QPalette>
#include <QScreen>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest/QTest>

#include "UiTestHelpers.h"
#include "WindowTest.h"
#include "dbaccess/TZQuery.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "ui/grid/DataSetModel.h"
#include "ui/grid/RowIndicator.h"
#include "ui/window/Unit1.h"

namespace {

using RowChange = dbaccess::TZQuery::RowChange;
using uitest::ConnectAndShowAll;

RowChange ChangeMarked(const QAbstractItemModel& model, int row) {
    return static_cast<RowChange>(model.headerData(row, Qt::Vertical, ui::DataSetModel::RowChangeRole).toInt());
}

QImage SectionImage(QHeaderView& header, int row) {
    const QRect section(0, header.sectionViewportPosition(row), header.width(), header.sectionSize(row));
    return header.viewport()->grab(section).toImage();
}

class RowIndicatorTest : public uitest::WindowTest {};

TEST_F(RowIndicatorTest, HasTheSameWidthForThreeRowsAndForAHundredThousand) {
    CreateTable({"a", "b", "c"});
    TForm1& form = ShowForm();
    QTableView& grid = *form.DBGrid1;
    ConnectAndShowAll(form);
    QCoreApplication::processEvents();
    const int threeRowsWidth = grid.verticalHeader()->width();
    EXPECT_GT(threeRowsWidth, 0) << "the indicator is shown";

    // f_user "4" to "100000" after the three rows there.
    testsupport::SqliteFile(database_).Exec(testsupport::NumberedRowsSql("adm (f_user)", "i + 3", 100000 - 3));
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    while (grid.model()->canFetchMore(QModelIndex())) grid.model()->fetchMore(QModelIndex());
    grid.scrollToBottom();  // the longest row numbers in view
    QCoreApplication::processEvents();
    ASSERT_EQ(grid.model()->rowCount(), 100000);
    EXPECT_EQ(grid.verticalHeader()->width(), threeRowsWidth);
    EXPECT_FALSE(grid.model()->headerData(99999, Qt::Vertical, Qt::DisplayRole).isValid()) << "no row numbers";
}

TEST_F(RowIndicatorTest, MarksTheCurrentAnEditedAndAnInsertedRow) {
    CreateTable({"a", "b", "c", "d"});
    TForm1& form = ShowForm();
    QTableView& grid = *form.DBGrid1;
    QAbstractItemModel& model = *grid.model();
    ConnectAndShowAll(form);
    ASSERT_TRUE(model.setData(model.index(1, 1), "edited"));
    grid.setFocus(Qt::OtherFocusReason);
    grid.setCurrentIndex(model.index(3, 1));
    QTest::keyClick(&grid, Qt::Key_Insert);  // a new row before row 3 becomes the current one
    grid.setCurrentIndex(model.index(4, 1));

    EXPECT_EQ(ChangeMarked(model, 0), RowChange::None);
    EXPECT_EQ(ChangeMarked(model, 1), RowChange::Edited);
    EXPECT_EQ(ChangeMarked(model, 3), RowChange::Inserted);
    EXPECT_EQ(ChangeMarked(model, 4), RowChange::None);

    QHeaderView& indicator = *grid.verticalHeader();
    const QImage plain = SectionImage(indicator, 0);
    EXPECT_EQ(SectionImage(indicator, 2), plain) << "two plain rows look alike";
    for (int row : {1, 3, 4}) EXPECT_NE(SectionImage(indicator, row), plain) << "row " << row << " is marked";
    EXPECT_NE(SectionImage(indicator, 1), SectionImage(indicator, 3)) << "edited and inserted differ";
    EXPECT_NE(SectionImage(indicator, 1), SectionImage(indicator, 4)) << "edited and current differ";
}

TEST_F(RowIndicatorTest, AllResetsTheGridOnceThoughItClosesAndOpensTheQuery) {
    CreateTable({"a", "b"});
    TForm1& form = ShowForm();
    const QAbstractItemModel& model = *form.DBGrid1->model();
    ConnectAndShowAll(form);
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    testsupport::SqliteFile(database_).Exec("INSERT INTO adm (f_user) VALUES ('c')");
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(aboutToReset.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(uitest::ColumnTexts(model, 1), (std::vector<QString>{"a", "b", "c"}));

    // A failing "all" empties the grid, also with one reset.
    testsupport::SqliteFile(database_).Exec("DROP TABLE adm");
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(boxes_.Seen().size(), 1u);
}

int Distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// What a section shows over the same section drawn plain: the pixels that
// differ, and the colour of the one that differs most (the mark's own colour).
struct Mark {
    std::vector<bool> covered;
    QRgb ink = 0;
    QRect bounds;
    int width = 0;
};

Mark MarkOn(const QImage& section, const QImage& plain) {
    Mark mark;
    mark.width = section.width();
    int strongest = 0;
    for (int y = 0; y < section.height(); ++y)
        for (int x = 0; x < section.width(); ++x) {
            const int distance = Distance(section.pixel(x, y), plain.pixel(x, y));
            mark.covered.push_back(distance > 0);
            if (distance == 0) continue;
            mark.bounds |= QRect(x, y, 1, 1);
            if (distance > strongest) {
                strongest = distance;
                mark.ink = section.pixel(x, y);
            }
        }
    return mark;
}

// The palette colour a mark is drawn in, of the two the indicator uses.
QPalette::ColorRole InkRole(const Mark& mark, const QPalette& palette) {
    const QRgb highlight = palette.color(QPalette::Highlight).rgb();
    const QRgb text = palette.color(QPalette::WindowText).rgb();
    return Distance(mark.ink, highlight) < Distance(mark.ink, text) ? QPalette::Highlight : QPalette::WindowText;
}

// The indicator is exactly its fixed width; the current row's triangle is
// filled; a changed row that is also the current one keeps its change's mark
// (the asterisk of an inserted row) or, edited, shows the triangle, either
// drawn in the highlight colour.
TEST_F(RowIndicatorTest, IsExactlyItsWidthAndDrawsEachMarkInItsShapeAndColour) {
    CreateTable({"a", "b", "c", "d", "e"});
    TForm1& form = ShowForm();
    QTableView& grid = *form.DBGrid1;
    QAbstractItemModel& model = *grid.model();
    ConnectAndShowAll(form);
    QHeaderView& indicator = *grid.verticalHeader();
    EXPECT_EQ(indicator.width(), ui::RowIndicator::kWidth);

    ASSERT_TRUE(model.setData(model.index(1, 1), "edited"));
    grid.setFocus(Qt::OtherFocusReason);
    grid.setCurrentIndex(model.index(3, 1));
    QTest::keyClick(&grid, Qt::Key_Insert);  // a new row 3, the current one
    ASSERT_EQ(ChangeMarked(model, 3), RowChange::Inserted);
    ASSERT_EQ(grid.currentIndex().row(), 3);
    const QImage plain = SectionImage(indicator, 0);
    const Mark insertedCurrent = MarkOn(SectionImage(indicator, 3), plain);
    grid.setCurrentIndex(model.index(2, 1));
    const QImage currentSection = SectionImage(indicator, 2);
    const Mark current = MarkOn(currentSection, plain);
    const Mark inserted = MarkOn(SectionImage(indicator, 3), plain);
    grid.setCurrentIndex(model.index(1, 1));
    const Mark editedCurrent = MarkOn(SectionImage(indicator, 1), plain);

    const QPalette& palette = indicator.palette();
    EXPECT_EQ(insertedCurrent.covered, inserted.covered) << "the current inserted row shows the asterisk";
    EXPECT_NE(insertedCurrent.covered, current.covered);
    EXPECT_EQ(InkRole(insertedCurrent, palette), QPalette::Highlight);
    EXPECT_EQ(InkRole(inserted, palette), QPalette::WindowText);
    EXPECT_EQ(editedCurrent.covered, current.covered) << "the current edited row shows the triangle";
    EXPECT_EQ(InkRole(editedCurrent, palette), QPalette::Highlight);
    EXPECT_EQ(InkRole(current, palette), QPalette::WindowText);

    // Inside the triangle, a third of the way from its base to its tip.
    ASSERT_FALSE(current.bounds.isEmpty());
    const QPoint inside(current.bounds.left() + current.bounds.width() / 3, current.bounds.center().y());
    EXPECT_GE(2 * Distance(currentSection.pixel(inside), plain.pixel(inside)), Distance(current.ink, plain.pixel(inside)))
        << "the triangle is not filled";
}

// An edit marks its row on screen at once, not whenever the indicator next
// happens to be drawn.
TEST_F(RowIndicatorTest, AnEditMarksItsRowOnScreenAtOnce) {
    CreateTable({"a", "b", "c"});
    TForm1& form = ShowForm();
    QTableView& grid = *form.DBGrid1;
    QAbstractItemModel& model = *grid.model();
    ConnectAndShowAll(form);
    QHeaderView& indicator = *grid.verticalHeader();
    QTest::qWait(50);  // everything drawn
    const QRect section(0, indicator.sectionViewportPosition(1), indicator.width(), indicator.sectionSize(1));
    const QRect inWindow(indicator.viewport()->mapTo(&form, section.topLeft()), section.size());
    const auto onScreen = [&] {
        return form.screen()->grabWindow(form.winId(), inWindow.x(), inWindow.y(), inWindow.width(), inWindow.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = onScreen();
    ASSERT_EQ(before, SectionImage(indicator, 1).convertToFormat(QImage::Format_RGB32)) << "the screen shows the row plain";

    ASSERT_TRUE(model.setData(model.index(1, 1), "edited"));
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    const QImage after = onScreen();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, SectionImage(indicator, 1).convertToFormat(QImage::Format_RGB32));
}

}  // namespace
