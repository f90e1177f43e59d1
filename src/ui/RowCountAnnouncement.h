#pragma once

#include <QObject>
#include <QString>

namespace ui {

class Announcer;
class DataSetModel;

// Says how many rows the grid holds once the query has read them all: at
// once when it already has, else when the last rows reach the grid (the idle
// reading takes about a second for a million rows), so the count said is the
// true one and is said once. A reset of the grid, or Cancel, drops a count
// not said yet, and a reading that fails part way says none: its error is
// said instead. The model and the announcer must outlive it. UI thread only.
class RowCountAnnouncement : public QObject {
    Q_OBJECT
public:
    RowCountAnnouncement(DataSetModel& grid, Announcer& announcer, QObject* parent = nullptr);

    void Start();
    void Cancel() { pending_ = false; }
    bool Pending() const { return pending_; }

    // "No rows", "1 row", "50 rows".
    static QString Text(int rows);

private:
    void SayIfAllRead();

    DataSetModel& grid_;
    Announcer& announcer_;
    bool pending_ = false;
};

}  // namespace ui
