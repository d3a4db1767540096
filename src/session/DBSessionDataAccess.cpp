/*
 * Answers the sessions' questions about both databases by fetching, on every call, the source or
 * destination DB object factory from DBGlobalStore and asking its dictionary, helper, connection
 * or executor. The only state kept between calls is the commands of created tables, held in
 * m_waitingIndexes from CreateDestTable until RunWaitingIndexes runs their indexes.
 * ReadSourceSample is the one method here that opens SQL on the source; it screens query texts
 * with IsSampleSafeQuery and wraps them in a transaction it rolls back.
 */
#include "DBSessionDataAccess.h"

#include "ConvertGlobalStore.h"
#include "DBConvertObjectFactory.h"
#include "base/settings/AppSettings.h"
#include "db/DBDictionary.h"
#include "db/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "formats/tablecreate/DestTableCreation.h"

#include <QRegularExpression>

namespace velmora {

namespace {

TDBDictionary *dictionaryOf(TDBObjectFactory *factory) {
    return factory ? factory->Dictionary() : nullptr;
}

// The dictionary's current schema wins over its default schema; without a dictionary the result is
// an empty string.
QString defaultSchema(TDBObjectFactory *factory) {
    TDBDictionary *dictionary = dictionaryOf(factory);
    if (!dictionary)
        return QString();
    if (!dictionary->CurrentSchema().isEmpty())
        return dictionary->CurrentSchema();
    return dictionary->GetDefaultSchema();
}

// The connection's description (user@server:port:database), which names the logon in item
// names, the log and the output.
QString logonDescription(TDBObjectFactory *factory) {
    if (!factory || !factory->Logon())
        return QString();
    return factory->Logon()->GetConnectionDescription();
}

QString databaseName(TDBObjectFactory *factory) {
    TDBDictionary *dictionary = dictionaryOf(factory);
    return dictionary ? dictionary->Database() : QString();
}

// Read anew on each call, so a factory replaced in DBGlobalStore is used from the next call on.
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
    // Without a dictionary the schema is dropped and the bare table name is returned.
    return dictionary ? dictionary->Helper()->GetQualifiedName(schema, table) : table;
}

QString TDBSessionDataAccess::SourceColumnList(const QStringList &columns) {
    TDBDictionary *dictionary = dictionaryOf(source());
    // Without a dictionary the names are joined with plain commas and left unquoted.
    return dictionary ? dictionary->Helper()->JoinQuotedNames(columns)
                      : columns.join(QLatin1Char(','));
}

bool TDBSessionDataAccess::IsSampleSafeQuery(const QString &statement,
                                             const QStringList &statements) {
    // A text that the dialect splits into two or more statements is refused, even when the first
    // one is a SELECT.
    if (statements.size() != 1)
        return false;
    // The first word after comments and opening brackets.
    static const QRegularExpression lead(QStringLiteral(
        R"(^(?:\s+|--[^\n]*\n?|#[^\n]*\n?|/\*.*?\*/|\()*([A-Za-z]+))"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = lead.match(statement);
    if (!m.hasMatch())
        return false;
    const QString word = m.captured(1).toLower();
    if (word != QLatin1String("select") && word != QLatin1String("with"))
        return false;
    // Searched over the whole text and ignoring case, so an INTO OUTFILE or INTO DUMPFILE clause
    // anywhere in the text refuses it.
    static const QRegularExpression fileOutput(QStringLiteral(R"(\binto\s+(outfile|dumpfile)\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    return !fileOutput.match(statement).hasMatch();
}

QString TDBSessionDataAccess::SourceSelectList(const QString &schema, const QString &table,
                                               const QStringList &columns) {
    TDBObjectFactory *factory = source();
    TDBDictionary *dictionary = dictionaryOf(factory);
    // Only a source whose DB type name is exactly "Mysql" gets the rewritten list; other sources,
    // and a missing dictionary, get SourceColumnList.
    if (!dictionary || factory->DBTypeName() != QLatin1String("Mysql"))
        return SourceColumnList(columns);
    const TNameValueList types = dictionary->GetDBFieldTypes(schema, table);
    QStringList items;
    for (const QString &column : columns) {
        const QString quoted = dictionary->Helper()->QuoteName(column);
        const QString type = types.Value(column).trimmed().toLower();
        // Matches "float", "float(7,4)" and "float unsigned" but not "double". A column missing
        // from types has an empty type and stays plain; a float column q becomes "(q + 0E0) AS q",
        // with q the quoted name, so the result column keeps its name.
        if (type == QLatin1String("float") || type.startsWith(QLatin1String("float(")) ||
            type.startsWith(QLatin1String("float ")))
            items.append(QStringLiteral("(") + quoted + QStringLiteral(" + 0E0) AS ") + quoted);
        else
            items.append(quoted);
    }
    return items.join(QLatin1Char(','));
}

TSourceSample TDBSessionDataAccess::ReadSourceSample(const QString &kind, const QString &,
                                                     const QString &, const QString &statement,
                                                     int maxRows) {
    TSourceSample sample;
    TDBObjectFactory *factory = source();
    // Returns an empty sample, not an error, when the source has no factory or no connection, or
    // the statement is blank.
    if (!factory || !factory->Connection() || statement.trimmed().isEmpty())
        return sample;
    TUniConnection *connection = factory->Connection();
    // A query comes from a session file, which may come from anyone: only a single SELECT is
    // sampled, inside a transaction that is rolled back. Everything else first runs when the
    // conversion itself runs.
    const bool query = kind.compare(QLatin1String("Table"), Qt::CaseInsensitive) != 0;
    bool ownTransaction = false;
    // Any kind other than "Table" (compared ignoring case) counts as a query here. A disconnected
    // connection or a refused text returns an empty sample before anything runs.
    if (query) {
        if (!connection->Connected() ||
            !IsSampleSafeQuery(statement, connection->Backend().SplitScript(statement)))
            return sample;
        // A transaction that is already open belongs to the caller: it is neither started nor
        // rolled back here, and only ownTransaction decides the rollback.
        if (!connection->InTransaction()) {
            connection->StartTransaction();
            ownTransaction = true;
        }
    }
    // Only the first rows travel: a result is read to its end when it is closed.
    const TDBHelper *helper =
        dictionaryOf(factory) ? dictionaryOf(factory)->Helper() : nullptr;
    QString limited = statement;
    // Table reads are cut by the dialect's limit SQL. Query texts stay as written and are bounded
    // by the MySQL wrapper below or by the maxRows stop of the row loop.
    if (helper && !query)
        limited = helper->GetLimitSql(statement, maxRows);
    try {
        TUniQuery q(connection);
        // The read-buffer setting is meant for this sampling read.
        q.SetFetchRows(TDBConvertObjectFactory::ReaderFetchSize(TDBReadSettings::ReadBuffer));
        // MySQL first tries the query as a derived table with a LIMIT: maxRows 100 gives "... )
        // velmora_sample limit 100".
        if (query && factory->DBTypeName() == QLatin1String("Mysql")) {
            try {
                q.SetSQL(QStringLiteral("select * from (") + statement +
                         QStringLiteral(") velmora_sample limit ") + QString::number(maxRows));
                q.Open();
            } catch (const EVelmora &) {
                // Closing leaves q inactive, so the plain text runs next. Errors of other classes
                // go on to the outer handler.
                q.Close(); // not wrappable (duplicate names, ...): the query as it is
            }
        }
        // Reached for every table read, for queries on engines other than MySQL, and after a
        // failed wrap.
        if (!q.Active()) {
            q.SetSQL(limited);
            q.Open();
        }
        for (int i = 0; i < q.FieldCount(); ++i)
            sample.ColumnNames.append(q.Field(i).FieldName());
        // A maxRows of zero or less yields the column names with no rows.
        while (!q.Eof() && sample.Rows.size() < maxRows) {
            QStringList row;
            // The texts the reader hands over later, so that what detection saw is what the
            // writer converts.
            for (int i = 0; i < q.FieldCount(); ++i)
                row.append(FieldValueText(q.Field(i).DataType(), q.Field(i).Value()));
            sample.Rows.append(row);
            q.Next();
        }
        q.Close();
    } catch (...) {
        // The transaction opened here is rolled back on failure too, and then the error travels on
        // unchanged.
        if (ownTransaction)
            connection->Rollback();
        throw;
    }
    // Rolled back on success as well, so the sampling read leaves no change behind.
    if (ownTransaction)
        connection->Rollback();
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
    // "datetime2", "smalldatetime" and "date" contain "date", and "time(7)" starts with "time".
    // "timestamp" and "timestamp(6)" are excluded by the prefix test.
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
    // Names and types are taken by index, so the fields keep the order in which GetDBFieldTypes
    // lists them; a missing table gives an empty list.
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
    // A missing factory on either side, a destination without an executor and an empty sourceTable
    // all throw the same EVelmora, whose text names the query case.
    TDBObjectFactory *from = source();
    TDBObjectFactory *to = dest();
    // A query source has no table to copy the structure of; its columns' kinds come with the
    // reader of the conversion engine.
    if (!from || !to || !to->Executor() || sourceTable.isEmpty())
        throw EVelmora(QStringLiteral("Can not create table %1.%2: table creation from a query "
                                      "source is not available yet.")
                           .arg(destSchema, destTable));
    // The mapper reads column kinds from the source dictionary. The destination's server version
    // is given only while the destination is connected, and is otherwise left unset.
    TTableInfoMapper mapper(from->Dictionary());
    if (to->Connection() && to->Connection()->Connected())
        mapper.SetDestServerVersion(
            TDBFieldTypeMap::ParseServerVersion(to->Connection()->ServerVersionFull()));
    auto command = std::make_unique<TCreateDestTableCommand>(to->DBTypeName(), to->Executor());
    const QString created =
        command->CreateFromSourceTable(mapper, from->DBTypeName(), sourceSchema, sourceTable,
                                       to->DBTypeName(), destSchema, destTable);
    // The key uses the name that CreateFromSourceTable returned, not the requested destTable,
    // lowercased, so RunWaitingIndexes must be given that returned name. A second creation under
    // the same key replaces, and destroys, the command that was still waiting there.
    m_waitingIndexes[(destSchema + QLatin1Char('.') + created).toLower()] = std::move(command);
    return created;
}

void TDBSessionDataAccess::RunWaitingIndexes(const QString &destSchema, const QString &destTable) {
    // The lowercased key makes the lookup ignore case; a table with nothing waiting is not an
    // error.
    auto it = m_waitingIndexes.find((destSchema + QLatin1Char('.') + destTable).toLower());
    if (it == m_waitingIndexes.end())
        return;
    // The command is taken out of the map before it runs, so each command's indexes run at most
    // once, even when they fail. The command is destroyed when this call ends.
    std::unique_ptr<TCreateDestTableCommand> command = std::move(it->second);
    m_waitingIndexes.erase(it);
    if (!command->ExecuteIndexes())
        throw EVelmora(QStringLiteral("Creating the indexes of ") + destSchema +
                       QLatin1Char('.') + destTable + QStringLiteral(" failed:\r\n") +
                       command->IndexErrors().join(QStringLiteral("\r\n")));
}

void InstallDBSessionDataAccess() {
    // A function-local static: one instance for the life of the program, created on the first
    // call.
    static TDBSessionDataAccess access;
    if (!ConvertGlobalStore::DataAccess)
        ConvertGlobalStore::DataAccess = &access;
}

} // namespace velmora
