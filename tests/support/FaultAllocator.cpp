/*
 * Puts a forwarding layer between SQLite and its own allocator. Malloc and Realloc ask
 * FailThisRequest first and return null on a hit, while Free always goes through. The arming calls
 * replace the shared state whole, and all of this takes effect only after Install has run.
 */
#include "support/FaultAllocator.h"

#include <sqlite3.h>

#include <stdexcept>

namespace testsupport {
namespace {

sqlite3_mem_methods base{};  // the engine's own allocator
bool installed = false;

struct State {
    bool counting = false;
    bool failing = false;
    Persistence persistence = Persistence::Once;
    std::int64_t n = 0;
    std::int64_t counted = 0;
    std::int64_t injected = 0;
};
State state;
// Kept outside State because arming resets that: a block obtained before arming and freed after it
// must still balance.
std::int64_t live = 0;

bool FailThisRequest() {
    if (!state.counting) return false;
    const std::int64_t index = ++state.counted;
    // With n = 3, Once refuses request 3 and lets a retry, request 4, succeed; FromThenOn refuses
    // 3, 4, 5 and so on.
    const bool hit =
        state.failing && (index == state.n || (state.persistence == Persistence::FromThenOn && index > state.n));
    if (hit) ++state.injected;
    return hit;
}

void* Malloc(int size) {
    if (FailThisRequest()) return nullptr;
    void* memory = base.xMalloc(size);
    if (memory) ++live;
    return memory;
}

void Free(void* memory) {
    if (memory) --live;
    base.xFree(memory);
}

void* Realloc(void* memory, int size) {
    // A refused reallocation leaves the old block valid and still owned by the engine, so the live
    // count stays.
    if (FailThisRequest()) return nullptr;
    void* moved = base.xRealloc(memory, size);
    if (moved && !memory) ++live;
    return moved;
}

int Size(void* memory) { return base.xSize(memory); }
int Roundup(int size) { return base.xRoundup(size); }
int Init(void* data) { return base.xInit(data); }
void Shutdown(void* data) { base.xShutdown(data); }

}  // namespace

void FaultAllocator::Install() {
    // A second pass would read the wrapper itself into `base`, and every call would then recurse
    // without end.
    if (installed) return;
    sqlite3_shutdown();
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &base) != SQLITE_OK)
        throw std::runtime_error("cannot read the engine's allocator");
    sqlite3_mem_methods wrapper{Malloc, Free, Realloc, Size, Roundup, Init, Shutdown, base.pAppData};
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &wrapper) != SQLITE_OK)
        throw std::runtime_error("cannot install the allocator: the engine is already in use");
    if (sqlite3_initialize() != SQLITE_OK) throw std::runtime_error("the engine does not start");
    installed = true;
}

void FaultAllocator::FailAt(std::int64_t n, Persistence persistence) {
    state = State{true, true, persistence, n, 0, 0};
}

void FaultAllocator::Count() { state = State{true, false, Persistence::Once, 0, 0, 0}; }

void FaultAllocator::Disarm() { state.counting = false; }

std::int64_t FaultAllocator::Counted() { return state.counted; }

std::int64_t FaultAllocator::Injected() { return state.injected; }

std::int64_t FaultAllocator::Live() { return live; }

}  // namespace testsupport
