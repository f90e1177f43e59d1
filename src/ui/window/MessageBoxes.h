#pragma once

#include <functional>

#include <QMessageBox>
#include <QString>

namespace ui {

// The program's one message box: modal, centred on the screen, titled with the
// application's title, with `icon` and a single OK button; an error box
// (QMessageBox::Critical) is named for screen readers as the title followed
// by "error". Returns when the user has closed it. UI thread only.
void ShowMessageBox(const QString& text, QMessageBox::Icon icon);

// For tests, which answer the boxes in the user's place: while a reader is
// set, ShowMessageBox shows each box, hands it to the reader, closes it with
// OK and returns, waiting for nobody. An empty function gives the boxes back
// to the user. Returns the reader set before. UI thread only.
using MessageBoxReader = std::function<void(const QMessageBox& box)>;
MessageBoxReader SetMessageBoxReader(MessageBoxReader reader);

}  // namespace ui
