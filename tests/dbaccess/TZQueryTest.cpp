/*
 * Runs TZQuery against a real SQLite file and checks what lands in it or what error comes back. A
 * fixture gives each test a fresh database with two independent connections: the query works
 * through one, while the other prepares tables and reads results, so a row it sees has been
 * committed. Most tests follow the same path: set the text, fill parameters by name, execute or
 * open, then compare. The later tests turn to result sets, and to what they report when the second
 * connection alters the table between openings or in the middle of a read.
 */
#include "dbaccess/TZQuery.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "DbTestHelpers.h"
#include "dbaccess/TZConnection.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace {

using dbaccess::TParam;
using dbaccess::TZConnection;
using dbaccess::TZQuery;
using dbaccess::Value;
using dbtest::CaughtDatabaseError;
using dbtest::Match;
using dbtest::RaisesDatabaseError;
using testsupport::SqliteFile;
using testsupport::TempDir;
using Strings = std::vector<std::string>;

// Googletest builds a new fixture for each test, so no rows, parameters or open statements carry
// over from one test to the next.
class QueryTest : public ::testing::Test {
protected:
    // Creates the tables through the second connection and leaves the query's own connection
    // closed. It is given just a path, which lets a test observe that executing opens it.
    void SetUp() override {
        file.Exec(testsupport::SampleSchema());
        connection.SetDatabase(path);
        query.SetConnection(&connection);
    }

    // Keeps the order of the query's list, so comparisons check the order of the names as well as
    // their presence.
    std::vector<std::string> ParamNames() const {
        std::vector<std::string> names;
        for (const TParam& p : query.Params()) names.push_back(p.name);
        return names;
    }

    // Reads through the second connection, not the one under test, so uncommitted rows don't
    // appear. Sorting by id gives insertion order for rows whose id the engine assigned, and a
    // NULL name comes back as "<null>".
    Strings Users() { return file.Column("SELECT f_user FROM adm ORDER BY id"); }

    // The declaration order matters: path is computed from dir and file is opened from path.
    // Destruction runs backwards, so the query goes before the connection it points to, and both
    // database handles go before the directory that holds the file.
    TempDir dir;
    std::string path = dir.File("test.s3db");
    SqliteFile file{path};
    TZConnection connection;
    TZQuery query;
};

TEST_F(QueryTest, ChangingTheTextRebuildsParamsAndKeepsTheValuesOfSurvivingNames) {
    query.SetSQL("insert into adm (id, f_user) values (:id, :users)");
    EXPECT_EQ(ParamNames(), (Strings{"id", "users"}));
    query.ParamByName("users").SetAsString("5");
    query.ParamByName("id").value = Value::Integer(7);

    // Two rules in one text: :other appears twice but is listed once, at its first position, and
    // :users keeps "5" although it moved and the statement is a different one. :id drops out here,
    // taking its 7 with it.
    query.SetSQL("select :other, :users, :other");
    EXPECT_EQ(ParamNames(), (Strings{"other", "users"}));
    EXPECT_EQ(query.ParamByName("users").value, Value::Text("5"));
    EXPECT_TRUE(query.ParamByName("other").value.IsNull());

    // A name that disappears and comes back has lost its value.
    query.SetSQL("select :id");
    EXPECT_TRUE(query.ParamByName("id").value.IsNull());

    query.ClearSQL();
    EXPECT_EQ(query.SQL(), "");
    EXPECT_TRUE(query.Params().empty());
}

TEST_F(QueryTest, ParamByNameOfAMissingNameRaisesAnErrorNamingIt) {
    query.SetSQL("insert into adm (f_user) values(:users)");
    // Lookup needs the exact name: "user" is a mere prefix of the listed "users", and "USERS"
    // differs from it in case alone.
    EXPECT_TRUE(RaisesDatabaseError([&] { query.ParamByName("user"); }, "\"user\""));
    EXPECT_TRUE(RaisesDatabaseError([&] { query.ParamByName("USERS"); }, "\"USERS\""));
    query.ClearSQL();
    EXPECT_TRUE(RaisesDatabaseError([&] { query.ParamByName("users"); }, "\"users\""));
}

