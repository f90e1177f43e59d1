// Entry point of the grid's reliability tests: the program's application
// object, drawn off screen, created before the children are forked.

#include <gtest/gtest.h>
#include <signal.h>

#include "ui/window/TApplication.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
