#pragma once

#include <QObject>

class QTableView;

namespace ui {

// The grid's keys for whole rows: Insert inserts an empty row before the
// current one, Ctrl+Delete deletes the current row. Both go through the view's
// model (insertRows / removeRows), which decides whether the dataset allows it.
// Installed as an event filter on the view, which owns it.
class GridEditKeys : public QObject {
    Q_OBJECT
public:
    explicit GridEditKeys(QTableView& view);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InsertRow();
    void DeleteRow();

    QTableView& view_;
};

}  // namespace ui
