// Draws the main window after "insert 50" and "all" and saves it as a PNG.
//   window_screenshot DATABASE OUT_PNG
// docs/make-screenshot.sh runs it on a virtual display.
#include <iostream>
#include <memory>

#include <QPixmap>
#include <QPushButton>
#include <QtTest/QTest>

#include "support/AnsweredBoxes.h"
#include "ui/window/TApplication.h"
#include "ui/window/Unit1.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::cerr << "usage: window_screenshot DATABASE OUT_PNG\n";
        return 2;
    }

    TForm1 form(arguments[1].toStdString());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::cerr << "the window was never shown\n";
        return 1;
    }

    // A failing command's message box is answered, and the picture not taken.
    QString failure;
    const testsupport::AnsweredBoxes boxes([&failure](const testsupport::SeenBox& box) { failure = box.text; });

    QTest::mouseClick(form.Button1, Qt::LeftButton);  // "insert 50"
    QTest::mouseClick(form.Button2, Qt::LeftButton);  // "all"
    QTest::qWait(200);                                // let the grid lay out and paint
    if (!failure.isEmpty()) {
        std::cerr << "a command failed: " << failure.toStdString() << '\n';
        return 1;
    }
    if (!form.grab().save(arguments[2], "PNG")) {
        std::cerr << "cannot write " << arguments[2].toStdString() << '\n';
        return 1;
    }
    return 0;
}
