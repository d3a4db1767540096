/*
 * Runs one side's logon life cycle. The constructor builds the provider, connection, tunnel and
 * logon option from the DB type and hands the option the connection. Each logon path applies the
 * option to the connection and tunnel, opens the tunnel when asked, connects, and then runs the
 * option's after-connect step through Connected. Logoff, which the destructor also runs,
 * disconnects before it closes the tunnel. EnsureConnected probes the connection with the
 * dialect's clock query and reconnects once when the probe fails.
 */
#include "DBLogon.h"

#include "DBHelper.h"
#include "DBObjectFactory.h"
#include "base/log/Log.h"
#include "uni/UniConnection.h"
#include "uni/UniProvider.h"
#include "uni/UniQuery.h"

namespace velmora {

TDBLogon::TDBLogon(const QString &dbType) : m_dbType(dbType) {
    m_provider = TDBObjectFactory::CreateProvider(dbType);
    m_connection = TDBObjectFactory::CreateConnection(dbType);
    m_sshConnection = std::make_unique<TSSHConnection>();
    m_logonOption = TDBObjectFactory::CreateLogonOption(dbType);
    m_logonOption->SetConnection(m_connection.get());
}

TDBLogon::~TDBLogon() {
    try {
        Logoff();
    } catch (...) {
        // Closing a broken connection must not escape a destructor.
    }
}

QString TDBLogon::GetConnectionDescription() const {
    return m_logonOption->GetConnectionDescription(*m_connection);
}

void TDBLogon::OpenTunnel() {
    m_sshConnection->SetDestPort(m_connection->Port());
    m_sshConnection->Open();
    m_connection->SetServer(QStringLiteral("127.0.0.1"));
    m_connection->SetPort(m_sshConnection->LocalPort());
}

bool TDBLogon::Connected() {
    if (!m_connection->Connected())
        return false;
    m_logonOption->AfterConnect(*m_connection);
    // The after-connect step reconnects; a logon that lost its connection there is no logon.
    return m_connection->Connected();
}

bool TDBLogon::LogonFromIni(const QString &fileName, const QString &section) {
    m_logonOption->LoadFromIni(fileName, section);
    m_logonOption->ApplyToConnections(*m_connection, *m_sshConnection);
    // Built after ApplyToConnections, so the message names the database the option has just set.
    const QString prefix =
        QStringLiteral("Can not via ini login database ") + m_connection->Database();
    if (m_logonOption->UseSSH()) {
        try {
            OpenTunnel();
        } catch (const std::exception &e) {
            throw EVelmora(prefix + QStringLiteral(". At SSH connect: ") + exceptionMessage(e));
        }
    }
    try {
        m_connection->Connect();
    } catch (const std::exception &e) {
        throw EVelmora(prefix + QStringLiteral(". ") + exceptionMessage(e));
    }
    return Connected();
}

bool TDBLogon::LogonFromParams(const QStringList &params) {
    m_logonOption->LoadFromParams(params);
    m_logonOption->ApplyToConnections(*m_connection, *m_sshConnection);
    // UseSSH is not checked on this path, so no tunnel is opened.
    try {
        m_connection->Connect();
    } catch (const std::exception &e) {
        throw EVelmora(QStringLiteral("Can not via cmd login database ") +
                       m_connection->Database() + QStringLiteral(". ") + exceptionMessage(e));
    }
    return Connected();
}

bool TDBLogon::LogonWithOption() {
    m_logonOption->ApplyToConnections(*m_connection, *m_sshConnection);
    if (m_logonOption->UseSSH())
        OpenTunnel();
    m_connection->Connect();
    return Connected();
}

void TDBLogon::RememberLogon(const QString &role) {
    // Nothing is saved for a logon that did not end connected.
    if (!m_connection->Connected())
        return;
    const QString description = GetConnectionDescription();
    m_logonOption->SaveToRegistry(description);
    m_logonOption->SetLastProfile(role, description);
    TLog::GlobalLogger()->debug(m_logonOption->GetDescription());
}

void TDBLogon::Logoff() {
    m_connection->Disconnect();
    m_sshConnection->Close();
}

bool TDBLogon::IsConnected() const {
    return m_connection->Connected();
}

void TDBLogon::SetDatabase(const QString &database) {
    if (m_connection->ProviderName() != QLatin1String("MySQL"))
        return;
    if (m_connection->Connected()) {
        TUniQuery query(m_connection.get());
        // Example: database a`b gives the statement use `a``b`. The connection's database is set
        // below whether or not the statement ran.
        query.SetSQL(QStringLiteral("use `") +
                     QString(database).replace(u'`', QStringLiteral("``")) + QLatin1Char('`'));
        query.Execute();
    }
    m_connection->SetDatabase(database);
}

bool TDBLogon::EnsureConnected(const std::function<void(const QString &)> &showError) {
    bool connected = false;
    const QString clockSql =
        TDBObjectFactory::CreateHelper(m_connection->ProviderName())->GetClockSql();
    if (!clockSql.isEmpty()) {
        try {
            TUniQuery query(m_connection.get());
            query.SetFetchRows(1);
            query.SetSQL(clockSql);
            query.Open();
            connected = true;
        } catch (const std::exception &) {
            connected = false;
        }
    } else {
        // With no clock query, the connection's own Connected flag decides.
        connected = m_connection->Connected();
    }
    if (!connected) {
        try {
            // Disconnect comes first so that Connect starts from a closed state. When the
            // reconnect fails, the error goes to showError if one is given and is otherwise
            // dropped; the result below then reads false.
            m_connection->Disconnect();
            m_connection->Connect();
        } catch (const std::exception &e) {
            if (showError)
                showError(exceptionMessage(e));
        }
    }
    return m_connection->Connected();
}

} // namespace velmora
