#pragma once

#include <QApplication>
#include <QString>

// The application object. Its title comes from the executable's file name, and
// it is the default error display: an exception that leaves any event handler
// (a button's command, say) is shown in an error box, and the program goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows `message` as the default error display does. UI thread only.
    static void ShowException(const QString& message);

    static constexpr const char* kUnknownErrorText = "An unknown error occurred";
};
