/*
 * Turns a result text into accessibility events: Say stores the text and reports the object shown,
 * Withdraw clears it and reports it hidden. AnnouncerAccessible keeps no copy but reads the
 * Announcer's current text for its name and visibility, so the text has to change before the event
 * is sent.
 */
#include "ui/Announcer.h"

#include <QAccessible>

#ifdef Q_OS_WIN
#include "ui/UiaNotification.h"
#endif

namespace ui {

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without an explicit hide, Qt would show this child along with its parent.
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
    // Only the name comes from the announcement; other kinds of text, such as the description,
    // stay with the base class.
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    return static_cast<const Announcer*>(widget())->Text();
}

QAccessible::State AnnouncerAccessible::state() const {
    // Starts from an empty state, because the base class would mark the hidden widget invisible
    // even while it has a text.
    QAccessible::State state;
    // The widget itself is never shown: what it says is.
    state.invisible = static_cast<const Announcer*>(widget())->Text().isEmpty();
    return state;
}

}  // namespace ui
