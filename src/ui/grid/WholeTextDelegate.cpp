/*
 * Lets the standard delegate make the editor, then adjusts it: a line editor gets a new length
 * limit and side margins, and whatever editor was made is named after its cell.
 */
#include "ui/grid/WholeTextDelegate.h"

#include <limits>

#include <QLineEdit>
#include <QLocale>

namespace ui {

WholeTextDelegate::WholeTextDelegate(int focusRingWidth, QObject* parent)
    : QStyledItemDelegate(parent), focusRingWidth_(focusRingWidth) {}

QWidget* WholeTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (!editor) return nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setMaxLength(std::numeric_limits<int>::max());
        line->setTextMargins(focusRingWidth_, 0, focusRingWidth_, 0);
    }
    editor->setAccessibleName(EditorName(index));
    return editor;
}

QString WholeTextDelegate::EditorName(const QModelIndex& index) {
    const QString column = index.model()->headerData(index.column(), Qt::Horizontal).toString();
    // Both values go in through one arg() call, so a column title that itself contains "%2" is
    // left as it is. Rows count from 0 in the model, from 1 here.
    return tr("%1, row %2").arg(column, QLocale().toString(index.row() + 1));
}

}  // namespace ui
