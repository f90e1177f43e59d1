#pragma once

#include <cstdint>

#include "support/FaultVfs.h"  // Persistence

namespace testsupport {

// The engine's memory allocator, wrapped: it can fail the Nth allocation
// request (1-based, counted from arming; reallocations count too), once or
// from then on, and it counts the engine's live allocations, so a test can
// check that everything was freed. Process-wide; single-threaded use.
class FaultAllocator {
public:
    // Installs the wrapper around the engine's default allocator. Must run
    // before the engine is first used in the process (it shuts the engine
    // down to change its configuration). Raises std::runtime_error otherwise.
    static void Install();

    static void FailAt(std::int64_t n, Persistence persistence);
    // Only counts requests (to learn how many a command makes).
    static void Count();
    static void Disarm();

    static std::int64_t Counted();   // requests since the last arming call
    static std::int64_t Injected();  // failures returned since then
    static std::int64_t Live();      // allocations not yet freed
};

}  // namespace testsupport
