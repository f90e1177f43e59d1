#include "dbaccess/rows/ChunkSource.h"

#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace dbaccess {

namespace {

void* FromHeap(std::size_t bytes) {
    void* memory = ::operator new(bytes, std::nothrow);
    if (!memory) throw std::bad_alloc();
    return memory;
}

#ifdef __linux__

std::size_t PageBytes() {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

std::size_t RoundUpToPages(std::size_t bytes) {
    const std::size_t page = PageBytes();
    // A size the address space cannot hold with its alignment slack is refused here.
    if (bytes > SIZE_MAX - kHugePageBytes - page) throw std::bad_alloc();
    return (bytes + page - 1) / page * page;
}

// A mapping of `bytes` (whole pages) starting on a huge-page boundary: the
// kernel backs only whole, aligned 2 MB ranges with huge pages.
void* MapAlignedToHugePage(std::size_t bytes) {
    const std::size_t span = bytes + kHugePageBytes;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (first + kHugePageBytes - 1) & ~(std::uintptr_t{kHugePageBytes} - 1);
    const std::uintptr_t end = start + bytes;
    // The slack before and after the aligned range goes back at once.
    if (start > first) munmap(mapped, start - first);
    if (first + span > end) munmap(reinterpret_cast<void*>(end), first + span - end);
    // Only advice: where the kernel declines, the chunk has small pages.
    madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

#endif

class SystemChunkSource final : public ChunkSource {
public:
    void* Allocate(std::size_t bytes) override {
#ifdef __linux__
        if (bytes >= kHugePageBytes) return MapAlignedToHugePage(RoundUpToPages(bytes));
#endif
        return FromHeap(bytes);
    }

    void Release(void* chunk, std::size_t bytes) noexcept override {
#ifdef __linux__
        if (bytes >= kHugePageBytes) {
            // The same size Allocate mapped, which did not overflow then.
            const std::size_t page = PageBytes();
            munmap(chunk, (bytes + page - 1) / page * page);
            return;
        }
#endif
        (void)bytes;
        ::operator delete(chunk);
    }

    void Discard([[maybe_unused]] void* chunk, [[maybe_unused]] std::size_t bytes,
                 [[maybe_unused]] std::size_t keep) noexcept override {
#ifdef __linux__
        if (bytes < kHugePageBytes || keep >= bytes) return;
        const std::size_t page = PageBytes();
        const std::size_t mapped = (bytes + page - 1) / page * page;
        const std::size_t from = (keep + page - 1) / page * page;
        // Only a saving: where the kernel declines, the pages stay.
        if (from < mapped) madvise(static_cast<char*>(chunk) + from, mapped - from, MADV_DONTNEED);
#endif
    }
};

}  // namespace

ChunkSource& SystemChunks() {
    static SystemChunkSource source;
    return source;
}

}  // namespace dbaccess
