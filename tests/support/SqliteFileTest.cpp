// The tests' own direct access to a file must not hide a failure of the engine.
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace {

TEST(SqliteFileTest, AColumnWhoseReadingFailsPartWayRaisesInsteadOfEndingEarly) {
    testsupport::TempDir dir;
    testsupport::SqliteFile file(dir.File("test.s3db"));
    file.Exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3), (4);");
    // abs() of the smallest integer fails at run time, on the third row.
    const std::string failingOnRow3 =
        "SELECT CASE WHEN x = 3 THEN abs(-9223372036854775807 - 1) ELSE x END FROM t ORDER BY x";
    try {
        file.Column(failingOnRow3);
        FAIL() << "half a column came back as a whole one";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("integer overflow"), std::string::npos) << error.what();
    }
    EXPECT_EQ(file.Column("SELECT x FROM t ORDER BY x"), (std::vector<std::string>{"1", "2", "3", "4"}));
}

}  // namespace
