// The result set of an open query: lazy reading in batches, cell types, and
// the cache of pending changes.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "DbTestHelpers.h"
#include "QueryOnNumbers.h"
#include "dbaccess/rows/RowStore.h"
#include "dbaccess/TZQuery.h"

namespace {

using dbaccess::CellType;
using dbaccess::CellView;
using dbaccess::DataEvent;
using dbaccess::RowStore;
using dbaccess::TZQuery;
using dbaccess::Value;
using dbtest::Match;
using dbtest::RaisesDatabaseError;
using Kind = DataEvent::Kind;
using Strings = std::vector<std::string>;

// The row counts below are built from the real batch size, so they keep to the same edges when it
// changes.
constexpr std::size_t kBatch = TZQuery::kFetchBatch;

class ResultSetTest : public dbtest::QueryOnNumbers {
protected:
    // Rows the listeners were told about: the first batch plus every fetch.
    std::size_t RowsAnnounced(std::size_t firstBatch) const {
        // The Opened event carries no row count, so the caller passes the size of the first batch,
        // read from RecordCount right after Open.
        std::size_t rows = firstBatch;
        for (const DataEvent& e : log.events)
            if (e.kind == Kind::RowsFetched) rows += e.count;
        return rows;
    }

    std::string Text(std::size_t row, int column) const { return query.Cell(row, column).ToText(); }
};

TEST_F(ResultSetTest, OpenGivesEveryColumnNameAndAFirstBatchThenFetchesTheRestOnRequest) {
    // Gives three reads of different kinds: a full batch at Open, a full batch on request, and a
    // last one of 10 rows.
    CreateNumbers(2 * kBatch + 10);
    query.SetSQL("select n, label as caption, n * 2 from nums order by n");
    query.Open();
    EXPECT_TRUE(query.Active());
    ASSERT_EQ(query.FieldCount(), 3);
    EXPECT_EQ(query.FieldName(0), "n");
    EXPECT_EQ(query.FieldName(1), "caption");
    EXPECT_EQ(query.FieldName(2), "n * 2");
    EXPECT_EQ(query.RecordCount(), kBatch);
    EXPECT_TRUE(query.CanFetchMore());
    EXPECT_EQ(log.events, (std::vector<DataEvent>{{Kind::Opened}}));

    // Because a second Open changes nothing, tests that want a fresh result must close the query
    // first.
    query.Open();  // already open: nothing happens
    EXPECT_EQ(query.RecordCount(), kBatch);
    EXPECT_EQ(log.events.size(), 1u);

    EXPECT_EQ(query.FetchMore(), kBatch);
    // Asking for more than is left returns what there is, here 10, and finds the end of the rows.
    EXPECT_EQ(query.FetchMore(1000), 10u);
    EXPECT_FALSE(query.CanFetchMore());
    EXPECT_EQ(query.FetchMore(), 0u);
    // Each event names the index of its first new row and the number of rows. The last FetchMore
    // found nothing and so left no event.
    EXPECT_EQ(log.events, (std::vector<DataEvent>{{Kind::Opened},
                                                  {Kind::RowsFetched, kBatch, kBatch},
                                                  {Kind::RowsFetched, 2 * kBatch, 10}}));
    ASSERT_EQ(query.RecordCount(), 2 * kBatch + 10);
    for (std::size_t row = 0; row < query.RecordCount(); ++row) {
        ASSERT_EQ(query.Cell(row, 0).integer, static_cast<std::int64_t>(row + 1));
        ASSERT_EQ(Text(row, 1), "row " + std::to_string(row + 1));
        ASSERT_EQ(query.Cell(row, 2).integer, static_cast<std::int64_t>(2 * (row + 1)));
    }
}

TEST_F(ResultSetTest, OpenBindsTheParameterValues) {
    CreateNumbers(10);
    // While `:high` has no value it is null and lets every row above `:low` through: 8, 9 and 10.
    // With 9 set, only 8 remains.
    query.SetSQL("select n from nums where n > :low and (n < :high or :high is null) order by n");
    query.ParamByName("low").value = Value::Integer(7);
    query.Open();
    ASSERT_EQ(query.RecordCount(), 3u);
    EXPECT_EQ(Text(0, 0), "8");
    query.Close();
    // Only `high` is set here; `low` keeps its 7 across Close and Open.
    query.ParamByName("high").value = Value::Integer(9);
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1u);
    EXPECT_EQ(Text(0, 0), "8");
}

