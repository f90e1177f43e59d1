/*
 * Passes short results to assistive technology through a widget that is hidden from its
 * construction on. Say stores the text before it sends the show event, so the accessible already
 * answers with the new text when it is asked. Withdraw clears the text first in the same way, then
 * sends the hide event. RowCountAnnouncement listens to the model and calls Say once the count is
 * complete.
 */
#include "ui/accessibility/Announcer.h"

#include <QAccessible>
#include <QLocale>

#include "ui/grid/DataSetModel.h"

#ifdef Q_OS_WIN
#include "ui/accessibility/UiaNotification.h"
#endif

namespace ui {

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void Announcer::Say(const QString& text, ResultKind kind) {
    text_ = text;
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#ifdef Q_OS_WIN
    // The window's own handle: asking a child for one would make it native.
    RaiseUiaNotification(window()->internalWinId(), text, ActivityId(kind));
#else
    (void)kind;
#endif
}

void Announcer::Withdraw() {
    if (text_.isEmpty()) return;
    text_.clear();
    QAccessibleEvent hidden(this, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
}

QString Announcer::ActivityId(ResultKind kind) {
    // With no default case, a compiler that checks switches can point out a new kind that has no
    // name here.
    switch (kind) {
        case ResultKind::DatabaseSet: return QStringLiteral("dbtest.DatabaseSet");
        case ResultKind::InsertDone: return QStringLiteral("dbtest.InsertDone");
        case ResultKind::RowCount: return QStringLiteral("dbtest.RowCount");
        case ResultKind::RowsDeleted: return QStringLiteral("dbtest.RowsDeleted");
    }
    return {};
}

AnnouncerAccessible::AnnouncerAccessible(Announcer& announcer)
    : QAccessibleWidget(&announcer, QAccessible::Notification) {}

QString AnnouncerAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    return static_cast<const Announcer*>(widget())->Text();
}

QAccessible::State AnnouncerAccessible::state() const {
    QAccessible::State state;
    // The widget itself is never shown: what it says is.
    state.invisible = static_cast<const Announcer*>(widget())->Text().isEmpty();
    return state;
}

RowCountAnnouncement::RowCountAnnouncement(DataSetModel& grid, Announcer& announcer, QObject* parent)
    : QObject(parent), grid_(grid), announcer_(announcer) {
    // Each insertion checks again whether the last rows have come.
    connect(&grid_, &QAbstractItemModel::rowsInserted, this, &RowCountAnnouncement::SayIfAllRead);
    connect(&grid_, &QAbstractItemModel::modelReset, this, &RowCountAnnouncement::Cancel);
    // A count cut short by a failed read is not said; the error is.
    connect(&grid_, &DataSetModel::Failed, this, &RowCountAnnouncement::Cancel);
}

void RowCountAnnouncement::Start() {
    // Set before the check, which does nothing while no count is pending.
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
    // Cleared before speaking, so that nothing Say sets off can say the count twice.
    pending_ = false;
    announcer_.Say(Text(grid_.rowCount()), ResultKind::RowCount);
}

QString RowCountAnnouncement::Text(int rows) {
    if (rows == 0) return tr("No rows");
    if (rows == 1) return tr("1 row");
    // QLocale groups the digits: 1000000 reads "1,000,000 rows" in an English locale.
    return tr("%1 rows").arg(QLocale().toString(rows));
}

}  // namespace ui
