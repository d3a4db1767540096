// The SQL Server helper and logon option: found by name, exact texts, safe quoting.
#include "TestServers.h"

#include "base/settings/Registry.h"
#include "db/DBObjectFactory.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mssql/MsSqlDBDictionary.h"
#include "db/mssql/MsSqlDBHelper.h"
#include "db/mssql/MsSqlDBLogonOption.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniProvider.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

class MsSqlDialect : public testing::Test {
protected:
    // The classes are registered once before any test of the suite runs, so the factory lookups by
    // provider name further down can find the SQL Server classes.
    static void SetUpTestSuite() { RegisterMsSqlDBClasses(); }
};

TEST_F(MsSqlDialect, ClassesAreFoundByAnySqlServerName) {
    // Each spelling differs in case or carries a trailing version, yet all must give the same
    // helper class; SCOPED_TRACE tags a failure with the spelling that caused it.
    for (const char *name : {"SQL Server", "MsSql", "microsoft sql server 2019"}) {
        SCOPED_TRACE(name);
        auto helper = TDBObjectFactory::CreateHelper(QString::fromUtf8(name));
        EXPECT_EQ(helper->ClassName(), QStringLiteral("TMsSqlDBHelper"));
    }
    EXPECT_EQ(TDBObjectFactory::CreateLogonOption(QStringLiteral("MsSql"))->ClassName(),
              QStringLiteral("TMsSqlDBLogonOption"));
    // The provider is looked up as "MsSql" but reports its own name "SQL Server", which is also
    // the name the dictionary lookup below goes by.
    EXPECT_EQ(TDBObjectFactory::CreateProvider(QStringLiteral("MsSql"))->ProviderName(),
              QStringLiteral("SQL Server"));
    // The dictionary is chosen from a connection's provider name rather than from a string, so a
    // bare connection that has only its provider name set is enough; it is never connected here.
    TUniConnection c;
    c.SetProviderName(QStringLiteral("SQL Server"));
    EXPECT_EQ(TDBObjectFactory::CreateDictionary(&c)->ClassName(),
              QStringLiteral("TMsSqlDBDictionary"));
}

TEST_F(MsSqlDialect, HelperTexts) {
    TMsSqlDBHelper h;
    // A name already in brackets comes back as it is, and a plain name with a blank is wrapped in
    // one pair of brackets.
    EXPECT_EQ(h.QuoteName(QStringLiteral("[x]")), QStringLiteral("[x]"));
    EXPECT_EQ(h.QuoteName(QStringLiteral("Order Date")), QStringLiteral("[Order Date]"));
    // A name holding "]" cannot end its own quoting.
    EXPECT_EQ(h.QuoteName(QStringLiteral("a]; drop table t--")),
              QStringLiteral("[a]]; drop table t--]"));
    // "[a]b]" is not taken as already quoted, because its inner "]" is unpaired: each "]" is
    // doubled to give "[a]]b]]", and the whole is then wrapped, giving "[[a]]b]]]".
    EXPECT_EQ(h.QuoteName(QStringLiteral("[a]b]")), QStringLiteral("[[a]]b]]]"));
    // Only the single quote is doubled; the backslash passes through unchanged, since T-SQL string
    // literals give a backslash no escape meaning.
    EXPECT_EQ(h.EscapeString(QStringLiteral("O'Brien\\x")), QStringLiteral("O''Brien\\x"));
    // The schema is trimmed before it is quoted, so " dbo " becomes [dbo], and the two quoted
    // parts are joined by a dot.
    EXPECT_EQ(h.GetQualifiedName(QStringLiteral(" dbo "), QStringLiteral("t")),
              QStringLiteral("[dbo].[t]"));
    // The row cap is written as "top N" straight after the leading select keyword.
    EXPECT_EQ(h.GetLimitSql(QStringLiteral("select * from t"), 10),
              QStringLiteral("select top 10 * from t"));
    EXPECT_EQ(h.GetLimitSql(QStringLiteral("SELECT a from t"), 5), QStringLiteral("select top 5"));
    // A parameter bound to a column of a given type is wrapped as convert(type,:name), and the
    // placeholder keeps its colon prefix.
    EXPECT_EQ(h.GetParamExpr(QStringLiteral("p_a_0"), QStringLiteral("datetime")),
              QStringLiteral("convert(datetime,:p_a_0)"));
    EXPECT_EQ(h.GetCommitInterval(), 100);
    // The clock is read with getdate(); since no string-to-date function is needed, asking for one
    // for a date-time type gives an empty string.
    EXPECT_EQ(h.GetClockSql(), QStringLiteral("select getdate()"));
    EXPECT_FALSE(h.NeedStringToDateFunction());
    EXPECT_EQ(h.GetStringToDateFunction(ftDateTime), QString());
}

