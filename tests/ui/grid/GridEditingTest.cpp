// The grid after "all": the rows of adm, editable in the query's cache only.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QTableView>
#include <QtTest/QTest>

#include "UiTestHelpers.h"
#include "WindowTest.h"
#include "support/SqliteFile.h"
#include "ui/window/Unit1.h"

namespace {

using uitest::ConnectAndShowAll;

const std::vector<std::string> kStoredUsers{"a", "b", "c"};

// Edits one cell the way a user does: F2, select all, type, Enter.
void EditCell(QTableView& grid, int row, int column, const QString& text) {
    grid.setFocus(Qt::OtherFocusReason);
    grid.setCurrentIndex(grid.model()->index(row, column));
    QTest::keyClick(&grid, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, &grid) << "no editor opened";
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    const QPointer<QWidget> open(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    // The grid commits and closes its editor on its next turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); })) << "the editor stayed open";
}

void PressOnRow(QTableView& grid, int row, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    grid.setFocus(Qt::OtherFocusReason);
    grid.setCurrentIndex(grid.model()->index(row, 1));
    QTest::keyClick(&grid, key, modifiers);
}

std::vector<std::string> UsersInFile(const std::string& database) {
    testsupport::SqliteFile file(database);
    return file.Column("SELECT f_user FROM adm ORDER BY id");
}

class GridEditingTest : public uitest::WindowTest {
protected:
    GridEditingTest() { CreateTable(kStoredUsers); }
};

TEST_F(GridEditingTest, AllShowsTheRowsAndEditsStayInTheCacheUntilAllAgain) {
    TForm1& form = ShowForm();
    QTableView& grid = *form.DBGrid1;
    const QAbstractItemModel& model = *grid.model();

    ConnectAndShowAll(form);
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "id");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "f_user");
    EXPECT_EQ(uitest::ColumnTexts(model, 0), (std::vector<QString>{"1", "2", "3"}));
    EXPECT_EQ(uitest::ColumnTexts(model, 1), (std::vector<QString>{"a", "b", "c"}));

    EditCell(grid, 1, 1, "changed");
    PressOnRow(grid, 0, Qt::Key_Insert);
    EXPECT_EQ(grid.currentIndex().row(), 0) << "the new row becomes the current one";
    PressOnRow(grid, 3, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(uitest::ColumnTexts(model, 1), (std::vector<QString>{"", "a", "changed"}));
    EXPECT_TRUE(form.zq1.UpdatesPending());
    EXPECT_EQ(UsersInFile(database_), kStoredUsers);

    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(uitest::ColumnTexts(model, 1), (std::vector<QString>{"a", "b", "c"}));
    EXPECT_FALSE(form.zq1.UpdatesPending());
    EXPECT_EQ(UsersInFile(database_), kStoredUsers);
    EXPECT_TRUE(boxes_.Seen().empty());
}

TEST_F(GridEditingTest, OtherCommandsAndClosingTheWindowDropEditsWithoutAsking) {
    struct Case {
        const char* action;
        std::function<void(std::unique_ptr<TForm1>&)> run;
    };
    const Case cases[] = {
        {"Connect", [](auto& form) { QTest::mouseClick(form->Button3, Qt::LeftButton); }},
        {"insert 50", [](auto& form) { QTest::mouseClick(form->Button1, Qt::LeftButton); }},
        {"clear data", [](auto& form) { QTest::mouseClick(form->Button12, Qt::LeftButton); }},
        {"closing the window",
         [](auto& form) {
             form->close();
             form.reset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        form_.reset();  // the last case's window goes before the file is set up again
        testsupport::SqliteFile(database_).Exec("DELETE FROM adm; INSERT INTO adm (f_user) VALUES ('a'), ('b'), ('c')");
        TForm1& form = ShowForm();
        ConnectAndShowAll(form);
        EditCell(*form.DBGrid1, 0, 1, "changed");
        ASSERT_TRUE(form.zq1.UpdatesPending());

        c.run(form_);

        if (form_) {
            EXPECT_EQ(form_->DBGrid1->model()->rowCount(), 0);
            EXPECT_EQ(form_->DBGrid1->model()->columnCount(), 0);
            EXPECT_FALSE(form_->zq1.UpdatesPending());
        }
        const std::vector<std::string> users = UsersInFile(database_);
        EXPECT_EQ(std::count(users.begin(), users.end(), "changed"), 0);
        EXPECT_TRUE(boxes_.Seen().empty());
    }
}

// Only Ctrl+Delete deletes a row; Delete alone or with another modifier does nothing.
TEST_F(GridEditingTest, DeleteWithoutCtrlDeletesNothing) {
    TForm1& form = ShowForm();
    QTableView& grid = *form.DBGrid1;
    ConnectAndShowAll(form);

    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                            Qt::KeyboardModifiers(Qt::AltModifier)}) {
        PressOnRow(grid, 1, Qt::Key_Delete, modifiers);
        EXPECT_EQ(uitest::ColumnTexts(*grid.model(), 1), (std::vector<QString>{"a", "b", "c"})) << modifiers.toInt();
        EXPECT_FALSE(form.zq1.UpdatesPending()) << modifiers.toInt();
    }
    EXPECT_TRUE(boxes_.Seen().empty());
}

// Without the cache there is nowhere to keep a change: the grid refuses every edit.
TEST_F(GridEditingTest, WithCachedUpdatesOffTheGridRefusesEdits) {
    TForm1& form = ShowForm();
    form.zq1.SetCachedUpdates(false);
    QTableView& grid = *form.DBGrid1;
    QAbstractItemModel& model = *grid.model();
    ConnectAndShowAll(form);
    ASSERT_EQ(model.rowCount(), 3);

    EXPECT_FALSE(model.flags(model.index(1, 1)) & Qt::ItemIsEditable);
    PressOnRow(grid, 1, Qt::Key_F2);
    EXPECT_EQ(QApplication::focusWidget(), &grid) << "an editor opened";
    EXPECT_FALSE(model.setData(model.index(1, 1), "changed"));
    PressOnRow(grid, 1, Qt::Key_Insert);
    PressOnRow(grid, 1, Qt::Key_Delete, Qt::ControlModifier);

    EXPECT_EQ(uitest::ColumnTexts(model, 1), (std::vector<QString>{"a", "b", "c"}));
    EXPECT_FALSE(form.zq1.UpdatesPending());
    EXPECT_EQ(UsersInFile(database_), kStoredUsers);
    EXPECT_TRUE(boxes_.Seen().empty());
}

// True when the part of `image` inside `area` holds more than one colour:
// something was drawn there on the background.
bool HasInk(const QImage& image, const QRect& area) {
    const QRgb background = image.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background) return true;
    return false;
}

