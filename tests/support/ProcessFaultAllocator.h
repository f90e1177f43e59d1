#pragma once

#include <cstdint>

#include "support/FaultVfs.h"  // Persistence

namespace testsupport {

// Fails the Nth allocation request of the process, once or from then on,
// counting from the moment a test arms it. Linking this file into a test
// program replaces malloc, calloc, realloc, free, mmap and every operator new
// and delete of the process; disarmed, they only pass requests on.
//
// Counted are the requests made on the arming thread by the program's own
// code (this executable: the project's libraries and the test itself, with
// every template and inline function compiled into it), by the C++ library
// acting for it (strings, streams) and by the SQLite engine: heap memory, and
// anonymous mappings (the result store's chunks of 2 MB and more); a file's
// mapping is not an allocation and passes. Requests from other libraries
// (the toolkit's own internals, the C library's own work, the unwinder) pass
// untouched: they are not the program's code, and the toolkit is not built to
// survive a failed allocation. Requests of other threads pass too, so a sweep
// is repeatable.
//
// Works under AddressSanitizer, whose allocator stays underneath. Single
// arming thread at a time.
class ProcessFaultAllocator {
public:
    static void FailAt(std::int64_t n, Persistence persistence);
    // Only counts requests (to learn how many some work makes).
    static void Count();
    static void Disarm();

    static std::int64_t Counted();   // requests counted since the last arming call
    static std::int64_t Injected();  // failures returned since then
    static std::int64_t InjectedMappings();  // of those, failed mappings
};

}  // namespace testsupport
