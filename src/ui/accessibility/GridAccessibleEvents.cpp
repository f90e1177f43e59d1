#include "ui/accessibility/GridAccessibleEvents.h"

#include <algorithm>

#include <QItemSelection>

#include "ui/accessibility/GridAccessible.h"
#include "ui/grid/DataGrid.h"

namespace ui {

GridAccessibleEvents::GridAccessibleEvents(DataGrid& grid) : grid_(grid) {}

void GridAccessibleEvents::FocusEntering() { reportedFocus_ = QPersistentModelIndex(); }

void GridAccessibleEvents::FocusEntered() {
    // After the toolkit's report of the grid itself focused, which would
    // otherwise be the last word.
    ReportCurrentCell();
}

void GridAccessibleEvents::ReportCurrentCell() {
    const QModelIndex current = grid_.currentIndex();
    if (!grid_.hasFocus() || !current.isValid() || current == reportedFocus_) return;
    SendCellEvent(QAccessible::Focus, current);
}

void GridAccessibleEvents::CurrentCellChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (previous.row() != current.row()) {
        RenameRowHeader(previous.row());
        RenameRowHeader(current.row());
    }
    // While the grid is gaining the focus, its current cell is reported once
    // the toolkit has reported the grid (FocusEntered).
    if (grid_.hasFocus() && !grid_.EnteringFocus()) SendCellEvent(QAccessible::Focus, current);
}

void GridAccessibleEvents::CellSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected,
                                                const QModelIndex& movingTo) {
    const QModelIndex added = selected.isEmpty() ? QModelIndex() : QModelIndex(selected.first().topLeft());
    const QModelIndex removed = deselected.isEmpty() ? QModelIndex() : QModelIndex(deselected.first().topLeft());
    // The cell a move selects is reported focused instead.
    const bool toldAsFocused = grid_.hasFocus() && added.isValid() && added == movingTo;
    if (added.isValid() && !toldAsFocused) SendCellEvent(QAccessible::SelectionAdd, added);
    if (removed.isValid()) SendCellEvent(QAccessible::SelectionRemove, removed);
}

void GridAccessibleEvents::SendCellEvent(QAccessible::Event type, const QModelIndex& cell) {
    const QAbstractItemModel* model = grid_.model();
    if (!cell.isValid() || !model || cell.model() != model) return;
    const int child = GridAccessibleChildren::CellIndex(cell.row(), cell.column(), model->columnCount());
    if (child < 0) return;
    QPersistentModelIndex rowSaidBefore = rowSaidAt_;
    if (type == QAccessible::Focus) {
        const bool arriving = !reportedFocus_.isValid() || reportedFocus_.row() != cell.row();
        reportedFocus_ = cell;
        rowSaidAt_ = arriving ? QPersistentModelIndex(cell) : QPersistentModelIndex();
        // A change of what a cell says is told only while the cell is not
        // the focus: Orca presents a change of its focus's description, and
        // Qt's bridge passes the object instead of the text, which Orca fails
        // on. (So an edit of the row it says is not told; Orca reads the
        // description afresh on each arrival.) The new one before the focus
        // moves to it...
        if (rowSaidAt_.isValid() && rowSaidAt_ != rowSaidBefore)
            SendCellEvent(QAccessible::DescriptionChanged, rowSaidAt_);
    }
    QAccessibleEvent event(&grid_, type);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
    // ...and the old one after the focus has left it.
    if (type == QAccessible::Focus && rowSaidBefore.isValid() && rowSaidBefore != rowSaidAt_)
        SendCellEvent(QAccessible::DescriptionChanged, rowSaidBefore);
}

void GridAccessibleEvents::RenameRowHeader(int row) {
    const QAbstractItemModel* model = grid_.model();
    if (!model || row < 0 || row >= model->rowCount()) return;
    const int child = GridAccessibleChildren::RowHeaderIndex(row, model->columnCount());
    if (child < 0) return;
    QAccessibleEvent event(&grid_, QAccessible::NameChanged);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

void GridAccessibleEvents::RowHeadersChanged(int first, int last) {
    // Only rows in view: a change to many rows would otherwise send as many
    // events, for headers nobody is reading.
    const int topShown = grid_.rowAt(0);
    const int bottomShown = grid_.rowAt(grid_.viewport()->height() - 1);
    const int top = std::max(first, topShown);
    const int bottom = bottomShown < 0 ? last : std::min(last, bottomShown);
    for (int row = top; row <= bottom && topShown >= 0; ++row) RenameRowHeader(row);
}

}  // namespace ui
