// A connection to one server through the provider named by ProviderName.
#pragma once

#include "ProviderBackend.h"

namespace velmora {

class TUniConnection {
public:
    TUniConnection();
    ~TUniConnection();

    bool LoginPrompt() const { return m_loginPrompt; }
    void SetLoginPrompt(bool v) { m_loginPrompt = v; }
    const QString &ProviderName() const { return m_providerName; }
    void SetProviderName(const QString &name);

    const QString &Server() const { return m_settings.server; }
    void SetServer(const QString &v) { m_settings.server = v; }
    int Port() const { return m_settings.port; }
    void SetPort(int v) { m_settings.port = v; }
    const QString &Username() const { return m_settings.username; }
    void SetUsername(const QString &v) { m_settings.username = v; }
    const QString &Password() const { return m_settings.password; }
    void SetPassword(const QString &v) { m_settings.password = v; }
    // The database named at connect time, or the current one while connected.
    QString Database() const;
    void SetDatabase(const QString &v);
    QMap<QString, QString> &SpecificOptions() { return m_settings.specificOptions; }
    const TConnectionSettings &Settings() const { return m_settings; }

    // Throws EUniError with the server's or driver's message.
    void Connect();
    void Disconnect();
    bool Connected() const;
    void SetConnected(bool connected) { connected ? Connect() : Disconnect(); }

    // Throws EUniError "Connection is not connected" when closed.
    QString ServerVersionFull() const;

    void StartTransaction();
    void Commit();
    void Rollback();
    // Open transactions (0 or 1: the default transaction).
    int TransactionCount() const;
    bool InTransaction() const;
    // Whether the server still has the transaction open (it may have rolled it back on an
    // error); throws "Connection is not connected" when closed.
    bool ServerInTransaction();

    // The open provider connection; throws "Connection is not connected" when closed.
    TProviderConnection &Backend() const;

private:
    bool m_loginPrompt = false;
    QString m_providerName;
    TConnectionSettings m_settings;
    std::unique_ptr<TProviderConnection> m_backend;
};

} // namespace velmora
