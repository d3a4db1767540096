/*
 * Moves a logon option between its stores. Profiles are settings groups under the dialect's
 * registry key, and their names are encoded twice: a backslash becomes "//", then "%" and "/" are
 * escaped for the group name. Each load and save handles the shared password, Unicode and SSH keys
 * and passes the dialect's own keys to the Load/SaveDialect hooks. Passwords are decrypted on load
 * only when the stored encrypted flag is set, and they are written encrypted or empty.
 * ReadFromConnections and ApplyToConnections copy values between the option and a live connection
 * and tunnel.
 */
#include "DBLogonOption.h"

#include "PasswordScrambler.h"
#include "base/settings/IniFile.h"
#include "base/settings/Registry.h"
#include "uni/UniConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace velmora {

namespace {

// Settings groups treat "/" as a separator, so the stored key name escapes it (and "%").
QString toSettingsGroup(const QString &keyName) {
    QString s = keyName;
    // "%" is escaped before "/" so that the "%" the slash escape adds is not escaped again; "a/b"
    // becomes "a%2Fb" and "50%" becomes "50%25".
    s.replace(QLatin1Char('%'), QLatin1String("%25"));
    s.replace(QLatin1Char('/'), QLatin1String("%2F"));
    return s;
}

QString fromSettingsGroup(const QString &group) {
    QString s = group;
    // The steps run in reverse order. "%2F" is undone first, in any case, so "a%252Fb" (the
    // encoding of "a%2Fb") keeps its "%25" until the second step and comes back as "a%2Fb".
    s.replace(QLatin1String("%2F"), QLatin1String("/"), Qt::CaseInsensitive);
    s.replace(QLatin1String("%25"), QLatin1String("%"));
    return s;
}

QString decryptStored(bool encrypted, const QString &text) {
    // An empty stored password stays empty even when it is flagged as encrypted.
    return encrypted && !text.isEmpty() ? DecryptPassword(text) : text;
}

QString boolText(bool v) {
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

QString expandFileName(const QString &fileName) {
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

bool ReadSettingsBool(const QSettings &settings, const QString &name) {
    if (!settings.contains(name))
        return false;
    const QVariant v = settings.value(name);
    // Accepts "true" in any case and with any surrounding spaces, or any integer text other than
    // zero ("-1" and "1" are true, "0" is false). Any other text, such as "yes", reads as false.
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true"))
        return true;
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n != 0;
}

bool TLogonOption::UseUnicodeFlag() const {
    const QString t = m_useUnicode.trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("-1");
}

QString TDBLogonOption::GetRegistryKey() const {
    // Two dialect names are shortened for the key word; any other DB type text is used as it is.
    QString word = GetDBType();
    if (word == QLatin1String("SQL Server"))
        word = QStringLiteral("SqlServer");
    else if (word == QLatin1String("PostgreSQL"))
        word = QStringLiteral("Postgres");
    return QStringLiteral("Software\\Halvorn\\") + word + QStringLiteral("List");
}

QString TDBLogonOption::EncodeProfileName(const QString &profileName) {
    QString s = profileName;
    // Example: "srv\inst" is stored as "srv//inst".
    return s.replace(QLatin1Char('\\'), QLatin1String("//"));
}

QString TDBLogonOption::DecodeProfileName(const QString &keyName) {
    QString s = keyName;
    s.replace(QLatin1String("//"), QLatin1String("\\"));
    // Both "//" and the "_$slash$_" marker decode to a backslash, so either spelling in a key name
    // gives the same profile name.
    s.replace(QLatin1String("_$slash$_"), QLatin1String("\\"));
    return s;
}

QStringList TDBLogonOption::ProfileNames() const {
    QStringList names;
    auto settings = OpenRegKey(GetRegistryKey());
    if (!settings)
        return names;
    for (const QString &group : settings->childGroups()) {
        const QString keyName = fromSettingsGroup(group);
        // The "LastTime" group is not a profile and is left out of the list.
        if (keyName != QLatin1String("LastTime"))
            names.append(DecodeProfileName(keyName));
    }
    return names;
}

QString TDBLogonOption::LastProfile(const QString &role) const {
    auto settings = OpenRegKey(GetRegistryKey());
    if (!settings)
        return QString();
    // The value name is "Last" + role + "Server", for example "LastSourceServer"; an empty role
    // gives "LastServer".
    return settings->value(QStringLiteral("Last") + role + QStringLiteral("Server")).toString();
}

void TDBLogonOption::SetLastProfile(const QString &role, const QString &profileName) const {
    if (auto settings = OpenRegKey(GetRegistryKey()))
        settings->setValue(QStringLiteral("Last") + role + QStringLiteral("Server"), profileName);
}

void TDBLogonOption::LoadFromRegistry(const QString &profileName) {
    auto settings = OpenRegKey(GetRegistryKey());
    const QString group = toSettingsGroup(EncodeProfileName(profileName));
    // A missing key or group returns before any field is touched.
    if (!settings || !settings->childGroups().contains(group))
        return;
    settings->beginGroup(group);
    QSettings &s = *settings;
    m_savePassword = ReadSettingsBool(s, QStringLiteral("Save Password"));
    m_passwordEncrypted = ReadSettingsBool(s, QStringLiteral("PasswordEncrypted"));
    m_password = decryptStored(m_passwordEncrypted, s.value(QStringLiteral("Password")).toString());
    // An absent key leaves the text "0", and a present one gives "True" or "False", so
    // UseUnicodeFlag reads false for an absent key.
    m_useUnicode = s.contains(QStringLiteral("UseUnicode"))
                       ? boolText(ReadSettingsBool(s, QStringLiteral("UseUnicode")))
                       : QStringLiteral("0");
    m_useSSH = ReadSettingsBool(s, QStringLiteral("UseSSH"));
    LoadDialectFromRegistry(s);
    // SSH keys are read only when UseSSH is set; otherwise the SSH fields keep their earlier
    // values, and the port falls back to 22 when its key is missing.
    if (m_useSSH) {
        m_sshOption.Host = s.value(QStringLiteral("SSHHost")).toString();
        m_sshOption.Port = s.value(QStringLiteral("SSHPort"), 22).toInt();
        m_sshOption.UserName = s.value(QStringLiteral("SSHUserName")).toString();
        m_sshOption.SavePassword = ReadSettingsBool(s, QStringLiteral("SSHSavePassword"));
        m_sshOption.PasswordEncrypted = ReadSettingsBool(s, QStringLiteral("SSHPasswordEncrypted"));
        m_sshOption.Password = decryptStored(m_sshOption.PasswordEncrypted,
                                             s.value(QStringLiteral("SSHPassword")).toString());
    }
}

void TDBLogonOption::SaveCredentialsToRegistry(QSettings &s) const {
    s.setValue(QStringLiteral("Save Password"), m_savePassword);
    s.setValue(QStringLiteral("Username"), m_userName);
    // The password is written encrypted only when it is to be saved and is not empty; otherwise an
    // empty value replaces any stored one.
    s.setValue(QStringLiteral("Password"),
               m_savePassword && !m_password.isEmpty() ? EncryptPassword(m_password) : QString());
}

void TDBLogonOption::SaveToRegistry(const QString &profileName) {
    auto settings = OpenRegKey(GetRegistryKey());
    if (!settings)
        return;
    settings->beginGroup(toSettingsGroup(EncodeProfileName(profileName)));
    QSettings &s = *settings;
    SaveCredentialsToRegistry(s);
    // Always flagged true, because every password written here is either encrypted or empty, and
    // decryptStored leaves empty text alone.
    s.setValue(QStringLiteral("PasswordEncrypted"), true);
    s.setValue(QStringLiteral("UseUnicode"), UseUnicodeFlag());
    s.setValue(QStringLiteral("UseSSH"), m_useSSH);
    SaveDialectToRegistry(s);
    if (m_useSSH) {
        s.setValue(QStringLiteral("SSHHost"), m_sshOption.Host);
        s.setValue(QStringLiteral("SSHPort"), m_sshOption.Port);
        s.setValue(QStringLiteral("SSHUserName"), m_sshOption.UserName);
        s.setValue(QStringLiteral("SSHSavePassword"), m_sshOption.SavePassword);
        s.setValue(QStringLiteral("SSHPasswordEncrypted"), true);
        s.setValue(QStringLiteral("SSHPassword"),
                   m_sshOption.SavePassword && !m_sshOption.Password.isEmpty()
                       ? EncryptPassword(m_sshOption.Password)
                       : QString());
    }
    s.sync();
}

void TDBLogonOption::LoadFromIni(const QString &fileName, const QString &section) {
    TMyIniFile ini(expandFileName(fileName));
    m_savePassword = ini.ReadBool(section, QStringLiteral("SavePassword"), false);
    m_passwordEncrypted = ini.ReadBool(section, QStringLiteral("PasswordEncrypted"), false);
    m_password = decryptStored(m_passwordEncrypted,
                               ini.ReadString(section, QStringLiteral("Password"), QString()));
    // The environment variable is used only when the section gives no password and the dialect
    // names a variable.
    if (m_password.isEmpty() && !PasswordEnvironmentVariable().isEmpty())
        m_password = qEnvironmentVariable(qPrintable(PasswordEnvironmentVariable()));
    m_useUnicode = boolText(ini.ReadBool(section, QStringLiteral("UseUnicode"), false));
    m_useSSH = ini.ReadBool(section, QStringLiteral("UseSSH"), false);
    LoadDialectFromIni(ini, section);
    if (m_useSSH) {
        m_sshOption.Host = ini.ReadString(section, QStringLiteral("SSHHost"), QString());
        m_sshOption.Port = ini.ReadInteger(section, QStringLiteral("SSHPort"), 22);
        m_sshOption.UserName = ini.ReadString(section, QStringLiteral("SSHUserName"), QString());
        m_sshOption.SavePassword = ini.ReadBool(section, QStringLiteral("SSHSavePassword"), false);
        m_sshOption.PasswordEncrypted =
            ini.ReadBool(section, QStringLiteral("SSHPasswordEncrypted"), false);
        m_sshOption.Password =
            decryptStored(m_sshOption.PasswordEncrypted,
                          ini.ReadString(section, QStringLiteral("SSHPassword"), QString()));
    }
}

void TDBLogonOption::SaveToIni(const QString &fileName, const QString &section) {
    TIniFile ini(expandFileName(fileName));
    ini.WriteBool(section, QStringLiteral("SavePassword"), m_savePassword);
    ini.WriteBool(section, QStringLiteral("PasswordEncrypted"), true);
    // The password is written encrypted whenever it is not empty, with SavePassword stored beside
    // it; the SSH password below follows the same rule.
    ini.WriteString(section, QStringLiteral("Password"),
                    m_password.isEmpty() ? QString() : EncryptPassword(m_password));
    ini.WriteBool(section, QStringLiteral("UseUnicode"), UseUnicodeFlag());
    ini.WriteBool(section, QStringLiteral("UseSSH"), m_useSSH);
    // The DBType key is written only in the ini form; the registry form has no such key.
    ini.WriteString(section, QStringLiteral("DBType"), GetDBType());
    SaveDialectToIni(ini, section);
    if (m_useSSH) {
        ini.WriteString(section, QStringLiteral("SSHHost"), m_sshOption.Host);
        ini.WriteInteger(section, QStringLiteral("SSHPort"), m_sshOption.Port);
        ini.WriteString(section, QStringLiteral("SSHUserName"), m_sshOption.UserName);
        ini.WriteBool(section, QStringLiteral("SSHSavePassword"), m_sshOption.SavePassword);
        ini.WriteBool(section, QStringLiteral("SSHPasswordEncrypted"), true);
        ini.WriteString(section, QStringLiteral("SSHPassword"),
                        m_sshOption.Password.isEmpty() ? QString()
                                                       : EncryptPassword(m_sshOption.Password));
    }
    // Nothing reaches the file until this call, which the header says throws EInOutError when the
    // file cannot be written.
    ini.UpdateFile();
}

QString TDBLogonOption::GetDescription() const {
    return QStringLiteral("DBType: %1, UseSSH: %2, UseUnicode: %3")
        .arg(GetDBType(), m_useSSH ? QStringLiteral("-1") : QStringLiteral("0"), m_useUnicode);
}

void TDBLogonOption::ReadFromConnections(const TUniConnection &connection,
                                         const TSSHConnection &tunnel) {
    // UseSSH follows whether the tunnel channel is connected right now. Only host, port, user and
    // password are copied, not the SSH save-password flags.
    m_useSSH = tunnel.ChannelConnected();
    const TSSHConnectionOption &t = tunnel.Option();
    m_sshOption.Host = t.Host;
    m_sshOption.Port = t.Port;
    m_sshOption.UserName = t.UserName;
    m_sshOption.Password = t.Password;
    ReadFromConnection(connection);
}

void TDBLogonOption::ApplyToConnections(TUniConnection &connection, TSSHConnection &tunnel) const {
    // The whole SSH option goes to the tunnel even when UseSSH is off; the callers decide whether
    // the tunnel is opened.
    tunnel.SetOption(m_sshOption);
    ApplyToConnection(connection);
}

QString TDBLogonOption::GetConnectionDescription(const TUniConnection &connection) const {
    QString s;
    if (!connection.Username().isEmpty())
        s += connection.Username() + QLatin1Char('@');
    if (!connection.Server().isEmpty())
        s += connection.Server() + QLatin1Char(':');
    if (connection.Port() > 0)
        s += QString::number(connection.Port()) + QLatin1Char(':');
    s += connection.Database();
    // Example: user "sa", server "db1", port 1433 and database "sales" give "sa@db1:1433:sales".
    // With an empty database the trailing ":" is chopped, giving "sa@db1:1433", and a port of zero
    // or less is left out.
    if (s.endsWith(QLatin1Char(':')))
        s.chop(1);
    return s;
}

QString TDBLogonOption::ParamValue(const QStringList &params, const QString &name) {
    for (const QString &p : params) {
        const int eq = p.indexOf(QLatin1Char('='));
        // An entry needs "=" after at least one character. The name is trimmed and compared
        // without regard to case, and the first match wins; for example, " Server = db1 " looked
        // up as "server" gives "db1".
        if (eq > 0 && p.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return p.mid(eq + 1).trimmed();
    }
    return QString();
}

QString TDBLogonOption::ParamValue(const QStringList &params, const QString &prefixed,
                                   const QString &bare) {
    const QString v = ParamValue(params, prefixed);
    // An empty prefixed value counts as absent, so a blank prefixed entry still falls back to the
    // bare name.
    return v.isEmpty() ? ParamValue(params, bare) : v;
}

QString TDBLogonOption::CmdLineParam(const QString &name, const QString &value) {
    // Example: ("Server", "db1") gives  Server="db1" with a leading space, so the results can be
    // concatenated.
    return QLatin1Char(' ') + name + QStringLiteral("=\"") + value + QLatin1Char('"');
}

} // namespace velmora
