/*
 * Links the components from the connection up; the source comes last, so one new to the query
 * tells its listeners only after the settings are in place.
 */
#include "dbaccess/StoredSettings.h"

#include "dbaccess/TDataSource.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"

namespace dbaccess {

void ApplyStoredSettings(TZConnection& connection, TZQuery& query, TDataSource& source) {
    connection.SetProtocol(TZConnection::kDefaultProtocol);
    connection.SetDatabase(kStoredDatabasePath);
    query.SetConnection(&connection);
    query.SetCachedUpdates(true);
    query.SetParamCheck(true);
    query.SetSQL(kStoredQueryText);
    source.SetDataSet(&query);
}

}  // namespace dbaccess
