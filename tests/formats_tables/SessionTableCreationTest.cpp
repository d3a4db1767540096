// A session's item map creates a missing destination table through the sessions' access to
// both databases, and runs its indexes once the rows are in.
#include "TestDatabases.h"
#include "db/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "formats/tablecreate/TableCreator.h"
#include "session/DBSessionDataAccess.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Runs a statement that returns no rows.
void exec(TUniConnection *c, const QString &sql) {
    TUniQuery q(c);
    q.SetSQL(sql);
    q.Execute();
}

// Returns the first field of the first row, as an integer.
int count(TUniConnection *c, const QString &sql) {
    TUniQuery q(c);
    q.SetSQL(sql);
    q.Open();
    return q.Field(0).AsInteger();
}

} // namespace

// Both factories are published through DBGlobalStore because TDBSessionDataAccess reaches the two
// databases only through them.
TEST(SessionTableCreation, MissingDestinationTableIsCreatedAndIndexedAfterTheRows) {
    RegisterMysqlDBClasses();
    RegisterMsSqlDBClasses();
    RegisterTableCreatorClasses();
    auto source = test::connectedFactory("Mysql");
    auto dest = test::connectedFactory("MsSql");
    DBGlobalStore::SourceDBObjectFactory = source.get();
    DBGlobalStore::DestDBObjectFactory = dest.get();

    exec(source->Connection(), "DROP TABLE IF EXISTS stc_orders");
    // The source table has a primary key and one unique key, so only ux_ref is left to wait for
    // the rows.
    exec(source->Connection(), "CREATE TABLE stc_orders (id INT UNSIGNED NOT NULL AUTO_INCREMENT "
                               "PRIMARY KEY, ref VARCHAR(12) NOT NULL, UNIQUE KEY ux_ref (ref))");
    // Any earlier destination table is dropped so creation really happens.
    exec(dest->Connection(), "IF OBJECT_ID('dbo.stc_orders') IS NOT NULL DROP TABLE dbo.stc_orders");

    TDBSessionDataAccess access;
    // The arguments are the source database and table, an empty field list, and the destination
    // schema and name.
    const QString created = access.CreateDestTable(test::mysql().database, "stc_orders", {}, "dbo",
                                                   "stc_orders");
    EXPECT_EQ(created, "stc_orders");
    // Right after creation, no unique index other than the primary key exists yet.
    EXPECT_EQ(count(dest->Connection(), "SELECT COUNT(*) FROM sys.indexes i JOIN sys.objects o ON "
                                        "o.object_id = i.object_id WHERE o.name = 'stc_orders' "
                                        "AND i.is_unique = 1 AND i.is_primary_key = 0"),
              0);
    exec(dest->Connection(), "INSERT INTO dbo.stc_orders (ref) VALUES (N'A-1'), (N'A-2')");
    // Once the rows are in, the waiting index is created, and the count rises to 1.
    access.RunWaitingIndexes("dbo", "stc_orders");
    EXPECT_EQ(count(dest->Connection(), "SELECT COUNT(*) FROM sys.indexes i JOIN sys.objects o ON "
                                        "o.object_id = i.object_id WHERE o.name = 'stc_orders' "
                                        "AND i.is_unique = 1 AND i.is_primary_key = 0"),
              1);
    // A query source has no structure to copy yet: a clear error, no table.
    EXPECT_THROW(access.CreateDestTable("", "", {"a"}, "dbo", "stc_query"), EVelmora);

    // The globals are cleared because the factories are freed at the end of this test, so no later
    // code can reach them.
    DBGlobalStore::SourceDBObjectFactory = nullptr;
    DBGlobalStore::DestDBObjectFactory = nullptr;
}
