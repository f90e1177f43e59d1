#include "AccessibleEventLog.h"

#include <cassert>

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace uitest {

namespace {

AccessibleEventLog* activeLog = nullptr;

// The toolkit hands events on only while accessibility is active, which on
// the off-screen platform only this private switch makes it.
void SetAccessibilityActive(bool active) {
    if (QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility())
        accessibility->setActive(active);
}

// Events whose interface may be asked about: the others can name an object
// being destroyed, which must not be given a new interface.
bool DescribesLiveObject(QAccessible::Event type) {
    switch (type) {
        case QAccessible::Focus:
        case QAccessible::NameChanged:
        case QAccessible::DescriptionChanged:
        case QAccessible::ValueChanged:
        case QAccessible::ObjectShow:
        case QAccessible::ObjectHide:
        case QAccessible::SelectionAdd:
        case QAccessible::SelectionRemove:
        case QAccessible::Selection: return true;
        default: return false;
    }
}

}  // namespace

AccessibleEventLog::AccessibleEventLog() {
    assert(!activeLog);
    activeLog = this;
    previous_ = QAccessible::installUpdateHandler(&AccessibleEventLog::Record);
    SetAccessibilityActive(true);
}

AccessibleEventLog::~AccessibleEventLog() {
    SetAccessibilityActive(false);
    QAccessible::installUpdateHandler(previous_);
    activeLog = nullptr;
}

void AccessibleEventLog::Record(QAccessibleEvent* event) {
    SeenAccessibleEvent seen{event->type(), event->object(), event->child(), QAccessible::NoRole, {}, {}, false, false};
    if (DescribesLiveObject(event->type()))
        if (QAccessibleInterface* iface = event->accessibleInterface()) {
            seen.role = iface->role();
            seen.name = iface->text(QAccessible::Name);
            seen.description = iface->text(QAccessible::Description);
            seen.focused = iface->state().focused;
            seen.selected = iface->state().selected;
        }
    activeLog->events_.push_back(seen);
}

std::vector<SeenAccessibleEvent> AccessibleEventLog::OfType(QAccessible::Event type) const {
    std::vector<SeenAccessibleEvent> found;
    for (const SeenAccessibleEvent& event : events_)
        if (event.type == type) found.push_back(event);
    return found;
}

}  // namespace uitest
