#include "ui/window/TApplication.h"

#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include "ui/CurrentErrorMessage.h"
#include "ui/window/ApplicationText.h"
#include "ui/window/MessageBoxes.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Through the name rather than the display name: a display name would be
    // appended to every window caption ("Form1 - dbtest") on some platforms.
    setApplicationName(ui::ApplicationTitle(applicationFilePath()));
    // The stored layout names "MS Sans Serif", which few systems offer in a
    // form the toolkit draws (Windows keeps it as a bitmap font). The
    // platform's own sans-serif face stands in, at the same sizes, rather
    // than whatever face the toolkit would fall back to (a serif one, often).
    QFont::insertSubstitutions(QString::fromLatin1(kStoredFontFamily),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                                QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Arial")});
}

namespace {

// Sets the application's icon once `window` has painted for the first time.
class IconAfterFirstPaint : public QObject {
public:
    explicit IconAfterFirstPaint(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the turn that paints: the window is on screen by then.
            QTimer::singleShot(0, qApp, [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/dbtest.png"))); });
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void TApplication::SetIconAfterFirstPaint(QWidget& window) { new IconAfterFirstPaint(window); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}

void TApplication::ShowCurrentException() { ShowException(ui::CurrentErrorMessage()); }

void TApplication::ShowException(const QString& message) {
    ui::ShowMessageBox(ui::ErrorDisplayText(message), QMessageBox::Critical);
}