// A password may come from the environment instead of the command line; a parameter wins.
TEST_F(MsSqlDialect, PasswordFromTheEnvironment) {
    // The variable is set before LoadFromParams so the option can find it when the parameters
    // carry no password, and it is removed at the end so later tests do not pick it up.
    qputenv("VELMORA_MSSQL_PASSWORD", "from-env");
    TMsSqlDBLogonOption o;
    o.LoadFromParams({QStringLiteral("mssql_server=h"), QStringLiteral("username=u"),
                      QStringLiteral("mssql_auth=server")});
    TUniConnection conn;
    // The password only becomes visible once ApplyToConnection copies the option's values onto the
    // connection.
    o.ApplyToConnection(conn);
    EXPECT_EQ(conn.Password(), QStringLiteral("from-env"));
    // The same option object is loaded again while the variable is still set, so the explicit
    // password=given shows that a parameter overrides the environment.
    o.LoadFromParams({QStringLiteral("mssql_server=h"), QStringLiteral("username=u"),
                      QStringLiteral("password=given"), QStringLiteral("mssql_auth=server")});
    o.ApplyToConnection(conn);
    EXPECT_EQ(conn.Password(), QStringLiteral("given"));
    qunsetenv("VELMORA_MSSQL_PASSWORD");
}

TEST_F(MsSqlDialect, UpsertStatement) {
    TMsSqlDBHelper h;
    // Column i of the list gets the placeholder ":p<i>", so id gives :p0 and name gives :p1; the
    // key's :p0 is used again in the existence check and in the update's where clause.
    const auto value = [](int i) { return QStringLiteral(":p%1").arg(i); };
    // The statement is an if-not-exists insert with an else update, with lines ended by CRLF and
    // indented by tabs; the key column is left out of the set list.
    EXPECT_EQ(h.GetUpsertSql(QStringLiteral("dbo"), QStringLiteral("t"), value,
                             {QStringLiteral("id"), QStringLiteral("name")}, QStringLiteral("id")),
              QStringLiteral("if not exists (select 1 from [dbo].[t] where [id]=:p0)\r\n"
                             "\tinsert into [dbo].[t] ([id],[name]) values (:p0,:p1)\r\n"
                             "else\r\n"
                             "\tupdate [dbo].[t] set [name]=:p1 where [id]=:p0"));
    // Only the key written: nothing to update when the row exists.
    EXPECT_EQ(h.GetUpsertSql(QStringLiteral("dbo"), QStringLiteral("t"), value,
                             {QStringLiteral("id")}, QStringLiteral("id")),
              QStringLiteral("if not exists (select 1 from [dbo].[t] where [id]=:p0)\r\n"
                             "\tinsert into [dbo].[t] ([id]) values (:p0)"));
}

TEST_F(MsSqlDialect, ServerVersionNumber) {
    // Of these three texts, only the banner of the 2000 release maps to a year; the newer banner
    // and the text of an unrelated server both give 0.
    EXPECT_EQ(TMsSqlDBDictionary::ParseServerVersion(
                  QStringLiteral("Microsoft SQL Server  2000 - 8.00.2039 (Intel X86) May  3 2005")),
              2000);
    EXPECT_EQ(TMsSqlDBDictionary::ParseServerVersion(
                  QStringLiteral("Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)")),
              0);
    EXPECT_EQ(TMsSqlDBDictionary::ParseServerVersion(QStringLiteral("10.11.6-MariaDB")), 0);
}

