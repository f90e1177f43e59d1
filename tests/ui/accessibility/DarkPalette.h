#pragma once

#include <QPalette>

namespace uitest {

// A dark palette with the colours of a common dark desktop theme (GNOME's
// Adwaita dark), for drawing the window the way a user of such a theme sees it.
QPalette DarkPalette();

}  // namespace uitest
