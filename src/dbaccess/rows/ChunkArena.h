#pragma once

#include <cstddef>
#include <vector>

#include "dbaccess/rows/ChunkSource.h"

namespace dbaccess {

// Hands out pieces of memory one after another from large chunks and gives
// them all back at once when it goes: buffers that live and die together then
// cost one allocation per chunk and lie side by side. Chunks start at
// kFirstChunkBytes and double up to kHugePageBytes; a larger piece gets a
// chunk of its own size.
//
// Only the most recent piece can change size where it lies. Any piece can
// move to a new place; the old one is lost until the arena goes, unless it
// was alone in its chunk, which is then given back at once. Under
// AddressSanitizer the memory of a chunk that is no piece's is poisoned, so a
// read or write past the end of a piece is reported. One thread at a time.
class ChunkArena {
public:
    explicit ChunkArena(ChunkSource& source = SystemChunks());
    ~ChunkArena();
    ChunkArena(const ChunkArena&) = delete;
    ChunkArena& operator=(const ChunkArena&) = delete;

    // A new piece of `bytes` bytes (at least 1), aligned to kAlignment.
    // Raises std::bad_alloc and changes nothing when no chunk can be had.
    char* Allocate(std::size_t bytes);

    // Makes `piece`, `bytes` long, `newBytes` long (at least 1) where it lies.
    // False, changing nothing, unless it is the most recent piece and its
    // chunk has the room.
    bool ResizeInPlace(char* piece, std::size_t bytes, std::size_t newBytes) noexcept;

    // A new piece of `newBytes` bytes that starts with the first `keep` bytes
    // of `piece` (`bytes` long), which is no longer to be used. Raises
    // std::bad_alloc and changes nothing when no chunk can be had.
    char* Move(char* piece, std::size_t bytes, std::size_t keep, std::size_t newBytes);

    // The last chunk's room past its pieces is not needed for now: its pages
    // go back to the source (ChunkSource::Discard). Pieces handed out later
    // may still lie there.
    void DiscardUnused() noexcept;

    std::size_t ChunkCount() const { return chunks_.size(); }

    static constexpr std::size_t kAlignment = 16;
    static constexpr std::size_t kFirstChunkBytes = std::size_t{256} << 10;

private:
    struct Chunk {
        char* data;
        std::size_t bytes;
    };

    void AddChunk(std::size_t atLeast);
    void Release(const Chunk& chunk) noexcept;

    ChunkSource& source_;
    std::vector<Chunk> chunks_;   // pieces are handed out from the last one
    std::size_t used_ = 0;        // bytes of the last chunk handed out, padding included
    char* lastPiece_ = nullptr;   // the most recent piece
};

}  // namespace dbaccess
