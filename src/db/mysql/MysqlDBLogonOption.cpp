/*
 * Holds the MySQL logon fields (user, password, server, port, database and unicode flag) as
 * strings. It moves them between command-line parameters, a live connection, the settings store
 * and ini sections. The port becomes a number only when it is applied to a connection or saved to
 * settings, and falls back to 3306 when it does not parse. After a connection opens, AfterConnect
 * reads the server's max_allowed_packet, tries to raise it, and then reconnects.
 */
#include "MysqlDBLogonOption.h"

#include "base/log/Log.h"
#include "base/settings/IniFile.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"

#include <QSettings>

namespace velmora {

// Checks in the order user, password, server, port, and reports only the first empty one through
// m_validateMessage. The database may stay empty.
bool TMysqlDBLogonOption::Validate() {
    const std::pair<const QString *, const char *> checks[] = {
        {&m_userName, "Please enter Username."},
        {&m_password, "Please enter Password."},
        {&m_server, "Please enter Server (hostname or ip)."},
        {&m_port, "Please enter Port."}};
    for (const auto &[value, message] : checks) {
        if (value->isEmpty()) {
            m_validateMessage = QString::fromLatin1(message);
            return false;
        }
    }
    return true;
}

void TMysqlDBLogonOption::LoadFromParams(const QStringList &params) {
    // Each field passes both the mysql_-prefixed parameter name and the bare name to ParamValue.
    m_userName = ParamValue(params, QStringLiteral("mysql_username"), QStringLiteral("username"));
    m_password = ParamValue(params, QStringLiteral("mysql_password"), QStringLiteral("password"));
    // A password on the command line is visible to every local user: the environment may
    // carry it instead.
    if (m_password.isEmpty())
        m_password = qEnvironmentVariable(qPrintable(PasswordEnvironmentVariable()));
    m_server = ParamValue(params, QStringLiteral("mysql_server"), QStringLiteral("server"));
    m_database = ParamValue(params, QStringLiteral("mysql_database"), QStringLiteral("database"));
    m_port = ParamValue(params, QStringLiteral("mysql_port"), QStringLiteral("port"));
    // Lower-cased here. ApplyToConnection passes it on as the UseUnicode option, which the
    // provider compares to "True" without regard to case.
    m_useUnicode =
        ParamValue(params, QStringLiteral("mysql_unicode"), QStringLiteral("unicode")).toLower();
    // Parameters carry no tunnel: a flag left from an earlier ini logon must not stay.
    m_useSSH = false;
}

QString TMysqlDBLogonOption::GetCmdLineParams() const {
    // Writes the same mysql_-prefixed names that LoadFromParams reads first, so the output loads
    // back. The password is written as stored.
    return CmdLineParam(QStringLiteral("mysql_username"), m_userName) +
           CmdLineParam(QStringLiteral("mysql_password"), m_password) +
           CmdLineParam(QStringLiteral("mysql_server"), m_server) +
           CmdLineParam(QStringLiteral("mysql_database"), m_database) +
           CmdLineParam(QStringLiteral("mysql_port"), m_port) +
           CmdLineParam(QStringLiteral("mysql_unicode"), m_useUnicode);
}

void TMysqlDBLogonOption::ReadFromConnection(const TUniConnection &connection) {
    m_server = connection.Server();
    m_port = QString::number(connection.Port());
    m_userName = connection.Username();
    m_password = connection.Password();
    m_database = connection.Database();
    m_useUnicode = connection.Settings().specificOptions.value(QStringLiteral("UseUnicode"));
}

void TMysqlDBLogonOption::ApplyToConnection(TUniConnection &connection) const {
    connection.SetServer(m_server);
    bool ok = false;
    // The port text is trimmed before parsing, and anything that does not parse falls back to
    // 3306. For example, " 3307 " gives 3307 and "abc" or "" gives 3306.
    const int port = m_port.trimmed().toInt(&ok);
    connection.SetPort(ok ? port : 3306);
    connection.SetUsername(m_userName);
    connection.SetPassword(m_password);
    connection.SetDatabase(m_database);
    connection.SpecificOptions().insert(QStringLiteral("UseUnicode"), m_useUnicode);
}

void TMysqlDBLogonOption::ReadFromConnections(const TUniConnection &connection,
                                              const TSSHConnection &tunnel) {
    // The base call runs first; the test below reads m_useSSH as it stands afterwards.
    TDBLogonOption::ReadFromConnections(connection, tunnel);
    // Through a tunnel the connection's port is the local forwarded one.
    if (m_useSSH)
        m_port = QString::number(tunnel.DestPort());
}

void TMysqlDBLogonOption::AfterConnect(TUniConnection &connection) {
    TLogger *log = TLog::GlobalLogger();
    // Stays 0 when the query fails or returns no row. Zero is always below MaxAllowedPacket, so
    // the raise is then always attempted.
    qint64 value = 0;
    try {
        TUniQuery query(&connection);
        query.SetSQL(QStringLiteral("SHOW VARIABLES LIKE '%max_allowed_packet%'"));
        query.Open();
        // SHOW VARIABLES returns name and value pairs; the value is the second column, read as
        // text.
        if (!query.Eof() && query.FieldCount() > 1)
            value = query.Field(1).AsString().toLongLong();
        query.Close();
    } catch (const std::exception &) {
        value = 0;
    }
    // For example, a reported 67108864 leads to "set global max_allowed_packet = 524288000".
    // Changing a global variable can be refused, so a failure is only logged, together with the
    // value that was read.
    if (value < MaxAllowedPacket) {
        try {
            TUniQuery query(&connection);
            query.SetSQL(QStringLiteral("set global max_allowed_packet = ") +
                         QString::number(MaxAllowedPacket));
            query.Execute();
            log->debug(QStringLiteral("set max_allowed_packet to ") +
                       QString::number(MaxAllowedPacket));
        } catch (const std::exception &e) {
            log->debug(QStringLiteral("max_allowed_packet system value: ") +
                       QString::number(value));
            log->debug(QStringLiteral("max_allowed_packet set exception: ") + exceptionMessage(e));
        }
    }
    // Reconnects whether or not the value was changed, so the new session starts with the current
    // global value.
    try {
        connection.Disconnect();
        connection.Connect();
    } catch (const std::exception &e) {
        log->debug(QStringLiteral("reconnect after max_allowed_packet: ") + exceptionMessage(e));
    }
}

QString TMysqlDBLogonOption::GetConnectionDescription(const TUniConnection &connection) const {
    if (!m_useSSH)
        return TDBLogonOption::GetConnectionDescription(connection);
    QString s = QStringLiteral("SSH ") + connection.Username() + QLatin1Char('@') +
                m_sshOption.Host + QLatin1Char(':') + m_port + QLatin1Char(':') +
                connection.Database();
    // With no database the text ends in ':', which is removed. For example, "SSH app@gw:3306:"
    // becomes "SSH app@gw:3306".
    if (s.endsWith(QLatin1Char(':')))
        s.chop(1);
    return s;
}

void TMysqlDBLogonOption::LoadDialectFromRegistry(QSettings &s) {
    m_server = s.value(QStringLiteral("Server")).toString();
    // A missing Port entry reads as 3306; the number is kept as text like the other sources.
    m_port = QString::number(s.value(QStringLiteral("Port"), 3306).toInt());
    m_userName = s.value(QStringLiteral("Username")).toString();
    m_database = s.value(QStringLiteral("Database")).toString();
}

void TMysqlDBLogonOption::SaveDialectToRegistry(QSettings &s) const {
    s.setValue(QStringLiteral("Server"), m_server);
    bool ok = false;
    const int port = m_port.toInt(&ok);
    // The port is stored as a number, and as 3306 when its text does not parse.
    s.setValue(QStringLiteral("Port"), ok ? port : 3306);
    s.setValue(QStringLiteral("Database"), m_database);
}

void TMysqlDBLogonOption::LoadDialectFromIni(const TIniFile &ini, const QString &section) {
    m_server = ini.ReadString(section, QStringLiteral("Server"), QString());
    // The ini default is the text "3306"; the value is not checked here.
    m_port = ini.ReadString(section, QStringLiteral("Port"), QStringLiteral("3306"));
    m_userName = ini.ReadString(section, QStringLiteral("Username"), QString());
    m_database = ini.ReadString(section, QStringLiteral("Database"), QString());
}

void TMysqlDBLogonOption::SaveDialectToIni(TIniFile &ini, const QString &section) const {
    ini.WriteString(section, QStringLiteral("Server"), m_server);
    ini.WriteString(section, QStringLiteral("Port"), m_port);
    ini.WriteString(section, QStringLiteral("Username"), m_userName);
    ini.WriteString(section, QStringLiteral("Database"), m_database);
}

} // namespace velmora
