// The grid as an assistive technology sees it: a named table whose row
// headers say their row and mark and are visible only while in view, whose
// current cell is reported once on entering and on each move, and which
// claims no focus once the focus has left it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest/QTest>

#include "AccessibleEventLog.h"
#include "UiTestHelpers.h"
#include "WindowTest.h"
#include "support/SqliteFile.h"
#include "ui/accessibility/GridAccessible.h"
#include "ui/window/Unit1.h"

namespace {

using uitest::AccessibleEventLog;
using uitest::SeenAccessibleEvent;

class GridAccessibilityTest : public uitest::WindowTest {
protected:
    // The window after "Connect" and "all" on `rows`.
    void ShowRows(const std::vector<std::string>& rows) {
        CreateTable(rows);
        uitest::ConnectAndShowAll(ShowForm());
        QCoreApplication::processEvents();
    }

    // The window after "insert 50" and "all".
    void ShowFiftyRows() {
        CreateTable();
        QTest::mouseClick(ShowForm().Button1, Qt::LeftButton);
        QTest::mouseClick(form_->Button2, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    QTableView& Grid() { return *form_->DBGrid1; }
    QAccessibleInterface* Table() { return QAccessible::queryAccessibleInterface(form_->DBGrid1); }
    int Columns() { return Grid().model()->columnCount(); }
    QAccessibleInterface* RowHeader(int row) {
        return Table()->child(ui::GridAccessibleChildren::RowHeaderIndex(row, Columns()));
    }
    int CellIndex(const QModelIndex& cell) {
        return ui::GridAccessibleChildren::CellIndex(cell.row(), cell.column(), Columns());
    }
    // Focus and selection events that name `cell`.
    std::vector<QAccessible::Event> EventsAbout(const AccessibleEventLog& log, const QModelIndex& cell) {
        std::vector<QAccessible::Event> about;
        for (const SeenAccessibleEvent& event : log.Events())
            if (event.object == form_->DBGrid1 && event.child == CellIndex(cell) &&
                (event.type == QAccessible::Focus || event.type == QAccessible::SelectionAdd))
                about.push_back(event.type);
        return about;
    }
    // Moves the focus with Tab (or Shift+Tab) from the focused widget.
    void Tab(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        QCoreApplication::processEvents();
    }
};

// Row headers

TEST_F(GridAccessibilityTest, RowHeadersSayTheirRowAndItsMarks) {
    ShowRows({"a", "b", "c", "d", "e"});
    QAbstractItemModel& model = *Grid().model();
    ASSERT_TRUE(model.setData(model.index(1, 1), "edited"));
    Grid().setFocus(Qt::OtherFocusReason);
    Grid().setCurrentIndex(model.index(3, 1));
    QTest::keyClick(&Grid(), Qt::Key_Insert);  // a new row 3
    Grid().setCurrentIndex(model.index(5, 1));
    ASSERT_TRUE(model.setData(model.index(5, 1), "edited too"));

    const struct {
        int row;
        const char* name;
    } expected[] = {
        {0, "row 1"}, {1, "row 2, edited"}, {2, "row 3"}, {3, "row 4, inserted"}, {4, "row 5"},
        {5, "row 6, edited, current"},
    };
    for (const auto& header : expected) {
        SCOPED_TRACE(header.row);
        QAccessibleInterface* iface = RowHeader(header.row);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::RowHeader);
        EXPECT_EQ(iface->text(QAccessible::Name), header.name);
        // The same header through the table interface, as AT-SPI's GetRowHeader finds it.
        QAccessibleInterface* cell = Table()->tableInterface()->cellAt(header.row, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->tableCellInterface()->rowHeaderCells().value(0), iface);
    }
    EXPECT_EQ(Table()->child(ui::GridAccessibleChildren::ColumnHeaderIndex(1))->text(QAccessible::Name), "f_user");
}

TEST_F(GridAccessibilityTest, RowHeadersAndCellsAreVisibleOnlyWhileInView) {
    ShowFiftyRows();
    ASSERT_EQ(Grid().model()->rowCount(), 50);
    const auto invisible = [](QAccessibleInterface* iface) { return bool(iface->state().invisible); };
    QAccessibleTableInterface& table = *Table()->tableInterface();

    EXPECT_FALSE(invisible(RowHeader(0)));
    EXPECT_TRUE(invisible(RowHeader(49)));
    EXPECT_FALSE(invisible(table.cellAt(0, 1)));
    EXPECT_TRUE(invisible(table.cellAt(49, 1)));
    const QRect grid(Grid().mapToGlobal(QPoint(0, 0)), Grid().size());
    EXPECT_TRUE(grid.contains(RowHeader(0)->rect().center()));

    Grid().scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_TRUE(invisible(RowHeader(0)));
    EXPECT_FALSE(invisible(RowHeader(49)));
    EXPECT_TRUE(invisible(table.cellAt(0, 1)));
    EXPECT_FALSE(invisible(table.cellAt(49, 1)));
    EXPECT_TRUE(grid.contains(RowHeader(49)->rect().center())) << "the header's place follows the scrolling";
}

TEST_F(GridAccessibilityTest, RowHeadersAreRenamedAsTheCurrentRowMoves) {
    ShowRows({"a", "b", "c"});
    Grid().setFocus(Qt::TabFocusReason);
    Grid().setCurrentIndex(Grid().model()->index(0, 0));
    AccessibleEventLog log;

    QTest::keyClick(&Grid(), Qt::Key_Down);

    std::vector<QString> renamed;
    for (const SeenAccessibleEvent& event : log.OfType(QAccessible::NameChanged))
        if (event.object == form_->DBGrid1) renamed.push_back(event.name);
    EXPECT_EQ(renamed, (std::vector<QString>{"row 1", "row 2, current"}));
}

// The table and its focus

TEST_F(GridAccessibilityTest, TheGridIsANamedTable) {
    ShowRows({"a", "b", "c"});
    QAccessibleInterface* table = Table();
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), "Rows of adm");
    ASSERT_NE(table->tableInterface(), nullptr);
    EXPECT_EQ(table->tableInterface()->rowCount(), 3);
    EXPECT_EQ(table->tableInterface()->columnCount(), 2);
    EXPECT_EQ(table->childCount(), 4 * 3);
    for (int index = 0; index < table->childCount(); ++index)
        EXPECT_EQ(table->indexOfChild(table->child(index)), index) << "child " << index;
}

