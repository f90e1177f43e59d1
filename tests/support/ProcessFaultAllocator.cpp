#include "support/ProcessFaultAllocator.h"

#include <linux/mman.h>  // the flags alone: this file defines mmap itself
#include <link.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// The allocator underneath: AddressSanitizer's where it runs (it keeps its
// bookkeeping), otherwise the C library's own entry points.
extern "C" {
#if defined(__SANITIZE_ADDRESS__)
void* __interceptor_malloc(std::size_t size);
void* __interceptor_calloc(std::size_t count, std::size_t size);
void* __interceptor_realloc(void* memory, std::size_t size);
void __interceptor_free(void* memory);
#define BASE_MALLOC __interceptor_malloc
#define BASE_CALLOC __interceptor_calloc
#define BASE_REALLOC __interceptor_realloc
#define BASE_FREE __interceptor_free
void* __interceptor_mmap(void* address, std::size_t length, int protection, int flags, int fd, long offset);
#define BASE_MMAP __interceptor_mmap
#else
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void __libc_free(void* memory);
#define BASE_MALLOC __libc_malloc
#define BASE_CALLOC __libc_calloc
#define BASE_REALLOC __libc_realloc
#define BASE_FREE __libc_free
#define BASE_MMAP SystemMap
#endif
}

// The allocation functions run from the process's first instant, before the
// sanitizers have set up their own memory: nothing on their path may be
// instrumented.
#define NOT_INSTRUMENTED __attribute__((no_sanitize("address", "undefined")))