// Parameter lists: the kind of authentication is compared without regard to case.
TEST_F(MsSqlDialect, AuthenticationFromParameters) {
    // Each case pairs a raw authentication parameter with whether server authentication is
    // expected; the cases use both the mssql_auth and the auth keys, in different spellings.
    struct Case {
        const char *param;
        bool server;
    };
    for (const Case &c :
         {Case{"mssql_auth=Server", true}, Case{"mssql_auth=SQL Server Authentication", true},
          Case{"auth=SQL Server Authentication", true},
          Case{"auth=Windows Authentication", false}}) {
        TMsSqlDBLogonOption o;
        // The server value is padded with blanks and is read back trimmed as "host"; no port is
        // given, so the 1433 checked below is the option's default.
        o.LoadFromParams({QStringLiteral("mssql_server= host "), QStringLiteral("username=u"),
                          QStringLiteral("mssql_password=p"), QString::fromUtf8(c.param)});
        TUniConnection conn;
        o.ApplyToConnection(conn);
        // The trace is opened only after apply, so it labels just the expectations that follow
        // with the parameter being tested.
        SCOPED_TRACE(c.param);
        EXPECT_EQ(conn.Server(), QStringLiteral("host"));
        EXPECT_EQ(conn.Port(), 1433);
        // The kind of authentication reaches the connection as the specific option
        // "Authentication", holding auServer or auWindows.
        EXPECT_EQ(conn.SpecificOptions().value(QStringLiteral("Authentication")),
                  c.server ? QStringLiteral("auServer") : QStringLiteral("auWindows"));
        // Windows authentication never carries the SQL login's credentials.
        EXPECT_EQ(conn.Username(), c.server ? QStringLiteral("u") : QString());
        EXPECT_EQ(conn.Password(), c.server ? QStringLiteral("p") : QString());
    }
}

TEST_F(MsSqlDialect, LogonOptionTextsAndValidation) {
    TMsSqlDBLogonOption o;
    EXPECT_FALSE(o.Validate());
    EXPECT_EQ(o.ValidateMessage(), QStringLiteral("Please choose Server."));
    o.SetServer(QStringLiteral("srv\\inst"));
    EXPECT_FALSE(o.Validate());
    EXPECT_EQ(o.ValidateMessage(), QStringLiteral("Please choose Database."));
    o.SetDatabase(QStringLiteral("db"));
    EXPECT_FALSE(o.Validate());
    EXPECT_EQ(o.ValidateMessage(), QStringLiteral("Please choose Authentication."));
    o.SetAuthentication(TMsSqlDBLogonOption::ServerAuthentication);
    EXPECT_TRUE(o.Validate());
    o.SetUserName(QStringLiteral("sa"));
    o.SetPassword(QStringLiteral("pw"));
    o.SetPort(QStringLiteral("1433"));
    // Each value is double-quoted and follows a leading blank, in a fixed order of user name,
    // password, server, port, database and authentication; server authentication is written in its
    // long form, which LoadFromParams accepts again, and the instance backslash stays single.
    EXPECT_EQ(
        o.GetCmdLineParams(),
        QStringLiteral(" mssql_username=\"sa\" mssql_password=\"pw\" mssql_server=\"srv\\inst\""
                       " mssql_port=\"1433\" mssql_database=\"db\""
                       " mssql_auth=\"SQL Server Authentication\""));
    EXPECT_EQ(o.GetRegistryKey(), QStringLiteral("Software\\Halvorn\\SqlServerList"));

    TUniConnection conn;
    o.ApplyToConnection(conn);
    // The port on the connection is cleared to 0 before it is read back, and ReadFromConnection
    // then gives "1433", so a zero port reads as the default rather than as "0".
    conn.SetPort(0);
    TMsSqlDBLogonOption back;
    back.ReadFromConnection(conn);
    EXPECT_EQ(back.Port(), QStringLiteral("1433"));
    EXPECT_EQ(back.Authentication(), TMsSqlDBLogonOption::ServerAuthentication);
    EXPECT_EQ(back.Server(), QStringLiteral("srv\\inst"));
}

