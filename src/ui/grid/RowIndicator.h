#pragma once

#include <QHeaderView>

namespace ui {

// The grid's row indicator: a narrow column of fixed width beside the rows. It
// marks the current row with a triangle, a row with edited cells with a dot
// and an inserted row with an asterisk (from DataSetModel::RowChangeRole); it
// shows no row numbers. Its width never depends on the rows, so nothing is
// measured when rows arrive. UI thread only.
class RowIndicator : public QHeaderView {
    Q_OBJECT
public:
    explicit RowIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    static constexpr int kWidth = 12;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

}  // namespace ui
