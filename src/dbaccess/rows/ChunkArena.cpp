/*
 * Serves pieces by moving the offset used_ through the last chunk; when a piece does not fit, a
 * new chunk is appended and the rest of the old one stays unused. The piece at lastPiece_ ends at
 * used_, which is why it can grow or shrink by moving that offset alone. Handing out and taking
 * back bytes also updates AddressSanitizer's marks, and those calls do nothing in other builds.
 */
#include "dbaccess/rows/ChunkArena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define DBACCESS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DBACCESS_ASAN 1
#endif
#endif
#ifdef DBACCESS_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace dbaccess {

namespace {

// AddressSanitizer knows a chunk as one block (heap) or not at all (a
// mapping); these tell it which bytes are handed out.
void Poison([[maybe_unused]] const char* memory, [[maybe_unused]] std::size_t bytes) {
#ifdef DBACCESS_ASAN
    ASAN_POISON_MEMORY_REGION(memory, bytes);
#endif
}

void Unpoison([[maybe_unused]] const char* memory, [[maybe_unused]] std::size_t bytes) {
#ifdef DBACCESS_ASAN
    ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
#endif
}

std::size_t RoundUp(std::size_t bytes, std::size_t to) {
    // Refuses a size whose rounding could wrap; 17 rounded up to 16 gives (17 + 15) / 16 * 16 =
    // 32.
    if (bytes > SIZE_MAX - to) throw std::bad_alloc();
    return (bytes + to - 1) / to * to;
}

}  // namespace

ChunkArena::ChunkArena(ChunkSource& source) : source_(source) {}

ChunkArena::~ChunkArena() {
    for (const Chunk& chunk : chunks_) Release(chunk);
}

void ChunkArena::Release(const Chunk& chunk) noexcept {
    // Whatever uses these addresses next starts from clean shadow memory.
    Unpoison(chunk.data, chunk.bytes);
    source_.Release(chunk.data, chunk.bytes);
}

void ChunkArena::AddChunk(std::size_t atLeast) {
    // Without oversized pieces the chunks are 256 KB, 512 KB, 1 MB and then 2 MB each.
    const std::size_t grown = chunks_.empty()                                 ? kFirstChunkBytes
                              : chunks_.back().bytes >= kHugePageBytes / 2 ? kHugePageBytes
                                                                           : 2 * chunks_.back().bytes;
    const std::size_t bytes = std::max(grown, RoundUp(atLeast, kAlignment));
    // Room in the list first, so that a chunk once had is always listed.
    chunks_.reserve(chunks_.size() + 1);
    char* data = static_cast<char*>(source_.Allocate(bytes));
    Poison(data, bytes);
    chunks_.push_back(Chunk{data, bytes});
    used_ = 0;
}

void ChunkArena::DiscardUnused() noexcept {
    if (chunks_.empty()) return;
    const Chunk& last = chunks_.back();
    source_.Discard(last.data, last.bytes, used_);
}

char* ChunkArena::Allocate(std::size_t bytes) {
    bytes = std::max<std::size_t>(bytes, 1);
    std::size_t start = chunks_.empty() ? 0 : RoundUp(used_, kAlignment);
    // The start is compared first so that the subtraction after it cannot wrap.
    if (chunks_.empty() || start > chunks_.back().bytes || bytes > chunks_.back().bytes - start) {
        AddChunk(bytes);
        start = 0;
    }
    char* piece = chunks_.back().data + start;
    // Opens just the bytes asked for: after a piece of 20 bytes the next starts at 32, and the 12
    // between stay poisoned.
    Unpoison(piece, bytes);
    used_ = start + bytes;
    lastPiece_ = piece;
    return piece;
}

bool ChunkArena::ResizeInPlace(char* piece, std::size_t bytes, std::size_t newBytes) noexcept {
    if (piece == nullptr || piece != lastPiece_) return false;
    newBytes = std::max<std::size_t>(newBytes, 1);
    const Chunk& chunk = chunks_.back();
    const auto start = static_cast<std::size_t>(piece - chunk.data);
    if (newBytes > chunk.bytes - start) return false;
    if (newBytes > bytes)
        Unpoison(piece + bytes, newBytes - bytes);
    else
        Poison(piece + newBytes, bytes - newBytes);
    used_ = start + newBytes;
    return true;
}

char* ChunkArena::Move(char* piece, std::size_t bytes, std::size_t keep, std::size_t newBytes) {
    // Worked out before Allocate, which replaces lastPiece_ and may append a chunk.
    const bool aloneInItsChunk = piece != nullptr && piece == lastPiece_ && piece == chunks_.back().data;
    const std::size_t chunksBefore = chunks_.size();
    char* moved = Allocate(newBytes);
    // The copy must come before the old piece is poisoned below.
    if (keep > 0) std::memcpy(moved, piece, std::min({keep, bytes, newBytes}));
    if (piece == nullptr) return moved;
    Poison(piece, bytes);
    // Nothing else lives in the old piece's chunk: it goes back now.
    if (aloneInItsChunk && chunks_.size() > chunksBefore) {
        // The new chunk is the last, so the old one is just before it. Had the new piece fitted
        // into the same chunk, the count would not have grown and the chunk would stay.
        const auto old = chunks_.end() - 2;
        Release(*old);
        chunks_.erase(old);
    }
    return moved;
}

}  // namespace dbaccess
