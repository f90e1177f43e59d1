/*
 * Checks ScanParameterNames, which lists the `:` parameter names in an SQL text, against written
 * expectations and against the engine. Every ScanCase runs through one test body: the scanner's
 * list must equal the expected one, then the engine is asked about the same text and must give
 * that list or none, as the case says. An expectation that is itself wrong therefore fails too
 * wherever the engine prepares the text. The suites group the cases by plain markers, name shapes,
 * quotes and comments, and other kinds of marker.
 */
#include "dbaccess/ParameterScanner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/EngineParameters.h"

namespace {

using Names = std::vector<std::string>;

// Whether the engine itself accepts the text as one statement. Where it does,
// its own list of `:` names must be the scanner's; where it does not, the
// scanner's list only has to be sensible, since the statement never runs.
enum class Engine { Prepares, Rejects };

// The SQL is a std::string because one case has a zero byte inside: its 14 characters hold the
// zero at index 9, where a C string would end. The engine field defaults to Prepares, so a case
// has to say so when the engine refuses its text. The description also becomes the test's name, so
// keep it unique within its suite and to letters, digits, underscores and spaces.
struct ScanCase {
    const char* what;
    std::string sql;
    Names expected;
    Engine engine = Engine::Prepares;
};

// Shows the description in failure messages; the SQL itself may hold zero bytes and line breaks.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.what; }

// GoogleTest accepts only letters, digits and underscores in a parameter's name. Only spaces are
// replaced here, so "empty text" becomes empty_text, but a dash in a description would stay and be
// refused.
std::string CaseName(const ::testing::TestParamInfo<ScanCase>& info) {
    std::string name = info.param.what;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

class ScanParameterNamesTest : public ::testing::TestWithParam<ScanCase> {
protected:
    // Built on first use and then shared by all cases of the four suites. The function has the
    // same name as the enum, yet Engine::Prepares still means the enum inside the fixture, because
    // name lookup before :: ignores functions.
    static const testsupport::EngineParameters& Engine() {
        static const testsupport::EngineParameters engine;
        return engine;
    }
};

TEST_P(ScanParameterNamesTest, FindsTheMarkersTheEngineBinds) {
    const ScanCase& c = GetParam();
    // An EXPECT, so that a scanner mismatch does not stop the comparison with the engine, which
    // tells whether the scanner or the expectation is wrong.
    EXPECT_EQ(dbaccess::ScanParameterNames(c.sql), c.expected) << "sql: " << c.sql;

    const auto engineNames = Engine().ColonNames(c.sql);
    if (c.engine == Engine::Prepares) {
        // This has to be an ASSERT: the next line dereferences the optional. It also fails when a
        // case names a table or column the engine's schema lacks, so a new case must keep to the
        // existing ones, such as adm and t, or extend the schema.
        ASSERT_TRUE(engineNames.has_value()) << "the engine rejects: " << c.sql;
        EXPECT_EQ(*engineNames, c.expected) << "the engine reads other names in: " << c.sql;
    } else {
        // A case marked Rejects is held to that as well, so the mark cannot hide a disagreement
        // about names in a text the engine would run.
        EXPECT_FALSE(engineNames.has_value()) << "the engine accepts: " << c.sql;
    }
}

// A name is listed once, at its first appearance, so :a, :b, :a, :b gives a and b. It may start
// with a digit, and case counts. A colon followed by a space, a bracket or the end of the text is
// no marker.
INSTANTIATE_TEST_SUITE_P(
    Markers, ScanParameterNamesTest,
    ::testing::Values(
        ScanCase{"none", "select * from adm", {}},
        ScanCase{"empty text", "", {}, Engine::Rejects},
        ScanCase{"one", "insert into adm (f_user) values(:users)", {"users"}},
        ScanCase{"first appearance order", "select :b, :a, :c", {"b", "a", "c"}},
        ScanCase{"repeats once", "select :a, :b, :a, :b", {"a", "b"}},
        ScanCase{"digits and underscores", "select :_x1, :user_2, :9lives", {"_x1", "user_2", "9lives"}},
        ScanCase{"case sensitive", "select :Name, :name", {"Name", "name"}},
        ScanCase{"dollar inside a name", "select :a$b, :c", {"a$b", "c"}},
        // The engine takes every byte of a multi-byte character as part of a name.
        ScanCase{"non ASCII name", "select :us\xC3\xA9rs, :\xC3\xA9t\xC3\xA9", {"us\xC3\xA9rs", "\xC3\xA9t\xC3\xA9"}},
        ScanCase{"no space around", "select 1 where 2=:a+:b", {"a", "b"}},
        ScanCase{"after a word", "select 1 from t where a=b and:x", {"x"}},
        ScanCase{"at the very end", "select :last", {"last"}},
        ScanCase{"lone colon", "select ':' || 1, 2 : 3, :", {}, Engine::Rejects},
        ScanCase{"colon before a bracket", "select :(a)", {}, Engine::Rejects}),
    CaseName);

// "::" and a "(...)" suffix belong to the name, as in the engine's names for
// script variables; anything else that breaks a name ends it.
INSTANTIATE_TEST_SUITE_P(
    NameShapes, ScanParameterNamesTest,
    ::testing::Values(
        ScanCase{"double colon inside", "select :a::x", {"a::x"}},
        ScanCase{"double colons repeated", "select :a::b::c, :a", {"a::b::c", "a"}},
        ScanCase{"double colon at the end", "select :a:: from t", {"a::"}},
        ScanCase{"double colon after the colon", "select :::a", {"::a"}},
        ScanCase{"double colon without a name", "select :::", {}, Engine::Rejects},
        ScanCase{"single colon ends the name", "select :a:b", {"a", "b"}, Engine::Rejects},
        ScanCase{"cast style double colon", "select 1 from t where x::text", {"text"}, Engine::Rejects},
        ScanCase{"bracket suffix", "select :a(x), :a", {"a(x)", "a"}},
        ScanCase{"bracket suffix takes anything but space", "select :a(':b'\"), :c", {"a(':b'\")", "c"}},
        ScanCase{"bracket suffix empty", "select :a()", {"a()"}},
        ScanCase{"bracket suffix ends the name", "select :a(1)b from t", {"a(1)"}},
        ScanCase{"bracket suffix after double colon", "select :a::b(c)", {"a::b(c)"}},
        ScanCase{"bracket suffix cut by space", "select :a(x y), :b", {"b"}, Engine::Rejects},
        ScanCase{"bracket suffix unclosed", "select :b, :a(x", {"b"}, Engine::Rejects},
        ScanCase{"bracket in a call", "select abs(:a)", {"a"}},
        ScanCase{"text ends at a zero byte", std::string("select :a\0, :b", 14), {"a"}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    QuotedAndCommented, ScanParameterNamesTest,
    ::testing::Values(
        ScanCase{"string literal", "select ':no' , :yes", {"yes"}},
        ScanCase{"doubled quote stays inside", "select 'it''s :no', :yes", {"yes"}},
        ScanCase{"quote ends at last doubled pair", "select '''', :yes, ''':no'''", {"yes"}},
        // The engine reads an unknown double-quoted name as a string.
        ScanCase{"double quoted identifier", "select \":no\", \"a\"\":no\", :yes from t", {"yes"}},
        ScanCase{"double quoted column", "select \"a\", :yes from t where \":no\" is null", {"yes"}},
        ScanCase{"bracketed identifier", "select [a], :yes from t where [:no]]", {"yes"}, Engine::Rejects},
        ScanCase{"bracketed column", "select [a], :yes from t", {"yes"}},
        ScanCase{"backquoted identifier", "select `a`, `b`, :yes from t", {"yes"}},
        ScanCase{"backquoted with marker inside", "select `:no`, :yes", {"yes"}, Engine::Rejects},
        ScanCase{"blob literal", "select x'00', X'ab', :yes", {"yes"}},
        // An empty blob, then an empty string that names the column.
        ScanCase{"blob literal ends at the next quote", "select x'''', :yes", {"yes"}},
        ScanCase{"blob literal malformed", "select x':no', :yes", {"yes"}, Engine::Rejects},
        ScanCase{"word ending in x", "select 1 as ax, :yes", {"yes"}},
        ScanCase{"line comment", "select :yes -- :no\n, :also", {"yes", "also"}},
        ScanCase{"line comment to end", "select :yes -- :no", {"yes"}},
        ScanCase{"block comment", "select /* :no\n :no */ :yes", {"yes"}},
        ScanCase{"block comment needs its own star", "select /*/ :no */ :yes", {"yes"}},
        ScanCase{"unterminated block comment", "select :yes /* :no", {"yes"}},
        ScanCase{"unterminated literal", "select :yes, ':no", {"yes"}, Engine::Rejects},
        ScanCase{"comment marks inside literal", "select '--', :yes, '/*', :also", {"yes", "also"}},
        ScanCase{"quotes inside comment", "select /* ' */ :yes -- \"\n, :also", {"yes", "also"}},
        ScanCase{"single dash and slash", "select 1 - :a / :b", {"a", "b"}},
        ScanCase{"arrow operators", "select :a->'x', :b->>'y'", {"a", "b"}}),
    CaseName);

// Other kinds of marker are whole tokens of their own: what they swallow is no
// `:` marker, and they are not `:` parameters themselves.
INSTANTIATE_TEST_SUITE_P(
    OtherMarkers, ScanParameterNamesTest,
    ::testing::Values(
        ScanCase{"question marks", "select ?, ?2, :a, ?", {"a"}},
        ScanCase{"numbered marker ahead", "select ?3, :a, :b", {"a", "b"}},
        ScanCase{"numbered marker sharing a slot", "select :a, ?1, :b", {"a", "b"}},
        ScanCase{"at and dollar", "select @a, $b, :c, @c, $c", {"c"}},
        ScanCase{"hash marker", "select #a, :b", {"b"}},
        ScanCase{"hash marker takes a double colon", "select #a::b, :c", {"c"}},
        ScanCase{"hash marker swallows a suffix", "select #a(:no), :yes", {"yes"}},
        ScanCase{"dollar marker swallows a suffix", "select $a(:no), :yes", {"yes"}},
        ScanCase{"dollar marker takes a double colon", "select $a:::b, :c", {"b", "c"}, Engine::Rejects},
        ScanCase{"at marker ends at single colon", "select @a:b", {"b"}, Engine::Rejects},
        ScanCase{"dollar inside a word is no marker", "select 1 as a$b, :yes", {"yes"}},
        ScanCase{"dollar word before a bracket", "select abs$x(:yes)", {"yes"}, Engine::Rejects},
        ScanCase{"byte order mark reads as space", "select \xEF\xBB\xBF$a(:no), :yes", {"yes"}},
        ScanCase{"number swallows word bytes", "select 1$a(:x)", {"x"}, Engine::Rejects},
        ScanCase{"numbers", "select 1.5e+3, .5, 0x1F, :a", {"a"}}),
    CaseName);

}  // namespace
