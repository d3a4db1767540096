/*
 * Works out which engine a side talks to and creates that engine's reader, writer and date parser
 * from class names built around the engine name. The connection used is the one set directly, or
 * else the DB object factory's. GetDBType maps that connection's provider name onto an engine
 * name, so each New... call follows the current connection.
 */
#include "DBConvertObjectFactory.h"

#include "db/DBObjectFactory.h"
#include "db/uni/UniConnection.h"
#include "formats/dates/DateFormatParser.h"

namespace velmora {

TUniConnection *TDBConvertObjectFactory::Connection() const {
    // A connection set directly wins over the DB object factory's; with neither of them, the
    // result is null.
    if (m_connection)
        return m_connection;
    return m_dbObjectFactory ? m_dbObjectFactory->Connection() : nullptr;
}

QString TDBConvertObjectFactory::GetDBType() const {
    TUniConnection *connection = Connection();
    if (!connection || connection->ProviderName().isEmpty())
        return m_dbTypeName;
    const QString provider = connection->ProviderName();
    // Rules are checked in order, by substring and ignoring case, and the first match wins: a
    // provider named "SQL Server" gives "MsSql". A provider that matches no rule is returned as it
    // stands.
    static const char *const rules[][2] = {{"postgres", "Postgres"},
                                           {"sql server", "MsSql"},
                                           {"mysql", "Mysql"},
                                           {"sqlite", "Sqlite"},
                                           {"dbf", "DBF"}};
    for (const auto &rule : rules)
        if (provider.contains(QLatin1String(rule[0]), Qt::CaseInsensitive))
            return QString::fromLatin1(rule[1]);
    return provider;
}

std::unique_ptr<TObject> TDBConvertObjectFactory::NewReader() const {
    const QString dbType = GetDBType();
    if (dbType == QLatin1String("DB2"))
        return TRttiUtil::CreateObject(QualifiedClassName(dbType + QStringLiteral("Reader")));
    return TRttiUtil::CreateObject(QualifiedClassName(QStringLiteral("UniDBReader")));
}

// Example: 0 or 70000 give 50; 200 stays 200.
int TDBConvertObjectFactory::ReaderFetchSize(int configuredReadBuffer) {
    return configuredReadBuffer <= 0 || configuredReadBuffer > 65535 ? 50 : configuredReadBuffer;
}

std::unique_ptr<TObject> TDBConvertObjectFactory::NewWriter() const {
    return TRttiUtil::CreateObject(QualifiedClassName(GetDBType() + QStringLiteral("Writer")));
}

std::unique_ptr<TDateFormatParser>
TDBConvertObjectFactory::NewDateFormatParser(const QString &dbType) const {
    return TRttiUtil::CreateObjectAs<TDateFormatParser>(
        QualifiedClassName(dbType + QStringLiteral("DateFormatParser")),
        QStringLiteral("TDateFormatParser"));
}

} // namespace velmora
