// Entry point of the reliability tests: the engine's allocator is wrapped
// before anything uses the engine, and the fault VFS is registered.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <iostream>

#include "support/FaultAllocator.h"
#include "support/FaultVfs.h"

int main(int argc, char** argv) {
    testsupport::FaultAllocator::Install();
    testsupport::FaultVfs::Register();
    // Telling a child process that has already ended to go on must fail
    // quietly, not end the tests.
    signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    // For the reliability report: which engine the figures are for.
    std::cout << "ENGINE sqlite=" << sqlite3_libversion() << std::endl;
    return RUN_ALL_TESTS();
}
