#include "ui/window/MessageBoxes.h"

#include <utility>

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
