#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dbaccess/rows/ChunkArena.h"
#include "dbaccess/Value.h"

namespace dbaccess {

// The rows a query has read, kept compactly. Rows live in blocks of
// kRowsPerBlock rows; a block is one byte arena holding every cell back to
// back, each a header byte (its type, and a short length or a small integer)
// followed by its value: an integer in as few bytes as it needs, a real in 8,
// text and blob bytes as they are, NULL in none. Each row's end in the arena is
// kept in 2 bytes where the block's cells fit in 64 KB, else in 4. A column
// that counts up by one from row to row through a whole block (an integer key,
// typically) keeps only its first value. A full block's arena is cut to what
// it holds, so the store takes little more than the values' own size.
//
// The first block lives on the heap, its arena growing from a few rows, so a
// small result set stays small. Every later block is carved from large chunks
// (ChunkArena, from `chunks`): a large result set then fills fresh memory a
// huge page at a time rather than with a page fault per 4 KB.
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
        const std::size_t start = block.arenaUsed;
        const std::size_t row = rowCount_ % kRowsPerBlock;
        const std::size_t countingRows = block.countingRows;
        try {
            for (int c = 0; c < columnCount_; ++c) {
                const CellView cell = cellAt(c);
                if (c != block.countingColumn || !block.Counts(row, cell)) block.Put(cell);
            }
        } catch (...) {
            block.arenaUsed = start;
            block.countingRows = countingRows;
            throw;
        }
        openEnds_[rowCount_ % kRowsPerBlock] = static_cast<std::uint32_t>(block.arenaUsed);
        ++rowCount_;
        if (rowCount_ % kRowsPerBlock == 0) {
            lastFilledBytes_ = block.arenaUsed;
            block.Seal(openEnds_.data(), columnCount_);
        }
    }

    // No more rows will come: memory kept for them goes back where it can.
    // Rows may still be appended after it.
    void Finish() noexcept {
        if (chunks_) chunks_->DiscardUnused();
    }

    // The cell at (row, column); the view stays valid until the next AppendRow.
    CellView Cell(std::size_t row, int column) const;

    static constexpr std::size_t kRowsPerBlock = 1024;

    // Chunks the store holds for its blocks past the first (for tests).
    std::size_t ChunkCount() const { return chunks_ ? chunks_->ChunkCount() : 0; }

    // Bytes of every block's arena, cells and row ends (for tests).
    std::size_t HeldBytes() const;

private:
    // Rows the first block's arena is sized for at first; it grows as needed.
    static constexpr std::size_t kFirstBlockRows = 64;
    // Room every open block keeps at its arena's end for the row ends it
    // takes in when it is sealed, so that sealing never needs memory.
    static constexpr std::size_t kEndsRoom = kRowsPerBlock * sizeof(std::uint32_t);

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
        Block(std::size_t arenaBytes, ChunkArena* memory, int countingColumn);
        // The cells' bytes; once sealed, the rows' ends follow them.
        Buffer<char> arena;
        std::size_t arenaUsed = 0;    // bytes of the cells
        std::uint8_t endWidth = 0;    // 0 while open (the ends are the store's openEnds_), else 2 or 4
        // A column left out of the first countingRows rows: its value in row
        // r is countingBase + r. The block before's counting column is
        // expected to count on; the first row that does not is stored, and
        // so are the ones after it.
        int countingColumn = -1;
        std::size_t countingRows = 0;
        std::int64_t countingBase = 0;

        // True, and the cell need not be stored, where `cell` of row `row` counts on.
        bool Counts(std::size_t row, const CellView& cell) {
            if (cell.type != CellType::Integer || countingRows != row) return false;
            if (row == 0) {
                countingBase = cell.integer;
            } else {
                std::int64_t step;
                if (__builtin_sub_overflow(cell.integer, countingBase, &step) || step != static_cast<std::int64_t>(row))
                    return false;
            }
            ++countingRows;
            return true;
        }
        bool Implicit(int column, std::size_t row) const { return column == countingColumn && row < countingRows; }

        void Put(const CellView& cell);
        // The block is full; `ends` holds its rows' ends. Leaves out a
        // counting column, takes in the ends and cuts the arena to its contents.
        void Seal(std::uint32_t* ends, int columns) noexcept;
        std::uint32_t RowEnd(std::size_t row, const std::uint32_t* openEnds) const;
        char* Reserve(std::size_t bytes);  // room for `bytes` more arena bytes
    };

    Block& BlockForAppend();

    int columnCount_;
    std::size_t rowCount_ = 0;
    ChunkSource* chunkSource_;
    std::unique_ptr<ChunkArena> chunks_;  // made with the second block; outlives the blocks
    std::vector<Block> blocks_;
    std::vector<std::uint32_t> openEnds_;  // the ends of the open block's rows
    std::size_t lastFilledBytes_ = 0;      // cell bytes the last sealed block held before sealing
};

}  // namespace dbaccess
