// SQL Server logon: server, port, database and the authentication ("SQL Server
// Authentication" or "Windows Authentication") beside the common fields.
#pragma once

#include "db/DBLogonOption.h"

namespace velmora {

class TMsSqlDBLogonOption : public TDBLogonOption {
public:
    QString PasswordEnvironmentVariable() const override {
        return QStringLiteral("VELMORA_MSSQL_PASSWORD");
    }
    static inline const QString ServerAuthentication = QStringLiteral("SQL Server Authentication");
    static inline const QString WindowsAuthentication = QStringLiteral("Windows Authentication");

    const QString &Server() const { return m_server; }
    void SetServer(const QString &v) { m_server = v; }
    const QString &Port() const { return m_port; }
    void SetPort(const QString &v) { m_port = v; }
    const QString &Database() const { return m_database; }
    void SetDatabase(const QString &v) { m_database = v; }
    const QString &Authentication() const { return m_authentication; }
    void SetAuthentication(const QString &v) { m_authentication = v; }
    // Server authentication exactly for "SQL Server Authentication" and "server".
    bool IsServerAuthentication() const;

    bool Validate() override;
    void LoadFromParams(const QStringList &params) override;
    QString GetCmdLineParams() const override;
    void ReadFromConnection(const TUniConnection &connection) override;
    // Windows authentication hands no user name or password to the connection. The ODBC driver
    // comes from the user's setting (OdbcDriverSetting) when there is one.
    void ApplyToConnection(TUniConnection &connection) const override;
    // Value "MsSqlOdbcDriver" under Software\Halvorn\Velmora: a driver name ("ODBC Driver 18
    // for SQL Server") or library path; empty means the FreeTDS driver.
    static QString OdbcDriverSetting();
    QString GetDBType() const override { return QStringLiteral("SQL Server"); }

protected:
    void LoadDialectFromRegistry(QSettings &settings) override;
    void SaveDialectToRegistry(QSettings &settings) const override;
    void LoadDialectFromIni(const TIniFile &ini, const QString &section) override;
    void SaveDialectToIni(TIniFile &ini, const QString &section) const override;
    // Without server authentication no user name or password is stored.
    void SaveCredentialsToRegistry(QSettings &settings) const override;

private:
    QString m_server;
    QString m_port;
    QString m_database;
    QString m_authentication;
};

} // namespace velmora