TEST_F(QueryTest, ExecuteOpensTheConnectionAndAutoCommits) {
    // Establishes the starting state; without it the check after the execute could not show that
    // ExecSQL did the connecting.
    ASSERT_FALSE(connection.Connected());
    query.SetSQL("insert into adm (f_user) values('x')");
    query.ExecSQL();
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(Users(), Strings{"x"});
}

TEST_F(QueryTest, RepeatedExecutesWithChangingValuesAllLand) {
    query.SetSQL("insert into adm (f_user) values(:users)");
    Strings expected;
    for (int n = 1; n <= 50; ++n) {
        // The text stays the same for all 50 rounds and just the value changes, so a binding left
        // over from the round before would show up as a repeated number.
        query.ParamByName("users").SetAsString(std::to_string(n));
        query.ExecSQL();
        expected.push_back(std::to_string(n));
    }
    EXPECT_EQ(Users(), expected);
}

// What the engine runs only outside a transaction (VACUUM, ATTACH, DETACH, a
// pragma that changes the journal mode) runs however its keyword is spelt.
TEST_F(QueryTest, StatementsTheEngineRunsOutsideATransactionRunInAnyCase) {
    // Filling 500 rows and deleting all but the first leaves unused pages in the file. The
    // freelist check at the end needs them: it can then tell a VACUUM that ran from one that was
    // skipped.
    file.Exec(testsupport::NumberedRowsSql("adm (f_user)", "'row ' || i", 500) + "; DELETE FROM adm WHERE id > 1;");
    const std::string other = dir.File("other.s3db");
    const struct {
        std::string sql;
        const char* journalModeAfter;  // nullptr: not a journal mode change
    } steps[] = {
        {"vacuum", nullptr},
        {"VACUUM", nullptr},
        {"Vacuum", nullptr},
        {"attach database '" + other + "' as other", nullptr},
        {"DETACH DATABASE other", nullptr},
        {"Attach '" + other + "' AS other", nullptr},
        {"Detach other", nullptr},
        {"PRAGMA journal_mode = WAL", "wal"},
        {"pragma journal_mode = delete", "delete"},
        {"Pragma Journal_Mode = Wal", "wal"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.sql);
        query.SetSQL(step.sql);
        EXPECT_NO_THROW(query.ExecSQL());
        EXPECT_TRUE(connection.AutoCommit());
        // As a connection opened now finds the file: one open before keeps its own idea.
        if (step.journalModeAfter) {
            EXPECT_EQ(SqliteFile(path).Column("PRAGMA journal_mode"), Strings{step.journalModeAfter});
        }
    }
    EXPECT_EQ(file.Column("PRAGMA freelist_count"), Strings{"0"}) << "not vacuumed";
    EXPECT_EQ(Users(), Strings{"row 1"});
}

TEST_F(QueryTest, ANonAsciiParameterNameIsBoundUnderThatName) {
    // The bytes C3 A9 are one two-byte UTF-8 character. The escape stops before "rs" because r is
    // not a hexadecimal digit, so the literal holds the intended name.
    query.SetSQL("insert into adm (f_user) values(:us\xC3\xA9rs)");
    query.ParamByName("us\xC3\xA9rs").SetAsString("set");
    query.ExecSQL();
    EXPECT_EQ(Users(), Strings{"set"});
}

TEST_F(QueryTest, ADollarBelongsToTheParameterName) {
    // If the name ended at the dollar sign, the list would hold "a" and the lookup of "a$b" below
    // would raise an error.
    query.SetSQL("insert into adm (f_user) values(:a$b)");
    query.ParamByName("a$b").SetAsString("set");
    query.ExecSQL();
    EXPECT_EQ(Users(), Strings{"set"});
}