TEST_F(ResultSetTest, EverySizeOfResultIsReadCompletelyAndInOrder) {
    // The sizes lie on and beside two edges: the batch, which decides how many rows one read
    // brings, and the block of the row store, where a row's place in memory changes.
    const std::size_t sizes[] = {0, 1, kBatch - 1, kBatch, kBatch + 1, RowStore::kRowsPerBlock,
                                 RowStore::kRowsPerBlock + 1, 2 * RowStore::kRowsPerBlock + 7};
    for (std::size_t size : sizes) {
        // Works although the query is still open, because the previous round read to the last row
        // and so released the engine's read lock.
        file.Exec("DROP TABLE IF EXISTS nums");
        CreateNumbers(size);
        // Open does nothing on an open query, so without this the rows of the previous size would
        // stay.
        query.Close();
        OpenNumbers();
        const std::size_t firstBatch = query.RecordCount();
        EXPECT_EQ(firstBatch, std::min(size, kBatch)) << size;
        EXPECT_EQ(query.FieldCount(), 2) << size;
        // Fewer rows than a batch: the end of the rows has been seen already.
        if (size < kBatch) {
            EXPECT_FALSE(query.CanFetchMore()) << size;
        }
        while (query.CanFetchMore()) query.FetchMore(100);
        ASSERT_EQ(query.RecordCount(), size);
        // The first batch and the counts of all RowsFetched events must add up to the size,
        // otherwise a listener would show too few or too many rows.
        EXPECT_EQ(RowsAnnounced(firstBatch), size) << size;
        for (std::size_t row = 0; row < size; ++row) {
            ASSERT_EQ(query.Cell(row, 0).integer, static_cast<std::int64_t>(row + 1)) << size;
            ASSERT_EQ(Text(row, 1), "row " + std::to_string(row + 1)) << size;
        }
    }
}

TEST_F(ResultSetTest, FetchMoreWithAHugeCountReadsWhatIsLeft) {
    CreateNumbers(kBatch + 5);
    // Counts this large would wrap round if they were added to the number of rows already read;
    // each must simply give the 5 rows left.
    for (std::size_t count : {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() / 2,
                              std::size_t{std::numeric_limits<std::uint32_t>::max()}}) {
        query.Close();
        OpenNumbers();
        EXPECT_EQ(query.FetchMore(count), 5u) << count;
        EXPECT_FALSE(query.CanFetchMore());
        EXPECT_EQ(query.RecordCount(), kBatch + 5) << count;
    }
}

// While rows remain unread the engine holds its read lock; once the last row
// is read, or the query closes, another program can write at once.
TEST_F(ResultSetTest, TheEngineStatementIsReleasedAfterTheLastRowAndOnClose) {
    // One row more than a batch, so that after Open exactly one row is unread and the statement is
    // still running.
    CreateNumbers(kBatch + 1);
    const std::string write = "INSERT INTO nums VALUES (0, 'other program')";
    OpenNumbers();
    try {
        file.Exec(write);
        // Reached only when the write went through, which would mean that the lock was not held.
        ADD_FAILURE() << "another program could write while rows were left unread";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("database is locked"), std::string::npos) << error.what();
    }
    query.FetchMore();
    ASSERT_FALSE(query.CanFetchMore());
    EXPECT_NO_THROW(file.Exec(write));

    query.Close();
    // The table now has two rows more than a batch, so Open leaves rows unread again and this time
    // Close has to release the lock.
    OpenNumbers();
    ASSERT_TRUE(query.CanFetchMore());
    query.Close();
    EXPECT_NO_THROW(file.Exec(write));
}

