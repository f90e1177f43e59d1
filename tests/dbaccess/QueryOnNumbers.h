#pragma once

// The fixture of the tests that read a query through a data source: a real
// file holding table nums, a connection on it, a query with cached updates,
// and a data source whose events are logged.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "DbTestHelpers.h"
#include "dbaccess/TDataSource.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace dbtest {

class QueryOnNumbers : public ::testing::Test {
protected:
    void SetUp() override {
        connection.SetDatabase(path);
        query.SetConnection(&connection);
        query.SetCachedUpdates(true);
        source.SetDataSet(&query);
        log.events.clear();
    }

    // Table nums holding rows (n, 'row n') for n = 1 .. count.
    void CreateNumbers(std::size_t count) {
        file.Exec("CREATE TABLE nums (n INTEGER, label TEXT)");
        file.Exec(testsupport::NumberedRowsSql("nums", "i, 'row ' || i", static_cast<std::int64_t>(count)));
    }

    // Opens "select n, label from nums order by n" and forgets the events so far.
    void OpenNumbers() {
        query.SetSQL("select n, label from nums order by n");
        query.Open();
        log.events.clear();
    }

    testsupport::TempDir dir;
    std::string path = dir.File("test.s3db");
    testsupport::SqliteFile file{path};
    dbaccess::TZConnection connection;
    dbaccess::TZQuery query;
    dbaccess::TDataSource source;
    EventLog log{source};
};

}  // namespace dbtest