// A listed parameter that the statement lacks (here a list kept from an earlier
// text with ParamCheck off) fails the execute instead of storing NULL.
TEST_F(QueryTest, AListedParameterTheEngineDoesNotKnowIsAnError) {
    query.SetSQL("insert into adm (f_user) values(:a)");
    query.ParamByName("a").SetAsString("x");
    // With checking off, the next SetSQL leaves the list alone: it still holds a with "x", while
    // the new statement knows just :b.
    query.SetParamCheck(false);
    query.SetSQL("insert into adm (f_user) values(:b)");
    EXPECT_TRUE(RaisesDatabaseError([&] { query.ExecSQL(); }, "Parameter \"a\" is not a parameter of the statement"));
    EXPECT_EQ(file.Count("adm"), 0);
}

// The engine reads ":a::b" and ":a(b)" as one name each; so does the parameter list.
TEST_F(QueryTest, NamesWithDoubleColonsAndBracketSuffixesBind) {
    // Two separate parameters, joined by the statement: "x" for a::b and "y" for a(b) give "xy".
    // Splitting either name would change the list size or the result.
    query.SetSQL("insert into adm (f_user) values(:a::b || :a(b))");
    ASSERT_EQ(query.Params().size(), 2u);
    query.ParamByName("a::b").SetAsString("x");
    query.ParamByName("a(b)").SetAsString("y");
    query.ExecSQL();
    EXPECT_EQ(Users(), (Strings{"xy"}));
}

TEST_F(QueryTest, MixedMarkersEachTakeTheirOwnValue) {
    // Only `:` names are parameters of the query; the other markers hold
    // slots of their own before, between and after them, and stay NULL.
    file.Exec("CREATE TABLE marks (a, b, c, d, e, f)");
    // SQLite numbers the slots ?=1, :second=2, @x=3, :first=4, ?9=9 and $y=10, and the repeated
    // :second reuses slot 2. Binding by position in the parameter list would therefore put values
    // in the wrong slots. The last column is NULL because 'two' || NULL is NULL.
    query.SetSQL("insert into marks values (?, :second, @x, :first, ?9, :second || $y)");
    ASSERT_EQ(ParamNames(), (Strings{"second", "first"}));
    query.ParamByName("first").SetAsString("one");
    query.ParamByName("second").SetAsString("two");
    query.ExecSQL();
    // quote() turns NULL into the word NULL and puts text in quotes, so the two can't be confused
    // and one NULL doesn't make the whole joined string NULL.
    EXPECT_EQ(file.Column("SELECT quote(a) || ',' || quote(b) || ',' || quote(c) || ',' || quote(d) || ',' || "
                          "quote(e) || ',' || quote(f) FROM marks"),
              Strings{"NULL,'two',NULL,'one',NULL,NULL"});

    // No value is set again here: first and second are in both texts and keep "one" and "two".
    // They now sit in slots 2 and 4, with the unnamed marker and #h around them.
    query.SetSQL("select ?, :first, #h, :second");
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1u);
    EXPECT_TRUE(query.Cell(0, 0).ToValue().IsNull());
    EXPECT_EQ(query.Cell(0, 1).ToValue(), Value::Text("one"));
    EXPECT_TRUE(query.Cell(0, 2).ToValue().IsNull());
    EXPECT_EQ(query.Cell(0, 3).ToValue(), Value::Text("two"));
}

TEST_F(QueryTest, AParameterNeverSetOrResetBindsNull) {
    query.SetSQL("insert into adm (f_user) values(:users)");
    query.ExecSQL();
    query.ParamByName("users").SetAsString("set");
    query.ExecSQL();
    // Assigning a default Value clears the "set" of the previous execute. Without rebinding, that
    // old value would be stored a second time.
    query.ParamByName("users").value = Value();
    query.ExecSQL();
    EXPECT_EQ(Users(), (Strings{"<null>", "set", "<null>"}));
}

