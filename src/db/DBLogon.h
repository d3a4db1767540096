// One side's logon: owns the connection, the SSH tunnel and the logon option, and performs
// the logons that do not go through a dialog.
#pragma once

#include "DBLogonOption.h"

#include <functional>
#include <memory>

namespace velmora {

class TUniConnection;
class TUniProvider;

class TDBLogon : public TObject {
public:
    // Makes the provider component, connection, tunnel and logon option of the DB type.
    // Throws "Can not find class type: ..." when the dialect is not registered.
    explicit TDBLogon(const QString &dbType);
    ~TDBLogon() override;

    const QString &DBType() const { return m_dbType; }
    TUniConnection *Connection() const { return m_connection.get(); }
    TDBLogonOption *LogonOption() const { return m_logonOption.get(); }
    TSSHConnection *SSHConnection() const { return m_sshConnection.get(); }
    TUniProvider *Provider() const { return m_provider.get(); }
    QString GetConnectionDescription() const;

    // Loads and applies the section, opens the tunnel when asked, connects, runs AfterConnect.
    // Throws "Can not via ini login database <db>. ..." on failure.
    bool LogonFromIni(const QString &fileName, const QString &section);
    // The same from name=value parameters, without a tunnel; "Can not via cmd login database".
    bool LogonFromParams(const QStringList &params);
    // The dialog's connect step: apply the option, tunnel when asked, connect, AfterConnect.
    // Throws the connect or tunnel error as it is.
    bool LogonWithOption();
    // After a successful dialog logon: save the profile under the description, remember it
    // as last used for role, log the description.
    void RememberLogon(const QString &role);
    void Logoff();
    bool IsConnected() const;
    // Only for MySQL connections.
    void SetDatabase(const QString &database);
    // Tests the connection with the helper's clock query and reconnects when it is gone; a
    // failed reconnect goes to showError (a message box in the windowed run).
    bool EnsureConnected(const std::function<void(const QString &)> &showError = {});

private:
    // Tunnel step: forwards to the connection's port and points the connection at it.
    void OpenTunnel();
    bool Connected();

    QString m_dbType;
    std::unique_ptr<TUniProvider> m_provider;
    std::unique_ptr<TUniConnection> m_connection;
    std::unique_ptr<TSSHConnection> m_sshConnection;
    std::unique_ptr<TDBLogonOption> m_logonOption;
};

} // namespace velmora
