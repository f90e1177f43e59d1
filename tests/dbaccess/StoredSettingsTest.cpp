// The settings the components start with, as the stored form gave them.

#include "dbaccess/StoredSettings.h"

#include <gtest/gtest.h>

#include "dbaccess/TDataSource.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"

namespace {

using dbaccess::TDataSource;
using dbaccess::TZConnection;
using dbaccess::TZQuery;

TEST(StoredSettingsTest, GiveTheComponentsTheirStartingSettings) {
    TZConnection connection;
    // Declared after the connection and before the source, so the locals are destroyed source
    // first and connection last.
    TZQuery query;
    TDataSource source;
    dbaccess::ApplyStoredSettings(connection, query, source);

    EXPECT_EQ(connection.Protocol(), "sqlite-3");
    // Compared as text only; the connection stays closed, so neither the drive nor the file has to
    // exist here.
    EXPECT_EQ(connection.Database(), "E:\\testsqlite\\test.s3db");
    EXPECT_FALSE(connection.Connected());
    EXPECT_TRUE(connection.AutoCommit());
    EXPECT_FALSE(connection.LoginPrompt());
    EXPECT_FALSE(connection.SQLHourGlass());

    EXPECT_EQ(query.Connection(), &connection);
    EXPECT_TRUE(query.CachedUpdates());
    EXPECT_TRUE(query.ParamCheck());
    EXPECT_EQ(query.SQL(), "select * from adm");
    // The SQL has no parameter markers, so the list is empty even with ParamCheck on.
    EXPECT_TRUE(query.Params().empty());
    EXPECT_FALSE(query.Active());

    EXPECT_EQ(source.DataSet(), &query);
}

}  // namespace
