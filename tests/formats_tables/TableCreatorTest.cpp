/*
 * Tests the SQL Server and MySQL table creators by exact generated text. Each test fills a
 * TTableInfo, hands it to a creator by pointer, and calls BuildSql before reading the create-table
 * statement, the index statements or the target field names. The SQL Server cases check bracket
 * quoting, CRLF line ends, key, identity and default clauses, and which indexes are emitted. The
 * MySQL case checks name cleaning, the name checks' messages, and how over-long field names are
 * cut and kept distinct. The fixture registers both database class sets once for the whole suite.
 */
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "formats/tablecreate/TableCreator.h"

#include "TestServers.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

class TableCreator : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterMysqlDBClasses();
        RegisterMsSqlDBClasses();
    }
    // The expected output for this table is in the first test. The note column is marked not null
    // but is created nullable. The code column, which only appears in the unique index, comes out
    // "not null". The index over id and name is not emitted.
    static TTableInfo orderItems() {
        TTableInfo info;
        info.Schema = "dbo";
        info.TableName = "Order Items";
        info.FieldNames = {"id", "name", "code", "note"};
        info.FieldTypes.SetValue("id", "int");
        info.FieldTypes.SetValue("name", "nvarchar(50)");
        info.FieldTypes.SetValue("code", "nvarchar(20)");
        info.FieldTypes.SetValue("note", "nvarchar(MAX)");
        info.PrimaryKeys.SetValue("id", "-1");
        info.AutoIncrements.SetValue("id", "-1");
        info.NotNulls.SetValue("note", "-1"); // not a key: created nullable
        info.IndexFields.SetValue("ux_code", "code");
        info.IndexKinds.SetValue("ux_code", "UNIQUE");
        info.IndexFields.SetValue("ix_id_name", "id,name"); // has a key column: skipped
        info.IndexKinds.SetValue("ix_id_name", "NON_UNIQUE");
        return info;
    }
};

} // namespace

TEST_F(TableCreator, SqlServerCreateTableAndIndexes) {
    TTableInfo info = orderItems();
    TMsSqlTableCreator creator;
    creator.SetTableInfo(&info);
    creator.BuildSql();
    // The space in the table name stays inside the brackets, but the constraint name pk_OrderItems
    // drops it. The identity key column carries both "not null" and IDENTITY.
    EXPECT_EQ(creator.CreateTableSql(),
              QString("create table [dbo].[Order Items] (\r\n"
              "[id] int not null  IDENTITY,\r\n"
              "[name] nvarchar(50),\r\n"
              "[code] nvarchar(20) not null ,\r\n"
              "[note] nvarchar(MAX),\r\n"
              "CONSTRAINT [pk_OrderItems] PRIMARY KEY([id])\r\n)"));
    // Only ux_code produces a statement, because ix_id_name includes the key column id.
    EXPECT_EQ(creator.IndexSqls(),
              QStringList{"create unique index [ux_code] on [dbo].[Order Items] ([code])"});
}

TEST_F(TableCreator, NoKeyDefaultsAndHostileNames) {
    TTableInfo info;
    info.Schema = "dbo";
    // The "]" in this name is expected doubled to "]]", so the whole text stays one bracket-quoted
    // identifier.
    info.TableName = "t]; drop table x; --";
    info.FieldNames = {"a", "b"};
    info.FieldTypes.SetValue("a", "int");
    // Column b has no type and is expected as nvarchar(255). Its text default is written as N'...'
    // with the inner quote doubled.
    info.Defaults.SetValue("b", "it's");
    info.FieldNames << "c" << "d";
    info.FieldTypes.SetValue("c", "datetime2(3)");
    // For the datetime2 column, this default is expected to be rendered as sysdatetime().
    info.Defaults.SetValue("c", kClockDefault);
    info.FieldTypes.SetValue("d", "decimal(5,2)");
    // A numeric default on a decimal column is written without quotes: DEFAULT -1.50.
    info.Defaults.SetValue("d", "-1.50");
    TMsSqlTableCreator creator;
    creator.SetTableInfo(&info);
    creator.BuildSql();
    // The last column line has no trailing comma; names and defaults cannot leave their quotes.
    EXPECT_EQ(creator.CreateTableSql(), QString("create table [dbo].[t]]; drop table x; --] (\r\n"
                                                "[a] int,\r\n"
                                                "[b] nvarchar(255) DEFAULT N'it''s' ,\r\n"
                                                "[c] datetime2(3) DEFAULT sysdatetime() ,\r\n"
                                                "[d] decimal(5,2) DEFAULT -1.50 \r\n)"));
}

TEST_F(TableCreator, MysqlNamesAreCutCleanedAndChecked) {
    TMysqlTableCreator creator;
    // The name is lowercased, and the dot and the space both become underscores.
    EXPECT_EQ(creator.CleanTableName("Sales.Data 2021"), "sales_data_2021");
    EXPECT_EQ(creator.CleanFieldName("t.col"), "col");
    EXPECT_EQ(creator.CleanFieldName("db.t.col"), "col");
    // "t.col" and "db.t.col" keep only the part after the last dot, but "orders.order" is expected
    // to keep both parts, joined by an underscore.
    EXPECT_EQ(creator.CleanFieldName("orders.order"), "orders_order");
    EXPECT_EQ(creator.CleanFieldName("[Price (EUR)]"), "price_eur");
    // A name of 65 characters is over the 64-character limit that the message states.
    EXPECT_EQ(creator.CheckTableName(QString(65, 'x')), "Table Name length can not > 64.");
    EXPECT_EQ(creator.CheckFieldName("a b#"), "Field Name can not contain char \" #    \".");
    EXPECT_EQ(creator.CheckIndexName("ok_name"), "");

    TTableInfo info;
    info.TableName = "t";
    // Both names are 70 characters long and share their first 64. The first is cut to 64 'a's. The
    // second would then collide, so it becomes 62 'a's plus "_2", still 64 characters.
    const QString long1 = QString(64, 'a') + "xxxxxx", long2 = QString(64, 'a') + "yyyyyy";
    info.FieldNames = {long1, long2};
    creator.SetTableInfo(&info);
    creator.BuildSql();
    EXPECT_EQ(creator.TargetFieldNames(), QStringList({QString(64, 'a'), QString(62, 'a') + "_2"}));
}
