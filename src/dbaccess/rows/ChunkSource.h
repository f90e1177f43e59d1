#pragma once

#include <cstddef>

namespace dbaccess {

// Where a ChunkArena gets its large pieces of memory from.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    // `bytes` of memory aligned to 16 bytes at least. Raises std::bad_alloc.
    virtual void* Allocate(std::size_t bytes) = 0;
    // Gives back what Allocate returned for the same `bytes`.
    virtual void Release(void* chunk, std::size_t bytes) noexcept = 0;
    // The contents of `chunk` (from Allocate, `bytes` long) past its first
    // `keep` bytes are no longer needed: the source may take back the whole
    // pages there, which read as zeros afterwards. The chunk stays usable.
    virtual void Discard(void* chunk, std::size_t bytes, std::size_t keep) noexcept {
        (void)chunk, (void)bytes, (void)keep;
    }
};

// The system's memory. On Linux a chunk of kHugePageBytes or more is a
// mapping of its own, aligned to a huge page and advised to use huge pages:
// the kernel then fills it with a fault per 2 MB instead of one per 4 KB.
// Smaller chunks, and every chunk elsewhere, come from the heap. Discard
// gives back the whole pages of a mapped chunk's tail (the huge page the
// kernel filled whole is split for it).
// Any thread may use it.
ChunkSource& SystemChunks();

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

}  // namespace dbaccess
