/*
 * Exercises a single prepared statement against a real database file, without the connection and
 * query classes above it. The fixture creates the table through a separate helper, then opens its
 * own engine handle, on which the tests prepare their statements. They check how a statement is
 * classified before it runs, which texts are refused at construction, how the bind, step and reset
 * cycle carries values, and what happens when another connection alters the schema.
 */
#include "engine/Statement.h"

#include <gtest/gtest.h>

#include <string>

#include "../DbTestHelpers.h"
#include "dbaccess/DatabaseError.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace {

using dbaccess::CellType;
using dbaccess::StatementKind;
using dbaccess::Value;
using dbaccess::detail::Statement;
using dbtest::RaisesDatabaseError;

// One statement on its own, over an engine handle on a real file.
class StatementTest : public ::testing::Test {
protected:
    StatementTest() {
        testsupport::SqliteFile(path).Exec("CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT)");
        dbaccess::detail::RequireEngine();
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        // Ownership comes before the check: SQLite usually hands back a handle even when opening
        // fails, and if Check throws, the already constructed db member still closes it.
        db.reset(raw);
        dbaccess::detail::Check(raw, rc);
    }

    // Declaration order matters: path is built from dir, and db, declared last, is destroyed
    // first, so the file is closed before dir goes away.
    testsupport::TempDir dir;
    const std::string path = dir.File("test.s3db");
    dbaccess::detail::EngineHandle db;
};

// What the connection needs to know before it runs a statement.
TEST_F(StatementTest, TheKindSaysWhetherTheStatementWritesAndWhetherItMayRunInATransaction) {
    struct Case {
        const char* sql;
        StatementKind kind;
    };
    const Case cases[] = {
        {"SELECT * FROM adm", StatementKind::Reads},
        {"  -- a comment\n select 1", StatementKind::Reads},
        {"INSERT INTO adm (f_user) VALUES ('1')", StatementKind::Writes},
        {"DELETE FROM adm", StatementKind::Writes},
        {"WITH x AS (SELECT 1) INSERT INTO adm (f_user) SELECT * FROM x", StatementKind::Writes},
        {"VACUUM", StatementKind::WritesOutsideTransactions},
        {"/* first */ vacuum", StatementKind::WritesOutsideTransactions},
        {"PRAGMA journal_mode = WAL", StatementKind::WritesOutsideTransactions},
        // The engine counts attaching as reading: it changes no file.
        {"ATTACH ':memory:' AS other", StatementKind::Reads},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The statement is asked for its kind and never stepped here, so the DELETE and VACUUM
        // cases leave the file alone for the cases after them.
        EXPECT_EQ(Statement(db.get(), c.sql).Kind(), c.kind);
    }
}

TEST_F(StatementTest, TextWithNoStatementOrASecondOneIsRefusedWithTheEnginesOrItsOwnWords) {
    EXPECT_TRUE(RaisesDatabaseError([&] { Statement(db.get(), "  ; -- nothing\n"); }, "holds no SQL statement"));
    EXPECT_TRUE(RaisesDatabaseError([&] { Statement(db.get(), "SELECT 1; SELECT 2"); }, "more than one SQL statement"));
    EXPECT_TRUE(RaisesDatabaseError([&] { Statement(db.get(), "SELECT * FROM nowhere"); }, "no such table: nowhere"));
    EXPECT_NO_THROW(Statement(db.get(), "SELECT 1; -- done\n /* and done */ ;"));
}

TEST_F(StatementTest, BoundValuesStayBoundAcrossResetAndRowsComeBackAsTheyWent) {
    Statement insert(db.get(), "INSERT INTO adm (id, f_user) VALUES (:id, :user)");
    EXPECT_TRUE(RaisesDatabaseError([&] { insert.ParameterIndex("nobody"); }, "\"nobody\" is not a parameter"));
    insert.Bind("user", Value::Text("same"));
    for (int id = 1; id <= 3; ++id) {
        insert.Bind("id", Value::Integer(id));
        EXPECT_FALSE(insert.Step());
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the next
        // id needs this; user, bound once before the loop, must survive it.
        insert.Reset();
    }

    Statement select(db.get(), "SELECT id, f_user FROM adm ORDER BY id");
    ASSERT_EQ(select.ColumnCount(), 2);
    EXPECT_EQ(select.ColumnName(0), "id");
    EXPECT_EQ(select.ColumnName(1), "f_user");
    for (int id = 1; id <= 3; ++id) {
        ASSERT_TRUE(select.Step());
        EXPECT_EQ(select.Column(0).type, CellType::Integer);
        EXPECT_EQ(select.Column(0).integer, id);
        EXPECT_EQ(select.Column(1).ToText(), "same");
    }
    EXPECT_FALSE(select.Step());
}

// The engine prepares a statement again after the schema changed under it.
TEST_F(StatementTest, AStatementPreparedAgainOnAChangedSchemaSaysSo) {
    Statement select(db.get(), "SELECT * FROM adm");
    select.Step();
    select.Reset();
    EXPECT_EQ(select.TimesPreparedAgain(), 0);
    testsupport::SqliteFile(path).Exec("ALTER TABLE adm ADD COLUMN extra TEXT");
    // The engine notices the new schema only when the statement runs, so the count goes from 0 to
    // 1 and the columns from 2 to 3 after this step, not after the ALTER.
    select.Step();
    select.Reset();
    EXPECT_EQ(select.TimesPreparedAgain(), 1);
    EXPECT_EQ(select.ColumnCount(), 3);
}

}  // namespace
