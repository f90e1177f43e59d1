/*
 * Starts the program: it builds the main form, shows it and runs the event loop, whose result
 * becomes the exit code. If building the form throws, a message is shown and the program ends with
 * 1.
 */
#include <exception>
#include <memory>

#include "ui/window/ProcessSignals.h"
#include "ui/window/TApplication.h"
#include "ui/window/Unit1.h"

int main(int argc, char* argv[]) {
    IgnoreFileSizeLimitSignal();
    TApplication application(argc, argv);
    std::unique_ptr<TForm1> form;
    try {
        form = std::make_unique<TForm1>();
    } catch (const std::exception& error) {
        // The window needs the executable's path to find its database.
        TApplication::ShowException(QString::fromUtf8(error.what()));
        return 1;
    }
    TApplication::SetIconAfterFirstPaint(*form);
    form->show();
    return application.exec();
}
