/*
 * Holds the connection settings and, while connected, the provider connection made for the named
 * provider. Every server call goes through Backend, which throws when none is held. Connect builds
 * a fresh backend and keeps it only after its own Connect succeeds, so a failed connect leaves the
 * object disconnected.
 */
#include "UniConnection.h"

#include "UniProvider.h"

namespace velmora {

namespace {
[[noreturn]] void notConnected() { throw EUniError(QStringLiteral("Connection is not connected")); }
} // namespace

TUniConnection::TUniConnection() = default;

TUniConnection::~TUniConnection() {
    try {
        Disconnect();
    } catch (...) {
        // Closing a broken connection must not escape a destructor.
    }
}

void TUniConnection::SetProviderName(const QString &name) {
    // A different provider drops the open connection, since it was made by the old provider. A
    // change in case alone keeps it, because names compare ignoring case.
    if (name.compare(m_providerName, Qt::CaseInsensitive) != 0)
        Disconnect();
    m_providerName = name;
}

QString TUniConnection::Database() const {
    if (m_backend && m_backend->IsConnected()) {
        const QString current = m_backend->CurrentDatabase();
        // An empty current database falls back to the configured one.
        if (!current.isEmpty())
            return current;
    }
    return m_settings.database;
}

void TUniConnection::SetDatabase(const QString &v) { m_settings.database = v; }

void TUniConnection::Connect() {
    if (Connected())
        return;
    auto backend = TUniProvider::CreateBackend(m_providerName);
    backend->Connect(m_settings);
    m_backend = std::move(backend);
}

void TUniConnection::Disconnect() {
    if (!m_backend)
        return;
    // The backend is taken out before its Disconnect runs, so even if that call throws the object
    // is left closed and a second Disconnect does nothing.
    auto backend = std::move(m_backend);
    backend->Disconnect();
}

bool TUniConnection::Connected() const { return m_backend && m_backend->IsConnected(); }

TProviderConnection &TUniConnection::Backend() const {
    if (!m_backend)
        notConnected();
    return *m_backend;
}

QString TUniConnection::ServerVersionFull() const { return Backend().ServerVersion(); }

void TUniConnection::StartTransaction() { Backend().StartTransaction(); }

void TUniConnection::Commit() { Backend().Commit(); }

void TUniConnection::Rollback() { Backend().Rollback(); }

int TUniConnection::TransactionCount() const { return InTransaction() ? 1 : 0; }

// Unlike ServerInTransaction, this does not throw when closed; it answers false.
bool TUniConnection::InTransaction() const { return m_backend && m_backend->InTransaction(); }

bool TUniConnection::ServerInTransaction() { return Backend().ServerInTransaction(); }

} // namespace velmora
