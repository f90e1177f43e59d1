/*
 * Presents the grid to assistive technology as a table whose cells and headers share one numbered
 * set of children. Rows and columns are turned into a child index by GridAccessibleChildren and go
 * through child(), so a cell found by position, focus or selection comes from the same place, the
 * grid's AccessibleChildren(). Counts, descriptions and selection are read from the grid's models
 * at each call and not kept here; without those models the answers are zero, empty, false or null.
 */
#include "ui/GridAccessible.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include "ui/DataGrid.h"
#include "ui/GridAccessibleChildren.h"
#include "ui/GridChildAccessible.h"

namespace ui {

GridAccessible::GridAccessible(DataGrid& grid) : QAccessibleWidget(&grid, QAccessible::Table) {}

// The cast holds because the constructor accepts nothing but a DataGrid. The result is
// dereferenced unchecked, so the grid must still be alive.
DataGrid& GridAccessible::Grid() const { return *static_cast<DataGrid*>(widget()); }

int GridAccessible::childCount() const { return Grid().AccessibleChildren().Count(); }

QAccessibleInterface* GridAccessible::child(int index) const { return Grid().AccessibleChildren().Child(index); }

int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* ours = dynamic_cast<const GridChildAccessible*>(child);
    // Validity is asked before the parent; a child of another grid or an interface of another kind
    // also gets -1.
    if (!ours || !ours->isValid() || ours->parent() != this) return -1;
    return ours->LogicalIndex();
}

QAccessibleInterface* GridAccessible::childAt(int x, int y) const {
    const DataGrid& grid = Grid();
    const QPoint global(x, y);
    // Accessibility clients give screen coordinates, while indexAt expects those of the viewport.
    // The headers lie outside the viewport, so a point on them yields no valid cell and goes on to
    // HeaderAt.
    const QModelIndex cell = grid.indexAt(grid.viewport()->mapFromGlobal(global));
    if (cell.isValid()) return cellAt(cell.row(), cell.column());
    return HeaderAt(global);
}

QAccessibleInterface* GridAccessible::HeaderAt(const QPoint& global) const {
    const DataGrid& grid = Grid();
    const int columns = columnCount();
    const QHeaderView* rows = grid.verticalHeader();
    const QPoint inRows = rows->viewport()->mapFromGlobal(global);
    if (rows->isVisible() && rows->viewport()->rect().contains(inRows)) {
        // The logical index names the model's row wherever the section is displayed; it is -1 past
        // the last section, as in the blank area below a short table.
        const int row = rows->logicalIndexAt(inRows.y());
        return row < 0 ? nullptr : child(GridAccessibleChildren::RowHeaderIndex(row, columns));
    }
    const QHeaderView* titles = grid.horizontalHeader();
    const QPoint inTitles = titles->viewport()->mapFromGlobal(global);
    if (titles->isVisible() && titles->viewport()->rect().contains(inTitles)) {
        const int column = titles->logicalIndexAt(inTitles.x());
        return column < 0 ? nullptr : child(GridAccessibleChildren::ColumnHeaderIndex(column));
    }
    return nullptr;
}

QAccessibleInterface* GridAccessible::focusChild() const {
    const QModelIndex current = Grid().currentIndex();
    // A current cell outlives the loss of keyboard focus, so it is reported as focused only while
    // the grid itself has focus.
    if (!Grid().hasFocus() || !current.isValid()) return nullptr;
    return cellAt(current.row(), current.column());
}

void* GridAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The caller gets a bare void pointer and reads it as the table interface, so the conversion
    // to that base must happen here; plain `this` could point at a different base.
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* GridAccessible::cellAt(int row, int column) const {
    // Checked before row and column are folded into one number, which could otherwise name some
    // other child. With 5 rows, row 4 is the last accepted and row 5 gives null.
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    return child(GridAccessibleChildren::CellIndex(row, column, columnCount()));
}

QString GridAccessible::columnDescription(int column) const {
    const QAbstractItemModel* model = Grid().model();
    return model ? model->headerData(column, Qt::Horizontal).toString() : QString();
}

