#pragma once

#include <QString>

namespace ui {

// The application's title, from the full or bare file name of its executable:
// the file name without its directory, cut at its first '.', with every
// character after the first in lower case ("DBTEST.EXE" gives "Dbtest").
QString ApplicationTitle(const QString& executablePath);

// An error message as the error display shows it: a '.' is appended when its
// last character sorts after '.'; a message ending in '.' or in any character
// before it (space, '!', ',', ')' ...) is kept as it is, and so is an empty one.
QString ErrorDisplayText(const QString& message);

}  // namespace ui
