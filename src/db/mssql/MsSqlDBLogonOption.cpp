/*
 * Carries the SQL Server logon settings between command-line parameters, the registry, INI
 * sections and a TUniConnection. The loaders fill the four dialect fields along with the inherited
 * user name and password. ApplyToConnection turns the authentication text into the connection's
 * "auServer" or "auWindows" option, and ReadFromConnection maps it back. 1433 stands in for a port
 * of 0 from the connection, for a port that does not parse when applied, and for an INI section
 * without a Port. The driver choice is not kept in the option: it is read from the registry on
 * each apply.
 */
#include "MsSqlDBLogonOption.h"

#include "base/settings/IniFile.h"
#include "base/settings/Registry.h"
#include "db/uni/UniConnection.h"

#include <QSettings>

namespace velmora {

bool TMsSqlDBLogonOption::IsServerAuthentication() const {
    // "mssql_auth" arrives lower-cased: compared without regard to case, so that
    // "SQL Server Authentication" keeps selecting the server's own logins.
    return m_authentication.compare(ServerAuthentication, Qt::CaseInsensitive) == 0 ||
           m_authentication.compare(QLatin1String("server"), Qt::CaseInsensitive) == 0;
}

bool TMsSqlDBLogonOption::Validate() {
    // The fields are checked in this order, so the message names the first empty one. User name
    // and password are not required here.
    const std::pair<const QString *, const char *> checks[] = {
        {&m_server, "Please choose Server."},
        {&m_database, "Please choose Database."},
        {&m_authentication, "Please choose Authentication."}};
    for (const auto &[value, message] : checks) {
        if (value->isEmpty()) {
            m_validateMessage = QString::fromLatin1(message);
            return false;
        }
    }
    return true;
}

void TMsSqlDBLogonOption::LoadFromParams(const QStringList &params) {
    m_userName = ParamValue(params, QStringLiteral("mssql_username"), QStringLiteral("username"));
    m_password = ParamValue(params, QStringLiteral("mssql_password"), QStringLiteral("password"));
    // A password on the command line is visible to every local user: the environment may
    // carry it instead.
    if (m_password.isEmpty())
        m_password = qEnvironmentVariable(qPrintable(PasswordEnvironmentVariable()));
    m_server = ParamValue(params, QStringLiteral("mssql_server"), QStringLiteral("server"));
    m_port = ParamValue(params, QStringLiteral("mssql_port"), QStringLiteral("port"));
    m_database = ParamValue(params, QStringLiteral("mssql_database"), QStringLiteral("database"));
    // Only the prefixed name is lower-cased; the bare "auth" keeps its letter case.
    m_authentication = ParamValue(params, QStringLiteral("mssql_auth")).toLower();
    // Only when the prefixed value is empty is the bare "auth" parameter used, and it is taken
    // unchanged.
    if (m_authentication.isEmpty())
        m_authentication = ParamValue(params, QStringLiteral("auth"));
}

// Every field is written under its prefixed name, which LoadFromParams looks up first, and the
// password is part of the text.
QString TMsSqlDBLogonOption::GetCmdLineParams() const {
    return CmdLineParam(QStringLiteral("mssql_username"), m_userName) +
           CmdLineParam(QStringLiteral("mssql_password"), m_password) +
           CmdLineParam(QStringLiteral("mssql_server"), m_server) +
           CmdLineParam(QStringLiteral("mssql_port"), m_port) +
           CmdLineParam(QStringLiteral("mssql_database"), m_database) +
           CmdLineParam(QStringLiteral("mssql_auth"), m_authentication);
}

void TMsSqlDBLogonOption::ReadFromConnection(const TUniConnection &connection) {
    m_server = connection.Server();
    // A port of 0 on the connection is shown as the default 1433.
    m_port = connection.Port() == 0 ? QStringLiteral("1433") : QString::number(connection.Port());
    m_database = connection.Database();
    m_userName = connection.Username();
    m_password = connection.Password();
    const QString auth =
        connection.Settings().specificOptions.value(QStringLiteral("Authentication"));
    // Any value other than "auServer", including a missing one, reads back as Windows
    // authentication.
    m_authentication =
        auth == QLatin1String("auServer") ? ServerAuthentication : WindowsAuthentication;
}

void TMsSqlDBLogonOption::ApplyToConnection(TUniConnection &connection) const {
    connection.SetServer(m_server);
    bool ok = false;
    // The text is trimmed before parsing: " 1500 " gives 1500, while "" or "abc" fail and give
    // 1433.
    const int port = m_port.trimmed().toInt(&ok);
    connection.SetPort(ok ? port : 1433);
    connection.SetDatabase(m_database);
    const bool server = IsServerAuthentication();
    connection.SpecificOptions().insert(QStringLiteral("Authentication"),
                                        server ? QStringLiteral("auServer")
                                               : QStringLiteral("auWindows"));
    // The fields are cleared rather than left alone, so credentials from an earlier server logon
    // do not stay on the connection.
    connection.SetUsername(server ? m_userName : QString());
    connection.SetPassword(server ? m_password : QString());
    const QString driver = OdbcDriverSetting();
    // An empty setting leaves any Driver option already on the connection in place.
    if (!driver.isEmpty())
        connection.SpecificOptions().insert(QStringLiteral("Driver"), driver);
}

QString TMsSqlDBLogonOption::OdbcDriverSetting() {
    // The key is opened on every call, so a changed setting takes effect at the next
    // ApplyToConnection. A key that cannot be opened gives an empty name.
    auto settings = OpenRegKey(QStringLiteral("Software\\Halvorn\\Velmora"));
    return settings ? settings->value(QStringLiteral("MsSqlOdbcDriver")).toString().trimmed()
                    : QString();
}

void TMsSqlDBLogonOption::LoadDialectFromRegistry(QSettings &s) {
    // The user name is read back from the value SaveCredentialsToRegistry writes under the same
    // key; the password is not touched here.
    m_server = s.value(QStringLiteral("Server")).toString();
    m_port = s.value(QStringLiteral("Port")).toString();
    m_authentication = s.value(QStringLiteral("Authentication")).toString();
    m_userName = s.value(QStringLiteral("Username")).toString();
    m_database = s.value(QStringLiteral("Database")).toString();
}

void TMsSqlDBLogonOption::SaveDialectToRegistry(QSettings &s) const {
    // Username and password are left to SaveCredentialsToRegistry.
    s.setValue(QStringLiteral("Server"), m_server);
    s.setValue(QStringLiteral("Port"), m_port);
    s.setValue(QStringLiteral("Authentication"), m_authentication);
    s.setValue(QStringLiteral("Database"), m_database);
}

void TMsSqlDBLogonOption::SaveCredentialsToRegistry(QSettings &s) const {
    // This is an exact comparison, so "server" or another letter case takes the branch below,
    // which turns saving off and stores empty credentials.
    if (m_authentication == ServerAuthentication) {
        TDBLogonOption::SaveCredentialsToRegistry(s);
        return;
    }
    s.setValue(QStringLiteral("Save Password"), false);
    s.setValue(QStringLiteral("Username"), QString());
    s.setValue(QStringLiteral("Password"), QString());
}

void TMsSqlDBLogonOption::LoadDialectFromIni(const TIniFile &ini, const QString &section) {
    m_server = ini.ReadString(section, QStringLiteral("Server"), QString());
    // Unlike the registry loader, a missing Port here defaults to "1433".
    m_port = ini.ReadString(section, QStringLiteral("Port"), QStringLiteral("1433"));
    m_authentication = ini.ReadString(section, QStringLiteral("Authentication"), QString());
    m_userName = ini.ReadString(section, QStringLiteral("Username"), QString());
    m_database = ini.ReadString(section, QStringLiteral("Database"), QString());
}

// The INI form keeps the user name with the dialect fields but never writes the password.
void TMsSqlDBLogonOption::SaveDialectToIni(TIniFile &ini, const QString &section) const {
    ini.WriteString(section, QStringLiteral("Server"), m_server);
    ini.WriteString(section, QStringLiteral("Port"), m_port);
    ini.WriteString(section, QStringLiteral("Authentication"), m_authentication);
    ini.WriteString(section, QStringLiteral("Username"), m_userName);
    ini.WriteString(section, QStringLiteral("Database"), m_database);
}

} // namespace velmora
