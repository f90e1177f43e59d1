#include "ui/grid/DataGrid.h"

#include <algorithm>

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "ui/accessibility/GridAccessible.h"

namespace ui {

namespace {

// A key press that moves the current cell with Ctrl held and Shift not: the
// toolkit then moves without selecting.
bool MovesWithControl(const QEvent* event) {
    if (!event || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::ControlModifier) || (key->modifiers() & Qt::ShiftModifier)) return false;
    switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: return true;
        default: return false;
    }
}

}  // namespace

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent), children_(std::make_unique<GridAccessibleChildren>(*this)) {}

DataGrid::~DataGrid() {
    for (const QMetaObject::Connection& connection : modelConnections_) disconnect(connection);
}

void DataGrid::setModel(QAbstractItemModel* newModel) {
    for (const QMetaObject::Connection& connection : modelConnections_) disconnect(connection);
    modelConnections_.clear();
    children_->Forget();
    QTableView::setModel(newModel);
    if (!newModel) return;
    GridAccessibleChildren& children = *children_;
    const auto forget = [&children] { children.Forget(); };
    modelConnections_ = {
        connect(newModel, &QAbstractItemModel::modelReset, this, forget),
        connect(newModel, &QAbstractItemModel::layoutChanged, this, forget),
        connect(newModel, &QAbstractItemModel::columnsInserted, this, forget),
        connect(newModel, &QAbstractItemModel::columnsRemoved, this, forget),
        connect(newModel, &QAbstractItemModel::columnsMoved, this, forget),
        connect(newModel, &QAbstractItemModel::rowsMoved, this, forget),
        connect(newModel, &QAbstractItemModel::rowsInserted, this,
                [&children](const QModelIndex&, int first, int last) { children.RowsInserted(first, last); }),
        connect(newModel, &QAbstractItemModel::rowsRemoved, this,
                [&children](const QModelIndex&, int first, int last) { children.RowsRemoved(first, last); }),
        connect(newModel, &QAbstractItemModel::headerDataChanged, this,
                [this](Qt::Orientation orientation, int first, int last) {
                    if (orientation == Qt::Vertical) RenameRowHeaders(first, last);
                }),
        // After the view's own handling, which clears the current cell, and
        // after the children have been forgotten.
        connect(newModel, &QAbstractItemModel::modelReset, this, &DataGrid::MakeFirstCellCurrent),
    };
}

void DataGrid::MakeFirstCellCurrent() {
    const QAbstractItemModel* shown = model();
    if (!shown || currentIndex().isValid() || !selectionModel()) return;
    const QModelIndex first = shown->index(0, 0, rootIndex());
    // Marked current only: nothing is selected until the user moves.
    if (first.isValid()) selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

void DataGrid::focusInEvent(QFocusEvent* event) {
    reportedFocus_ = QPersistentModelIndex();
    enteringFocus_ = true;
    QTableView::focusInEvent(event);
    enteringFocus_ = false;
    // The toolkit reports the grid itself focused once this returns, which
    // would leave the grid, not its current cell, as the last word.
    QMetaObject::invokeMethod(this, &DataGrid::ReportCurrentCell, Qt::QueuedConnection);
}

void DataGrid::ReportCurrentCell() {
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid() || current == reportedFocus_) return;
    SendCellEvent(QAccessible::Focus, current);
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Not QTableView's: it reports the new cell focused even while the grid
    // has no focus.
    QAbstractItemView::currentChanged(current, previous);
    if (previous.row() != current.row()) {
        RenameRowHeader(previous.row());
        RenameRowHeader(current.row());
    }
    if (hasFocus() && !enteringFocus_) SendCellEvent(QAccessible::Focus, current);
}

void DataGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // Not QTableView's: it reports the cell an arrow key moves to selected
    // right before the report of it focused, and a screen reader says both.
    QAbstractItemView::selectionChanged(selected, deselected);
    const QModelIndex added = selected.isEmpty() ? QModelIndex() : QModelIndex(selected.first().topLeft());
    const QModelIndex removed = deselected.isEmpty() ? QModelIndex() : QModelIndex(deselected.first().topLeft());
    const bool toldAsFocused = hasFocus() && added.isValid() && added == movingTo_;
    movingTo_ = QPersistentModelIndex();
    if (added.isValid() && !toldAsFocused) SendCellEvent(QAccessible::SelectionAdd, added);
    if (removed.isValid()) SendCellEvent(QAccessible::SelectionRemove, removed);
}

QItemSelectionModel::SelectionFlags DataGrid::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    QItemSelectionModel::SelectionFlags command = QTableView::selectionCommand(index, event);
    movingTo_ = index.isValid() && index != currentIndex() ? QPersistentModelIndex(index) : QPersistentModelIndex();
    if (command == QItemSelectionModel::NoUpdate && selectionMode() != NoSelection && MovesWithControl(event)) {
        command = QItemSelectionModel::ClearAndSelect;
        if (selectionBehavior() == SelectRows) command |= QItemSelectionModel::Rows;
        if (selectionBehavior() == SelectColumns) command |= QItemSelectionModel::Columns;
    }
    return command;
}

void DataGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (!hasFocus() || currentIndex().isValid()) return;
    QPainter painter(viewport());
    QStyleOptionFocusRect ring;
    ring.initFrom(this);
    ring.rect = viewport()->rect();
    ring.backgroundColor = palette().color(QPalette::Base);
    ring.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &painter, this);
}

void DataGrid::SendCellEvent(QAccessible::Event type, const QModelIndex& cell) {
    if (!cell.isValid() || !model() || cell.model() != model()) return;
    const int child = GridAccessibleChildren::CellIndex(cell.row(), cell.column(), model()->columnCount());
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
    QAccessibleEvent event(this, type);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
    // ...and the old one after the focus has left it.
    if (type == QAccessible::Focus && rowSaidBefore.isValid() && rowSaidBefore != rowSaidAt_)
        SendCellEvent(QAccessible::DescriptionChanged, rowSaidBefore);
}

void DataGrid::RenameRowHeader(int row) {
    if (!model() || row < 0 || row >= model()->rowCount()) return;
    const int child = GridAccessibleChildren::RowHeaderIndex(row, model()->columnCount());
    if (child < 0) return;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

void DataGrid::RenameRowHeaders(int first, int last) {
    // Only rows in view: a change to many rows would otherwise send as many
    // events, for headers nobody is reading.
    const int topShown = rowAt(0);
    const int bottomShown = rowAt(viewport()->height() - 1);
    const int top = std::max(first, topShown);
    const int bottom = bottomShown < 0 ? last : std::min(last, bottomShown);
    for (int row = top; row <= bottom && topShown >= 0; ++row) RenameRowHeader(row);
}

}  // namespace ui
