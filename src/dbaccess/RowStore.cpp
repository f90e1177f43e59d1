/*
 * Packs cell values into one byte arena per block and unpacks them on read. An append gets its
 * block from BlockForAppend, then Put writes each cell's bytes through Reserve and records its
 * type and end offset. Cell finds a value between the previous cell's end and its own. Since
 * starts are not stored, cells must be put in index order, and DropFrom can undo a partial row
 * just by moving arenaUsed back.
 */
#include "dbaccess/RowStore.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace dbaccess {

namespace {

// A block's first arena, before any block has shown how much its rows hold.
constexpr std::size_t kFirstArenaBytesPerCell = 16;

// Bytes an integer needs so that sign extension gives it back (0 needs none).
std::size_t IntegerWidth(std::int64_t value) {
    if (value == 0) return 0;
    std::size_t width = 1;
    while (width < 8) {
        // One byte holds -128 to 127, so 127 takes one byte and 200 takes two. The shift is at
        // most 55, because the loop ends at width 8, which needs no test.
        const std::int64_t limit = std::int64_t{1} << (8 * width - 1);
        if (value >= -limit && value < limit) break;
        ++width;
    }
    return width;
}

}  // namespace

template <typename T>
void RowStore::Buffer<T>::Grow(std::size_t capacity) {
    if (capacity <= capacity_) return;
    if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = capacity * sizeof(T);
    const std::size_t heldBytes = capacity_ * sizeof(T);
    char* held = reinterpret_cast<char*>(data_);
    if (!memory_) {
        // On a null pointer realloc allocates afresh, and on failure it leaves the old memory
        // alone, so data_ and capacity_ change only once the new memory is there.
        void* resized = std::realloc(data_, bytes);
        if (!resized) throw std::bad_alloc();
        data_ = static_cast<T*>(resized);
    } else if (!memory_->ResizeInPlace(held, heldBytes, bytes)) {
        char* moved = held ? memory_->Move(held, heldBytes, heldBytes, bytes) : memory_->Allocate(bytes);
        data_ = reinterpret_cast<T*>(moved);
    }
    capacity_ = capacity;
}

template <typename T>
void RowStore::Buffer<T>::Trim(std::size_t capacity) noexcept {
    // A realloc to zero bytes may free the memory and return null, which would leave data_
    // dangling.
    capacity = std::max<std::size_t>(capacity, 1);
    if (capacity >= capacity_) return;
    if (!memory_) {
        // Where even a smaller piece cannot be had, the larger one stays.
        if (void* resized = std::realloc(data_, capacity * sizeof(T))) {
            data_ = static_cast<T*>(resized);
            capacity_ = capacity;
        }
    } else if (memory_->ResizeInPlace(reinterpret_cast<char*>(data_), capacity_ * sizeof(T), capacity * sizeof(T))) {
        capacity_ = capacity;
    }
}

// Allocates nothing yet. Only the address of `chunks` is kept, so it must still be alive when the
// second block makes the arena from it.
RowStore::RowStore(int columnCount, ChunkSource& chunks) : columnCount_(columnCount), chunkSource_(&chunks) {}

RowStore::Block::Block(std::size_t count, std::size_t arenaBytes, ChunkArena* memory)
    : types(memory), ends(memory), arena(memory) {
    // The arena last: it is the piece that may grow in place while the block fills.
    GrowCells(count);
    arena.Grow(arenaBytes);
}

RowStore::Block& RowStore::BlockForAppend() {
    const std::size_t columns = static_cast<std::size_t>(columnCount_);
    // A new block for the first row past the last full one; one added before
    // for a row that then failed is still there, empty.
    if (blocks_.size() == rowCount_ / kRowsPerBlock) {
        // The previous block is the best guess of what the next one holds.
        const std::size_t arenaBytes = blocks_.empty() ? kFirstBlockRows * columns * kFirstArenaBytesPerCell
                                                       : blocks_.back().arenaUsed + blocks_.back().arenaUsed / 16;
        const std::size_t rows = blocks_.empty() ? kFirstBlockRows : kRowsPerBlock;
        ChunkArena* memory = nullptr;
        if (!blocks_.empty()) {
            if (!chunks_) chunks_ = std::make_unique<ChunkArena>(*chunkSource_);
            memory = chunks_.get();
        }
        // After a block of nothing but NULLs the guess is 0 bytes, and Grow(0) would leave the
        // arena without memory; hence at least 1.
        blocks_.emplace_back(rows * columns, std::max<std::size_t>(arenaBytes, 1), memory);
    }
    Block& block = blocks_.back();
    const std::size_t needed = (rowCount_ % kRowsPerBlock + 1) * columns;
    // Only the first block gets here, as later ones start at full size. With 3 columns it starts
    // at 192 cells; row 65 needs 195 and doubles that to 384. Doubling always covers one more row.
    if (needed > block.cells) block.GrowCells(std::min(kRowsPerBlock * columns, 2 * block.cells));
    return block;
}

