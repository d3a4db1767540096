#include "DBSessionDataAccess.h"

#include "ConvertGlobalStore.h"
#include "db/DBDictionary.h"
#include "db/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/uni/UniQuery.h"

namespace velmora {

namespace {

TDBDictionary *dictionaryOf(TDBObjectFactory *factory) {
    return factory ? factory->Dictionary() : nullptr;
}

QString defaultSchema(TDBObjectFactory *factory) {
    TDBDictionary *dictionary = dictionaryOf(factory);
    if (!dictionary)
        return QString();
    if (!dictionary->CurrentSchema().isEmpty())
        return dictionary->CurrentSchema();
    return dictionary->GetDefaultSchema();
}

QString logonDescription(TDBObjectFactory *factory) {
    if (!factory || !factory->Logon() || !factory->Logon()->LogonOption())
        return QString();
    return factory->Logon()->LogonOption()->GetDescription();
}

QString databaseName(TDBObjectFactory *factory) {
    TDBDictionary *dictionary = dictionaryOf(factory);
    return dictionary ? dictionary->Database() : QString();
}

TDBObjectFactory *source() {
    return DBGlobalStore::SourceDBObjectFactory;
}
TDBObjectFactory *dest() {
    return DBGlobalStore::DestDBObjectFactory;
}

} // namespace

QString TDBSessionDataAccess::SourceDefaultSchema() {
    return defaultSchema(source());
}

QStringList TDBSessionDataAccess::SourceTables(const QString &schema) {
    TDBDictionary *dictionary = dictionaryOf(source());
    return dictionary ? dictionary->GetTables(schema) : QStringList();
}

QStringList TDBSessionDataAccess::SourceViews(const QString &schema) {
    TDBDictionary *dictionary = dictionaryOf(source());
    return dictionary ? dictionary->GetViews(schema) : QStringList();
}

QString TDBSessionDataAccess::SourceLogonDescription() {
    return logonDescription(source());
}

QString TDBSessionDataAccess::SourceDatabaseName() {
    return databaseName(source());
}

QString TDBSessionDataAccess::SourceQualifiedName(const QString &schema, const QString &table) {
    TDBDictionary *dictionary = dictionaryOf(source());
    return dictionary ? dictionary->Helper()->GetQualifiedName(schema, table) : table;
}

QString TDBSessionDataAccess::SourceColumnList(const QStringList &columns) {
    TDBDictionary *dictionary = dictionaryOf(source());
    return dictionary ? dictionary->Helper()->JoinQuotedNames(columns)
                      : columns.join(QLatin1Char(','));
}

TSourceSample TDBSessionDataAccess::ReadSourceSample(const QString &, const QString &,
                                                     const QString &, const QString &statement,
                                                     int maxRows) {
    TSourceSample sample;
    TDBObjectFactory *factory = source();
    if (!factory || statement.trimmed().isEmpty())
        return sample;
    TUniQuery query(factory->Connection());
    query.SetFetchRows(maxRows);
    query.SetSQL(statement);
    query.Open();
    for (int i = 0; i < query.FieldCount(); ++i)
        sample.ColumnNames.append(query.Field(i).FieldName());
    while (!query.Eof() && sample.Rows.size() < maxRows) {
        QStringList row;
        for (int i = 0; i < query.FieldCount(); ++i)
            row.append(query.Field(i).AsString());
        sample.Rows.append(row);
        query.Next();
    }
    query.Close();
    return sample;
}

QString TDBSessionDataAccess::DestDefaultSchema() {
    return defaultSchema(dest());
}

QStringList TDBSessionDataAccess::DestTables(const QString &schema) {
    TDBDictionary *dictionary = dictionaryOf(dest());
    return dictionary ? dictionary->GetTables(schema) : QStringList();
}

QString TDBSessionDataAccess::DestLogonDescription() {
    return logonDescription(dest());
}

QString TDBSessionDataAccess::DestDatabaseName() {
    return databaseName(dest());
}

bool TDBSessionDataAccess::IsDateTypeText(const QString &dbType) {
    const QString type = dbType.trimmed().toLower();
    return type.contains(QLatin1String("date")) ||
           (type.startsWith(QLatin1String("time")) && !type.startsWith(QLatin1String("timestamp")));
}

QList<TSessionFieldDesc> TDBSessionDataAccess::DestTableFields(const QString &schema,
                                                               const QString &table) {
    QList<TSessionFieldDesc> fields;
    TDBDictionary *dictionary = dictionaryOf(dest());
    if (!dictionary)
        return fields;
    const TNameValueList types = dictionary->GetDBFieldTypes(schema, table);
    for (int i = 0; i < types.Count(); ++i)
        fields.append(
            {types.Name(i), types.ValueFromIndex(i), IsDateTypeText(types.ValueFromIndex(i))});
    return fields;
}

QString TDBSessionDataAccess::CreateDestTable(const QString &, const QString &, const QStringList &,
                                              const QString &destSchema, const QString &destTable) {
    throw EVelmora(QStringLiteral("Can not create table %1.%2: table creation is not available.")
                       .arg(destSchema, destTable));
}

void TDBSessionDataAccess::RunWaitingIndexes(const QString &, const QString &) {}

void InstallDBSessionDataAccess() {
    static TDBSessionDataAccess access;
    if (!ConvertGlobalStore::DataAccess)
        ConvertGlobalStore::DataAccess = &access;
}

} // namespace velmora