TEST_F(MsSqlDialect, DriverComesFromTheUserSetting) {
    TMsSqlDBLogonOption o;
    o.SetServer(QStringLiteral("srv"));
    TUniConnection plain;
    o.ApplyToConnection(plain);
    // Without the user setting, the Driver key is missing entirely rather than present but empty.
    EXPECT_FALSE(plain.SpecificOptions().contains(QStringLiteral("Driver")));
    // ASSERT_TRUE stops the test if the settings key cannot be opened, so setValue below is never
    // called on a null object.
    auto settings = OpenRegKey(QStringLiteral("Software\\Halvorn\\Velmora"));
    ASSERT_TRUE(settings);
    settings->setValue(QStringLiteral("MsSqlOdbcDriver"),
                       QStringLiteral("ODBC Driver 18 for SQL Server"));
    // The same option object, applied again after the write, picks up the driver, so the setting
    // is read when the option is applied and not when it is built.
    settings->sync();
    TUniConnection chosen;
    o.ApplyToConnection(chosen);
    EXPECT_EQ(chosen.SpecificOptions().value(QStringLiteral("Driver")),
              QStringLiteral("ODBC Driver 18 for SQL Server"));
    // The value is removed so that later tests apply options without a driver; EXPECT failures do
    // not end the test early, so this line still runs after one.
    settings->remove(QStringLiteral("MsSqlOdbcDriver"));
}

TEST_F(MsSqlDialect, IniAndRegistryPersistence) {
    const QString file = test::tempDir() + QStringLiteral("/logon.ini");
    // The file is removed first so SaveToIni starts from nothing and keys from an earlier run
    // cannot be read back.
    QFile::remove(file);
    TMsSqlDBLogonOption o;
    o.SetServer(QStringLiteral("srv"));
    o.SetDatabase(QStringLiteral("db"));
    o.SetAuthentication(TMsSqlDBLogonOption::WindowsAuthentication);
    o.SetUserName(QStringLiteral("someone"));
    o.SetPassword(QStringLiteral("secret"));
    o.SetSavePassword(true);
    // SavePassword is on, so the password is written and read back even though the authentication
    // is Windows.
    o.SaveToIni(file, QStringLiteral("TargetDB"));
    TMsSqlDBLogonOption back;
    back.LoadFromIni(file, QStringLiteral("TargetDB"));
    EXPECT_EQ(back.Server(), QStringLiteral("srv"));
    EXPECT_EQ(back.Authentication(), TMsSqlDBLogonOption::WindowsAuthentication);
    EXPECT_EQ(back.Password(), QStringLiteral("secret"));

    QFile f(file);
    // The file is rewritten by hand with a section that has no Port entry; loading it gives
    // "1433", so a missing port falls back to the default.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[TargetDB]\nServer=other\nDatabase=db\n");
    f.close();
    TMsSqlDBLogonOption noPort;
    noPort.LoadFromIni(file, QStringLiteral("TargetDB"));
    EXPECT_EQ(noPort.Port(), QStringLiteral("1433"));

    // A Windows-authentication profile keeps no user name or password.
    o.SaveToRegistry(QStringLiteral("someone@srv\\inst"));
    // The profile was saved from the same object with SavePassword on, yet it loads with no user
    // name, no password and SavePassword off; only the server survives.
    TMsSqlDBLogonOption profile;
    profile.LoadFromRegistry(QStringLiteral("someone@srv\\inst"));
    EXPECT_EQ(profile.Server(), QStringLiteral("srv"));
    EXPECT_EQ(profile.UserName(), QString());
    EXPECT_EQ(profile.Password(), QString());
    EXPECT_FALSE(profile.SavePassword());
    // The profile name, with its "@" and backslash, is listed exactly as it was saved.
    EXPECT_TRUE(profile.ProfileNames().contains(QStringLiteral("someone@srv\\inst")));
}

} // namespace
