/*
 * Catches the row keys before the view handles them and turns each into one model call at the
 * current row.
 */
#include "ui/GridEditKeys.h"

#include <QKeyEvent>
#include <QTableView>

namespace ui {

GridEditKeys::GridEditKeys(QTableView& view) : QObject(&view), view_(view) { view_.installEventFilter(this); }

bool GridEditKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &view_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked out, so the keypad's Insert and Delete count too; another
    // modifier, such as Shift, leaves the key to the view.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Insert && modifiers == Qt::NoModifier) {
        InsertRow();
        return true;
    }
    if (key->key() == Qt::Key_Delete && modifiers == Qt::ControlModifier) {
        DeleteRow();
        return true;
    }
    return false;
}

void GridEditKeys::InsertRow() {
    QAbstractItemModel* model = view_.model();
    const QModelIndex current = view_.currentIndex();
    // Without a current cell, as in an empty grid, the row goes in at 0.
    const int row = current.isValid() ? current.row() : 0;
    if (!model || !model->insertRows(row, 1)) return;
    // The new row now has the number `row`.
    view_.setCurrentIndex(model->index(row, current.isValid() ? current.column() : 0));
}

void GridEditKeys::DeleteRow() {
    const QModelIndex current = view_.currentIndex();
    if (current.isValid() && view_.model()) view_.model()->removeRows(current.row(), 1);
}

}  // namespace ui