TEST_F(QueryTest, ParametersBindEveryStorageClass) {
    // A column without a declared type has no affinity that converts values, so typeof() reports
    // the class that was bound.
    file.Exec("CREATE TABLE v (x)");
    // The explicit length keeps the zero byte and the b after it; built from the bare literal, the
    // string would end after "a".
    const std::string nul("a\0b", 3);
    struct Case {
        Value value;
        const char* type;
        const char* hex;
    };
    // SQLite's hex() works on the text form of a number, so 0.25 becomes 30 2E 32 35. NULL and
    // empty text both give an empty hex string, and the type column is what tells them apart.
    const Case cases[] = {
        {Value(), "null", ""},
        {Value::Integer(std::numeric_limits<std::int64_t>::min()), "integer", "2D39323233333732303336383534373735383038"},
        {Value::Real(0.25), "real", "302E3235"},
        {Value::Text(nul), "text", "610062"},
        {Value::Text(""), "text", ""},
        {Value::BlobOf(std::string("\x00\xff", 2)), "blob", "00FF"},
    };
    query.SetSQL("insert into v (x) values (:x)");
    for (const Case& c : cases) {
        query.ParamByName("x").value = c.value;
        query.ExecSQL();
    }
    const Strings types = file.Column("SELECT typeof(x) FROM v ORDER BY rowid");
    const Strings hexes = file.Column("SELECT hex(x) FROM v ORDER BY rowid");
    // Must stop the test on a mismatch, because the loop below indexes both result lists by case
    // number.
    ASSERT_EQ(types.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(types[i], cases[i].type) << "case " << i;
        EXPECT_EQ(hexes[i], cases[i].hex) << "case " << i;
    }
}

TEST_F(QueryTest, SetAsStringTurnsAValueOfAnyClassIntoText) {
    file.Exec("CREATE TABLE v (x)");
    query.SetSQL("insert into v (x) values (:x)");
    const Value before[] = {Value(), Value::Integer(7), Value::Real(0.5), Value::Text(std::string(40, 'l')),
                            Value::BlobOf("b")};
    for (const Value& value : before) {
        query.ParamByName("x").value = value;
        query.ParamByName("x").SetAsString("t");
        EXPECT_EQ(query.ParamByName("x").value, Value::Text("t"));
        query.ExecSQL();
    }
    // The parentheses select the count-and-value constructor: five starting values, so five copies
    // of "text:t".
    EXPECT_EQ(file.Column("SELECT typeof(x) || ':' || x FROM v"), Strings(std::size(before), "text:t"));
}

TEST_F(QueryTest, TheTextThatRunsIsTheCurrentOneAfterTextOrConnectionChanges) {
    query.SetSQL("insert into adm (f_user) values('first')");
    query.ExecSQL();
    query.SetSQL("insert into adm (f_user) values('second')");
    query.ExecSQL();

    // The prepared statement belongs to the closed handle: it must be prepared again.
    connection.Disconnect();
    // There is no Connect call after the Disconnect: the execute reopens the connection itself,
    // and "second" is stored again.
    query.ExecSQL();
    EXPECT_EQ(Users(), (Strings{"first", "second", "second"}));

    TempDir otherDir;
    const std::string otherPath = otherDir.File("other.s3db");
    SqliteFile other(otherPath);
    other.Exec(testsupport::SampleSchema());
    TZConnection otherConnection;
    otherConnection.SetDatabase(otherPath);
    query.SetConnection(&otherConnection);
    query.ExecSQL();
    EXPECT_EQ(other.Column("SELECT f_user FROM adm"), Strings{"second"});
    EXPECT_EQ(Users().size(), 3u);
    // otherConnection is a local and dies at the end of this body, before the fixture's query.
    // Detaching it first keeps the query from holding a pointer to a destroyed connection.
    query.SetConnection(nullptr);
}

TEST_F(QueryTest, AFailedExecuteLeavesTheStatementReadyForTheNextOne) {
    file.Exec("CREATE UNIQUE INDEX adm_user ON adm (f_user)");
    query.SetSQL("insert into adm (f_user) values(:users)");
    query.ParamByName("users").SetAsString("1");
    query.ExecSQL();
    EXPECT_TRUE(RaisesDatabaseError([&] { query.ExecSQL(); }, "UNIQUE constraint failed: adm.f_user", Match::Exactly));
    // SQLite refuses to bind to a statement that was stepped and not reset, so this value can be
    // stored only if the failed execute left the statement reset.
    query.ParamByName("users").SetAsString("2");
    query.ExecSQL();
    EXPECT_EQ(Users(), (Strings{"1", "2"}));
}

