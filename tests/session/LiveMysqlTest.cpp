// Sessions against the test MariaDB: a table-to-table session file loads its source columns
// and first rows through the source DB object factory, with names quoted by the dialect.
#include "SessionTestSupport.h"
#include "TestServers.h"

#include "db/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "session/ConvertGlobalStore.h"
#include "session/DBSessionDataAccess.h"
#include "session/source/SourceSetOptions.h"
#include "session/source/TableSourceOptions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// Connects a MySQL-dialect object factory to the test MariaDB. For the test's duration it installs
// that factory and a session data access object as the process-wide source factory and data
// access.
class LiveMysql : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterMysqlDBClasses();
        const ServerAddress s = mysql();
        // An assertion failure in SetUp stops the test before its body runs when no valid server
        // address is available.
        ASSERT_TRUE(s.valid()) << "the test MariaDB is not running";
        m_source = std::make_unique<TDBObjectFactory>(QStringLiteral("Mysql"));
        TUniConnection *c = m_source->Connection();
        c->SetServer(s.host);
        c->SetPort(s.port);
        c->SetUsername(s.user);
        c->SetPassword(s.password);
        c->SetDatabase(s.database);
        c->Connect();
        // The connection's database name is the schema that a new table source is expected to
        // report by default.
        m_schema = s.database;
        DBGlobalStore::SourceDBObjectFactory = m_source.get();
        // These globals point into this fixture's members. TearDown resets both to null, so no
        // later test sees them after the fixture is destroyed.
        ConvertGlobalStore::DataAccess = &m_access;
    }
    void TearDown() override {
        ConvertGlobalStore::DataAccess = nullptr;
        DBGlobalStore::SourceDBObjectFactory = nullptr;
    }
    // Runs a statement that returns no result set on the fixture's connection.
    void Exec(const QString &sql) {
        TUniQuery q(m_source->Connection());
        q.SetSQL(sql);
        q.Execute();
    }

    std::unique_ptr<TDBObjectFactory> m_source;
    TDBSessionDataAccess m_access;
    QString m_schema;
};

TEST_F(LiveMysql, LoadingASessionSamplesTheSourceTable) {
    // The table name contains both a space and a quote. It is backquoted in the DDL, and the
    // convert statement is expected to backquote it too.
    const QString table = QStringLiteral("sess it's");
    Exec("DROP TABLE IF EXISTS `sess it's`");
    Exec("CREATE TABLE `sess it's` (id int, name varchar(20), at datetime)");
    // Twelve rows are inserted, but loading keeps only the first 10 as preview rows.
    for (int i = 1; i <= 12; ++i)
        Exec(QStringLiteral("INSERT INTO `sess it's` VALUES (%1, 'n%1', '2024-01-02 03:04:05')")
                 .arg(i));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.uld"));
    auto session = NewSession(QStringLiteral("TableToTable"));
    auto &source = dynamic_cast<TTableSourceOptions &>(session->SourceSetOptions().SourceOptions());
    EXPECT_EQ(source.SchemaName(), m_schema); // the dictionary's default schema
    source.SetItemName(table);
    source.AllColumnNames = {"id", "name", "at"};
    // Selects the second column by its zero-based index 1. After loading, the reader column
    // indexes are {1} and the convert statement selects only `name`.
    source.AddColumn(1, "name");
    session->Save(path);

    // Loading fetches the source columns and preview rows through the globals set in SetUp.
    auto loaded = Factory().LoadSession(path);
    TSourceOptions &back = loaded->SourceSetOptions().SourceOptions();
    EXPECT_EQ(back.AllColumnNames, (QStringList{"id", "name", "at"}));
    ASSERT_EQ(back.PreviewRows.size(), 10);
    EXPECT_EQ(back.PreviewRows[0].value(1), "n1");
    EXPECT_TRUE(back.GetSourceName().endsWith(", Table: " + m_schema + ".sess it's"));
    back.PrepareConvert();
    EXPECT_EQ(back.ReaderColumnIndexes(), QList<int>{1});
    EXPECT_EQ(back.ConvertStatement(), "select `name` from `" + m_schema + "`.`sess it's`");
    EXPECT_TRUE(loaded->Equals(*session));
}

TEST_F(LiveMysql, ASessionOnAMissingTableFailsWithTheServerError) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.uld"));
    // This session file names only a table that does not exist. The load is expected to throw a
    // message that contains both the file path and the table name.
    WriteText(path, "[Load]\r\nSourceTable=sess_no_such_table\r\n");
    try {
        Factory().LoadSession(path);
        FAIL() << "loaded";
    } catch (const EVelmora &e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("sess_no_such_table")) << e.message().toStdString();
    }
}

} // namespace
} // namespace velmora::test

namespace velmora::test {
namespace {

// IsSampleSafeQuery receives the SQL text and a statement list. Here the list is "x" repeated, so
// it conveys only the statement count. A single SELECT passes, even with leading comments,
// parentheses or WITH. Another verb, a second statement, or INTO OUTFILE/DUMPFILE fails.
TEST(SampleSafeQuery, OnlyASingleSelectThatWritesNoFile) {
    const struct {
        const char *sql;
        int statements;
        bool safe;
    } cases[] = {
        {"select * from t", 1, true},
        {"  /* hi */ -- x\n (SELECT a FROM t)", 1, true},
        {"with c as (select 1) select * from c", 1, true},
        {"delete from t", 1, false},
        {"set @a = 1; select @a", 2, false},
        {"select * from t into outfile '/tmp/x'", 1, false},
        {"SELECT a INTO  DUMPFILE '/tmp/x' FROM t", 1, false},
        {"call p()", 1, false},
    };
    for (const auto &k : cases)
        EXPECT_EQ(TDBSessionDataAccess::IsSampleSafeQuery(QString::fromUtf8(k.sql),
                                                          QStringList(k.statements, "x")),
                  k.safe)
            << k.sql;
}

// The row count stays at 30 after both rejected calls, which shows that neither delete ran.
TEST_F(LiveMysql, SamplingAQueryNeverChangesTheSource) {
    Exec("DROP TABLE IF EXISTS sample_guard");
    Exec("CREATE TABLE sample_guard (id int) ENGINE=InnoDB");
    for (int i = 1; i <= 30; ++i)
        Exec(QStringLiteral("INSERT INTO sample_guard VALUES (%1)").arg(i));
    // Counts the rows on the same connection that the sampler uses.
    auto count = [&] {
        TUniQuery q(m_source->Connection());
        q.SetSQL("select count(*) from sample_guard");
        q.Open();
        const qint64 n = q.Field(0).AsLargeInt();
        q.Close();
        return n;
    };
    // Not a single SELECT: nothing runs.
    TSourceSample s = m_access.ReadSourceSample("Query", {}, {}, "delete from sample_guard", 10);
    EXPECT_TRUE(s.ColumnNames.isEmpty());
    s = m_access.ReadSourceSample("Query", {}, {},
                                  "delete from sample_guard; select 1 as one", 10);
    EXPECT_TRUE(s.ColumnNames.isEmpty());
    EXPECT_EQ(count(), 30);
    // A single SELECT is sampled: its first rows only.
    s = m_access.ReadSourceSample("Query", {}, {}, "select id, id * 2 as twice from sample_guard",
                                  10);
    EXPECT_EQ(s.ColumnNames, (QStringList{"id", "twice"}));
    // Only 10 of the 30 rows come back, and no transaction is left open on the connection.
    EXPECT_EQ(s.Rows.size(), 10);
    EXPECT_FALSE(m_source->Connection()->InTransaction());
}

} // namespace
} // namespace velmora::test
