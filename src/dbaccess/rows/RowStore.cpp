#include "dbaccess/rows/RowStore.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace dbaccess {

namespace {

// A block's first arena, before any block has shown how much its rows hold.
constexpr std::size_t kFirstArenaBytesPerCell = 16;

// A cell's header byte: its type in the top three bits, and in the low five
// an integer from 0 to kLargestInline itself, or the bytes that follow
// (integers: kWidthBase + width; text and blobs: the length, or
// kLengthFollows and the length as a varint).
constexpr unsigned kTypeShift = 5;
constexpr unsigned kLowMask = 0x1f;
constexpr std::int64_t kLargestInline = 22;
constexpr unsigned kWidthBase = 22;  // widths 1..8
constexpr unsigned kLengthFollows = 31;

char Header(CellType type, unsigned low) { return static_cast<char>((static_cast<unsigned>(type) << kTypeShift) | low); }

// Bytes an integer needs so that sign extension gives it back (at least 1).
std::size_t IntegerWidth(std::int64_t value) {
    std::size_t width = 1;
    while (width < 8) {
        const std::int64_t limit = std::int64_t{1} << (8 * width - 1);
        if (value >= -limit && value < limit) break;
        ++width;
    }
    return width;
}

// Reads the cell at `at` into `cell`; gives the first byte after it.
const char* ReadCell(const char* at, CellView& cell) {
    const auto header = static_cast<unsigned char>(*at++);
    const unsigned low = header & kLowMask;
    cell.type = static_cast<CellType>(header >> kTypeShift);
    switch (cell.type) {
        case CellType::Integer: {
            if (low <= kLargestInline) {
                cell.integer = low;
                break;
            }
            const std::size_t width = low - kWidthBase;
            std::uint64_t bits = 0;
            for (std::size_t i = width; i-- > 0;) bits = (bits << 8) | static_cast<unsigned char>(at[i]);
            // Sign-extend from the top stored byte.
            if (width < 8 && (bits >> (8 * width - 1)) & 1) bits |= ~std::uint64_t{0} << (8 * width);
            cell.integer = static_cast<std::int64_t>(bits);
            at += width;
            break;
        }
        case CellType::Real:
            std::memcpy(&cell.real, at, sizeof cell.real);
            at += sizeof cell.real;
            break;
        case CellType::Text:
        case CellType::Blob: {
            std::size_t length = low;
            if (low == kLengthFollows) {
                length = 0;
                for (unsigned shift = 0;; shift += 7) {
                    const auto byte = static_cast<unsigned char>(*at++);
                    length |= static_cast<std::size_t>(byte & 0x7f) << shift;
                    if (!(byte & 0x80)) break;
                }
            }
            cell.bytes = std::string_view(at, length);
            at += length;
            break;
        }
        case CellType::Null: break;
    }
    return at;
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

RowStore::RowStore(int columnCount, ChunkSource& chunks) : columnCount_(columnCount), chunkSource_(&chunks) {}

std::size_t RowStore::HeldBytes() const {
    std::size_t bytes = 0;
    for (const Block& block : blocks_) bytes += block.arena.Capacity();
    return bytes;
}

RowStore::Block::Block(std::size_t arenaBytes, ChunkArena* memory, int counting)
    : arena(memory), countingColumn(counting) {
    arena.Grow(arenaBytes + kEndsRoom);
}

RowStore::Block& RowStore::BlockForAppend() {
    const std::size_t columns = static_cast<std::size_t>(columnCount_);
    if (openEnds_.empty()) openEnds_.resize(kRowsPerBlock);
    // A new block for the first row past the last full one; one added before
    // for a row that then failed is still there, empty.
    if (blocks_.size() == rowCount_ / kRowsPerBlock) {
        // The previous block is the best guess of what the next one holds.
        const std::size_t arenaBytes = blocks_.empty() ? kFirstBlockRows * columns * kFirstArenaBytesPerCell
                                                       : lastFilledBytes_ + lastFilledBytes_ / 16;
        ChunkArena* memory = nullptr;
        if (!blocks_.empty()) {
            if (!chunks_) chunks_ = std::make_unique<ChunkArena>(*chunkSource_);
            memory = chunks_.get();
        }
        // A column that counted through the block before is expected to count on.
        const int counting = !blocks_.empty() && blocks_.back().countingRows == kRowsPerBlock ? blocks_.back().countingColumn : -1;
        blocks_.emplace_back(std::max<std::size_t>(arenaBytes, 1), memory, counting);
    }
    return blocks_.back();
}

char* RowStore::Block::Reserve(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::uint32_t>::max() - arenaUsed)
        throw std::length_error("Cell values too large for one block of rows");
    const std::size_t needed = arenaUsed + bytes + kEndsRoom;
    if (needed > arena.Capacity()) arena.Grow(std::max(needed, arena.Capacity() + arena.Capacity() / 2));
    return arena.Data() + arenaUsed;
}

void RowStore::Block::Put(const CellView& cell) {
    switch (cell.type) {
        case CellType::Integer: {
            char* at = Reserve(1 + 8);
            if (cell.integer >= 0 && cell.integer <= kLargestInline) {
                *at = Header(CellType::Integer, static_cast<unsigned>(cell.integer));
                arenaUsed += 1;
                break;
            }
            const std::size_t width = IntegerWidth(cell.integer);
            *at++ = Header(CellType::Integer, static_cast<unsigned>(kWidthBase + width));
            // Little-endian bytes of the two's complement value; the top ones are dropped.
            auto bits = static_cast<std::uint64_t>(cell.integer);
            for (std::size_t i = 0; i < width; ++i, bits >>= 8) at[i] = static_cast<char>(bits & 0xff);
            arenaUsed += 1 + width;
            break;
        }
        case CellType::Real: {
            char* at = Reserve(1 + sizeof cell.real);
            *at = Header(CellType::Real, 0);
            std::memcpy(at + 1, &cell.real, sizeof cell.real);
            arenaUsed += 1 + sizeof cell.real;
            break;
        }
        case CellType::Text:
        case CellType::Blob: {
            const std::size_t length = cell.bytes.size();
            char* at = Reserve(1 + 10 + length);
            const char* const first = at;
            if (length < kLengthFollows) {
                *at++ = Header(cell.type, static_cast<unsigned>(length));
            } else {
                *at++ = Header(cell.type, kLengthFollows);
                for (std::size_t rest = length;; rest >>= 7) {
                    const auto byte = static_cast<unsigned char>(rest & 0x7f);
                    *at++ = static_cast<char>(rest >= 0x80 ? byte | 0x80 : byte);
                    if (rest < 0x80) break;
                }
            }
            if (length > 0) std::memcpy(at, cell.bytes.data(), length);
            arenaUsed += static_cast<std::size_t>(at - first) + length;
            break;
        }
        case CellType::Null:
            *Reserve(1) = Header(CellType::Null, 0);
            arenaUsed += 1;
            break;
    }
}

void RowStore::Block::Seal(std::uint32_t* ends, int columns) noexcept {
    constexpr std::size_t kRows = kRowsPerBlock;
    char* const data = arena.Data();
    // A block that was expected to count leaves its cells as they are.
    if (countingColumn >= 0) columns = 0;
    // A counting column among the first 64: every row's cell an integer one
    // more than the row's before.
    constexpr int kWatched = 64;
    const int watched = std::min(columns, kWatched);
    std::uint64_t candidates = watched == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << watched) - 1;
    std::int64_t bases[kWatched] = {};
    for (std::size_t row = 0; row < kRows && candidates != 0; ++row) {
        const char* at = data + (row == 0 ? 0 : ends[row - 1]);
        for (int c = 0; c < watched && (candidates >> c) != 0; ++c) {
            CellView cell;
            at = ReadCell(at, cell);
            const std::uint64_t bit = std::uint64_t{1} << c;
            if (!(candidates & bit)) continue;
            if (cell.type != CellType::Integer) {
                candidates &= ~bit;
            } else if (row == 0) {
                bases[c] = cell.integer;
            } else if (bases[c] > std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(row) ||
                       cell.integer != bases[c] + static_cast<std::int64_t>(row)) {
                candidates &= ~bit;
            }
        }
    }
    if (candidates != 0) {
        // Left out: each row's cells close up over the counting one.
        countingColumn = std::countr_zero(candidates);
        countingRows = kRows;
        countingBase = bases[countingColumn];
        std::size_t written = 0;
        std::uint32_t previousEnd = 0;  // the row before's end as it was filled
        for (std::size_t row = 0; row < kRows; ++row) {
            const char* const start = data + previousEnd;
            const char* const end = data + ends[row];
            previousEnd = ends[row];
            const char* cut = start;
            for (int c = 0; c < countingColumn; ++c) {
                CellView cell;
                cut = ReadCell(cut, cell);
            }
            CellView cell;
            const char* const after = ReadCell(cut, cell);
            std::memmove(data + written, start, static_cast<std::size_t>(cut - start));
            written += static_cast<std::size_t>(cut - start);
            std::memmove(data + written, after, static_cast<std::size_t>(end - after));
            written += static_cast<std::size_t>(end - after);
            ends[row] = static_cast<std::uint32_t>(written);
        }
        arenaUsed = written;
    }
    // The rows' ends after the cells, in the room kept for them.
    endWidth = arenaUsed <= std::numeric_limits<std::uint16_t>::max() ? 2 : 4;
    char* at = data + arenaUsed;
    for (std::size_t row = 0; row < kRows; ++row, at += endWidth) {
        if (endWidth == 2) {
            const auto end = static_cast<std::uint16_t>(ends[row]);
            std::memcpy(at, &end, sizeof end);
        } else {
            std::memcpy(at, &ends[row], sizeof ends[row]);
        }
    }
    arena.Trim(arenaUsed + kRows * endWidth);
}

std::uint32_t RowStore::Block::RowEnd(std::size_t row, const std::uint32_t* openEnds) const {
    if (endWidth == 0) return openEnds[row];
    const char* at = arena.Data() + arenaUsed + row * endWidth;
    if (endWidth == 2) {
        std::uint16_t end;
        std::memcpy(&end, at, sizeof end);
        return end;
    }
    std::uint32_t end;
    std::memcpy(&end, at, sizeof end);
    return end;
}

CellView RowStore::Cell(std::size_t row, int column) const {
    const Block& block = blocks_[row / kRowsPerBlock];
    const std::size_t inBlock = row % kRowsPerBlock;
    CellView cell;
    if (block.Implicit(column, inBlock)) {
        cell.type = CellType::Integer;
        cell.integer = block.countingBase + static_cast<std::int64_t>(inBlock);
        return cell;
    }
    const char* at = block.arena.Data() + (inBlock == 0 ? 0 : block.RowEnd(inBlock - 1, openEnds_.data()));
    for (int c = 0; c <= column; ++c) {
        if (block.Implicit(c, inBlock)) continue;
        at = ReadCell(at, cell);
    }
    return cell;
}

}  // namespace dbaccess
