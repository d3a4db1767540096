// The SQL Server dictionary against a server: table structure, names that need care.
#include "TestServers.h"

#include "db/DBObjectFactory.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mssql/MsSqlDBDictionary.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniScript.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

class MsSqlDictionary : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterMsSqlDBClasses(); }

    // Server authentication is forced through the specific options; a connect error becomes a
    // fatal failure, which in GoogleTest skips the test body.
    void SetUp() override {
        const test::ServerAddress a = test::mssql();
        ASSERT_TRUE(a.valid());
        m_conn.SetProviderName(QStringLiteral("SQL Server"));
        m_conn.SetServer(a.host);
        m_conn.SetPort(a.port);
        m_conn.SetUsername(a.user);
        m_conn.SetPassword(a.password);
        m_conn.SetDatabase(a.database);
        m_conn.SpecificOptions().insert(QStringLiteral("Authentication"),
                                        QStringLiteral("auServer"));
        try {
            m_conn.Connect();
        } catch (const EVelmora &e) {
            FAIL() << "connect: " << e.what();
        }
        // The dictionary is created only after the provider name is set and the connection is
        // open, because the factory chooses it from that connection.
        m_dict = TDBObjectFactory::CreateDictionary(&m_conn);
    }

    // A TUniScript is used so that one string holding GO-separated batches runs them in order.
    void Run(const QString &script) {
        TUniScript s(&m_conn);
        s.SetSQL(script);
        s.Execute();
    }

    // Only EUniError is swallowed, so a missing table counts as no error while any other exception
    // still ends the test.
    void DropTable(const QString &qualified) {
        try {
            Run(QStringLiteral("drop table ") + qualified);
        } catch (const EUniError &) {
            // not there
        }
    }

    TUniConnection m_conn;
    std::unique_ptr<TDBDictionary> m_dict;
};

TEST_F(MsSqlDictionary, TableInfoReadsKeysIndexesIdentityAndDefaults) {
    // The table is dropped first so that a rerun after an earlier failure starts from a fresh
    // table.
    DropTable(QStringLiteral("dbo.md_orders"));
    Run(QStringLiteral(
        "create table dbo.md_orders (id int identity(1,1) not null, region nchar(2) not null, "
        "code varchar(20) not null, amount decimal(10,2) null default 0, note nvarchar(max) null, "
        "blob varbinary(max) null, constraint pk_md_orders primary key (region, code))\n"
        "GO\n"
        "create unique index ux_md_orders_id on dbo.md_orders (id)\n"
        "GO\n"
        "create index ix_md_orders_amount_code on dbo.md_orders (amount, code)\n"));
    auto info = m_dict->GetTableInfo(QStringLiteral("dbo"), QStringLiteral("md_orders"));
    // Field names come in column order, and the types of the max columns read with MAX in upper
    // case.
    EXPECT_EQ(info->FieldNames, (QStringList{"id", "region", "code", "amount", "note", "blob"}));
    EXPECT_EQ(info->FieldTypes.ToStringList(),
              (QStringList{"id=int", "region=nchar(2)", "code=varchar(20)", "amount=decimal(10,2)",
                           "note=nvarchar(MAX)", "blob=varbinary(MAX)"}));
    // NotNulls holds "-1" for a column that is NOT NULL and "0" for a nullable one, and the other
    // per-column lists use the same "-1" marker.
    EXPECT_EQ(info->NotNulls.Value(QStringLiteral("code")), QStringLiteral("-1"));
    EXPECT_EQ(info->NotNulls.Value(QStringLiteral("amount")), QStringLiteral("0"));
    // The primary key columns are listed in key order, region then code.
    EXPECT_EQ(info->PrimaryKeys.ToStringList(), (QStringList{"region=-1", "code=-1"}));
    EXPECT_EQ(info->AutoIncrements.ToStringList(), QStringList{"id=-1"});
    // The default is the text the server keeps, with its doubled parentheses, not the bare literal
    // 0.
    EXPECT_EQ(info->Defaults.Value(QStringLiteral("amount")), QStringLiteral("((0))"));
    // The primary key's index is not among IndexFields; each entry joins its columns with commas,
    // in index order.
    EXPECT_EQ(info->IndexFields.ToStringList(),
              (QStringList{"ux_md_orders_id=id", "ix_md_orders_amount_code=amount,code"}));
    EXPECT_EQ(info->IndexKinds.Value(QStringLiteral("ux_md_orders_id")), QStringLiteral("UNIQUE"));
    EXPECT_EQ(info->IndexKinds.Value(QStringLiteral("ix_md_orders_amount_code")),
              QStringLiteral("NON_UNIQUE"));
    // The unique key columns come from the unique index on id, not from the two primary key
    // columns.
    EXPECT_EQ(m_dict->GetUniqueKeyColumns(QStringLiteral("dbo"), QStringLiteral("md_orders")),
              QStringList{"id"});
    EXPECT_EQ(m_dict->GetDBFieldTypes(QStringLiteral("dbo"), QStringLiteral("md_orders"))
                  .Value(QStringLiteral("note")),
              QStringLiteral("nvarchar(MAX)"));
    EXPECT_TRUE(m_dict->GetTables(QStringLiteral("dbo")).contains(QStringLiteral("md_orders")));
    EXPECT_FALSE(m_dict->GetViews(QStringLiteral("dbo")).contains(QStringLiteral("md_orders")));
}

