// The compact row store: every cell kept across blocks and chunks, rows that
// fail part way left out, and memory that cannot be had.

#include "dbaccess/rows/RowStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "CountingChunkSource.h"
#include "../DbTestHelpers.h"
#include "dbaccess/Value.h"

namespace {

using dbaccess::CellType;
using dbaccess::CellView;
using dbaccess::kHugePageBytes;
using dbaccess::RowStore;
using dbaccess::Value;
using dbtest::CountingChunkSource;

TEST(RowStoreTest, KeepsEveryCellAcrossBlockBoundaries) {
    constexpr std::size_t kRows = 2 * RowStore::kRowsPerBlock + 3;
    auto expected = [](std::size_t row, int column) {
        switch (column) {
            case 0: return Value::Integer(static_cast<std::int64_t>(row) - 5);
            case 1: return row % 7 == 0 ? Value() : Value::Text(std::string(row % 13, static_cast<char>('a' + row % 26)));
            case 2: return Value::Real(static_cast<double>(row) / 4);
            default: return row % 3 == 0 ? Value::BlobOf(std::string("\0x", 2) + std::to_string(row)) : Value();
        }
    };
    RowStore store(4);
    for (std::size_t row = 0; row < kRows; ++row) {
        std::vector<Value> values;
        for (int c = 0; c < 4; ++c) values.push_back(expected(row, c));
        store.AppendRow([&](int c) { return CellView::Of(values[static_cast<std::size_t>(c)]); });
    }
    ASSERT_EQ(store.RowCount(), kRows);
    EXPECT_EQ(store.ColumnCount(), 4);
    for (std::size_t row = 0; row < kRows; ++row)
        for (int c = 0; c < 4; ++c) ASSERT_EQ(store.Cell(row, c).ToValue(), expected(row, c)) << row << "," << c;
}

TEST(RowStoreTest, KeepsIntegersAtEveryByteWidthAndRealsExactly) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::vector<Value> values;
    for (int bits = 0; bits < 64; bits += 8) {
        const std::int64_t edge = std::int64_t{1} << (bits == 0 ? 0 : bits - 1);
        for (std::int64_t v : {edge - 1, edge, -edge, -edge - 1}) values.push_back(Value::Integer(v));
    }
    for (std::int64_t v : {std::int64_t{0}, kMin, kMin + 1, kMax, kMax - 1, std::int64_t{255}, std::int64_t{-256}})
        values.push_back(Value::Integer(v));
    for (double v : {0.0, -2.5, 1e308, std::numeric_limits<double>::denorm_min()}) values.push_back(Value::Real(v));

    // One column, then the same values spread over three columns with a NULL
    // and an empty text between them, so widths sit next to each other.
    RowStore single(1);
    for (const Value& v : values) single.AppendRow([&](int) { return CellView::Of(v); });
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(single.Cell(i, 0).ToValue(), values[i]) << i;

    RowStore mixed(3);
    const Value empty = Value::Text("");
    for (const Value& v : values)
        mixed.AppendRow([&](int c) { return c == 0 ? CellView::Of(v) : c == 1 ? CellView() : CellView::Of(empty); });
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(mixed.Cell(i, 0).ToValue(), values[i]) << i;
        ASSERT_EQ(mixed.Cell(i, 1).type, CellType::Null);
        ASSERT_EQ(mixed.Cell(i, 2).ToValue(), empty);
    }
}

// A column that counts up by one through a whole block keeps only its first
// value, and is expected to count on in the next block; one that stops
// counting part way (a gap, a NULL, a text, the end of the integers) is kept
// cell by cell from there, and the columns beside it stay whole.
TEST(RowStoreTest, ColumnsThatCountUpAreKeptExactlyBesideOthers) {
    constexpr std::size_t kRows = 5 * RowStore::kRowsPerBlock + 5;
    constexpr std::size_t kGap = 2 * RowStore::kRowsPerBlock + 500;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr int kColumns = 6;
    auto expected = [](std::size_t row, int column) {
        const auto r = static_cast<std::int64_t>(row);
        switch (column) {
            case 0: return Value::Integer(row < kGap ? r + 1 : r + 2);                    // a key from 1, a gap in block 2
            case 1: return Value::Integer(row == RowStore::kRowsPerBlock + 9 ? 0 : r - 3);  // a gap in block 1
            case 2: return Value::Text(std::to_string(row));
            case 3: return row == 2 * RowStore::kRowsPerBlock + 1 ? Value() : Value::Integer(r);  // a NULL in block 2
            case 4: return Value::Integer(kMax - static_cast<std::int64_t>(kRows) + 1 + r);  // up to the largest
            default: return Value::Integer(-r);  // counts down
        }
    };
    RowStore store(kColumns);
    for (std::size_t row = 0; row < kRows; ++row) {
        std::vector<Value> values;
        for (int c = 0; c < kColumns; ++c) values.push_back(expected(row, c));
        store.AppendRow([&](int c) { return CellView::Of(values[static_cast<std::size_t>(c)]); });
    }
    for (std::size_t row = 0; row < kRows; ++row)
        for (int c = 0; c < kColumns; ++c) ASSERT_EQ(store.Cell(row, c).ToValue(), expected(row, c)) << row << "," << c;
}

