#include "DBSessionDataAccess.h"

#include "ConvertGlobalStore.h"
#include "db/DBDictionary.h"
#include "db/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "formats/tablecreate/DestTableCreation.h"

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

TDBSessionDataAccess::TDBSessionDataAccess() = default;
TDBSessionDataAccess::~TDBSessionDataAccess() = default;

QString TDBSessionDataAccess::CreateDestTable(const QString &sourceSchema,
                                              const QString &sourceTable, const QStringList &,
                                              const QString &destSchema, const QString &destTable) {
    TDBObjectFactory *from = source();
    TDBObjectFactory *to = dest();
    // A query source has no table to copy the structure of; its columns' kinds come with the
    // reader of the conversion engine.
    if (!from || !to || !to->Executor() || sourceTable.isEmpty())
        throw EVelmora(QStringLiteral("Can not create table %1.%2: table creation from a query "
                                      "source is not available yet.")
                           .arg(destSchema, destTable));
    TTableInfoMapper mapper(from->Dictionary());
    if (to->Connection() && to->Connection()->Connected())
        mapper.SetDestServerVersion(
            TDBFieldTypeMap::ParseServerVersion(to->Connection()->ServerVersionFull()));
    auto command = std::make_unique<TCreateDestTableCommand>(to->DBTypeName(), to->Executor());
    const QString created =
        command->CreateFromSourceTable(mapper, from->DBTypeName(), sourceSchema, sourceTable,
                                       to->DBTypeName(), destSchema, destTable);
    m_waitingIndexes[(destSchema + QLatin1Char('.') + created).toLower()] = std::move(command);
    return created;
}

void TDBSessionDataAccess::RunWaitingIndexes(const QString &destSchema, const QString &destTable) {
    auto it = m_waitingIndexes.find((destSchema + QLatin1Char('.') + destTable).toLower());
    if (it == m_waitingIndexes.end())
        return;
    std::unique_ptr<TCreateDestTableCommand> command = std::move(it->second);
    m_waitingIndexes.erase(it);
    command->ExecuteIndexes();
}

void InstallDBSessionDataAccess() {
    static TDBSessionDataAccess access;
    if (!ConvertGlobalStore::DataAccess)
        ConvertGlobalStore::DataAccess = &access;
}

} // namespace velmora
