#include "ui/grid/DataGrid.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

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

DataGrid::DataGrid(QWidget* parent) : QTableView(parent) {}

DataGrid::~DataGrid() { disconnect(modelReset_); }

void DataGrid::setModel(QAbstractItemModel* newModel) {
    disconnect(modelReset_);
    QTableView::setModel(newModel);
    Q_EMIT ModelStartedOver();
    // After the view's own handling, which clears the current cell.
    if (newModel) modelReset_ = connect(newModel, &QAbstractItemModel::modelReset, this, &DataGrid::StartOver);
}

void DataGrid::StartOver() {
    Q_EMIT ModelStartedOver();
    MakeFirstCellCurrent();
}

void DataGrid::MakeFirstCellCurrent() {
    const QAbstractItemModel* shown = model();
    if (!shown || currentIndex().isValid() || !selectionModel()) return;
    const QModelIndex first = shown->index(0, 0, rootIndex());
    // Marked current only: nothing is selected until the user moves.
    if (first.isValid()) selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

void DataGrid::focusInEvent(QFocusEvent* event) {
    Q_EMIT FocusEntering();
    enteringFocus_ = true;
    QTableView::focusInEvent(event);
    enteringFocus_ = false;
    // The toolkit reports the grid itself focused once this returns.
    QMetaObject::invokeMethod(this, &DataGrid::FocusEntered, Qt::QueuedConnection);
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Not QTableView's: it reports the new cell focused even while the grid
    // has no focus.
    QAbstractItemView::currentChanged(current, previous);
    Q_EMIT CurrentCellChanged(current, previous);
}

void DataGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // Not QTableView's: it reports the cell an arrow key moves to selected
    // right before the report of it focused, and a screen reader says both.
    QAbstractItemView::selectionChanged(selected, deselected);
    const QModelIndex movingTo = movingTo_;
    movingTo_ = QPersistentModelIndex();
    Q_EMIT CellSelectionChanged(selected, deselected, movingTo);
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

}  // namespace ui
