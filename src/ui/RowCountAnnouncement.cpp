/*
 * Start arms a pending flag, and each batch of inserted rows tests it again until the model
 * reports every row read; then the count goes to the announcer. A model reset disarms it.
 */
#include "ui/RowCountAnnouncement.h"

#include <QLocale>

#include "ui/Announcer.h"
#include "ui/DataSetModel.h"

namespace ui {

RowCountAnnouncement::RowCountAnnouncement(DataSetModel& grid, Announcer& announcer, QObject* parent)
    : QObject(parent), grid_(grid), announcer_(announcer) {
    connect(&grid_, &QAbstractItemModel::rowsInserted, this, &RowCountAnnouncement::SayIfAllRead);
    connect(&grid_, &QAbstractItemModel::modelReset, this, &RowCountAnnouncement::Cancel);
}

void RowCountAnnouncement::Start() {
    pending_ = true;
    SayIfAllRead();
}

void RowCountAnnouncement::SayIfAllRead() {
    if (!pending_) return;
    if (!grid_.AllRowsRead()) {
        // A reading that failed part way ends the wait: its error is said instead.
        if (!grid_.canFetchMore(QModelIndex())) pending_ = false;
        return;
    }
    // Cleared before the count is said, so rows inserted later find nothing pending and cause no
    // second announcement.
    pending_ = false;
    announcer_.Say(Text(grid_.rowCount()), ResultKind::RowCount);
}

QString RowCountAnnouncement::Text(int rows) {
    if (rows == 0) return tr("No rows");
    if (rows == 1) return tr("1 row");
    return tr("%1 rows").arg(QLocale().toString(rows));
}

}  // namespace ui