void RowStore::Block::GrowCells(std::size_t count) {
    types.Grow(count);
    ends.Grow(count);
    cells = count;
}

char* RowStore::Block::Reserve(std::size_t bytes) {
    // Ends are stored in 32 bits, so arenaUsed must never pass that range. Subtracting from the
    // maximum cannot wrap, while adding `bytes` first could.
    if (bytes > std::numeric_limits<std::uint32_t>::max() - arenaUsed)
        throw std::length_error("Cell values too large for one block of rows");
    const std::size_t needed = arenaUsed + bytes;
    // Growing by at least half keeps moves rare: a capacity of 1000 with 1001 needed becomes 1500.
    // Pointers into the old arena may dangle afterwards.
    if (needed > arena.Capacity()) arena.Grow(std::max(needed, arena.Capacity() + arena.Capacity() / 2));
    return arena.Data() + arenaUsed;
}

void RowStore::Block::Put(std::size_t index, const CellView& cell) {
    switch (cell.type) {
        case CellType::Integer: {
            const std::size_t width = IntegerWidth(cell.integer);
            // Room for 8 bytes is asked for, but arenaUsed advances by `width` alone, so the next
            // cell starts right after the kept bytes. 300 is stored as 2C 01.
            char* at = Reserve(8);
            // Little-endian bytes of the two's complement value; the top ones are dropped.
            auto bits = static_cast<std::uint64_t>(cell.integer);
            for (std::size_t i = 0; i < width; ++i, bits >>= 8) at[i] = static_cast<char>(bits & 0xff);
            arenaUsed += width;
            break;
        }
        case CellType::Real:
            std::memcpy(Reserve(sizeof cell.real), &cell.real, sizeof cell.real);
            arenaUsed += sizeof cell.real;
            break;
        case CellType::Text:
        case CellType::Blob:
            if (!cell.bytes.empty()) std::memcpy(Reserve(cell.bytes.size()), cell.bytes.data(), cell.bytes.size());
            arenaUsed += cell.bytes.size();
            break;
        case CellType::Null: break;
    }
    // Reached only once the bytes are in place: a Reserve that throws leaves this cell's type and
    // end unwritten.
    types.Data()[index] = cell.type;
    ends.Data()[index] = static_cast<std::uint32_t>(arenaUsed);
}

// The end before `index` belongs to a finished row. Types and ends past it go stale and are
// overwritten by the next row.
void RowStore::Block::DropFrom(std::size_t index) { arenaUsed = index == 0 ? 0 : ends.Data()[index - 1]; }

void RowStore::Block::Seal() noexcept { arena.Trim(arenaUsed); }

CellView RowStore::Cell(std::size_t row, int column) const {
    const Block& block = blocks_[row / kRowsPerBlock];
    const std::size_t index =
        (row % kRowsPerBlock) * static_cast<std::size_t>(columnCount_) + static_cast<std::size_t>(column);
    const std::uint32_t begin = index == 0 ? 0 : block.ends.Data()[index - 1];
    const std::uint32_t end = block.ends.Data()[index];
    const char* bytes = block.arena.Data() + begin;
    CellView cell;
    cell.type = block.types.Data()[index];
    switch (cell.type) {
        case CellType::Integer: {
            const std::size_t width = end - begin;
            std::uint64_t bits = 0;
            // Reads from the highest byte down. A stored FE gives bits 0xFE with its top bit set,
            // so the upper 56 bits are filled with ones and the result is -2. Width 8 skips the
            // fill, since shifting by 64 is undefined.
            for (std::size_t i = width; i-- > 0;) bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
            // Sign-extend from the top stored byte.
            if (width > 0 && width < 8 && (bits >> (8 * width - 1)) & 1) bits |= ~std::uint64_t{0} << (8 * width);
            cell.integer = static_cast<std::int64_t>(bits);
            break;
        }
        case CellType::Real: std::memcpy(&cell.real, bytes, sizeof cell.real); break;
        case CellType::Text:
        case CellType::Blob: cell.bytes = std::string_view(bytes, end - begin); break;
        case CellType::Null: break;
    }
    return cell;
}

}  // namespace dbaccess