TEST_F(ResultSetTest, ACellKeepsItsStorageClass) {
    struct Case {
        const char* literal;
        Value expected;
        std::string text;
    };
    // The length is given because the text has a zero byte inside; without it the string would end
    // after "a".
    const std::string nul("a\0b", 3);
    const std::string blob("\x00\xff\x10", 3);
    // Longer than a cell shows and than 16 bits count, with characters of every width.
    std::string longText;
    // Each round adds a number and three characters of 2, 3 and 4 bytes in UTF-8, until the text
    // passes 70000 bytes, more than the 65535 that 16 bits can count.
    for (int i = 0; longText.size() < 70000; ++i)
        longText += std::to_string(i) + "\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::string longTextLiteral = "'" + longText + "'";
    // The cast keeps the bytes and changes only the storage class, so both long cases expect the
    // same content.
    const std::string longBlobLiteral = "CAST(" + longTextLiteral + " AS BLOB)";
    // Each case gives the SQL literal, the value expected back and its text. The smallest integer
    // is written as a subtraction because SQLite reads 9223372036854775808 as a real number. The
    // two long cases point into strings declared above, which must outlive the array.
    const Case cases[] = {
        {"NULL", Value(), ""},
        {"0", Value::Integer(0), "0"},
        {"9223372036854775807", Value::Integer(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {"-9223372036854775807 - 1", Value::Integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {"1.5", Value::Real(1.5), "1.5"},
        {"-2.0", Value::Real(-2.0), "-2"},
        {"1e308", Value::Real(1e308), "1e+308"},
        {"'text'", Value::Text("text"), "text"},
        {"'12'", Value::Text("12"), "12"},
        {"''", Value::Text(""), ""},
        {"'a' || char(0) || 'b'", Value::Text(nul), nul},
        {"'\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80'", Value::Text("\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80"),
         "\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"x'00ff10'", Value::BlobOf(blob), blob},
        {"x''", Value::BlobOf(""), ""},
        {longTextLiteral.c_str(), Value::Text(longText), longText},
        {longBlobLiteral.c_str(), Value::BlobOf(longText), longText},
    };
    // No declared type: the column has no affinity and keeps every value as given.
    file.Exec("CREATE TABLE v (x)");
    // Inserted in the order of the array and read back by rowid, so row i of the result belongs to
    // cases[i].
    for (const Case& c : cases) file.Exec(std::string("INSERT INTO v VALUES (") + c.literal + ")");
    query.SetSQL("select x from v order by rowid");
    query.Open();
    ASSERT_EQ(query.RecordCount(), std::size(cases));
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const CellView cell = query.Cell(row, 0);
        // Cut to 40 characters so that a failure in a long case does not print the whole literal.
        const std::string_view literal = std::string_view(cases[row].literal).substr(0, 40);
        EXPECT_EQ(cell.bytes.size(), cases[row].expected.Bytes().size()) << literal;
        EXPECT_EQ(cell.ToValue(), cases[row].expected) << literal;
        EXPECT_EQ(cell.ToText(), cases[row].text) << literal;
    }
    // NULL and empty text stay apart.
    EXPECT_EQ(query.Cell(0, 0).type, CellType::Null);
    // Row 9 is the '' case; a case added before it moves this index.
    EXPECT_EQ(query.Cell(9, 0).type, CellType::Text);
}

TEST_F(ResultSetTest, CachedChangesShowInTheRowsAndNeverReachTheFile) {
    CreateNumbers(5);
    OpenNumbers();
    EXPECT_FALSE(query.UpdatesPending());

    // Row 1 holds n = 2. Later insertions and deletions move this edit, which must stay with its
    // row and not with the index.
    query.SetCell(1, 1, Value::Text("edited"));
    EXPECT_EQ(Text(1, 1), "edited");
    EXPECT_TRUE(query.UpdatesPending());

    // Moves every row down by one, so the edited row is now at index 2.
    query.InsertRow(0);
    EXPECT_EQ(query.RecordCount(), 6u);
    EXPECT_EQ(query.Cell(0, 0).type, CellType::Null);
    EXPECT_EQ(query.Cell(0, 1).type, CellType::Null);
    EXPECT_EQ(Text(2, 1), "edited");
    query.SetCell(0, 0, Value::Integer(99));
    // An index equal to RecordCount is allowed and appends; there are six rows, so the new one
    // gets index 6.
    query.InsertRow(query.RecordCount());  // appends
    query.SetCell(6, 1, Value::Text("appended"));

    // The rows are now 99, 1, 2, 3, 4, 5 and the appended one, so index 1 is the fetched row n =
    // 1.
    query.DeleteRow(1);  // the fetched row n = 1
    query.InsertRow(0);
    query.SetCell(0, 1, Value::Text("second insert"));
    // The row inserted just before took index 0 and pushed the row with 99 to index 1.
    query.DeleteRow(1);  // the first inserted row (99)

    const Strings shown = {"second insert", "edited", "row 3", "row 4", "row 5", "appended"};
    ASSERT_EQ(query.RecordCount(), shown.size());
    for (std::size_t row = 0; row < shown.size(); ++row) EXPECT_EQ(Text(row, 1), shown[row]) << row;
    EXPECT_EQ(Text(1, 0), "2");
    // Each event carries the index valid at the moment of the change, so a listener that applies
    // them in order ends with the same rows. The last number is the column, given only for cell
    // changes.
    EXPECT_EQ(log.events, (std::vector<DataEvent>{
                              {Kind::CellChanged, 1, 1, 1},
                              {Kind::RowInserted, 0, 1},
                              {Kind::CellChanged, 0, 1, 0},
                              {Kind::RowInserted, 6, 1},
                              {Kind::CellChanged, 6, 1, 1},
                              {Kind::RowDeleted, 1, 1},
                              {Kind::RowInserted, 0, 1},
                              {Kind::CellChanged, 0, 1, 1},
                              {Kind::RowDeleted, 1, 1},
                          }));
    EXPECT_TRUE(query.UpdatesPending());

    const Strings original = {"row 1", "row 2", "row 3", "row 4", "row 5"};
    // Read through the test's own connection, which sees what is in the file and not the query's
    // cache.
    EXPECT_EQ(file.Column("SELECT label FROM nums ORDER BY n"), original);

    query.Close();
    EXPECT_EQ(log.events.back(), DataEvent{Kind::Closed});
    EXPECT_FALSE(query.UpdatesPending());
    EXPECT_EQ(query.RecordCount(), 0u);
    // Looks again after the connection has closed, in case the changes were written only then.
    connection.Disconnect();
    EXPECT_EQ(file.Column("SELECT label FROM nums ORDER BY n"), original);

    OpenNumbers();
    ASSERT_EQ(query.RecordCount(), original.size());
    for (std::size_t row = 0; row < original.size(); ++row) EXPECT_EQ(Text(row, 1), original[row]);
    EXPECT_FALSE(query.UpdatesPending());
}

// Each kind of change on its own, the bare insertion of an empty row included.
TEST_F(ResultSetTest, EveryKindOfChangeAloneIsPending) {
    CreateNumbers(2);
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"edit", [&] { query.SetCell(0, 1, Value::Text("edited")); }},
        {"empty row inserted", [&] { query.InsertRow(1); }},
        {"empty row appended", [&] { query.InsertRow(query.RecordCount()); }},
        {"delete", [&] { query.DeleteRow(0); }},
    };
    for (const auto& c : cases) {
        // Closing drops the change of the previous case, so the flag checked below can only come
        // from this one.
        query.Close();
        OpenNumbers();
        ASSERT_FALSE(query.UpdatesPending()) << c.what;
        c.change();
        EXPECT_TRUE(query.UpdatesPending()) << c.what;
    }
}

TEST_F(ResultSetTest, OnlyVisibleChangesArePending) {
    CreateNumbers(2);
    OpenNumbers();
    // A row that is inserted, edited and deleted again leaves no trace, so nothing is pending.
    // Deleting a fetched row is different: the file still has it, so the change stays pending.
    query.InsertRow(1);
    query.SetCell(1, 0, Value::Integer(5));
    query.DeleteRow(1);
    EXPECT_FALSE(query.UpdatesPending());
    query.DeleteRow(0);
    EXPECT_TRUE(query.UpdatesPending());
}

TEST_F(ResultSetTest, CachedChangesSurviveFetchingMoreRows) {
    CreateNumbers(kBatch + 10);
    OpenNumbers();
    query.SetCell(0, 1, Value::Text("edited"));
    query.InsertRow(kBatch);  // after the last row read so far
    // The inserted row moves up to index kBatch - 1 and RecordCount is back at kBatch, with one
    // row added and one removed.
    query.DeleteRow(1);       // row n = 2
    log.events.clear();

    EXPECT_EQ(query.FetchMore(), 10u);
    // The first new row is counted in rows as shown, after the cached changes, and not in rows
    // read from the engine. The two agree here only because the insertion and the deletion cancel
    // out.
    EXPECT_EQ(log.events, (std::vector<DataEvent>{{Kind::RowsFetched, kBatch, 10}}));
    ASSERT_EQ(query.RecordCount(), kBatch + 10);
    EXPECT_EQ(Text(0, 1), "edited");
    EXPECT_EQ(Text(1, 0), "3");
    EXPECT_EQ(query.Cell(kBatch - 1, 0).type, CellType::Null);  // the inserted row
    // Rows fetched later come after the inserted one, so index kBatch holds n = kBatch + 1.
    EXPECT_EQ(Text(kBatch, 0), std::to_string(kBatch + 1));
    EXPECT_EQ(Text(kBatch + 9, 0), std::to_string(kBatch + 10));
}

TEST_F(ResultSetTest, CacheOperationsNeedAnOpenQueryWithCachedUpdates) {
    CreateNumbers(3);
    struct Operation {
        const char* what;
        std::function<void()> run;
    };
    const Operation operations[] = {
        {"SetCell", [&] { query.SetCell(0, 0, Value::Integer(1)); }},
        {"InsertRow", [&] { query.InsertRow(0); }},
        {"DeleteRow", [&] { query.DeleteRow(0); }},
    };
    for (const Operation& op : operations) {
        query.Close();
        query.SetCachedUpdates(true);
        // With cached updates on, only the closed query can be the reason for the refusal.
        EXPECT_TRUE(RaisesDatabaseError(op.run, "The query is not open", Match::Exactly)) << op.what;

        // Now the query is open and the setting is off, so the other condition is tested alone. A
        // refused call must leave the rows, the pending flag and the listeners untouched.
        query.SetCachedUpdates(false);
        OpenNumbers();
        EXPECT_TRUE(RaisesDatabaseError(op.run, "cached updates are off")) << op.what;
        EXPECT_EQ(query.RecordCount(), 3u) << op.what;
        EXPECT_EQ(Text(0, 0), "1") << op.what;
        EXPECT_FALSE(query.UpdatesPending()) << op.what;
        EXPECT_TRUE(log.events.empty()) << op.what;
    }
}

TEST_F(ResultSetTest, CacheOperationsOutsideTheRowsOrColumnsAreRefused) {
    CreateNumbers(3);
    OpenNumbers();
    // There are two columns, so 0 and 1 are valid; 2 and -1 are the nearest indexes outside.
    EXPECT_TRUE(RaisesDatabaseError([&] { query.SetCell(0, 2, Value()); }, "Column index out of range"));
    EXPECT_TRUE(RaisesDatabaseError([&] { query.SetCell(0, -1, Value()); }, "Column index out of range"));
    // With three rows InsertRow accepts 0 to 3, where 3 appends, so 4 is the first one refused.
    // The calls on an existing row accept only 0 to 2 and refuse 3.
    EXPECT_TRUE(RaisesDatabaseError([&] { query.InsertRow(4); }, "Row index out of range"));
    EXPECT_TRUE(RaisesDatabaseError([&] { query.Cell(0, 2); }, "Column index out of range"));
    EXPECT_TRUE(RaisesDatabaseError([&] { query.Cell(3, 0); }, "Row index out of range"));
    EXPECT_TRUE(RaisesDatabaseError([&] { query.SetCell(3, 0, Value()); }, "Row index out of range"));
    EXPECT_TRUE(RaisesDatabaseError([&] { query.DeleteRow(3); }, "Row index out of range"));
    EXPECT_EQ(query.RecordCount(), 3u);
    EXPECT_FALSE(query.UpdatesPending());
}

TEST_F(ResultSetTest, AFailedOpenLeavesTheQueryClosed) {
    CreateNumbers(kBatch);
    // The engine fails while it reads the tenth row of the first batch.
    query.SetSQL("select case when n = 10 then abs(-9223372036854775807 - 1) else n end from nums");
    EXPECT_TRUE(RaisesDatabaseError([&] { query.Open(); }, "integer overflow"));
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.RecordCount(), 0u);
    EXPECT_EQ(query.FieldCount(), 0);
    EXPECT_FALSE(query.CanFetchMore());
    // The failure comes before the first batch is complete, so listeners must not hear of an
    // opening that did not happen.
    EXPECT_TRUE(log.events.empty());
    // Succeeds only if the failed statement no longer holds its read lock.
    EXPECT_NO_THROW(file.Exec("INSERT INTO nums VALUES (0, 'writer')"));

    connection.Disconnect();
    // SQLite creates a missing file but not a missing folder, so opening fails whatever the user's
    // rights are.
    connection.SetDatabase(dir.File("missing folder") + "/test.s3db");
    query.SetSQL("select n from nums");
    EXPECT_TRUE(RaisesDatabaseError([&] { query.Open(); }, "unable to open database file"));
    EXPECT_FALSE(query.Active());
    EXPECT_FALSE(connection.Connected());
}