QString GridAccessible::rowDescription(int row) const {
    const QAbstractItemModel* model = Grid().model();
    // Asks for the spoken text instead of the displayed title, so a row without a title can still
    // be described, for example as "row 5, edited".
    return model ? model->headerData(row, Qt::Vertical, Qt::AccessibleTextRole).toString() : QString();
}

int GridAccessible::columnCount() const { return Grid().model() ? Grid().model()->columnCount() : 0; }

int GridAccessible::rowCount() const { return Grid().model() ? Grid().model()->rowCount() : 0; }

int GridAccessible::selectedCellCount() const {
    const QItemSelectionModel* selection = Grid().selectionModel();
    // Builds the list of all selected cells just to count them, so the cost grows with the
    // selection.
    return selection ? static_cast<int>(selection->selectedIndexes().size()) : 0;
}

int GridAccessible::selectedColumnCount() const { return static_cast<int>(selectedColumns().size()); }

int GridAccessible::selectedRowCount() const { return static_cast<int>(selectedRows().size()); }

QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    const QItemSelectionModel* selection = Grid().selectionModel();
    if (!selection) return cells;
    // Cells for which no child is available are left out, so callers never meet a null entry,
    // though the list may then be shorter than selectedCellCount().
    for (const QModelIndex& index : selection->selectedIndexes())
        if (QAccessibleInterface* cell = cellAt(index.row(), index.column())) cells.append(cell);
    return cells;
}

QList<int> GridAccessible::selectedColumns() const {
    QList<int> columns;
    // The selection model lists a column here only when all its rows are selected; single selected
    // cells add nothing. selectedRows() works the same way across columns.
    if (const QItemSelectionModel* selection = Grid().selectionModel())
        for (const QModelIndex& index : selection->selectedColumns()) columns.append(index.column());
    return columns;
}

QList<int> GridAccessible::selectedRows() const {
    QList<int> rows;
    if (const QItemSelectionModel* selection = Grid().selectionModel())
        for (const QModelIndex& index : selection->selectedRows()) rows.append(index.row());
    return rows;
}

bool GridAccessible::isColumnSelected(int column) const {
    const QItemSelectionModel* selection = Grid().selectionModel();
    return selection && selection->isColumnSelected(column, Grid().rootIndex());
}

bool GridAccessible::isRowSelected(int row) const {
    const QItemSelectionModel* selection = Grid().selectionModel();
    return selection && selection->isRowSelected(row, Grid().rootIndex());
}

namespace {

// Selects or deselects the whole row or column of the cell at (row, column)
// as the grid's own selection mode allows, the way the user could with the
// keyboard and the mouse.
bool ChangeSelection(DataGrid& grid, int row, int column, QItemSelectionModel::SelectionFlags command) {
    // One cell stands for the whole line, and the Rows or Columns flag widens it. It must exist:
    // in a table without rows, cell (0, column) is invalid and selecting a column returns false.
    const QModelIndex first = grid.model() ? grid.model()->index(row, column, grid.rootIndex()) : QModelIndex();
    QItemSelectionModel* selection = grid.selectionModel();
    if (!first.isValid() || !selection || grid.selectionMode() == QAbstractItemView::NoSelection) return false;
    // Calling the selection model directly bypasses the view's handling of its mode, so the
    // earlier selection is cleared here: with row 2 selected, selecting row 5 leaves row 5 alone.
    // Deselecting lacks the Select flag and clears nothing else.
    if (grid.selectionMode() == QAbstractItemView::SingleSelection && (command & QItemSelectionModel::Select))
        command |= QItemSelectionModel::Clear;
    selection->select(first, command);
    // True means the command was passed on, even if it changed nothing, such as deselecting a row
    // that was not selected.
    return true;
}

}  // namespace

bool GridAccessible::selectRow(int row) {
    return ChangeSelection(Grid(), row, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool GridAccessible::selectColumn(int column) {
    return ChangeSelection(Grid(), 0, column, QItemSelectionModel::Select | QItemSelectionModel::Columns);
}

bool GridAccessible::unselectRow(int row) {
    return ChangeSelection(Grid(), row, 0, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

bool GridAccessible::unselectColumn(int column) {
    return ChangeSelection(Grid(), 0, column, QItemSelectionModel::Deselect | QItemSelectionModel::Columns);
}

}  // namespace ui
