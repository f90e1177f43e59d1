#pragma once

#include <QObject>

class QTableView;

namespace ui {

class DataSetModel;

// Takes the grid to the true last row: before Ctrl+End moves the current cell,
// and when the user drags the vertical scroll bar to its bottom (or picks its
// "Bottom" action), every row still unread is read at once, so both land on
// the result set's last row rather than on the last row read so far. A new
// result set starts at its first row: the view would keep its scroll position
// over the reset, and a position at the old rows' bottom is the bottom of the
// new first batch, which shows its end and asks for the next batch at once.
// Works on the DataSetModel the view shows, taken from the view each time;
// follows the resets of the model the view has when this is made. Installed
// as an event filter on the view, which owns it. UI thread only.
class LastRowNavigation : public QObject {
    Q_OBJECT
public:
    explicit LastRowNavigation(QTableView& view);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The model the view shows, when it is a DataSetModel; else null.
    DataSetModel* Model() const;
    void OnScrollAction(int action);
    void OnScrolled(int value);
    void OnModelReset();

    QTableView& view_;
    bool scrollingToBottom_ = false;  // the scroll bar's last action asked for its maximum
};

}  // namespace ui