TEST_F(QueryTest, EngineFailuresCarryTheEngineMessageAndCodes) {
    file.Exec(
        "CREATE TABLE strict_adm (id INTEGER PRIMARY KEY, f_user TEXT UNIQUE NOT NULL CHECK (f_user <> 'bad'));"
        "INSERT INTO strict_adm (f_user) VALUES ('taken');");
    struct Case {
        const char* sql;
        const char* message;
        int primary;
        int extended;
    };
    // An extended code carries the primary code in its low byte: 2067 is 8 * 256 + 19 and 1555 is
    // 6 * 256 + 19. That is how a UNIQUE column and a primary key differ while both report 19. The
    // id case collides because the row 'taken' received id 1.
    const Case cases[] = {
        {"insert into strict_adm (f_user) values ('taken')", "UNIQUE constraint failed: strict_adm.f_user", 19, 2067},
        {"insert into strict_adm (f_user) values (NULL)", "NOT NULL constraint failed: strict_adm.f_user", 19, 1299},
        {"insert into strict_adm (f_user) values ('bad')", "CHECK constraint failed", 19, 275},
        {"insert into strict_adm (id, f_user) values (1, 'x')", "UNIQUE constraint failed: strict_adm.id", 19, 1555},
        {"select * from missing", "no such table: missing", 1, 1},
        {"selec 1", "near \"selec\": syntax error", 1, 1},
    };
    for (const Case& c : cases) {
        query.SetSQL(c.sql);
        const auto error = CaughtDatabaseError([&] { query.ExecSQL(); });
        ASSERT_TRUE(error) << c.sql;
        // Searches for a part of the message, since the engine adds details of the constraint
        // after "CHECK constraint failed".
        EXPECT_NE(std::string(error->what()).find(c.message), std::string::npos) << error->what();
        EXPECT_EQ(error->PrimaryCode(), c.primary) << c.sql;
        EXPECT_EQ(error->ExtendedCode(), c.extended) << c.sql;
    }
    EXPECT_EQ(file.Count("strict_adm"), 1);
}

TEST_F(QueryTest, AMissingTableFailsBothExecuteAndOpenWithTheEngineMessage) {
    file.Exec("DROP TABLE adm");
    query.SetSQL("insert into adm (f_user) values(:users)");
    EXPECT_TRUE(RaisesDatabaseError([&] { query.ExecSQL(); }, "no such table: adm", Match::Exactly));
    query.SetSQL("select * from adm");
    EXPECT_TRUE(RaisesDatabaseError([&] { query.Open(); }, "no such table: adm", Match::Exactly));
    EXPECT_FALSE(query.Active());

    // Once the table exists the same query works: nothing stale was kept.
    file.Exec("CREATE TABLE adm (f_user TEXT)");
    // The text is not set again after the failure, so this opening has to prepare the statement
    // anew against the table that now exists.
    query.Open();
    EXPECT_TRUE(query.Active());
}

TEST_F(QueryTest, ATextWithTwoStatementsIsRefusedWithoutRunningEither) {
    // The separators vary: a plain semicolon, an empty statement in between, and comments around
    // the semicolon. The first insert is valid in all four, so a row would appear if it ran before
    // the rest of the text was checked.
    const char* texts[] = {
        "insert into adm (f_user) values('a'); insert into adm (f_user) values('b')",
        "insert into adm (f_user) values('a');; insert into adm (f_user) values('b');",
        "insert into adm (f_user) values('a') /* c */ ; -- c\n insert into adm (f_user) values('b')",
        "insert into adm (f_user) values('a'); delete from adm",
    };
    for (const char* text : texts) {
        query.SetSQL(text);
        EXPECT_TRUE(RaisesDatabaseError([&] { query.ExecSQL(); }, "more than one SQL statement")) << text;
        EXPECT_TRUE(RaisesDatabaseError([&] { query.Open(); }, "more than one SQL statement")) << text;
    }
    EXPECT_TRUE(Users().empty());
}

