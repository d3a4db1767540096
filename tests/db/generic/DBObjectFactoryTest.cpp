#include "db/DBObjectFactory.h"
#include "db/DBDictionary.h"
#include "db/DBHelper.h"
#include "db/DBLogon.h"
#include "db/SqlExecutor.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "db/uni/UniConnection.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {
// Returns the EVelmora message or a marker when nothing is thrown, so tests compare error texts
// directly. Other exception types pass through.
QString messageOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const EVelmora &e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}
// Derives from TObject only, so registering it under a helper's qualified name forces the
// factory's cast to fail.
class TNotAHelper : public TObject {};
} // namespace

TEST(DBObjectFactory, NamesNormaliseAndCompose) {
    // Matching ignores case and extra words: "microsoft sql SERVER 2019" gives MsSql. Keys already
    // normalised map to themselves, and an unknown "Oracle" passes through.
    const std::pair<const char *, const char *> names[] = {
        {"SQL Server", "MsSql"},    {"microsoft sql SERVER 2019", "MsSql"},
        {"MySQL", "Mysql"},         {"mysql", "Mysql"},
        {"PostgreSQL", "Postgres"}, {"SQLite", "Sqlite"},
        {"dbf files", "DBF"},       {"MsSql", "MsSql"},
        {"Oracle", "Oracle"}};
    for (auto [in, out] : names)
        EXPECT_EQ(TDBObjectFactory::NormalizeName(in), out) << in;
    // A key and a kind compose as "U<key><kind>.T<key><kind>".
    EXPECT_EQ(TDBObjectFactory::QualifiedName("MsSql", "TableCreator"),
              "UMsSqlTableCreator.TMsSqlTableCreator");
    EXPECT_EQ(TDBObjectFactory::ProviderNameOf("MsSql"), "SQL Server");
    EXPECT_EQ(TDBObjectFactory::ProviderNameOf("Mysql"), "MySQL");
    EXPECT_EQ(TDBObjectFactory::ProviderNameOf("Sqlite"), "SQLite");
    EXPECT_EQ(TDBObjectFactory::ProviderClassName("Mysql"), "MySQLUniProvider.TMySQLUniProvider");
    EXPECT_EQ(TDBObjectFactory::ProviderClassName("SQL Server"),
              "SQLServerUniProvider.TSQLServerUniProvider");
}

TEST(DBObjectFactory, CreatesRegisteredClassesAndNamesTheMissingOnes) {
    // Registration must come before creation; two tests each call it, so a repeat call is
    // accepted.
    RegisterMysqlDBClasses();
    EXPECT_EQ(TDBObjectFactory::CreateHelper("MySQL")->ClassName(), "TMysqlDBHelper");
    EXPECT_EQ(TDBObjectFactory::CreateLogonOption("mysql")->ClassName(), "TMysqlDBLogonOption");
    auto connection = TDBObjectFactory::CreateConnection("Mysql");
    EXPECT_EQ(connection->ProviderName(), "MySQL");
    EXPECT_FALSE(connection->LoginPrompt());
    auto dictionary = TDBObjectFactory::CreateDictionary(connection.get());
    EXPECT_EQ(dictionary->ClassName(), "TMysqlDBDictionary");
    EXPECT_EQ(dictionary->Connection(), connection.get());
    ASSERT_NE(dictionary->Helper(), nullptr);

    EXPECT_EQ(messageOf([] { TDBObjectFactory::CreateHelper("Oracle"); }),
              "Can not find class type: UOracleDBHelper.TOracleDBHelper");
    EXPECT_EQ(messageOf([] { TDBObjectFactory::CreateHelper(""); }),
              "Can not find class type: UDBHelper.TDBHelper");
    // The bogus name resolves to a class, so the failure moves from lookup to the cast, and the
    // message names the real type.
    TRttiUtil::RegisterClass<TNotAHelper>("UBogusDBHelper.TBogusDBHelper");
    EXPECT_EQ(messageOf([] { TDBObjectFactory::CreateHelper("Bogus"); }),
              "Cast Error: TObject to TDBHelper, Real type: TNotAHelper");
}

TEST(DBObjectFactory, OwnsOneSideAndReportsItsState) {
    RegisterMysqlDBClasses();
    TDBObjectFactory factory("Mysql");
    EXPECT_EQ(factory.DBTypeName(), "Mysql");
    ASSERT_NE(factory.Logon(), nullptr);
    EXPECT_EQ(factory.Connection(), factory.Logon()->Connection());
    EXPECT_EQ(factory.Dictionary()->Connection(), factory.Connection());
    EXPECT_EQ(factory.Executor()->Connection(), factory.Connection());
    EXPECT_FALSE(factory.IsConnected());
    EXPECT_EQ(factory.ServerVersion(), "");
    // The constructor builds the connection at once, so a missing provider class fails
    // construction itself.
    EXPECT_EQ(messageOf([] { TDBObjectFactory f("Oracle"); }),
              "Can not find class type: OracleUniProvider.TOracleUniProvider");
}
