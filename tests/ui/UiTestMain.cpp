// Runs the window tests inside the program's own application object, so that
// exceptions leaving event handlers meet the real error display.
#include <gtest/gtest.h>

#include "support/UnbufferedOutput.h"
#include "ui/window/TApplication.h"

int main(int argc, char** argv) {
    testsupport::UnbufferOutput();
    // No display is needed: the windows are drawn off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