TEST_F(QueryTest, TrailingSemicolonsAndCommentsAreNotASecondStatement) {
    // SQLite takes an unclosed block comment as running to the end of the text, so the last entry
    // is one statement too. Five texts must give five rows.
    const char* texts[] = {
        "insert into adm (f_user) values('a');",
        "insert into adm (f_user) values('a') ; ;  ",
        "insert into adm (f_user) values('a'); -- done\n/* really */",
        "insert into adm (f_user) values('a'); -- done without a line end",
        "insert into adm (f_user) values('a'); /* never closed",
    };
    for (const char* text : texts) {
        query.SetSQL(text);
        query.ExecSQL();
    }
    EXPECT_EQ(Users().size(), std::size(texts));
}

TEST_F(QueryTest, AnEmptyTextIsRefused) {
    for (const char* text : {"", "   \n", "-- nothing", ";"}) {
        query.SetSQL(text);
        EXPECT_TRUE(RaisesDatabaseError([&] { query.ExecSQL(); }, "no SQL statement")) << '"' << text << '"';
        EXPECT_TRUE(RaisesDatabaseError([&] { query.Open(); }, "no SQL statement")) << '"' << text << '"';
        EXPECT_FALSE(query.Active());
    }
}

TEST_F(QueryTest, OpenRefusesAStatementWithoutRowsAndDoesNotRunIt) {
    for (const char* text : {"insert into adm (f_user) values('x')", "delete from adm", "create table t (a)"}) {
        query.SetSQL(text);
        EXPECT_TRUE(RaisesDatabaseError([&] { query.Open(); }, "returns no rows")) << text;
        EXPECT_FALSE(query.Active()) << text;
    }
    EXPECT_TRUE(Users().empty());
    // The CREATE TABLE needs its own check, since an empty adm says nothing about whether t was
    // made.
    EXPECT_EQ(file.Column("SELECT count(*) FROM sqlite_master WHERE name = 't'"), Strings{"0"});
}

TEST_F(QueryTest, AQueryWithoutAConnectionRefusesToRun) {
    // Uses a query of its own because SetUp has already given the fixture's query a connection.
    TZQuery alone;
    alone.SetSQL("select 1");
    EXPECT_TRUE(RaisesDatabaseError([&] { alone.ExecSQL(); }, "no connection"));
    EXPECT_TRUE(RaisesDatabaseError([&] { alone.Open(); }, "no connection"));
}

TEST_F(QueryTest, ExecutesInsideATransactionStayInvisibleUntilCommit) {
    connection.Connect();
    connection.StartTransaction();
    query.SetSQL("insert into adm (f_user) values(:users)");
    for (const char* user : {"1", "2", "3"}) {
        query.ParamByName("users").SetAsString(user);
        query.ExecSQL();
    }
    // Users() reads on the other connection, which can't see the three pending inserts until the
    // commit.
    EXPECT_TRUE(Users().empty());
    connection.Commit();
    EXPECT_EQ(Users(), (Strings{"1", "2", "3"}));
}

TEST_F(QueryTest, ExecuteClosesAnOpenResultSet) {
    file.Exec("INSERT INTO adm (f_user) VALUES ('1')");
    query.SetSQL("select * from adm");
    query.Open();
    ASSERT_TRUE(query.Active());
    // The text is a SELECT, yet ExecSQL shows no rows: it drops the open result set, and the
    // record count falls to zero with it.
    query.ExecSQL();
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.RecordCount(), 0u);

    query.Open();
    // Assigning the text closes the result set even when the new text equals the old one.
    query.SetSQL("select * from adm");
    EXPECT_FALSE(query.Active());
}

}  // namespace