TEST_F(GridAccessibilityTest, EnteringTheGridReportsItsCurrentCellAfterTheGridItself) {
    ShowRows({"a", "b", "c"});
    form_->Button1->setFocus(Qt::TabFocusReason);
    AccessibleEventLog log;

    Tab();  // "insert 50" -> the grid

    const std::vector<SeenAccessibleEvent> focus = log.OfType(QAccessible::Focus);
    ASSERT_GE(focus.size(), 2u);
    EXPECT_EQ(focus[focus.size() - 2].role, QAccessible::Table);
    EXPECT_EQ(focus.back().role, QAccessible::Cell);
    EXPECT_EQ(focus.back().name, "1");
    EXPECT_TRUE(focus.back().focused);
    EXPECT_EQ(focus.back().child, CellIndex(Grid().model()->index(0, 0)));

    // Back in, after moving: the cell left current is reported, once.
    QTest::keyClick(&Grid(), Qt::Key_Down);
    QTest::keyClick(&Grid(), Qt::Key_Right);
    Tab();  // -> "all"
    log.Clear();
    Tab(Qt::ShiftModifier);  // -> the grid
    const QModelIndex current = Grid().model()->index(1, 1);
    ASSERT_EQ(Grid().currentIndex(), current);
    ASSERT_FALSE(log.OfType(QAccessible::Focus).empty());
    EXPECT_EQ(log.OfType(QAccessible::Focus).back().name, "b");
    EXPECT_EQ(EventsAbout(log, current), std::vector<QAccessible::Event>{QAccessible::Focus});
}

