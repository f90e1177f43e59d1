#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

namespace dbaccess {
class TDataSource;
struct DataEvent;
}  // namespace dbaccess

namespace ui {

// Reads the rows an open query has left unread, a short slice at a time while
// the window is idle, on the UI thread. The query then reaches its end, and
// the engine statement with its read lock is released, soon after it opened
// rather than only when the user has scrolled to the last row.
//
// Reading starts once `firstScreen` (the grid's viewport) has painted after
// the query opened, so the first screen never waits for it; should no paint
// come (a hidden grid), it starts after a short wait all the same. Closing the
// query stops it at once; every command closes the query before it does
// anything else. A failed read stops it and is reported once through
// ReadFailed; the rows read before it stay. The data source must outlive the
// reader. UI thread only.
class IdleRowReader : public QObject {
    Q_OBJECT
public:
    IdleRowReader(dbaccess::TDataSource& source, QWidget& firstScreen, QObject* parent = nullptr);
    ~IdleRowReader() override;

    // True from the query's opening until its last row is read or it closes.
    bool Reading() const { return waitingForPaint_ || slices_.isActive(); }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The time one slice may take before the window gets its turn again: a
    // key press or a paint that arrives meanwhile waits for the rest of the
    // slice, so a quarter of a 60 Hz frame.
    static constexpr int kSliceMilliseconds = 4;

Q_SIGNALS:
    void ReadFailed(const QString& message);

private:
    void OnDataEvent(const dbaccess::DataEvent& event);
    void StartSlices();
    void Stop();
    void ReadSlice();

    dbaccess::TDataSource& source_;
    QWidget& firstScreen_;
    int listenerId_ = 0;
    bool waitingForPaint_ = false;
    QTimer paintWait_;  // starts the slices when no paint comes
    QTimer slices_;     // zero interval: one slice each time the window is idle
};

}  // namespace ui
