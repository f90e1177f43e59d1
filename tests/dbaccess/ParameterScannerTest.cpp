#include "dbaccess/ParameterScanner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

struct ScanCase {
    const char* what;
    const char* sql;
    Names expected;
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.what; }

std::string CaseName(const ::testing::TestParamInfo<ScanCase>& info) {
    std::string name = info.param.what;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

class ScanParameterNamesTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanParameterNamesTest, FindsTheMarkersTheEngineBinds) {
    EXPECT_EQ(dbaccess::ScanParameterNames(GetParam().sql), GetParam().expected) << "sql: " << GetParam().sql;
}

INSTANTIATE_TEST_SUITE_P(
    Markers, ScanParameterNamesTest,
    ::testing::Values(
        ScanCase{"none", "select * from adm", {}},
        ScanCase{"empty text", "", {}},
        ScanCase{"one", "insert into adm (f_user) values(:users)", {"users"}},
        ScanCase{"first appearance order", "select :b, :a, :c", {"b", "a", "c"}},
        ScanCase{"repeats once", "select :a, :b, :a, :b", {"a", "b"}},
        ScanCase{"digits and underscores", "select :_x1, :user_2, :9lives", {"_x1", "user_2", "9lives"}},
        ScanCase{"case sensitive", "select :Name, :name", {"Name", "name"}},
        ScanCase{"dollar inside a name", "select :a$b, :c", {"a$b", "c"}},
        // The engine takes every byte of a multi-byte character as part of a name.
        ScanCase{"non ASCII name", "select :us\xC3\xA9rs, :\xC3\xA9t\xC3\xA9", {"us\xC3\xA9rs", "\xC3\xA9t\xC3\xA9"}},
        ScanCase{"no space around", "select 1 where x=:a+:b", {"a", "b"}},
        ScanCase{"at the very end", "select :last", {"last"}},
        ScanCase{"lone colon", "select ':' || x, y : z, :", {}},
        ScanCase{"double colon", "select x::text, :real", {"real"}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    QuotedAndCommented, ScanParameterNamesTest,
    ::testing::Values(
        ScanCase{"string literal", "select ':no' , :yes", {"yes"}},
        ScanCase{"doubled quote stays inside", "select 'it''s :no', :yes", {"yes"}},
        ScanCase{"quote ends at last doubled pair", "select '''', :yes, ''':no'''", {"yes"}},
        ScanCase{"double quoted identifier", "select \":no\", \"a\"\":no\", :yes", {"yes"}},
        ScanCase{"bracketed identifier", "select [:no], [a]]:yes", {"yes"}},
        ScanCase{"backquoted identifier", "select `:no`, `a``:no`, :yes", {"yes"}},
        ScanCase{"line comment", "select :yes -- :no\n, :also", {"yes", "also"}},
        ScanCase{"line comment to end", "select :yes -- :no", {"yes"}},
        ScanCase{"block comment", "select /* :no\n :no */ :yes", {"yes"}},
        ScanCase{"unterminated block comment", "select :yes /* :no", {"yes"}},
        ScanCase{"unterminated literal", "select :yes, ':no", {"yes"}},
        ScanCase{"comment marks inside literal", "select '--', :yes, '/*', :also", {"yes", "also"}},
        ScanCase{"quotes inside comment", "select /* ' */ :yes -- \"\n, :also", {"yes", "also"}},
        ScanCase{"single dash and slash", "select 1 - :a / :b", {"a", "b"}}),
    CaseName);

}  // namespace