namespace testsupport {
namespace {

// Where code lives: address ranges of the executable segments of the program
// itself and the engine (whose requests count), and of the C++ library
// (whose requests count when it works for them).
enum class Code { Watched, CppLibrary, Other };
struct CodeRange {
    std::uintptr_t begin;
    std::uintptr_t end;
    Code code;
};
constexpr int kMaxRanges = 16;
CodeRange ranges[kMaxRanges];
int rangeCount = 0;
bool rangesKnown = false;

Code CodeOfObject(const char* name) {
    // The executable itself has an empty name.
    if (name[0] == '\0' || std::strstr(name, "/libsqlite3.so")) return Code::Watched;
    if (std::strstr(name, "/libstdc++.so")) return Code::CppLibrary;
    return Code::Other;
}

int AddRanges(dl_phdr_info* info, std::size_t, void*) {
    const Code code = CodeOfObject(info->dlpi_name ? info->dlpi_name : "");
    if (code == Code::Other) return 0;
    for (int i = 0; i < info->dlpi_phnum && rangeCount < kMaxRanges; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        ranges[rangeCount++] = CodeRange{begin, begin + segment.p_memsz, code};
    }
    return 0;
}

void LearnRanges() {
    if (rangesKnown) return;
    dl_iterate_phdr(AddRanges, nullptr);
    rangesKnown = true;
}

NOT_INSTRUMENTED Code CodeAt(std::uintptr_t address) {
    for (int i = 0; i < rangeCount; ++i)
        if (address >= ranges[i].begin && address < ranges[i].end) return ranges[i].code;
    return Code::Other;
}

// Walks the stack out of the C++ library from the frame that returns to
// `caller`: the first frame outside it tells whom the library works for.
struct LibraryClient {
    std::uintptr_t caller;
    bool pastCaller = false;
    Code client = Code::Other;
};

NOT_INSTRUMENTED _Unwind_Reason_Code FindClient(_Unwind_Context* context, void* argument) {
    auto& search = *static_cast<LibraryClient*>(argument);
    const std::uintptr_t ip = _Unwind_GetIP(context);
    if (!search.pastCaller) {
        search.pastCaller = ip == search.caller;
        return _URC_NO_REASON;
    }
    const Code code = CodeAt(ip - 1);  // the call instruction, not the one after it
    if (code == Code::CppLibrary) return _URC_NO_REASON;
    search.client = code;
    return _URC_END_OF_STACK;
}

NOT_INSTRUMENTED bool InWatchedCode(const void* caller) {
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    switch (CodeAt(address)) {
        case Code::Watched: return true;
        case Code::Other: return false;
        case Code::CppLibrary: break;
    }
    // A string growing for the program counts; one growing inside the
    // toolkit's own code does not.
    LibraryClient search{address};
    _Unwind_Backtrace(FindClient, &search);
    return search.client == Code::Watched;
}

struct State {
    bool failing = false;
    Persistence persistence = Persistence::Once;
    std::int64_t n = 0;
    std::int64_t counted = 0;
    std::int64_t injected = 0;
    std::int64_t injectedMappings = 0;
};
State state;
// Whether any thread has armed the injector yet. Checked before the
// thread-local flag: the loader and the sanitizers allocate before this
// thread's own storage exists.
bool everArmed = false;
// Set on the arming thread only: the one whose requests count.
thread_local bool armedHere = false;

// True when this request is to fail.
NOT_INSTRUMENTED bool FailThisRequest(const void* caller) {
    if (!everArmed || !armedHere || !InWatchedCode(caller)) return false;
    const std::int64_t index = ++state.counted;
    const bool hit =
        state.failing && (index == state.n || (state.persistence == Persistence::FromThenOn && index > state.n));
    if (hit) ++state.injected;
    return hit;
}

void Arm(State armed) {
    LearnRanges();
    state = armed;
    everArmed = true;
    armedHere = true;
}

NOT_INSTRUMENTED void* Allocate(std::size_t size, const void* caller) {
    return FailThisRequest(caller) ? nullptr : BASE_MALLOC(size);
}

NOT_INSTRUMENTED void* AllocateOrThrow(std::size_t size, const void* caller) {
    void* memory = Allocate(size == 0 ? 1 : size, caller);
    if (!memory) throw std::bad_alloc();
    return memory;
}

NOT_INSTRUMENTED void* AllocateAligned(std::size_t size, std::align_val_t alignment, const void* caller) {
    if (FailThisRequest(caller)) return nullptr;
    void* memory = nullptr;
    const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    return posix_memalign(&memory, align, size == 0 ? 1 : size) == 0 ? memory : nullptr;
}

// The kernel's own mapping call: the C library's entry point is the one this
// file replaces.
[[maybe_unused]] NOT_INSTRUMENTED void* SystemMap(void* address, std::size_t length, int protection, int flags, int fd,
                                                  long offset) {
    return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

// An anonymous mapping is memory asked of the system directly (the result
// store's large chunks); a file's mapping is not an allocation and passes.
NOT_INSTRUMENTED bool FailThisMapping(int flags, const void* caller) {
    if (!(flags & MAP_ANONYMOUS) || !FailThisRequest(caller)) return false;
    ++state.injectedMappings;
    errno = ENOMEM;
    return true;
}

NOT_INSTRUMENTED void* AllocateAlignedOrThrow(std::size_t size, std::align_val_t alignment, const void* caller) {
    void* memory = AllocateAligned(size, alignment, caller);
    if (!memory) throw std::bad_alloc();
    return memory;
}

}  // namespace

void ProcessFaultAllocator::FailAt(std::int64_t n, Persistence persistence) {
    Arm(State{true, persistence, n, 0, 0, 0});
}

void ProcessFaultAllocator::Count() { Arm(State{}); }

void ProcessFaultAllocator::Disarm() { armedHere = false; }

std::int64_t ProcessFaultAllocator::Counted() { return state.counted; }

std::int64_t ProcessFaultAllocator::Injected() { return state.injected; }

std::int64_t ProcessFaultAllocator::InjectedMappings() { return state.injectedMappings; }

}  // namespace testsupport

using testsupport::Allocate;
using testsupport::AllocateAligned;
using testsupport::AllocateAlignedOrThrow;
using testsupport::AllocateOrThrow;
using testsupport::FailThisMapping;
using testsupport::FailThisRequest;
using testsupport::SystemMap;

// The process's allocation functions. Each hands its caller's address on, so
// that only the watched code's requests count.
extern "C" {

NOT_INSTRUMENTED void* malloc(std::size_t size) noexcept { return Allocate(size, __builtin_return_address(0)); }

NOT_INSTRUMENTED void* calloc(std::size_t count, std::size_t size) noexcept {
    return FailThisRequest(__builtin_return_address(0)) ? nullptr : BASE_CALLOC(count, size);
}

NOT_INSTRUMENTED void* realloc(void* memory, std::size_t size) noexcept {
    return FailThisRequest(__builtin_return_address(0)) ? nullptr : BASE_REALLOC(memory, size);
}

NOT_INSTRUMENTED void free(void* memory) noexcept { BASE_FREE(memory); }

NOT_INSTRUMENTED void* mmap(void* address, std::size_t length, int protection, int flags, int fd,
                            long offset) noexcept {
    if (FailThisMapping(flags, __builtin_return_address(0))) return reinterpret_cast<void*>(-1);  // MAP_FAILED
    return BASE_MMAP(address, length, protection, flags, fd, offset);
}

}  // extern "C"

NOT_INSTRUMENTED void* operator new(std::size_t size) { return AllocateOrThrow(size, __builtin_return_address(0)); }
NOT_INSTRUMENTED void* operator new[](std::size_t size) { return AllocateOrThrow(size, __builtin_return_address(0)); }
NOT_INSTRUMENTED void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size == 0 ? 1 : size, __builtin_return_address(0));
}
NOT_INSTRUMENTED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size == 0 ? 1 : size, __builtin_return_address(0));
}
NOT_INSTRUMENTED void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAlignedOrThrow(size, alignment, __builtin_return_address(0));
}
NOT_INSTRUMENTED void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAlignedOrThrow(size, alignment, __builtin_return_address(0));
}
NOT_INSTRUMENTED void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment, __builtin_return_address(0));
}
NOT_INSTRUMENTED void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment, __builtin_return_address(0));
}

NOT_INSTRUMENTED void operator delete(void* memory) noexcept { BASE_FREE(memory); }
NOT_INSTRUMENTED void operator delete[](void* memory) noexcept { BASE_FREE(memory); }
NOT_INSTRUMENTED void operator delete(void* memory, std::size_t) noexcept { BASE_FREE(memory); }
NOT_INSTRUMENTED void operator delete[](void* memory, std::size_t) noexcept { BASE_FREE(memory); }
NOT_INSTRUMENTED void operator delete(void* memory, const std::nothrow_t&) noexcept { BASE_FREE(memory); }
NOT_INSTRUMENTED void operator delete[](void* memory, const std::nothrow_t&) noexcept { BASE_FREE(memory); }
NOT_INSTRUMENTED void operator delete(void* memory, std::align_val_t) noexcept { BASE_FREE(memory); }
NOT_INSTRUMENTED void operator delete[](void* memory, std::align_val_t) noexcept { BASE_FREE(memory); }
NOT_INSTRUMENTED void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { BASE_FREE(memory); }
NOT_INSTRUMENTED void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { BASE_FREE(memory); }
NOT_INSTRUMENTED void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { BASE_FREE(memory); }
NOT_INSTRUMENTED void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { BASE_FREE(memory); }
