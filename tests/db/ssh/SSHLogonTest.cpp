// A MySQL logon from a session file's logon section with use-SSH, through the test sshd.
#include "PortLock.h"
#include "TestServers.h"
#include "base/Exception.h"
#include "db/DBLogon.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "db/mysql/MysqlDBLogonOption.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace velmora;

namespace {

// Each test gets its own temporary directory, so the logon file and the known-hosts store never
// carry over from one test to the next.
class SSHLogonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Mysql logon classes must be registered before any TDBLogon("Mysql") is built.
        RegisterMysqlDBClasses();
        // Both servers are needed: the database is reached only through the tunnel that the SSH
        // server opens.
        ASSERT_TRUE(test::ssh().valid() && test::mysql().valid()) << "test servers not running";
        m_file = m_dir.filePath("logon.uld");
        m_knownHosts = m_dir.filePath("known_hosts");
    }

    // Writes the logon section; the database port is the MariaDB's, as seen on the SSH host.
    void writeSection(const QString &sshPassword) {
        const test::ServerAddress db = test::mysql();
        const test::ServerAddress ssh = test::ssh();
        TMysqlDBLogonOption o;
        // The database host and port are the MariaDB's as the SSH host sees them; the tunnel
        // forwards to them.
        o.LoadFromParams({"mysql_server=" + db.host, "mysql_port=" + QString::number(db.port),
                          "mysql_username=" + db.user, "mysql_password=" + db.password,
                          "mysql_database=" + db.database, "mysql_unicode=True"});
        o.SetUseSSH(true);
        o.SSHOption().Host = ssh.host;
        o.SSHOption().Port = ssh.port;
        o.SSHOption().UserName = ssh.user;
        o.SSHOption().Password = sshPassword;
        // Both tests read the section back by this name through LogonFromIni.
        o.SaveToIni(m_file, "SourceDB");
    }

    // Puts the test server's host key in this test's store and points the logon's tunnel at it.
    void trustServer(TDBLogon &logon) {
        QFile pub(test::serverSetting("SSH_HOSTKEY"));
        ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
        // A public-key file holds "type key comment". After simplified() and a split on spaces,
        // parts 0 and 1 are the key type and the key; value() gives an empty array if a part is
        // missing.
        const QList<QByteArray> parts = pub.readAll().simplified().split(' ');
        QFile store(m_knownHosts);
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        // Only the first two parts are written, after the entry name for this host and port, so
        // the store's line has no comment.
        store.write(TSSHKnownHosts::EntryName(test::ssh().host, test::ssh().port).toUtf8() + ' ' +
                    parts.value(0) + ' ' + parts.value(1) + '\n');
        // Without this the tunnel would check the host key against the default store, not this
        // test's file.
        logon.SSHConnection()->SetKnownHostsFile(m_knownHosts);
    }

    PortLock m_lock;
    QTemporaryDir m_dir;
    QString m_file;
    QString m_knownHosts;
};

TEST_F(SSHLogonTest, IniLogonReadsThroughTheTunnel) {
    writeSection(test::ssh().password);
    TDBLogon logon("Mysql");
    trustServer(logon);
    // LogonFromIni opens the tunnel first and then the database connection through it.
    ASSERT_TRUE(logon.LogonFromIni(m_file, "SourceDB"));

    TSSHConnection *tunnel = logon.SSHConnection();
    EXPECT_TRUE(tunnel->Connected());
    // The client connects to the tunnel's local end, not to the database host.
    EXPECT_EQ(logon.Connection()->Server(), "127.0.0.1");
    EXPECT_EQ(logon.Connection()->Port(), tunnel->LocalPort());
    EXPECT_EQ(tunnel->DestPort(), test::mysql().port);

    TUniQuery q(logon.Connection());
    q.SetSQL("SELECT table_name FROM information_schema.tables WHERE table_schema = "
             "'information_schema' AND table_name = 'TABLES'");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(0).AsString(), "TABLES");

    // Read back, the option names the tunnel and the database port, not the local one.
    TMysqlDBLogonOption back;
    // ReadFromConnections has to map the local forward back to the tunnel's destination port.
    back.ReadFromConnections(*logon.Connection(), *tunnel);
    EXPECT_TRUE(back.UseSSH());
    EXPECT_EQ(back.SSHOption().Host, test::ssh().host);
    EXPECT_EQ(logon.GetConnectionDescription(),
              QStringLiteral("SSH %1@%2:%3:%4")
                  .arg(test::mysql().user, test::ssh().host, QString::number(test::mysql().port),
                       test::mysql().database));

    // Logoff also closes the tunnel, which the pointer taken above still shows.
    logon.Logoff();
    EXPECT_FALSE(tunnel->Connected());
}

TEST_F(SSHLogonTest, FailuresAreWrappedWithTheSSHStep) {
    // A wrong SSH password fails at the SSH step, before any database logon.
    writeSection("not-the-password");
    TDBLogon logon("Mysql");
    trustServer(logon);
    QString message;
    try {
        logon.LogonFromIni(m_file, "SourceDB");
    } catch (const EVelmora &e) {
        message = e.message();
    }
    // The message names the section's database and the failed step, followed by the server's
    // reply.
    EXPECT_TRUE(message.startsWith("Can not via ini login database " + test::mysql().database +
                                   ". At SSH connect: Access denied"))
        << message.toStdString();
    EXPECT_FALSE(logon.IsConnected());

    // No confirmation in an unattended logon: an unknown key is refused.
    writeSection(test::ssh().password);
    // With the store gone, the server's key is unknown to the tunnel.
    QFile::remove(m_knownHosts);
    message.clear();
    try {
        logon.LogonFromIni(m_file, "SourceDB");
    } catch (const EVelmora &e) {
        message = e.message();
    }
    EXPECT_TRUE(message.contains("log on once interactively")) << message.toStdString();
    // The refusal does not create a store, so no key was accepted in passing.
    EXPECT_FALSE(QFile::exists(m_knownHosts));
}

} // namespace
