#include "dbaccess/RowStore.h"

#include <limits>
#include <stdexcept>

namespace dbaccess {

RowStore::RowStore(int columnCount) : columnCount_(columnCount) {}

RowStore::Block& RowStore::BlockForAppend() {
    if (rowCount_ % kRowsPerBlock == 0) {
        auto block = std::make_unique<Block>();
        block->cells.reserve(kRowsPerBlock * static_cast<std::size_t>(columnCount_));
        blocks_.push_back(std::move(block));
    }
    return *blocks_.back();
}

void RowStore::Block::Add(const CellView& cell) {
    Slot slot{};
    slot.type = cell.type;
    switch (cell.type) {
        case CellType::Integer: slot.integer = cell.integer; break;
        case CellType::Real: slot.real = cell.real; break;
        case CellType::Text:
        case CellType::Blob:
            if (cell.bytes.size() > std::numeric_limits<std::uint32_t>::max())
                throw std::length_error("Cell value too large");
            slot.offset = arena.size();
            slot.length = static_cast<std::uint32_t>(cell.bytes.size());
            arena.append(cell.bytes);
            break;
        case CellType::Null: break;
    }
    cells.push_back(slot);
}

CellView RowStore::Cell(std::size_t row, int column) const {
    const Block& block = *blocks_[row / kRowsPerBlock];
    const Slot& slot = block.cells[(row % kRowsPerBlock) * static_cast<std::size_t>(columnCount_) +
                                   static_cast<std::size_t>(column)];
    CellView cell;
    cell.type = slot.type;
    switch (slot.type) {
        case CellType::Integer: cell.integer = slot.integer; break;
        case CellType::Real: cell.real = slot.real; break;
        case CellType::Text:
        case CellType::Blob: cell.bytes = std::string_view(block.arena).substr(slot.offset, slot.length); break;
        case CellType::Null: break;
    }
    return cell;
}

}  // namespace dbaccess
