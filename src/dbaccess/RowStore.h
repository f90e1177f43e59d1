#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dbaccess/ChunkArena.h"
#include "dbaccess/Value.h"

namespace dbaccess {

// The rows a query has read, kept compactly. Rows live in blocks of
// kRowsPerBlock rows; a block keeps one type byte and one end offset per cell
// and one byte arena with every cell's value back to back (an integer in as
// few bytes as it needs, a real in 8, text and blob bytes as they are, NULL in
// none). A full block's arena is cut to what it holds, so the store takes
// little more than the values' own size.
//
// The first block lives on the heap, its cell arrays growing from a few rows,
// so a small result set stays small. Every later block is carved from large
// chunks (ChunkArena, from `chunks`): a large result set then fills fresh
// memory a huge page at a time rather than with a page fault per 4 KB.
class RowStore {
public:
    explicit RowStore(int columnCount = 0, ChunkSource& chunks = SystemChunks());

    int ColumnCount() const { return columnCount_; }
    std::size_t RowCount() const { return rowCount_; }

    // Appends one row; `cellAt(c)` gives the value of column c, 0 <= c < ColumnCount().
    // When `cellAt` or the store raises part way (out of memory, say), the row
    // is not added and the store stays as it was, ready for the next row.
    template <typename CellAt>
    void AppendRow(CellAt&& cellAt) {
        Block& block = BlockForAppend();
        const std::size_t first = (rowCount_ % kRowsPerBlock) * static_cast<std::size_t>(columnCount_);
        try {
            for (int c = 0; c < columnCount_; ++c) block.Put(first + static_cast<std::size_t>(c), cellAt(c));
        } catch (...) {
            block.DropFrom(first);
            throw;
        }
        ++rowCount_;
        if (rowCount_ % kRowsPerBlock == 0) block.Seal();
    }

    // The cell at (row, column); the view stays valid until the next AppendRow.
    CellView Cell(std::size_t row, int column) const;

    static constexpr std::size_t kRowsPerBlock = 1024;

    // Chunks the store holds for its blocks past the first (for tests).
    std::size_t ChunkCount() const { return chunks_ ? chunks_->ChunkCount() : 0; }

private:
    // Rows of the first block's cell arrays at first; they grow to a full block as needed.
    static constexpr std::size_t kFirstBlockRows = 64;

    // An array of trivially copyable T, on the heap or carved from a
    // ChunkArena (`memory`, which must outlive it). Capacity() is never more
    // than the memory it has.
    template <typename T>
    class Buffer {
    public:
        explicit Buffer(ChunkArena* memory = nullptr) : memory_(memory) {}
        Buffer(Buffer&& other) noexcept : data_(other.data_), capacity_(other.capacity_), memory_(other.memory_) {
            other.data_ = nullptr;
            other.capacity_ = 0;
        }
        Buffer& operator=(Buffer&& other) noexcept {
            std::swap(data_, other.data_);
            std::swap(capacity_, other.capacity_);
            std::swap(memory_, other.memory_);
            return *this;
        }
        ~Buffer() {
            if (!memory_) std::free(data_);  // the arena gives back its own chunks
        }
        T* Data() const { return data_; }
        std::size_t Capacity() const { return capacity_; }
        // Room for `capacity` elements, the ones held kept; never shrinks.
        // Raises std::bad_alloc and changes nothing when the memory cannot be had.
        void Grow(std::size_t capacity);
        // Gives back the room past `capacity` (at least 1) elements where it
        // can; only a saving, so it never fails.
        void Trim(std::size_t capacity) noexcept;

    private:
        T* data_ = nullptr;
        std::size_t capacity_ = 0;
        ChunkArena* memory_ = nullptr;  // null: the heap
    };

    struct Block {
        Block(std::size_t cells, std::size_t arenaBytes, ChunkArena* memory);
        Buffer<CellType> types;
        Buffer<std::uint32_t> ends;  // end of each cell's bytes in the arena
        Buffer<char> arena;
        std::size_t arenaUsed = 0;
        // Cell slots that both `types` and `ends` hold. Grown only once both
        // have grown: one of them may grow and the other fail.
        std::size_t cells = 0;

        void Put(std::size_t index, const CellView& cell);
        void DropFrom(std::size_t index);  // forgets cells index.. (a row that failed part way)
        void Seal() noexcept;              // the block is full: arena cut to its contents
        void GrowCells(std::size_t count);
        char* Reserve(std::size_t bytes);  // room for `bytes` more arena bytes
    };

    Block& BlockForAppend();

    int columnCount_;
    std::size_t rowCount_ = 0;
    ChunkSource* chunkSource_;
    std::unique_ptr<ChunkArena> chunks_;  // made with the second block; outlives the blocks
    std::vector<Block> blocks_;
};

}  // namespace dbaccess
