#pragma once

#include <QItemSelection>
#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QTableView>

namespace ui {

// The window's grid: a table view whose moves an assistive technology can
// follow.
//  - Moving with Ctrl and an arrow, Home, End, Page Up or Page Down selects
//    the new current cell as moving without Ctrl does, so no old cell stays
//    selected out of sight.
//  - When the model starts over with rows ("all" opens the query with its
//    first rows read), the first cell becomes current, so the row indicator
//    marks the first row; the focus stays where it is.
//  - With the focus and no current cell (an empty grid), a focus ring goes
//    round the whole view; the current cell's ring is the style's.
// The grid reports nothing to assistive technologies itself, not even what
// the toolkit's table view would: it tells its moves through the signals
// below, and its accessible table (GridAccessible, which the accessibility
// factory gives this class) decides what a screen reader hears. UI thread
// only.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void setModel(QAbstractItemModel* model) override;

    // True while the toolkit handles the grid's gaining the focus: between
    // FocusEntering and the end of the focus-in event.
    bool EnteringFocus() const { return enteringFocus_; }

Q_SIGNALS:
    // The grid was given a model, or its model started over: sent after the
    // view's own handling and before the first cell is made current.
    void ModelStartedOver();
    // The grid is gaining the focus: sent before the toolkit handles it.
    void FocusEntering();
    // Sent once the toolkit has reported the grid itself focused, which it
    // does after the focus-in event.
    void FocusEntered();
    // The current cell moved, after the view's own handling.
    void CurrentCellChanged(const QModelIndex& current, const QModelIndex& previous);
    // Cells were selected or deselected, after the view's own handling.
    // `movingTo` is the cell the user's key or click is making current with
    // this selection, if any: it is about to be, or has just been, current.
    void CellSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected,
                              const QModelIndex& movingTo);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    void StartOver();
    void MakeFirstCellCurrent();

    QMetaObject::Connection modelReset_;
    bool enteringFocus_ = false;
    // The cell the user's key or click is about to make current, until the
    // selection it brings has been told.
    mutable QPersistentModelIndex movingTo_;
};

}  // namespace ui
