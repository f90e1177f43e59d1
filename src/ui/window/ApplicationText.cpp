#include "ui/window/ApplicationText.h"

#include <exception>
#include <new>

#include <QFileInfo>

#include "dbaccess/DatabaseError.h"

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

QString CurrentErrorMessage() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return QString::fromLatin1(dbaccess::kOutOfMemoryMessage);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QString::fromLatin1(kUnknownErrorText);
    }
}

}  // namespace ui
