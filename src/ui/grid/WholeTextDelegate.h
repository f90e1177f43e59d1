#pragma once

#include <QStyledItemDelegate>

namespace ui {

// The grid's cell delegate: as the standard one, but a line editor opened on a
// cell takes a text of any length, so that committing a long value unchanged
// does not cut it to the line editor's default 32,767 characters. How long a
// text may be to open an editor at all is the model's call (its flags: see
// DataSetModel::kLongestEditableText). The editor is named for an assistive
// technology by the cell it edits ("f_user, row 5"), and its text keeps clear
// of the focus ring the application's style draws inside its edges.
class WholeTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `focusRingWidth`: how wide, in pixels, the focus ring the style draws
    // inside a focused text field is.
    explicit WholeTextDelegate(int focusRingWidth, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

    // The cell's column title and row number: "f_user, row 5".
    static QString EditorName(const QModelIndex& index);

private:
    int focusRingWidth_;
};

}  // namespace ui
