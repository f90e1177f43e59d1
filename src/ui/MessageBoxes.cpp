#include "ui/MessageBoxes.h"

#include <QGuiApplication>

namespace ui {

void ShowMessageBox(const QString& text, QMessageBox::Icon icon) {
    // No parent: a parentless dialog is centred on the screen, not on a window.
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok);
    box.exec();
}

}  // namespace ui
