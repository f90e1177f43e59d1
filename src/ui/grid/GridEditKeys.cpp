/*
 * Sees the view's key presses before the view does: two of them become row calls on the view's
 * model, and text typed on a cell that cannot be edited is swallowed. Returning true ends a key
 * here; any other event goes on to the view. Model and current cell are looked up at each key, so
 * a model set later is followed.
 */
#include "ui/grid/GridEditKeys.h"

#include <QKeyEvent>
#include <QTableView>

namespace ui {

namespace {

// A key that types text into the current cell, as the view reads it: Space
// is left to the view, which selects with it.
bool Types(const QKeyEvent& key) {
    constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString text = key.text();
    return !text.isEmpty() && text.front().isPrint() && key.key() != Qt::Key_Space &&
           !(key.modifiers() & kCommandModifiers);
}

}  // namespace

GridEditKeys::GridEditKeys(QTableView& view) : QObject(&view), view_(view) { view_.installEventFilter(this); }

bool GridEditKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &view_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys on the numeric keypad carry KeypadModifier; left in, the exact comparisons below would
    // miss its Insert and Delete.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Insert && modifiers == Qt::NoModifier) {
        InsertRow();
        return true;
    }
    if (key->key() == Qt::Key_Delete && modifiers == Qt::ControlModifier) {
        DeleteRow();
        return true;
    }
    return Types(*key) && !CurrentCellEditable();
}

bool GridEditKeys::CurrentCellEditable() const {
    const QModelIndex current = view_.currentIndex();
    return current.isValid() && (current.flags() & Qt::ItemIsEditable);
}

void GridEditKeys::InsertRow() {
    QAbstractItemModel* model = view_.model();
    const QModelIndex current = view_.currentIndex();
    // With no current cell, row 0 is asked for, the only place an empty grid has.
    const int row = current.isValid() ? current.row() : 0;
    if (!model || !model->insertRows(row, 1)) return;
    view_.setCurrentIndex(model->index(row, current.isValid() ? current.column() : 0));
}

void GridEditKeys::DeleteRow() {
    const QModelIndex current = view_.currentIndex();
    if (current.isValid() && view_.model()) view_.model()->removeRows(current.row(), 1);
}

}  // namespace ui