// After "all" the grid draws its cells (text in every one) and answers the
// mouse: a click makes a cell the current, selected one.
TEST_F(GridEditingTest, AllDrawsTheCellsAndAClickSelectsOne) {
    TForm1& form = ShowForm();
    QTableView& grid = *form.DBGrid1;
    const QAbstractItemModel& model = *grid.model();
    ConnectAndShowAll(form);
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 3);

    const QImage drawn = grid.viewport()->grab().toImage();
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column) {
            // Inside the cell, clear of the grid lines.
            const QRect inside = grid.visualRect(model.index(row, column)).adjusted(1, 1, -2, -2);
            ASSERT_TRUE(drawn.rect().contains(inside)) << row << "," << column;
            EXPECT_TRUE(HasInk(drawn, inside)) << "cell " << row << "," << column << " is blank";
        }
    EXPECT_FALSE(HasInk(drawn, QRect(0, grid.rowViewportPosition(2) + grid.rowHeight(2) + 1, grid.viewport()->width(),
                                     4)))
        << "below the rows nothing is drawn";

    const QModelIndex target = model.index(1, 1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(target).center());
    EXPECT_EQ(grid.currentIndex(), target);
    EXPECT_TRUE(grid.selectionModel()->isSelected(target));
}

// Typing on a cell the grid cannot edit does nothing: no editor, and no
// search of every row read for one starting with the letter, which the view
// would otherwise make and which moves the current cell.
TEST_F(GridEditingTest, TypingOnACellTheGridCannotEditLeavesTheCurrentCell) {
    TForm1& form = ShowForm();
    form.zq1.SetCachedUpdates(false);
    QTableView& grid = *form.DBGrid1;
    ConnectAndShowAll(form);
    ASSERT_EQ(grid.model()->rowCount(), 3);

    PressOnRow(grid, 0, Qt::Key_C);  // row 2 holds "c"
    EXPECT_EQ(grid.currentIndex(), grid.model()->index(0, 1));
    EXPECT_EQ(QApplication::focusWidget(), &grid) << "an editor opened";
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_TRUE(grid.selectionModel()->isSelected(grid.model()->index(0, 1))) << "Space still selects";
    EXPECT_TRUE(boxes_.Seen().empty());
}

}  // namespace