namespace {

// The column names of the open result set, and row `row` as text joined by '|'.
Strings FieldNames(const TZQuery& query) {
    Strings names;
    for (int c = 0; c < query.FieldCount(); ++c) names.push_back(query.FieldName(c));
    return names;
}
std::string RowText(const TZQuery& query, std::size_t row) {
    std::string text;
    // The separator goes before each column but the first, so cells 1, 7 and n give "1|7|n". The
    // tests assert the record count before calling, so the row exists.
    for (int c = 0; c < query.FieldCount(); ++c) text += (c ? "|" : "") + query.Cell(row, c).ToText();
    return text;
}

// Another connection changes adm's columns after this one has read the
// schema; the statement prepared on the schema as this connection knew it is
// prepared again at its first step, and the result set takes its columns
// from that, rows or none.
TEST_F(QueryTest, TheColumnsAreThoseOfTheStatementAsItRunsAfterAnotherConnectionChangedTheTable) {
    file.Exec("INSERT INTO adm (f_user) VALUES ('7')");
    struct Change {
        const char* sql;
        Strings names;
        std::string firstRow;  // "" when the table is left empty
    };
    // The changes build on each other: the second renames the column the first added. It keeps the
    // column count, so the names alone can reveal a stale column list. The third swaps the column
    // order, and the fourth leaves no rows, so the names must come from the statement itself.
    const Change changes[] = {
        {"ALTER TABLE adm ADD COLUMN note TEXT DEFAULT 'n'", {"id", "f_user", "note"}, "1|7|n"},
        {"ALTER TABLE adm RENAME COLUMN note TO remark", {"id", "f_user", "remark"}, "1|7|n"},
        {"DROP TABLE adm; CREATE TABLE adm (f_user TEXT, id INTEGER PRIMARY KEY); INSERT INTO adm VALUES ('r1', 7)",
         {"f_user", "id"}, "r1|7"},
        {"DROP TABLE adm; CREATE TABLE adm (a, b, c, d)", {"a", "b", "c", "d"}, ""},
    };
    query.SetSQL("select * from adm");
    query.Open();  // this connection now knows the schema
    query.Close();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.sql);
        file.Exec(change.sql);
        query.Open();
        EXPECT_EQ(FieldNames(query), change.names);
        // Stops the test on a wrong count, because the next line reads row 0.
        ASSERT_EQ(query.RecordCount(), change.firstRow.empty() ? 0u : 1u);
        if (!change.firstRow.empty()) { EXPECT_EQ(RowText(query, 0), change.firstRow); }
        query.Close();
    }
}

// The rows left to read after the first batch come from the same running
// statement: another connection's change of the table's columns meanwhile
// (committed beside the open read of a WAL file) neither changes their shape
// nor mixes shapes; the next opening shows the new one.
TEST_F(QueryTest, RowsReadAfterTheFirstBatchKeepTheShapeTheResultSetOpenedWith) {
    // WAL mode lets the other connection commit while this read is still open. With a rollback
    // journal the open reader would block that commit.
    file.Exec("PRAGMA journal_mode=WAL");
    file.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
              " INSERT INTO adm (f_user) SELECT 'u' || i FROM n");
    query.SetSQL("select * from adm");
    query.Open();
    // Precondition for the whole test: with all 200 rows already read, the change below would come
    // too late to touch a running statement.
    ASSERT_TRUE(query.CanFetchMore());
    file.Exec("BEGIN; DROP TABLE adm; CREATE TABLE adm (note TEXT, id INTEGER PRIMARY KEY, f_user TEXT);"
              "INSERT INTO adm VALUES ('x', 1, 'new'); COMMIT;");
    while (query.CanFetchMore()) query.FetchMore();
    EXPECT_FALSE(query.ReadFailed());
    EXPECT_EQ(FieldNames(query), (Strings{"id", "f_user"}));
    ASSERT_EQ(query.RecordCount(), 200u);
    // Index 199 is the last row, fetched after the table was replaced. It still has the old two
    // columns and the old value, as the running read keeps its snapshot.
    EXPECT_EQ(RowText(query, 199), "200|u200");

    // Closing ends the old read, so the next opening sees the committed table with its three
    // columns and single row.
    query.Close();
    query.Open();
    EXPECT_EQ(FieldNames(query), (Strings{"note", "id", "f_user"}));
    ASSERT_EQ(query.RecordCount(), 1u);
    EXPECT_EQ(RowText(query, 0), "x|1|new");
}

}  // namespace
