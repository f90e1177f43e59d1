#include "ui/TApplication.h"

#include <exception>
#include <new>

#include <QFont>
#include <QIcon>

#include "dbaccess/DatabaseError.h"

#include "ui/ApplicationText.h"
#include "ui/MessageBoxes.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Through the name rather than the display name: a display name would be
    // appended to every window caption ("Form1 - dbtest") on some platforms.
    setApplicationName(ui::ApplicationTitle(applicationFilePath()));
    setWindowIcon(QIcon(QStringLiteral(":/icon/dbtest.png")));
    // The stored layout names "MS Sans Serif", which few systems offer in a
    // form the toolkit draws (Windows keeps it as a bitmap font). The
    // platform's own sans-serif face stands in, at the same sizes, rather
    // than whatever face the toolkit would fall back to (a serif one, often).
    QFont::insertSubstitutions(QString::fromLatin1(kStoredFontFamily),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                                QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Arial")});
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}

void TApplication::ShowCurrentException() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // Its own text ("std::bad_alloc") tells a user nothing.
        ShowException(QString::fromLatin1(dbaccess::kOutOfMemoryMessage));
    } catch (const std::exception& error) {
        ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowException(QString::fromLatin1(kUnknownErrorText));
    }
}

void TApplication::ShowException(const QString& message) {
    ui::ShowMessageBox(ui::ErrorDisplayText(message), QMessageBox::Critical);
}
