#pragma once

#include <QObject>

class QTableView;

namespace ui {

// The grid's keys for whole rows: Insert inserts an empty row before the
// current one, Ctrl+Delete deletes the current row. Both go through the view's
// model (insertRows / removeRows), which decides whether the dataset allows it.
// Typing on a cell the model does not let the grid edit (a blob, a very long
// text, any cell without cached updates) does nothing: the view would search
// every row read for one starting with the letter, a pause that grows with
// the rows (65 ms for a million) for a search no other cell offers, since
// typing on an editable cell opens its editor instead.
// Installed as an event filter on the view, which owns it.
class GridEditKeys : public QObject {
    Q_OBJECT
public:
    explicit GridEditKeys(QTableView& view);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InsertRow();
    void DeleteRow();
    bool CurrentCellEditable() const;

    QTableView& view_;
};

}  // namespace ui
