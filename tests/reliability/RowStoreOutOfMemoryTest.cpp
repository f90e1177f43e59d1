// The result store when memory runs out at any of its allocations: a row that
// cannot be stored is not added, and the store takes the next rows as if the
// failure had never happened.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbaccess/RowStore.h"
#include "support/ChildProcess.h"
#include "support/ProcessFaultAllocator.h"

namespace reliability {
namespace {

using dbaccess::CellType;
using dbaccess::CellView;
using dbaccess::RowStore;
using testsupport::ChildExit;
using testsupport::Persistence;
using testsupport::ProcessFaultAllocator;
using testsupport::RunInChild;

// Several blocks' worth of rows, with texts of varying length so that the
// arena grows as well as the cell arrays.
constexpr int kRows = static_cast<int>(RowStore::kRowsPerBlock) + 300;
const std::string kLetters(40, 'a');

// Cell `column` of `row`, made without allocating.
CellView CellAt(int row, int column) {
    CellView cell;
    if (column == 0) {
        cell.type = CellType::Integer;
        cell.integer = row;
    } else {
        cell.type = CellType::Text;
        cell.bytes = std::string_view(kLetters).substr(0, static_cast<std::size_t>(row % 40));
    }
    return cell;
}

// Appends every row with allocation n failing; returns "<injected>\n<problems>".
std::string FillWithFailure(std::int64_t n) {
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
    for (std::size_t i = 0; i < stored.size() && i < store.RowCount(); ++i) {
        for (int column = 0; column < 2; ++column) {
            if (store.Cell(i, column).ToValue() != CellAt(stored[i], column).ToValue()) {
                problems += "row " + std::to_string(i) + " holds another row's cells; ";
                return std::to_string(ProcessFaultAllocator::Injected()) + "\n" + problems;
            }
        }
    }
    return std::to_string(ProcessFaultAllocator::Injected()) + "\n" + problems;
}

TEST(RowStoreOutOfMemoryTest, ARowThatCannotBeStoredLeavesTheStoreReadyForTheNext) {
    for (std::int64_t n = 1; n < 10000; ++n) {
        // A child: a store that writes past its buffers may only show it by crashing.
        const ChildExit child = RunInChild([n] { return FillWithFailure(n); });
        ASSERT_TRUE(child.ExitedWith(0)) << "allocation " << n << ": status " << child.status << " " << child.report;
        const std::size_t lineEnd = child.report.find('\n');
        EXPECT_EQ(child.report.substr(lineEnd + 1), "") << "allocation " << n;
        if (std::stoll(child.report.substr(0, lineEnd)) == 0) return;
    }
    FAIL() << "the rows never went in without a failure";
}

}  // namespace
}  // namespace reliability