TEST_F(GridAccessibilityTest, EachMoveReportsTheNewCellOnce) {
    ShowFiftyRows();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } moves[] = {
        {"Down", Qt::Key_Down, Qt::NoModifier},         {"Right", Qt::Key_Right, Qt::NoModifier},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier}, {"Ctrl+End", Qt::Key_End, Qt::ControlModifier},
        {"Up", Qt::Key_Up, Qt::NoModifier},             {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier},
        {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier},
    };
    form_->Button1->setFocus(Qt::TabFocusReason);
    Tab();
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        const QModelIndex before = Grid().currentIndex();
        AccessibleEventLog log;
        QTest::keyClick(&Grid(), move.key, move.modifiers);
        QCoreApplication::processEvents();
        const QModelIndex after = Grid().currentIndex();
        ASSERT_NE(after, before);
        EXPECT_EQ(EventsAbout(log, after), std::vector<QAccessible::Event>{QAccessible::Focus});
        // What is shown selected is the current cell alone, with Ctrl or without.
        EXPECT_EQ(Grid().selectionModel()->selectedIndexes(), QModelIndexList{after});
        QAccessibleInterface* cell = Table()->tableInterface()->cellAt(after.row(), after.column());
        EXPECT_TRUE(cell->state().focused);
        EXPECT_TRUE(cell->state().selected);
    }

    // A click on another cell: reported once too.
    const QModelIndex clicked = Grid().model()->index(Grid().rowAt(0) + 2, 1);
    AccessibleEventLog log;
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, Qt::NoModifier, Grid().visualRect(clicked).center());
    ASSERT_EQ(Grid().currentIndex(), clicked);
    EXPECT_EQ(EventsAbout(log, clicked), std::vector<QAccessible::Event>{QAccessible::Focus});
}

// A screen reader reading a whole row (Orca's default) leaves the row header
// out: the cell that arrives in a row says the row in its description, read
// after the row. Moves within the row do not repeat it.
TEST_F(GridAccessibilityTest, TheCellArrivingInARowSaysTheRowInItsDescription) {
    ShowRows({"a", "b", "c", "d"});
    QAbstractItemModel& model = *Grid().model();
    ASSERT_TRUE(model.setData(model.index(1, 1), "edited"));
    form_->Button1->setFocus(Qt::TabFocusReason);
    AccessibleEventLog entering;
    Tab();
    ASSERT_FALSE(entering.OfType(QAccessible::Focus).empty());
    EXPECT_EQ(entering.OfType(QAccessible::Focus).back().child, CellIndex(model.index(0, 0)));
    EXPECT_EQ(entering.OfType(QAccessible::Focus).back().description, "row 1, current");

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString said;  // the new current cell's description
    } moves[] = {
        {"Right, within the row", Qt::Key_Right, Qt::NoModifier, ""},
        {"Down onto the edited row", Qt::Key_Down, Qt::NoModifier, "row 2, edited, current"},
        {"Left, within the row", Qt::Key_Left, Qt::NoModifier, ""},
        {"Down", Qt::Key_Down, Qt::NoModifier, "row 3, current"},
        {"Insert, a new row 3", Qt::Key_Insert, Qt::NoModifier, "row 3, inserted, current"},
        {"Ctrl+Delete, the row before current", Qt::Key_Delete, Qt::ControlModifier, "row 2, edited, current"},
        {"Down", Qt::Key_Down, Qt::NoModifier, "row 3, current"},
    };
    QPersistentModelIndex lastSaid = Grid().currentIndex();
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        AccessibleEventLog log;
        const int saidBefore = lastSaid.isValid() ? CellIndex(lastSaid) : -1;
        QTest::keyClick(&Grid(), move.key, move.modifiers);
        const QModelIndex current = Grid().currentIndex();
        // Where the cell that said its row is now; where it was, if deleted.
        const int said = lastSaid.isValid() ? CellIndex(lastSaid) : saidBefore;
        const std::vector<SeenAccessibleEvent> focus = log.OfType(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1u);
        EXPECT_EQ(focus.front().child, CellIndex(current));
        EXPECT_EQ(focus.front().description.toStdString(), move.said.toStdString());
        // Only one cell says its row at a time, and every change of what a
        // cell says is told, so that a reader's copy of the descriptions
        // never goes stale: while that cell is not the focus, for a reader
        // would present the change of its focus's description.
        QAccessibleTableInterface& table = *Table()->tableInterface();
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                if (model.index(row, column) == current) continue;
                EXPECT_EQ(table.cellAt(row, column)->text(QAccessible::Description), "") << row << "," << column;
            }
        }
        std::vector<std::pair<int, QString>> beforeFocus, afterFocus;
        bool focused = false;
        for (const SeenAccessibleEvent& event : log.Events()) {
            if (event.type == QAccessible::Focus) focused = true;
            if (event.type == QAccessible::DescriptionChanged)
                (focused ? afterFocus : beforeFocus).emplace_back(event.child, event.description);
        }
        std::vector<std::pair<int, QString>> expectedBefore, expectedAfter;
        if (!move.said.isEmpty()) expectedBefore.emplace_back(CellIndex(current), move.said);
        if (said >= 0 && said != CellIndex(current)) expectedAfter.emplace_back(said, "");
        EXPECT_EQ(beforeFocus, expectedBefore);
        EXPECT_EQ(afterFocus, expectedAfter);
        lastSaid = move.said.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(current);
    }

    // An edit of the row its cell says changes what it says, untold while
    // the cell may be the reader's focus (Qt's bridge cannot pass the text).
    AccessibleEventLog log;
    const QModelIndex current = Grid().currentIndex();
    ASSERT_TRUE(model.setData(model.index(current.row(), 1), "edited too"));
    EXPECT_EQ(Table()->tableInterface()->cellAt(current.row(), current.column())->text(QAccessible::Description),
              "row 3, edited, current");
    EXPECT_TRUE(log.OfType(QAccessible::DescriptionChanged).empty());
}

