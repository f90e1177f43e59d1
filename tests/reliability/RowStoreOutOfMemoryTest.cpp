// The result store when memory runs out at any of its allocations, heap
// memory and mapped chunks alike: a row that cannot be stored is not added,
// and the store takes the next rows as if the failure had never happened.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ChildTrial.h"
#include "support/SweepHarness.h"
#include "dbaccess/rows/RowStore.h"
#include "support/ProcessFaultAllocator.h"

namespace reliability {
namespace {

using dbaccess::CellType;
using dbaccess::CellView;
using dbaccess::RowStore;
using testsupport::Persistence;
using testsupport::ProcessFaultAllocator;

// Several blocks' worth of rows, with texts of varying length so that the
// arena grows as well as the cell arrays; one text in the second block is
// longer than a huge page, so that the store maps a chunk of its own for it.
constexpr int kRows = static_cast<int>(RowStore::kRowsPerBlock) + 300;
constexpr int kLongRow = static_cast<int>(RowStore::kRowsPerBlock) + 100;
const std::string kLetters(40, 'a');
const std::string kLongText(dbaccess::kHugePageBytes + 1000, 'b');

// Cell `column` of `row`, made without allocating.
CellView CellAt(int row, int column) {
    CellView cell;
    if (column == 0) {
        cell.type = CellType::Integer;
        cell.integer = row;
    } else {
        cell.type = CellType::Text;
        cell.bytes = row == kLongRow ? std::string_view(kLongText)
                                     : std::string_view(kLetters).substr(0, static_cast<std::size_t>(row % 40));
    }
    return cell;
}

// Appends every row with allocation n failing. Runs in the child.
ChildTrial FillWithFailure(std::int64_t n) {
    RowStore store(2);
    std::vector<int> stored;  // the rows that went in, in order
    stored.reserve(kRows);
    ProcessFaultAllocator::FailAt(n, Persistence::Once);
    for (int row = 0; row < kRows; ++row) {
        try {
            store.AppendRow([row](int column) { return CellAt(row, column); });
            stored.push_back(row);
        } catch (const std::bad_alloc&) {
        }
    }
    ProcessFaultAllocator::Disarm();
    std::string problems;
    if (store.RowCount() != stored.size()) problems += "the store counts rows it does not hold; ";
    for (std::size_t i = 0; i < stored.size() && i < store.RowCount() && problems.empty(); ++i)
        for (int column = 0; column < 2; ++column)
            if (store.Cell(i, column).ToValue() != CellAt(stored[i], column).ToValue()) {
                problems += "row " + std::to_string(i) + " holds another row's cells; ";
                break;
            }
    const bool failed = stored.size() < static_cast<std::size_t>(kRows);
    const bool mapping = ProcessFaultAllocator::InjectedMappings() > 0;
    return {ProcessFaultAllocator::Injected(),
            std::string(failed ? "left_out" : "succeeded") + (mapping ? " mapping_failed" : ""), problems};
}

TEST(RowStoreOutOfMemoryTest, ARowThatCannotBeStoredLeavesTheStoreReadyForTheNext) {
    SweepReport report("palloc.store.rows");
    // A child: a store that writes past its buffers may only show it by crashing.
    RunChildSweep(report, FillWithFailure);
    EXPECT_GT(report.Noted("mapping_failed"), 0) << "no trial failed the mapping of a large chunk";
}

}  // namespace
}  // namespace reliability