// A row that fails after its key counted on leaves the key to the next row.
TEST(RowStoreTest, ARowThatFailsAfterItsKeyCountedLeavesNoTrace) {
    constexpr std::size_t kRows = 3 * RowStore::kRowsPerBlock;
    RowStore store(2);
    auto append = [&](std::size_t row, bool fail) {
        const Value key = Value::Integer(static_cast<std::int64_t>(row) + 1);
        const Value text = Value::Text("text " + std::to_string(row));
        store.AppendRow([&](int c) {
            if (fail && c == 1) throw std::runtime_error("engine failed");
            return CellView::Of(c == 0 ? key : text);
        });
    };
    for (std::size_t row = 0; row < kRows; ++row) {
        if (row % 300 == 7) {
            EXPECT_THROW(append(row, true), std::runtime_error);
        }
        append(row, false);
    }
    ASSERT_EQ(store.RowCount(), kRows);
    for (std::size_t row = 0; row < kRows; ++row) {
        ASSERT_EQ(store.Cell(row, 0).integer, static_cast<std::int64_t>(row) + 1) << row;
        ASSERT_EQ(store.Cell(row, 1).bytes, "text " + std::to_string(row)) << row;
    }
}

// A narrow table of an integer key and a short text, the shape of many real
// tables: once its blocks are full the store holds the texts, a byte before
// each and two bytes per row, and nothing for the key.
TEST(RowStoreTest, AKeyAndAShortTextTakeLittleMoreThanTheText) {
    constexpr std::size_t kRows = 4 * RowStore::kRowsPerBlock;
    RowStore store(2);
    std::size_t textBytes = 0;
    for (std::size_t row = 0; row < kRows; ++row) {
        const Value key = Value::Integer(static_cast<std::int64_t>(row) + 1);
        const Value text = Value::Text("user " + std::to_string(row));
        textBytes += text.Bytes().size();
        store.AppendRow([&](int c) { return CellView::Of(c == 0 ? key : text); });
    }
    for (std::size_t row = 0; row < kRows; row += 97) {
        ASSERT_EQ(store.Cell(row, 0).integer, static_cast<std::int64_t>(row) + 1);
        ASSERT_EQ(store.Cell(row, 1).bytes, "user " + std::to_string(row));
    }
    EXPECT_LE(store.HeldBytes(), textBytes + 3 * kRows);
}

TEST(RowStoreTest, ARowThatFailsPartWayIsNotAdded) {
    RowStore store(3);
    const Value text = Value::Text("kept text");
    store.AppendRow([&](int) { return CellView::Of(text); });
    const Value longText = Value::Text(std::string(100, 'x'));
    EXPECT_THROW(store.AppendRow([&](int c) {
        if (c == 2) throw std::runtime_error("engine failed");
        return CellView::Of(longText);
    }),
                 std::runtime_error);
    ASSERT_EQ(store.RowCount(), 1u);
    const Value next = Value::Integer(-7);
    store.AppendRow([&](int) { return CellView::Of(next); });
    ASSERT_EQ(store.RowCount(), 2u);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(store.Cell(0, c).ToValue(), text);
        EXPECT_EQ(store.Cell(1, c).ToValue(), next);
    }
}

// The values of a store's row `row`, column `column`: an integer, a short
// text (every `hugeEvery`th row one of `hugeBytes` bytes) and a real or NULL.
Value StoredCell(std::size_t row, int column, std::size_t hugeEvery = 0, std::size_t hugeBytes = 0) {
    switch (column) {
        case 0: return Value::Integer(static_cast<std::int64_t>(row) * 7919);
        case 1:
            if (hugeEvery > 0 && row % hugeEvery == hugeEvery - 1)
                return Value::Text(std::string(hugeBytes, static_cast<char>('a' + row % 26)));
            return Value::Text("row number " + std::to_string(row));
        default: return row % 5 == 0 ? Value() : Value::Real(static_cast<double>(row) / 8);
    }
}

void AppendStoredRow(RowStore& store, std::size_t row, std::size_t hugeEvery = 0, std::size_t hugeBytes = 0) {
    std::vector<Value> values;
    for (int c = 0; c < store.ColumnCount(); ++c) values.push_back(StoredCell(row, c, hugeEvery, hugeBytes));
    store.AppendRow([&](int c) { return CellView::Of(values[static_cast<std::size_t>(c)]); });
}

// Every row of `store` holds what AppendStoredRow put there.
void ExpectStoredRows(const RowStore& store, std::size_t hugeEvery = 0, std::size_t hugeBytes = 0) {
    for (std::size_t row = 0; row < store.RowCount(); ++row)
        for (int c = 0; c < store.ColumnCount(); ++c)
            ASSERT_EQ(store.Cell(row, c).ToValue(), StoredCell(row, c, hugeEvery, hugeBytes)) << row << "," << c;
}

