#pragma once

#include <vector>

#include <QAccessible>
#include <QString>

class QObject;

namespace uitest {

// One accessibility event as the toolkit handed it on, with what its
// interface said of itself at that moment.
struct SeenAccessibleEvent {
    QAccessible::Event type;
    QObject* object;  // the widget the event names (a grid for its cells)
    int child;        // the child's index, or -1 for the object itself
    QAccessible::Role role;
    QString name;
    QString description;
    bool focused;
    bool selected;
};

// Records every accessibility event sent while it lives, in place of the
// platform's bridge (QAccessible::installUpdateHandler), with accessibility
// active as it is while a screen reader runs. One at a time.
class AccessibleEventLog {
public:
    AccessibleEventLog();
    ~AccessibleEventLog();
    AccessibleEventLog(const AccessibleEventLog&) = delete;
    AccessibleEventLog& operator=(const AccessibleEventLog&) = delete;

    const std::vector<SeenAccessibleEvent>& Events() const { return events_; }
    std::vector<SeenAccessibleEvent> OfType(QAccessible::Event type) const;
    void Clear() { events_.clear(); }

private:
    static void Record(QAccessibleEvent* event);

    std::vector<SeenAccessibleEvent> events_;
    QAccessible::UpdateHandler previous_;
};

}  // namespace uitest
