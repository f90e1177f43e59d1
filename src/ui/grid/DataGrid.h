#pragma once

#include <memory>
#include <vector>

#include <QAccessible>
#include <QPersistentModelIndex>
#include <QTableView>

namespace ui {

class GridAccessibleChildren;

// The window's grid: a table view that an assistive technology can follow.
//  - On entering the grid the current cell is reported focused, after the
//    toolkit's report of the grid itself; a move or a click reports the new
//    cell focused, and not also selected (the toolkit reports both, and a
//    screen reader says both); a cell is focused only while the grid has the
//    focus (see GridAccessible, which the accessibility factory gives this
//    class). Selections that move no cell are reported as the toolkit does.
//  - Moving with Ctrl and an arrow, Home, End, Page Up or Page Down selects
//    the new current cell as moving without Ctrl does, so no old cell stays
//    selected out of sight.
//  - A cell reported focused on arriving in its row (entering the grid,
//    moving to another row, a new row made current) says its row in its
//    accessible description: "row 5, edited, current", as the row indicator
//    shows it. Orca reads a focused cell's description after the cells of
//    its row, and with its default settings leaves the row header out.
//  - When the model starts over with rows ("all" opens the query with its
//    first rows read), the first cell becomes current, so the row indicator
//    marks the first row; the focus stays where it is.
//  - With the focus and no current cell (an empty grid), a focus ring goes
//    round the whole view; the current cell's ring is the style's.
// Row headers are renamed as rows become and stop being current, or are
// edited. UI thread only.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void setModel(QAbstractItemModel* model) override;

    // The accessible table's children, kept in step with the model.
    GridAccessibleChildren& AccessibleChildren() { return *children_; }
    // True when `cell` was last reported focused on arriving in its row, so
    // that its accessible description says the row.
    bool SaysRowAt(const QModelIndex& cell) const { return cell.isValid() && cell == rowSaidAt_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    void ReportCurrentCell();
    void SendCellEvent(QAccessible::Event type, const QModelIndex& cell);
    void RenameRowHeader(int row);
    void RenameRowHeaders(int first, int last);
    void MakeFirstCellCurrent();

    std::unique_ptr<GridAccessibleChildren> children_;
    std::vector<QMetaObject::Connection> modelConnections_;
    bool enteringFocus_ = false;
    // The cell last reported focused since the grid gained the focus.
    QPersistentModelIndex reportedFocus_;
    // The cell whose description says its row (SaysRowAt), if any.
    QPersistentModelIndex rowSaidAt_;
    // The cell the user's key or click is about to make current: its report
    // as focused says it, so its selection is not reported again.
    mutable QPersistentModelIndex movingTo_;
};

}  // namespace ui
