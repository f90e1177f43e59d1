#include "ui/window/MessageBoxes.h"

#include <utility>

#include <QCoreApplication>
#include <QGuiApplication>

namespace ui {

namespace {

MessageBoxReader& Reader() {
    static MessageBoxReader reader;
    return reader;
}

}  // namespace

void ShowMessageBox(const QString& text, QMessageBox::Icon icon) {
    // No parent: a parentless dialog is centred on the screen, not on a window.
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok);
    // A screen reader names a box by its title and reads its text, never the
    // icon: an error box says what it is in its accessible name ("dbtest
    // error"), which Orca speaks after "alert" and UI Automation passes on
    // as the window's name. A box without an icon keeps the title alone.
    if (icon == QMessageBox::Critical)
        box.setAccessibleName(QCoreApplication::translate("ui::MessageBoxes", "%1 error").arg(box.windowTitle()));
    if (!Reader()) {
        box.exec();
        return;
    }
    // Shown as exec() shows it, so the reader sees it where a user would.
    box.setAttribute(Qt::WA_ShowModal, true);
    box.show();
    Reader()(box);
    box.done(QMessageBox::Ok);
}

MessageBoxReader SetMessageBoxReader(MessageBoxReader reader) { return std::exchange(Reader(), std::move(reader)); }

}  // namespace ui
