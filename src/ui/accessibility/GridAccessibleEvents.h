#pragma once

#include <QAccessible>
#include <QPersistentModelIndex>

class QItemSelection;

namespace ui {

class DataGrid;

// What a screen reader hears of the grid's cells and row headers, decided
// from the moves the grid tells (DataGrid's signals):
//  - On entering the grid the current cell is reported focused, after the
//    toolkit's report of the grid itself; a move or a click reports the new
//    cell focused, and not also selected (the toolkit reports both, and a
//    screen reader says both); a cell is focused only while the grid has the
//    focus. Selections that move no cell are reported as the toolkit does.
//  - A cell reported focused on arriving in its row (entering the grid,
//    moving to another row, a new row made current) says its row in its
//    accessible description (SaysRowAt): "row 5, edited, current", as the
//    row indicator shows it. Orca reads a focused cell's description after
//    the cells of its row, and with its default settings leaves the row
//    header out.
//  - Row headers in view are renamed as rows become and stop being current,
//    or are edited.
// Owned by the grid's accessible table. UI thread only.
class GridAccessibleEvents {
public:
    explicit GridAccessibleEvents(DataGrid& grid);

    void FocusEntering();
    void FocusEntered();
    void CurrentCellChanged(const QModelIndex& current, const QModelIndex& previous);
    void CellSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected,
                              const QModelIndex& movingTo);
    // The model's row headers from `first` to `last` changed.
    void RowHeadersChanged(int first, int last);

    // True when `cell` was last reported focused on arriving in its row, so
    // that its accessible description says the row.
    bool SaysRowAt(const QModelIndex& cell) const { return cell.isValid() && cell == rowSaidAt_; }

private:
    void ReportCurrentCell();
    void SendCellEvent(QAccessible::Event type, const QModelIndex& cell);
    void RenameRowHeader(int row);

    DataGrid& grid_;
    // The cell last reported focused since the grid gained the focus.
    QPersistentModelIndex reportedFocus_;
    // The cell whose description says its row (SaysRowAt), if any.
    QPersistentModelIndex rowSaidAt_;
};

}  // namespace ui
