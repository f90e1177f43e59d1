#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/Value.h"

namespace dbaccess {

// The rows a query has read, kept compactly: cells live in fixed-size blocks of
// rows, each block one array of small cell slots plus one byte arena for text
// and blob bytes, so no cell costs a heap allocation of its own.
class RowStore {
public:
    explicit RowStore(int columnCount = 0);

    int ColumnCount() const { return columnCount_; }
    std::size_t RowCount() const { return rowCount_; }

    // Appends one row; `cellAt(c)` gives the value of column c, 0 <= c < ColumnCount().
    template <typename CellAt>
    void AppendRow(CellAt&& cellAt) {
        Block& block = BlockForAppend();
        for (int c = 0; c < columnCount_; ++c) block.Add(cellAt(c));
        ++rowCount_;
    }

    // The cell at (row, column); the view stays valid until the next AppendRow.
    CellView Cell(std::size_t row, int column) const;

    static constexpr std::size_t kRowsPerBlock = 1024;

private:
    struct Slot {
        CellType type;
        std::uint32_t length;  // bytes of text or blob
        union {
            std::int64_t integer;
            double real;
            std::uint64_t offset;  // into the block's arena
        };
    };
    struct Block {
        std::vector<Slot> cells;
        std::string arena;
        void Add(const CellView& cell);
    };

    Block& BlockForAppend();

    int columnCount_;
    std::size_t rowCount_ = 0;
    // Blocks are reached through pointers so that growing the list never copies them.
    std::vector<std::unique_ptr<Block>> blocks_;
};

}  // namespace dbaccess
