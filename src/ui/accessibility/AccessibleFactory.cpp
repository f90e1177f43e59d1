#include "ui/accessibility/AccessibleFactory.h"

#include <QAccessible>

#include "ui/accessibility/Announcer.h"
#include "ui/accessibility/GridAccessible.h"
#include "ui/grid/DataGrid.h"

namespace ui {

namespace {

// Asked for each class of the object's hierarchy, most derived first.
QAccessibleInterface* MakeAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(DataGrid::staticMetaObject.className()))
        if (auto* grid = qobject_cast<DataGrid*>(object)) return new GridAccessible(*grid);
    if (className == QLatin1String(Announcer::staticMetaObject.className()))
        if (auto* announcer = qobject_cast<Announcer*>(object)) return new AnnouncerAccessible(*announcer);
    return nullptr;
}

}  // namespace

void InstallAccessibleFactory() {
    // Installed factories are asked last-installed first, before the toolkit's own.
    static const bool installed = (QAccessible::installFactory(&MakeAccessible), true);
    (void)installed;
}

}  // namespace ui
