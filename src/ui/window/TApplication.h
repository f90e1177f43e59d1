#pragma once

#include <QApplication>
#include <QString>

#include "ui/CurrentErrorMessage.h"

// The application object. Its title comes from the executable's file name, and
// it is the default error display: an error that leaves a command is shown in
// an error box, and the program goes on. Commands report their errors through
// ShowCurrentException before unwinding into the toolkit; notify() catches
// whatever else still escapes an event handler.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The program's icon, set once `window` has first painted: decoding it
    // is not what the user waits for when the program starts.
    static void SetIconAfterFirstPaint(QWidget& window);

    // Shows `message` as the default error display does. UI thread only.
    static void ShowException(const QString& message);
    // Shows the exception being handled; call it only inside a catch block.
    static void ShowCurrentException();

    static constexpr const char* kUnknownErrorText = ui::kUnknownErrorText;
    // The face the stored layout names for every text of the window.
    static constexpr const char* kStoredFontFamily = "MS Sans Serif";
};
