// The arena the result store carves its blocks from, and the system's chunks
// under it: where pieces lie, how they grow and move, what a failed chunk
// leaves behind, and that every chunk goes back.

#include "dbaccess/rows/ChunkArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CountingChunkSource.h"

namespace {

using dbaccess::ChunkArena;
using dbaccess::kHugePageBytes;
using dbtest::CountingChunkSource;

constexpr std::size_t kFirst = ChunkArena::kFirstChunkBytes;

struct Piece {
    char* data;
    std::size_t bytes;
    char fill;
};

void Fill(const Piece& piece) { std::memset(piece.data, piece.fill, piece.bytes); }

// True when every byte still holds the piece's fill.
bool Intact(const Piece& piece) {
    for (std::size_t i = 0; i < piece.bytes; ++i)
        if (piece.data[i] != piece.fill) return false;
    return true;
}

bool Aligned(const void* p, std::size_t to) { return reinterpret_cast<std::uintptr_t>(p) % to == 0; }

TEST(ChunkArenaTest, PiecesAreAlignedApartAndKeptAcrossChunkBoundaries) {
    // Sizes that end a chunk exactly, overrun it by one, or need a chunk of their own.
    const std::size_t sizes[] = {1,         15,    16,         17,  kFirst - 48, 16, 1, kFirst, kFirst + 1,
                                 3 * 1000,  kHugePageBytes, 5, 3 * kHugePageBytes + 7, 100};
    CountingChunkSource source;
    {
        ChunkArena arena(source);
        std::vector<Piece> pieces;
        for (std::size_t bytes : sizes) {
            const Piece piece{arena.Allocate(bytes), bytes, static_cast<char>('a' + pieces.size())};
            EXPECT_TRUE(Aligned(piece.data, ChunkArena::kAlignment)) << bytes;
            Fill(piece);
            pieces.push_back(piece);
        }
        for (const Piece& piece : pieces) EXPECT_TRUE(Intact(piece)) << piece.bytes;
        EXPECT_EQ(arena.ChunkCount(), source.Live());
    }
    EXPECT_EQ(source.Live(), 0u) << "a chunk was not given back";
    EXPECT_EQ(source.BadReleases(), 0);
}

// A chunk filled to its last byte, or to a few bytes short of it: a piece
// of exactly the room left fits, one byte more goes to a new chunk, and the
// last piece grows in place to the chunk's end and not a byte past it. The
// large chunks are mapped memory, where no sanitizer sees an overrun.
TEST(ChunkArenaTest, APieceOneByteLongerThanTheRoomLeftGoesToANewChunk) {
    for (const std::size_t left : {std::size_t{0}, ChunkArena::kAlignment, std::size_t{1008}}) {
        SCOPED_TRACE("room left: " + std::to_string(left));
        for (const std::size_t asked : {left, left + 1}) {
            if (asked == 0) continue;
            CountingChunkSource source;
            ChunkArena arena(source);
            const Piece filling{arena.Allocate(kFirst - left), kFirst - left, 'f'};
            Fill(filling);
            EXPECT_FALSE(arena.ResizeInPlace(filling.data, filling.bytes, kFirst + 1)) << "past the chunk's end";
            const Piece next{arena.Allocate(asked), asked, 'n'};
            EXPECT_EQ(arena.ChunkCount(), asked > left ? 2u : 1u) << "a piece of " << asked << " bytes";
            ASSERT_TRUE(source.Holds(next.data, next.bytes)) << "the piece runs past the end of its chunk";
            Fill(next);
            EXPECT_TRUE(Intact(filling));
        }
    }
}

TEST(ChunkArenaTest, ChunksDoubleUpToAHugePageAndALargerPieceGetsItsOwnSize) {
    CountingChunkSource source;
    ChunkArena arena(source);
    // Pieces that each fill most of the chunk they start, so every one needs a new chunk.
    for (std::size_t bytes = kFirst; bytes <= kHugePageBytes; bytes *= 2) arena.Allocate(bytes - 64);
    arena.Allocate(kHugePageBytes - 64);
    arena.Allocate(5 * kHugePageBytes);
    arena.Allocate(64);

    std::vector<std::size_t> expected;
    for (std::size_t bytes = kFirst; bytes <= kHugePageBytes; bytes *= 2) expected.push_back(bytes);
    expected.push_back(kHugePageBytes);
    expected.push_back(5 * kHugePageBytes);
    expected.push_back(kHugePageBytes);
    EXPECT_EQ(source.Sizes(), expected);
}

TEST(ChunkArenaTest, OnlyTheMostRecentPieceResizesInPlaceAndOnlyWithinItsChunk) {
    CountingChunkSource source;
    ChunkArena arena(source);
    char* first = arena.Allocate(100);
    char* second = arena.Allocate(100);
    EXPECT_FALSE(arena.ResizeInPlace(first, 100, 200)) << "not the most recent";
    EXPECT_FALSE(arena.ResizeInPlace(nullptr, 0, 10));
    EXPECT_FALSE(arena.ResizeInPlace(second, 100, kFirst)) << "past the end of its chunk";

    ASSERT_TRUE(arena.ResizeInPlace(second, 100, 5000));
    std::memset(second, 'x', 5000);
    // Shrinking gives the room back: the next piece starts right after.
    ASSERT_TRUE(arena.ResizeInPlace(second, 5000, 40));
    char* third = arena.Allocate(8);
    EXPECT_EQ(third, second + 48);  // 40 rounded up to the alignment
    EXPECT_EQ(source.Live(), 1u);
}

TEST(ChunkArenaTest, AMovedPieceKeepsItsBytesAndAChunkItHadAloneGoesBack) {
    CountingChunkSource source;
    ChunkArena arena(source);
    arena.Allocate(kFirst - 1000);  // the first chunk is nearly full
    char* piece = arena.Allocate(900);
    std::memset(piece, 'p', 900);

    // Into a new chunk, where it is alone; the old chunk holds another piece and stays.
    char* moved = arena.Move(piece, 900, 900, 3000);
    EXPECT_EQ(std::string(moved, 900), std::string(900, 'p'));
    EXPECT_EQ(source.Live(), 2u);

    // Alone in its chunk and too large for it: the chunk goes back once the bytes have moved.
    const std::size_t huge = 2 * kHugePageBytes;
    char* again = arena.Move(moved, 3000, 900, huge);
    EXPECT_EQ(std::string(again, 900), std::string(900, 'p'));
    std::memset(again, 'q', huge);
    EXPECT_EQ(source.Live(), 2u) << "the chunk the piece left was kept";
    EXPECT_EQ(arena.ChunkCount(), 2u);
    EXPECT_EQ(source.BadReleases(), 0);
}

TEST(ChunkArenaTest, AChunkThatCannotBeHadChangesNothing) {
    CountingChunkSource source;
    ChunkArena arena(source);
    const Piece kept{arena.Allocate(kFirst - 100), kFirst - 100, 'k'};
    Fill(kept);

    source.FailFrom(1);
    EXPECT_THROW(arena.Allocate(1000), std::bad_alloc);
    EXPECT_THROW(arena.Move(kept.data, kept.bytes, kept.bytes, 2 * kFirst), std::bad_alloc);
    EXPECT_TRUE(Intact(kept));
    EXPECT_EQ(arena.ChunkCount(), 1u);

    // Room left in the chunk is still handed out, and the next chunk comes once memory is there.
    char* small = arena.Allocate(50);
    std::memset(small, 's', 50);
    source.Heal();
    const Piece after{arena.Allocate(1000), 1000, 'a'};
    Fill(after);
    EXPECT_TRUE(Intact(kept));
    EXPECT_EQ(std::string(small, 50), std::string(50, 's'));
    EXPECT_EQ(arena.ChunkCount(), 2u);
}

TEST(SystemChunksTest, ChunksOfEverySizeAreWholeWritableAndGoBack) {
    dbaccess::ChunkSource& system = dbaccess::SystemChunks();
    for (std::size_t bytes : {std::size_t{16}, kFirst, kHugePageBytes - 1, kHugePageBytes, 3 * kHugePageBytes + 5}) {
        auto* chunk = static_cast<char*>(system.Allocate(bytes));
        ASSERT_NE(chunk, nullptr);
        EXPECT_TRUE(Aligned(chunk, 16)) << bytes;
#ifdef __linux__
        // A huge page backs only a whole, aligned range.
        if (bytes >= kHugePageBytes) {
            EXPECT_TRUE(Aligned(chunk, kHugePageBytes)) << bytes;
        }
#endif
        std::memset(chunk, 0x5a, bytes);
        EXPECT_EQ(chunk[bytes - 1], 0x5a);
        system.Release(chunk, bytes);
    }
    EXPECT_THROW(system.Allocate(SIZE_MAX - 10), std::bad_alloc);
}

// A discarded tail gives its whole pages back (a mapped chunk's read as zeros
// afterwards, a heap chunk's keep their bytes); what is kept stays, and the
// whole chunk stays writable.
TEST(SystemChunksTest, ADiscardedTailKeepsWhatIsBeforeItAndStaysWritable) {
    dbaccess::ChunkSource& system = dbaccess::SystemChunks();
    constexpr std::size_t kKeep = 5000;
    for (std::size_t bytes : {kFirst, 2 * kHugePageBytes}) {
        SCOPED_TRACE(bytes);
        auto* chunk = static_cast<char*>(system.Allocate(bytes));
        std::memset(chunk, 0x5a, bytes);
        system.Discard(chunk, bytes, kKeep);
        for (std::size_t i = 0; i < kKeep; ++i) ASSERT_EQ(chunk[i], 0x5a) << i;
        const char last = chunk[bytes - 1];
#ifdef __linux__
        EXPECT_EQ(last, bytes >= kHugePageBytes ? 0 : 0x5a);
#endif
        (void)last;
        std::memset(chunk, 0x33, bytes);
        EXPECT_EQ(chunk[bytes - 1], 0x33);
        system.Release(chunk, bytes);
    }
}

// The arena discards only its last chunk's room past the pieces handed out;
// pieces carved afterwards, there or in a new chunk, work as before.
TEST(ChunkArenaTest, DiscardingTheUnusedRoomKeepsEveryPiece) {
    CountingChunkSource source;
    ChunkArena arena(source);
    arena.DiscardUnused();  // no chunk yet: nothing happens
    std::vector<Piece> pieces;
    for (std::size_t bytes : {std::size_t{1000}, kFirst / 2, kHugePageBytes - 100, std::size_t{3000}}) {
        pieces.push_back(Piece{arena.Allocate(bytes), bytes, static_cast<char>('a' + pieces.size())});
        Fill(pieces.back());
        arena.DiscardUnused();
    }
    for (const Piece& piece : pieces) EXPECT_TRUE(Intact(piece));
    Piece later{arena.Allocate(kHugePageBytes / 2), kHugePageBytes / 2, 'z'};
    Fill(later);
    EXPECT_TRUE(Intact(later));
    for (const Piece& piece : pieces) EXPECT_TRUE(Intact(piece));
}

}  // namespace