// The row indicator marks the current record from the moment rows are shown,
// as a data-aware grid does, and a screen reader hears it on entering.
TEST_F(GridAccessibilityTest, TheFirstRowIsCurrentOnceRowsAreShownAndTheFocusStays) {
    CreateTable({"a", "b", "c"});
    TForm1& form = ShowForm();
    uitest::ConnectAndShowAll(form);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form.Button2) << "the focus stays on all";
    EXPECT_EQ(Grid().currentIndex(), Grid().model()->index(0, 0));
    EXPECT_TRUE(Grid().selectionModel()->selectedIndexes().isEmpty()) << "nothing is selected";
    EXPECT_EQ(RowHeader(0)->text(QAccessible::Name), "row 1, current");
    EXPECT_EQ(RowHeader(1)->text(QAccessible::Name), "row 2");
    QHeaderView& indicator = *Grid().verticalHeader();
    const auto section = [&](int row) {
        return indicator.viewport()
            ->grab(QRect(0, indicator.sectionViewportPosition(row), indicator.width(), indicator.sectionSize(row)))
            .toImage();
    };
    EXPECT_NE(section(0), section(1)) << "the indicator marks the first row";
    EXPECT_EQ(section(1), section(2));

    // An empty result marks nothing; the next one with rows marks the first.
    testsupport::SqliteFile(database_).Exec("DELETE FROM adm");
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_FALSE(Grid().currentIndex().isValid());
    testsupport::SqliteFile(database_).Exec("INSERT INTO adm (f_user) VALUES ('x')");
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(Grid().currentIndex(), Grid().model()->index(0, 0));
    EXPECT_EQ(QApplication::focusWidget(), form.Button2);
}

// Selecting and deselecting without moving the current cell is news, and is
// reported: here through the table interface, as an assistive technology can.
TEST_F(GridAccessibilityTest, SelectingWithoutMovingIsStillReported) {
    ShowRows({"a", "b", "c"});
    form_->Button1->setFocus(Qt::TabFocusReason);
    Tab();
    QAccessibleTableInterface& table = *Table()->tableInterface();
    const QModelIndex third = Grid().model()->index(2, 0);
    AccessibleEventLog log;

    ASSERT_TRUE(table.selectRow(2));
    ASSERT_TRUE(table.unselectRow(2));

    std::vector<std::pair<QAccessible::Event, bool>> seen;
    for (const SeenAccessibleEvent& event : log.Events())
        if (event.child == CellIndex(third)) seen.emplace_back(event.type, event.selected);
    EXPECT_EQ(seen, (std::vector<std::pair<QAccessible::Event, bool>>{{QAccessible::SelectionAdd, true},
                                                                       {QAccessible::SelectionRemove, false}}));
}

