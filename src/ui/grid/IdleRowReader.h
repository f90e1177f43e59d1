#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

namespace dbaccess {
class TDataSource;
struct DataEvent;
}  // namespace dbaccess

namespace ui {

class DataSetModel;

// Reads the rows an open query has left unread, a short slice at a time while
// the window is idle, on the UI thread. The query then reaches its end, and
// the engine statement with its read lock is released, soon after it opened
// rather than only when the user has scrolled to the last row.
//
// Reading starts once `firstScreen` (the grid's viewport) has painted after
// the query opened, so the first screen never waits for it; should no paint
// come (a hidden grid), it starts after a short wait all the same. The rows
// read reach the grid through `model` together, at the end of a slice at most
// every kShowMilliseconds, and at once when the reading ends: each time the
// views take rows costs them work in proportion to every row they hold. Closing the
// query stops it at once; every command closes the query before it does
// anything else. It reads through the model, which holds and tells a failed
// read (DataSetModel::Failed) after the rows read before it have reached the
// grid; the reading stops then. The model and the data source must outlive
// the reader. UI thread only.
class IdleRowReader : public QObject {
    Q_OBJECT
public:
    IdleRowReader(DataSetModel& model, dbaccess::TDataSource& source, QWidget& firstScreen, QObject* parent = nullptr);
    ~IdleRowReader() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The time one slice may take before the window gets its turn again: a
    // key press or a paint that arrives meanwhile waits for the rest of the
    // slice, so a quarter of a 60 Hz frame.
    static constexpr int kSliceMilliseconds = 4;
    // The shortest time between two showings of rows read.
    static constexpr int kShowMilliseconds = 100;

private:
    void FollowQuery(const dbaccess::DataEvent& event);
    void StartSlices();
    void Stop();
    void ReadSlice();
    void ShowRowsRead();

    DataSetModel& model_;
    dbaccess::TDataSource& source_;
    QWidget& firstScreen_;
    int listenerId_ = 0;
    bool waitingForPaint_ = false;
    QTimer paintWait_;  // starts the slices when no paint comes
    QTimer slices_;     // zero interval: one slice each time the window is idle
    QElapsedTimer sinceShown_;
};

}  // namespace ui