TEST(RowStoreTest, OneBlockOfRowsTakesNoChunks) {
    CountingChunkSource source;
    RowStore store(3, source);
    for (std::size_t row = 0; row < RowStore::kRowsPerBlock; ++row) AppendStoredRow(store, row);
    EXPECT_EQ(store.ChunkCount(), 0u);
    EXPECT_TRUE(source.Sizes().empty());
    AppendStoredRow(store, RowStore::kRowsPerBlock);
    EXPECT_EQ(store.ChunkCount(), 1u) << "the second block comes from a chunk";
    ExpectStoredRows(store);
}

// Finish gives back the room kept for more rows; rows appended after it, and
// every row before it, keep their cells.
TEST(RowStoreTest, RowsAppendedAfterFinishAndBeforeItKeepTheirCells) {
    CountingChunkSource source;
    RowStore store(3, source);
    store.Finish();
    for (std::size_t row = 0; row < 3 * RowStore::kRowsPerBlock + 10; ++row) AppendStoredRow(store, row);
    store.Finish();
    ExpectStoredRows(store);
    for (std::size_t row = store.RowCount(); row < 600 * RowStore::kRowsPerBlock; ++row) {
        AppendStoredRow(store, row);
        if (row % 50000 == 0) store.Finish();
    }
    store.Finish();
    ExpectStoredRows(store);
    EXPECT_EQ(source.BadReleases(), 0);
}

// Blocks carved one after another fill chunk after chunk; rows with texts
// larger than a chunk move their block's arena into a chunk of its own.
TEST(RowStoreTest, RowsInChunksKeepEveryCellAndEveryChunkGoesBack) {
    constexpr std::size_t kRows = 40 * RowStore::kRowsPerBlock + 5;
    constexpr std::size_t kHugeEvery = 9000;
    constexpr std::size_t kHugeBytes = kHugePageBytes + 4000;
    CountingChunkSource source;
    {
        RowStore store(3, source);
        for (std::size_t row = 0; row < kRows; ++row) AppendStoredRow(store, row, kHugeEvery, kHugeBytes);
        ASSERT_EQ(store.RowCount(), kRows);
        EXPECT_GT(store.ChunkCount(), 4u);
        EXPECT_EQ(store.ChunkCount(), source.Live());
        ExpectStoredRows(store, kHugeEvery, kHugeBytes);

        // A store put in its place gives back every chunk of the old one.
        store = RowStore(3, source);
        EXPECT_EQ(source.Live(), 0u);
        for (std::size_t row = 0; row < 2 * RowStore::kRowsPerBlock; ++row) AppendStoredRow(store, row);
        ExpectStoredRows(store);
    }
    EXPECT_EQ(source.Live(), 0u) << "a chunk outlived its store";
    EXPECT_EQ(source.BadReleases(), 0);
}

// When the memory for a chunk cannot be had, the row that needed it is not
// added, the rows before it stay, and the store takes rows again once memory
// is there.
TEST(RowStoreTest, AChunkThatCannotBeHadLeavesTheStoreUsable) {
    const struct {
        const char* what;
        std::int64_t failingRequest;
        std::size_t hugeEvery;  // rows with a text of its own chunk's size
        std::size_t failingRow;  // 0: wherever the chunks run out
    } cases[] = {
        {"the first chunk, for the second block", 1, 0, RowStore::kRowsPerBlock},
        {"a later chunk, for a block", 3, 0, 0},
        {"a chunk of its own for a block's arena grown by a large text", 2, RowStore::kRowsPerBlock + 10,
         RowStore::kRowsPerBlock + 9},
    };
    constexpr std::size_t kHugeBytes = 3 * kHugePageBytes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CountingChunkSource source;
        RowStore store(3, source);
        source.FailFrom(c.failingRequest);
        std::size_t row = 0;
        bool failed = false;
        while (!failed && row < 400 * RowStore::kRowsPerBlock) {
            try {
                AppendStoredRow(store, row, c.hugeEvery, kHugeBytes);
                ++row;
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        ASSERT_TRUE(failed) << "no chunk was asked for";
        if (c.failingRow > 0) {
            EXPECT_EQ(row, c.failingRow);
        }
        ASSERT_EQ(store.RowCount(), row);
        EXPECT_THROW(AppendStoredRow(store, row, c.hugeEvery, kHugeBytes), std::bad_alloc);
        EXPECT_EQ(store.RowCount(), row);

        source.Heal();
        const std::size_t end = row + 2 * RowStore::kRowsPerBlock;
        for (; row < end; ++row) AppendStoredRow(store, row, c.hugeEvery, kHugeBytes);
        ASSERT_EQ(store.RowCount(), end);
        ExpectStoredRows(store, c.hugeEvery, kHugeBytes);
    }
}

}  // namespace