TEST_F(GridAccessibilityTest, NoCellClaimsTheFocusOnceTheGridHasLostIt) {
    ShowRows({"a", "b", "c"});
    form_->Button1->setFocus(Qt::TabFocusReason);
    Tab();
    QTest::keyClick(&Grid(), Qt::Key_Down);
    const QModelIndex current = Grid().currentIndex();
    QAccessibleInterface* cell = Table()->tableInterface()->cellAt(current.row(), current.column());
    ASSERT_TRUE(cell->state().focused);
    ASSERT_EQ(Table()->focusChild(), cell);
    AccessibleEventLog log;

    Tab();  // -> "all"

    EXPECT_FALSE(cell->state().focused);
    EXPECT_EQ(Table()->focusChild(), nullptr);
    EXPECT_FALSE(Table()->state().focused);
    ASSERT_FALSE(log.OfType(QAccessible::Focus).empty());
    EXPECT_EQ(log.OfType(QAccessible::Focus).back().object, form_->Button2);
    EXPECT_TRUE(EventsAbout(log, current).empty());

    // Moving the current cell while the grid has no focus reports no focus.
    log.Clear();
    Grid().setCurrentIndex(Grid().model()->index(2, 0));
    EXPECT_TRUE(log.OfType(QAccessible::Focus).empty());
}

// The children follow rows coming and going: an assistive technology keeps
// its hold on a cell while rows are inserted or deleted before it.
TEST_F(GridAccessibilityTest, ChildrenKeepTheirIdentityAsRowsComeAndGo) {
    ShowRows({"a", "b", "c", "d"});
    QAccessibleTableInterface& table = *Table()->tableInterface();
    QAccessibleInterface* cellD = table.cellAt(3, 1);
    QAccessibleInterface* headerD = RowHeader(3);
    ASSERT_EQ(cellD->text(QAccessible::Name), "d");
    Grid().setFocus(Qt::OtherFocusReason);
    Grid().setCurrentIndex(Grid().model()->index(1, 1));

    QTest::keyClick(&Grid(), Qt::Key_Insert);  // a new row 1
    EXPECT_EQ(table.cellAt(4, 1), cellD);
    EXPECT_EQ(RowHeader(4), headerD);
    EXPECT_EQ(Table()->indexOfChild(cellD), ui::GridAccessibleChildren::CellIndex(4, 1, Columns()));
    EXPECT_EQ(headerD->text(QAccessible::Name), "row 5");

    Grid().setCurrentIndex(Grid().model()->index(0, 1));
    QTest::keyClick(&Grid(), Qt::Key_Delete, Qt::ControlModifier);  // row "a" goes
    EXPECT_EQ(table.cellAt(3, 1), cellD);
    EXPECT_EQ(RowHeader(3), headerD);
    EXPECT_EQ(cellD->text(QAccessible::Name), "d");

    // "all" starts over: the old children stand for nothing now.
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    EXPECT_EQ(table.cellAt(3, 1)->text(QAccessible::Name), "d");
    EXPECT_EQ(Table()->childCount(), 5 * 3);
}

// A model the grid is given later is followed as the first was: the table's
// children stand for its rows and follow them, and the model given up moves
// them no more.
TEST_F(GridAccessibilityTest, TheTableFollowsAModelTheGridIsGivenLater) {
    ShowRows({"a", "b", "c"});
    QAbstractItemModel& first = *Grid().model();
    QAccessibleTableInterface& table = *Table()->tableInterface();
    ASSERT_EQ(table.cellAt(1, 1)->text(QAccessible::Name), "b");
    QStandardItemModel other(0, 2);
    for (const char* text : {"x", "y"}) other.appendRow({new QStandardItem("1"), new QStandardItem(text)});

    Grid().setModel(&other);
    QAccessibleInterface* cellY = table.cellAt(1, 1);
    ASSERT_NE(cellY, nullptr);
    EXPECT_EQ(cellY->text(QAccessible::Name), "y");
    EXPECT_EQ(Table()->childCount(), 3 * 3);
    other.insertRow(0, {new QStandardItem("0"), new QStandardItem("w")});
    EXPECT_EQ(table.cellAt(2, 1), cellY);
    ASSERT_TRUE(first.removeRows(0, 1));  // the model given up
    EXPECT_EQ(table.cellAt(2, 1), cellY);
    EXPECT_EQ(Table()->indexOfChild(cellY), ui::GridAccessibleChildren::CellIndex(2, 1, 2));

    Grid().setModel(&first);
    EXPECT_EQ(table.cellAt(1, 1)->text(QAccessible::Name), "c");
    EXPECT_EQ(Table()->childCount(), 3 * (first.columnCount() + 1));
}

}  // namespace
