/*
 * Two string functions shape what the user reads: a title derived from the executable's name, and
 * an error message with a full stop added where needed.
 */
#include "ui/window/ApplicationText.h"

#include <QFileInfo>

namespace ui {

QString ApplicationTitle(const QString& executablePath) {
    const QString fileName = QFileInfo(executablePath).fileName();
    const QString title = fileName.left(fileName.indexOf(QLatin1Char('.')));  // whole name when there is no '.'
    if (title.isEmpty()) return title;
    return title.left(1) + title.mid(1).toLower();
}

QString ErrorDisplayText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

}  // namespace ui
