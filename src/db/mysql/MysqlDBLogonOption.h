// MySQL logon: server, port and database beside the common fields; raises the server's
// max_allowed_packet after connecting.
#pragma once

#include "db/DBLogonOption.h"

namespace velmora {

class TMysqlDBLogonOption : public TDBLogonOption {
public:
    QString PasswordEnvironmentVariable() const override {
        return QStringLiteral("VELMORA_MYSQL_PASSWORD");
    }
    const QString &Server() const { return m_server; }
    void SetServer(const QString &v) { m_server = v; }
    const QString &Database() const { return m_database; }
    void SetDatabase(const QString &v) { m_database = v; }
    const QString &Port() const { return m_port; }
    void SetPort(const QString &v) { m_port = v; }

    bool Validate() override;
    void LoadFromParams(const QStringList &params) override;
    QString GetCmdLineParams() const override;
    void ReadFromConnection(const TUniConnection &connection) override;
    void ApplyToConnection(TUniConnection &connection) const override;
    QString GetDBType() const override { return QStringLiteral("Mysql"); }
    void ReadFromConnections(const TUniConnection &connection,
                             const TSSHConnection &tunnel) override;
    // Raises max_allowed_packet to 500 MB when lower (errors logged, never raised), then
    // reconnects so the session sees the global value.
    void AfterConnect(TUniConnection &connection) override;
    QString GetConnectionDescription(const TUniConnection &connection) const override;

    static constexpr int MaxAllowedPacket = 524288000;

protected:
    void LoadDialectFromRegistry(QSettings &settings) override;
    void SaveDialectToRegistry(QSettings &settings) const override;
    void LoadDialectFromIni(const TIniFile &ini, const QString &section) override;
    void SaveDialectToIni(TIniFile &ini, const QString &section) const override;

private:
    QString m_server;
    QString m_database;
    QString m_port;
};

} // namespace velmora