// Names with quotes, brackets, blanks and non-ASCII letters read their own table; a name built
// to widen the query reads nothing.
TEST_F(MsSqlDictionary, NamesAreBoundNotSpliced) {
    // The name holds a quote, a closing bracket, a backslash, blanks and non-ASCII letters; the
    // DDL doubles the inner "]", while the dictionary is given the raw name.
    const QString odd = QStringLiteral("md_O'Brien ]x\\ Żółw");
    DropTable(QStringLiteral("[md_O'Brien ]]x\\ Żółw]"));
    Run(QStringLiteral(
        "create table [md_O'Brien ]]x\\ Żółw] ([kolumna ą] int not null primary key)"));
    auto info = m_dict->GetTableInfo(QStringLiteral("dbo"), odd);
    EXPECT_EQ(info->FieldNames, QStringList{QStringLiteral("kolumna ą")});
    EXPECT_EQ(info->PrimaryKeys.Count(), 1);
    // A name shaped to widen a filter matches no table, so every list of the result stays empty.
    auto none = m_dict->GetTableInfo(QStringLiteral("dbo"), QStringLiteral("x' or '1'='1"));
    EXPECT_TRUE(none->FieldNames.isEmpty());
    EXPECT_TRUE(none->PrimaryKeys.IsEmpty());
    EXPECT_TRUE(none->IndexFields.IsEmpty());
    EXPECT_EQ(m_dict->GetFieldNames(QStringLiteral("dbo"), odd),
              QStringList{QStringLiteral("kolumna ą")});
}

TEST_F(MsSqlDictionary, SchemasAndDefaults) {
    EXPECT_EQ(m_dict->GetDefaultSchema(), QStringLiteral("dbo"));
    const QStringList schemas = m_dict->GetSchemas();
    EXPECT_TRUE(schemas.contains(QStringLiteral("dbo")));
    // Schemas beginning with db_, which belong to the server's fixed database roles, are left out
    // of the list.
    for (const QString &s : schemas)
        EXPECT_FALSE(s.startsWith(QLatin1String("db_"))) << s.toStdString();
    // The database is matched without regard to case, since the server may report it in a
    // different case from the one configured.
    EXPECT_TRUE(m_dict->GetDatabases().contains(test::mssql().database, Qt::CaseInsensitive));
    // The stand-in and current servers answer with a version text that is not 2000.
    EXPECT_NE(m_dict->GetServerVersion(), 2000);
}

} // namespace
