// A text the engine cannot hand over for want of memory (from a UTF-16 file,
// which it converts to UTF-8 for the query) raises an error when the query
// reads it ("out of memory"): the query holds only the rows before it, each
// with its own text, never an empty cell in place of one.

#include <gtest/gtest.h>

#include <string>

#include "support/ChildTrial.h"
#include "support/SweepHarness.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"
#include "support/ProcessFaultAllocator.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace reliability {
namespace {

using testsupport::Persistence;
using testsupport::ProcessFaultAllocator;

// More rows than the query's first batch.
constexpr int kRows = 100;

// Characters of two, three and four bytes, then the row's number.
const std::string kTextStart = "\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80 ";

// Reads every row with allocation n failing. Runs in the child.
ChildTrial ReadWithFailure(const std::string& path, std::int64_t n) {
    dbaccess::TZConnection connection;
    connection.SetDatabase(path);
    dbaccess::TZQuery query;
    query.SetConnection(&connection);
    query.SetSQL("select x from t order by rowid");
    std::string raised;
    ProcessFaultAllocator::FailAt(n, Persistence::Once);
    try {
        query.Open();
        while (query.CanFetchMore()) query.FetchMore();
    } catch (const std::exception& error) {
        ProcessFaultAllocator::Disarm();
        raised = error.what();
    }
    ProcessFaultAllocator::Disarm();
    std::string problems;
    if (!raised.empty() && !IsClearMessage(raised)) problems += "the error says nothing: \"" + raised + "\"; ";
    const std::size_t held = query.Active() ? query.RecordCount() : 0;
    if (raised.empty() && held != kRows) problems += "read " + std::to_string(held) + " rows; ";
    for (std::size_t row = 0; row < held; ++row)
        if (query.Cell(row, 0).bytes != kTextStart + std::to_string(row + 1)) {
            problems += "row " + std::to_string(row) + " holds \"" + query.Cell(row, 0).ToText() + "\"; ";
            break;
        }
    return {ProcessFaultAllocator::Injected(), raised.empty() ? "succeeded" : "raised", problems};
}

TEST(CellOutOfMemoryTest, ATextTheEngineCannotConvertRaisesOutOfMemory) {
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    testsupport::SqliteFile(path).Exec("PRAGMA encoding='UTF-16le'; CREATE TABLE t (x TEXT); " +
                                       testsupport::NumberedRowsSql("t (x)", "'" + kTextStart + "' || i", kRows));
    SweepReport report("palloc.cells.utf16-texts");
    RunChildSweep(report, [&](std::int64_t n) { return ReadWithFailure(path, n); });
}

}  // namespace
}  // namespace reliability
