/*
 * Builds the per-dialect objects from a DB type name. Name helpers map free-form type text to a
 * normalized word, a provider name and a provider class name, and the static Create functions use
 * them to make connections, helpers, logon options, dictionaries and provider components. An
 * instance owns one side's logon, a dictionary and a SQL executor; the dictionary and executor are
 * bound to the logon's connection.
 */
#include "DBObjectFactory.h"

#include "DBDictionary.h"
#include "DBHelper.h"
#include "DBLogon.h"
#include "DBLogonOption.h"
#include "SqlExecutor.h"
#include "uni/UniConnection.h"
#include "uni/UniProvider.h"

namespace velmora {

TDBObjectFactory::TDBObjectFactory(QString dbTypeName) : m_dbTypeName(std::move(dbTypeName)) {
    m_logon = CreateLogon(m_dbTypeName);
    // The dictionary and executor keep a pointer to the connection the logon owns, so the logon
    // has to exist first.
    m_dictionary = CreateDictionary(m_logon->Connection());
    m_executor = std::make_unique<TUniSqlExecutor>();
    m_executor->SetConnection(m_logon->Connection());
}

TDBObjectFactory::~TDBObjectFactory() {
    // Reset in reverse order, so the executor and dictionary go before the logon whose connection
    // they point to.
    m_executor.reset();
    m_dictionary.reset();
    m_logon.reset();
}

TUniConnection *TDBObjectFactory::Connection() const {
    return m_logon ? m_logon->Connection() : nullptr;
}

bool TDBObjectFactory::IsConnected() const {
    return m_logon && m_logon->IsConnected();
}

QString TDBObjectFactory::ServerVersion() const {
    return IsConnected() ? Connection()->ServerVersionFull() : QString();
}

QString TDBObjectFactory::NormalizeName(const QString &name) {
    // Matches substrings of the lower-cased name in a fixed order, so "SQL Server" gives "MsSql".
    // Text that matches none comes back unchanged, not lower-cased.
    const QString n = name.toLower();
    if (n.contains(QLatin1String("postgres")))
        return QStringLiteral("Postgres");
    if (n.contains(QLatin1String("sql server")))
        return QStringLiteral("MsSql");
    if (n.contains(QLatin1String("mysql")))
        return QStringLiteral("Mysql");
    if (n.contains(QLatin1String("sqlite")))
        return QStringLiteral("Sqlite");
    if (n.contains(QLatin1String("dbf")))
        return QStringLiteral("DBF");
    return name;
}

QString TDBObjectFactory::QualifiedName(const QString &name, const QString &suffix) {
    // Example: ("Mysql", "DBHelper") gives "UMysqlDBHelper.TMysqlDBHelper".
    return QStringLiteral("U") + name + suffix + QStringLiteral(".T") + name + suffix;
}

QString TDBObjectFactory::ProviderNameOf(const QString &name) {
    const QString n = NormalizeName(name);
    if (n == QLatin1String("MsSql"))
        return QStringLiteral("SQL Server");
    if (n == QLatin1String("Mysql"))
        return QStringLiteral("MySQL");
    if (n == QLatin1String("Postgres"))
        return QStringLiteral("PostgreSQL");
    if (n == QLatin1String("Sqlite"))
        return QStringLiteral("SQLite");
    // Text not matched above falls through as the normalized name, for example "DBF".
    return n;
}

QString TDBObjectFactory::ProviderClassName(const QString &name) {
    QString x = NormalizeName(name);
    if (x == QLatin1String("Postgres"))
        x = QStringLiteral("PostgreSQL");
    else if (x == QLatin1String("Mysql"))
        x = QStringLiteral("MySQL");
    else if (x == QLatin1String("MsSql"))
        x = QStringLiteral("SQLServer");
    else if (x == QLatin1String("Sqlite"))
        x = QStringLiteral("SQLite");
    else if (x == QLatin1String("Dbf"))
        x = QStringLiteral("DBF");
    // Example: "SQL Server" normalizes to "MsSql", becomes "SQLServer" and yields
    // "SQLServerUniProvider.TSQLServerUniProvider".
    return x + QStringLiteral("UniProvider.T") + x + QStringLiteral("UniProvider");
}

std::unique_ptr<TUniConnection> TDBObjectFactory::CreateConnection(const QString &name) {
    auto connection = std::make_unique<TUniConnection>();
    // The login prompt is turned off so that connecting never stops to ask for credentials.
    connection->SetLoginPrompt(false);
    connection->SetProviderName(ProviderNameOf(name));
    return connection;
}

std::unique_ptr<TDBDictionary> TDBObjectFactory::CreateDictionary(TUniConnection *connection) {
    // The lookup uses the connection's provider name (for example "MySQL"), so the connection must
    // already have one, which CreateConnection sets.
    auto dictionary = CreateFamilyObject<TDBDictionary>(connection->ProviderName(),
                                                        QStringLiteral("DBDictionary"),
                                                        QStringLiteral("TDBDictionary"));
    dictionary->SetConnection(connection);
    return dictionary;
}

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateHelper(const QString &name) {
    return CreateFamilyObject<TDBHelper>(name, QStringLiteral("DBHelper"),
                                         QStringLiteral("TDBHelper"));
}

std::unique_ptr<TDBLogonOption> TDBObjectFactory::CreateLogonOption(const QString &name) {
    return CreateFamilyObject<TDBLogonOption>(name, QStringLiteral("DBLogonOption"),
                                              QStringLiteral("TDBLogonOption"));
}

std::unique_ptr<TUniProvider> TDBObjectFactory::CreateProvider(const QString &name) {
    // Created with no owner component, so the returned unique_ptr is its only owner.
    return std::unique_ptr<TUniProvider>(TRttiUtil::CreateComponentAs<TUniProvider>(
        ProviderClassName(name), nullptr, QStringLiteral("TUniProvider")));
}

std::unique_ptr<TDBLogon> TDBObjectFactory::CreateLogon(const QString &name) {
    return std::make_unique<TDBLogon>(name);
}

} // namespace velmora
