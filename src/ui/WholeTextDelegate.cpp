/*
 * Lifts the length limit of line edits used as cell editors, 32767 characters by default in
 * QLineEdit, so that longer text is not cut.
 */
#include "ui/WholeTextDelegate.h"

#include <limits>

#include <QLineEdit>

namespace ui {

QWidget* WholeTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(std::numeric_limits<int>::max());
    return editor;
}

}  // namespace ui
