#pragma once

namespace ui {

// Makes the toolkit build the program's own accessibles: GridAccessible for
// a DataGrid and AnnouncerAccessible for an Announcer. Installed once per
// process; a widget asks for its accessible only once, so this runs before
// any such widget is made. UI thread only.
void InstallAccessibleFactory();

}  // namespace ui
