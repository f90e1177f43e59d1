// The entry point of the test programs that need nothing but GoogleTest.
#include <gtest/gtest.h>

#include "support/UnbufferedOutput.h"

int main(int argc, char** argv) {
    testsupport::UnbufferOutput();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