// A failure part way through the rows must leave the rows shown consistent with
// what listeners were told, and must not start the statement over.
TEST_F(ResultSetTest, AFailureWhileFetchingKeepsTheRowsConsistent) {
    CreateNumbers(3 * kBatch);
    // An index counted from 0, so the row that fails has n = failingRow + 1. It lies 40 rows into
    // the second batch: Open succeeds and the first FetchMore fails.
    const std::size_t failingRow = kBatch + 40;
    query.SetSQL("select case when n = " + std::to_string(failingRow + 1) +
                 " then abs(-9223372036854775807 - 1) else n end from nums");
    query.Open();
    log.events.clear();
    EXPECT_TRUE(RaisesDatabaseError([&] { query.FetchMore(); }, "integer overflow"));
    // It is left open whether the rows read just before the failure are kept or dropped; what
    // counts is that the query shows exactly as many as it announced.
    EXPECT_EQ(query.RecordCount(), RowsAnnounced(kBatch));
    // SQLite starts a statement from its first row when it is stepped again after an error, so
    // fetching must end here for good.
    EXPECT_FALSE(query.CanFetchMore());
    EXPECT_EQ(query.FetchMore(), 0u);
    EXPECT_EQ(query.RecordCount(), RowsAnnounced(kBatch));
    // Had the statement started over, n would begin again at 1 after the first rows and this
    // comparison would fail.
    for (std::size_t row = 0; row < query.RecordCount(); ++row)
        ASSERT_EQ(query.Cell(row, 0).integer, static_cast<std::int64_t>(row + 1)) << row;
    EXPECT_NO_THROW(file.Exec("INSERT INTO nums VALUES (0, 'writer')"));
}

}  // namespace
