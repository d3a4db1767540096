// What is needed to open one database connection, and its three persistence forms: settings
// profiles (the logon dialogs), ini sections (session and batch files) and name=value
// parameter lists (command line).
#pragma once

#include "ssh/SSHConnection.h"

#include <QStringList>

class QSettings;

namespace velmora {

class TIniFile;
class TUniConnection;

class TLogonOption : public TObject {
public:
    const QString &Password() const { return m_password; }
    void SetPassword(const QString &v) { m_password = v; }
    bool SavePassword() const { return m_savePassword; }
    void SetSavePassword(bool v) { m_savePassword = v; }
    bool PasswordEncrypted() const { return m_passwordEncrypted; }
    // The message of the last failed Validate.
    const QString &ValidateMessage() const { return m_validateMessage; }
    // Handed as it is to the "UseUnicode" connection option ("True"/"False", "0", or the
    // lower-cased parameter value); saved as a boolean.
    const QString &UseUnicode() const { return m_useUnicode; }
    void SetUseUnicode(const QString &v) { m_useUnicode = v; }
    // The use-Unicode text read as a boolean: "true"/"1"/"-1" in any case; anything else false.
    bool UseUnicodeFlag() const;

protected:
    QString m_password;
    bool m_savePassword = false;
    bool m_passwordEncrypted = false;
    QString m_validateMessage;
    QString m_useUnicode;
};

class TDBLogonOption : public TLogonOption {
public:
    bool UseSSH() const { return m_useSSH; }
    void SetUseSSH(bool v) { m_useSSH = v; }
    TSSHConnectionOption &SSHOption() { return m_sshOption; }
    const TSSHConnectionOption &SSHOption() const { return m_sshOption; }
    const QString &UserName() const { return m_userName; }
    void SetUserName(const QString &v) { m_userName = v; }

    // "Software\Halvorn\" + key word + "List" (MysqlList, SqlServerList).
    virtual QString GetRegistryKey() const;
    // False with ValidateMessage set at the first missing value.
    virtual bool Validate() { return true; }
    // A missing profile leaves the fields as they were.
    virtual void LoadFromRegistry(const QString &profileName);
    virtual void SaveToRegistry(const QString &profileName);
    virtual void LoadFromIni(const QString &fileName, const QString &section);
    // Throws EInOutError when the file cannot be written.
    virtual void SaveToIni(const QString &fileName, const QString &section);
    virtual QString GetTitle() const { return GetDBType(); }
    // The environment variable that supplies the password when neither the parameters nor
    // the ini section give one (a password on a command line is visible to every local
    // user); empty when the dialect has none.
    virtual QString PasswordEnvironmentVariable() const { return QString(); }
    // From "name=value" entries; values are trimmed.
    virtual void LoadFromParams(const QStringList &params) = 0;
    // " name=\"value\"" for each prefixed parameter.
    virtual QString GetCmdLineParams() const = 0;
    // "DBType: %s, UseSSH: %s, UseUnicode: %s".
    virtual QString GetDescription() const;
    virtual void ReadFromConnection(const TUniConnection &connection) = 0;
    virtual void ApplyToConnection(TUniConnection &connection) const = 0;
    // "Mysql" or "SQL Server".
    virtual QString GetDBType() const = 0;
    virtual void ReadFromConnections(const TUniConnection &connection,
                                     const TSSHConnection &tunnel);
    virtual void ApplyToConnections(TUniConnection &connection, TSSHConnection &tunnel) const;
    virtual void SetConnection(TUniConnection *) {}
    // Runs once after every successful logon; MySQL raises max_allowed_packet.
    virtual void AfterConnect(TUniConnection &) {}
    // user@server:port:database, each part only when present.
    virtual QString GetConnectionDescription(const TUniConnection &connection) const;

    // Profile names under GetRegistryKey (decoded), and the last-used profile per role
    // ("Source", "Dest" or empty).
    QStringList ProfileNames() const;
    QString LastProfile(const QString &role) const;
    void SetLastProfile(const QString &role, const QString &profileName) const;
    // The settings key name of a profile: "\" written as "//".
    static QString EncodeProfileName(const QString &profileName);
    static QString DecodeProfileName(const QString &keyName);

protected:
    // Dialect keys of each store; the base handles the common and SSH keys.
    virtual void LoadDialectFromRegistry(QSettings &settings) = 0;
    virtual void SaveDialectToRegistry(QSettings &settings) const = 0;
    virtual void LoadDialectFromIni(const TIniFile &ini, const QString &section) = 0;
    virtual void SaveDialectToIni(TIniFile &ini, const QString &section) const = 0;
    // Registry writes of "Username"/"Password"/"Save Password"; SQL Server overrides for
    // Windows authentication.
    virtual void SaveCredentialsToRegistry(QSettings &settings) const;

    // The value of name in params, trimmed; empty when absent.
    static QString ParamValue(const QStringList &params, const QString &name);
    // The prefixed value, falling back to the bare name when the prefixed one is empty.
    static QString ParamValue(const QStringList &params, const QString &prefixed,
                              const QString &bare);
    static QString CmdLineParam(const QString &name, const QString &value);

    bool m_useSSH = false;
    TSSHConnectionOption m_sshOption;
    QString m_userName;
};

// Reads a settings value as the registry would give a boolean: missing is false.
bool ReadSettingsBool(const QSettings &settings, const QString &name);

} // namespace velmora
