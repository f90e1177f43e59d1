#pragma once

#include <QMessageBox>
#include <QString>

namespace ui {

// The program's one message box: modal, centred on the screen, titled with the
// application's title, with `icon` and a single OK button. Returns when the
// user has closed it. UI thread only.
void ShowMessageBox(const QString& text, QMessageBox::Icon icon);

}  // namespace ui
