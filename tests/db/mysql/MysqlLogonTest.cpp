/*
 * Logs on through TDBLogon and TDBObjectFactory, both from a parameter list and from an ini file,
 * against a live server. It checks the raised packet limit, what gets logged, the connection
 * description, the failure messages and reconnection. Each test calls RegisterMysqlDBClasses
 * first, so that the name "Mysql" resolves to the MySQL classes.
 */
#include "MysqlTestSupport.h"
#include "base/log/Log.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "db/mysql/MysqlDBLogonOption.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {
// Builds key=value logon parameters from the test server's address, with the password passed in so
// that failing logons can reuse it.
QStringList params(const QString &password) {
    const ServerAddress s = mysql();
    return {"mysql_server=" + s.host,       "mysql_port=" + QString::number(s.port),
            "mysql_username=" + s.user,     "mysql_password=" + password,
            "mysql_database=" + s.database, "mysql_unicode=True"};
}
} // namespace

TEST(MysqlLogon, FromParametersRaisesThePacketLimitAndReconnects) {
    RegisterMysqlDBClasses();
    auto admin = mysqlConnection();
    // The global limit is set to 16 MiB, so the logon must raise the session value itself. The log
    // and the session variable both have to report 524288000.
    exec(*admin, "SET GLOBAL max_allowed_packet = 16777216");
    TMemoryLogAppender log;
    TLog::GlobalLogger()->AddAppender(&log);
    TDBObjectFactory factory("Mysql");
    EXPECT_TRUE(factory.Logon()->LogonFromParams(params(mysql().password)));
    TLog::GlobalLogger()->RemoveAppender(&log);
    EXPECT_TRUE(factory.IsConnected());
    EXPECT_TRUE(factory.ServerVersion().contains("MariaDB"));
    EXPECT_TRUE(log.Text().contains("set max_allowed_packet to 524288000"));
    EXPECT_FALSE(log.Text().contains(mysql().password));
    EXPECT_EQ(scalar(*factory.Connection(), "SELECT @@session.max_allowed_packet"), "524288000");
    // The description reads user@host:port:database.
    EXPECT_EQ(
        factory.Logon()->GetConnectionDescription(),
        QStringLiteral("%1@%2:%3:%4")
            .arg(mysql().user, mysql().host, QString::number(mysql().port), mysql().database));
    factory.Logon()->Logoff();
    EXPECT_FALSE(factory.IsConnected());
}

TEST(MysqlLogon, FailuresCarryTheServersMessage) {
    RegisterMysqlDBClasses();
    TDBLogon logon("Mysql");
    // A failed logon raises with a prefix that names the logon mode ("cmd" for parameters, "ini"
    // for ini files) and the database, followed by the server's own message.
    const QString message = messageOf([&] { logon.LogonFromParams(params("wrong")); });
    EXPECT_TRUE(message.startsWith("Can not via cmd login database velmora_test. Access denied "
                                   "for user 'velmora'"))
        << message.toStdString();

    // Ini logon, and an SSH logon that cannot open its tunnel never connects without it.
    const QString file = tempDir() + "/logon.uld";
    TMysqlDBLogonOption o;
    o.LoadFromParams(params(mysql().password));
    o.SaveToIni(file, "SourceDB");
    EXPECT_TRUE(logon.LogonFromIni(file, "SourceDB"));
    logon.Logoff();
    o.SetUseSSH(true);
    o.SSHOption().Host = "127.0.0.1";
    o.SSHOption().Port = 1; // nothing listens there
    o.SaveToIni(file, "SourceDB");
    const QString ssh = messageOf([&] { logon.LogonFromIni(file, "SourceDB"); });
    EXPECT_TRUE(ssh.startsWith("Can not via ini login database velmora_test. At SSH connect: "))
        << ssh.toStdString();
    EXPECT_FALSE(logon.IsConnected());
}

TEST(MysqlLogon, EnsureConnectedReconnectsALostConnection) {
    RegisterMysqlDBClasses();
    TDBLogon logon("Mysql");
    ASSERT_TRUE(logon.LogonFromParams(params(mysql().password)));
    const QString id = scalar(*logon.Connection(), "SELECT CONNECTION_ID()");
    auto admin = mysqlConnection();
    // The connection is killed from a second session, so the logon's connection is lost.
    // EnsureConnected then reconnects without calling the message callback and gets a new
    // connection id.
    exec(*admin, "KILL CONNECTION " + id);
    QString shown;
    EXPECT_TRUE(logon.EnsureConnected([&](const QString &m) { shown = m; }));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_NE(scalar(*logon.Connection(), "SELECT CONNECTION_ID()"), id);

    // With a wrong password in place, the reconnect after the kill fails. EnsureConnected returns
    // false and passes the server's message to the callback.
    logon.Connection()->SetPassword("wrong");
    exec(*admin, "KILL CONNECTION " + scalar(*logon.Connection(), "SELECT CONNECTION_ID()"));
    EXPECT_FALSE(logon.EnsureConnected([&](const QString &m) { shown = m; }));
    EXPECT_TRUE(shown.startsWith("Access denied")) << shown.toStdString();
}
