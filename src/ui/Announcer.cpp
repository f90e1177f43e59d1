#include "ui/Announcer.h"

#include <QAccessible>

namespace ui {

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void Announcer::Say(const QString& text) {
    text_ = text;
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void Announcer::Withdraw() {
    if (text_.isEmpty()) return;
    text_.clear();
    QAccessibleEvent hidden(this, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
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

}  // namespace ui
