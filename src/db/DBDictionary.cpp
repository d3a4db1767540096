/*
 * Implements the dialect-neutral parts of the dictionary. SQL text is built from the helper's
 * quoting, while TUniDBDictionary answers through TUniMetaData queries. SetConnection must come
 * before any call that reaches HelperRef, which throws when no helper exists. GetGenericTableInfo
 * fills column data first and then calls the virtual ReadIndexes and ReadExtra, so subclasses add
 * to the same TTableInfo.
 */
#include "DBDictionary.h"

#include "DBObjectFactory.h"
#include "DBUtils.h"
#include "base/log/Log.h"
#include "uni/UniConnection.h"
#include "uni/UniMetaData.h"
#include "uni/UniQuery.h"

namespace velmora {

TDBDictionary::TDBDictionary() = default;

TDBDictionary::~TDBDictionary() = default;

void TDBDictionary::SetConnection(TUniConnection *connection) {
    // The pointer is only stored; the defaulted destructor does not delete it.
    m_connection = connection;
    // Resetting first means a null connection leaves no helper from an earlier provider.
    m_helper.reset();
    if (connection)
        m_helper = TDBObjectFactory::CreateHelper(connection->ProviderName());
}

TDBHelper &TDBDictionary::HelperRef() const {
    if (!m_helper)
        throw EVelmora(QStringLiteral("Dictionary has no connection"));
    return *m_helper;
}

QString TDBDictionary::GetConnectionDescription() const {
    return m_connection ? ConnectionDescription(*m_connection) : QString();
}

QString TDBDictionary::ProviderName() const {
    return m_connection ? m_connection->ProviderName() : QString();
}

QString TDBDictionary::Database() const {
    return m_connection ? m_connection->Database() : QString();
}

bool TDBDictionary::IsServerDatabase() const {
    // Compared lowercased: every provider other than access, sqlite and dbf counts as a server
    // database.
    const QString p = ProviderName().toLower();
    return p != QLatin1String("access") && p != QLatin1String("sqlite") &&
           p != QLatin1String("dbf");
}

QString TDBDictionary::GetQualifiedName(const QString &schema, const QString &table) const {
    return HelperRef().GetQualifiedName(schema, table);
}

QString TDBDictionary::GetSelectSql(const QString &schema, const QString &table) const {
    // The name is quoted through the dialect helper, so this throws when no connection has been
    // set.
    return QStringLiteral("select * from ") + GetQualifiedName(schema, table);
}

QString TDBDictionary::GetCountSql(const QString &schema, const QString &table) const {
    return QStringLiteral("select count(1) from ") + GetQualifiedName(schema, table);
}

QString TDBDictionary::GetDropTableSql(const QString &schema, const QString &table) const {
    // Names come from the catalog as they are: quoted exactly, so a table named "[t]" or " t"
    // is the one dropped, never "t".
    return QStringLiteral("drop table ") + HelperRef().GetExactQualifiedName(schema, table);
}

QString TDBDictionary::Literal(const QString &text) const {
    return HelperRef().QuoteString(text);
}

QStringList TDBDictionary::GetFieldNames(const QString &schema, const QString &table) {
    QStringList names;
    try {
        // "where 1=0" returns no rows but full column definitions. One fetch row and no record
        // count keep the query cheap.
        const QString sql = GetSelectSql(schema, table) + QStringLiteral(" where 1=0");
        TLog::GlobalLogger()->info(QStringLiteral("TDBDictionary.GetFieldNames: ") + sql);
        TUniQuery query(m_connection);
        query.SetFetchRows(1);
        query.SetQueryRecCount(false);
        query.SetSQL(sql);
        query.Open();
        for (const TFieldDef &f : query.FieldDefs())
            names.append(f.name);
    } catch (const std::exception &) {
        // Any std::exception yields an empty list, so callers cannot tell a failed query from a
        // table with no columns.
        names.clear();
    }
    return names;
}

bool TDBDictionary::CanQueryRecordCount(const QString &sql) const {
    return HelperRef().CanQueryRecordCount(m_connection, sql);
}

QStringList TDBDictionary::GetUniqueKeyColumns(const QString &schema, const QString &table) {
    TTableInfo info;
    ReadIndexes(schema, table, info);
    QStringList columns;
    // IndexKinds maps index name to UNIQUE or NON_UNIQUE, and IndexFields maps index name to
    // comma-joined columns. Only unique indexes with exactly one column count: an index on "id"
    // adds "id", while one on "a,b" is skipped.
    for (int i = 0; i < info.IndexKinds.Count(); ++i) {
        if (info.IndexKinds.ValueFromIndex(i) != QLatin1String("UNIQUE"))
            continue;
        const QString fields = info.IndexFields.Value(info.IndexKinds.Name(i));
        if (!fields.isEmpty() && !fields.contains(QLatin1Char(',')))
            columns.append(fields);
    }
    return columns;
}

void TUniDBDictionary::ReadIndexes(const QString &schema, const QString &table, TTableInfo &info) {
    TUniMetaData meta(Connection());
    // Both metadata passes below use these same restrictions; only the kind changes between them.
    meta.Restrictions().insert(QStringLiteral("TABLE_SCHEMA"), NormalizeName(schema));
    meta.Restrictions().insert(QStringLiteral("TABLE_NAME"), NormalizeName(table));
    meta.SetMetaDataKind(QStringLiteral("Indexes"));
    for (const auto &row : meta.Rows()) {
        const QString name = row.value(QStringLiteral("INDEX_NAME")).toString();
        const QVariant unique = row.value(QStringLiteral("UNIQUE"));
        // The UNIQUE column may arrive as text or as a number. "True" or "1" mean unique, while
        // "false" fails the text test and converts to 0.
        const bool isUnique =
            unique.toString().toLower() == QLatin1String("true") || (unique.toInt() != 0);
        info.IndexKinds.SetValue(name, isUnique ? QStringLiteral("UNIQUE")
                                                : QStringLiteral("NON_UNIQUE"));
    }
    meta.SetMetaDataKind(QStringLiteral("IndexColumns"));
    for (const auto &row : meta.Rows()) {
        const QString name = row.value(QStringLiteral("INDEX_NAME")).toString();
        const QString column = row.value(QStringLiteral("COLUMN_NAME")).toString();
        const QString existing = info.IndexFields.Value(name);
        // Columns are joined in row order: rows (IX, a) and (IX, b) give "a,b".
        info.IndexFields.SetValue(name, existing.isEmpty() ? column
                                                           : existing + QLatin1Char(',') + column);
    }
}

QStringList TUniDBDictionary::GetSchemas() {
    // This generic layer reports exactly one schema, the connection's database name.
    return {Database()};
}

QString TUniDBDictionary::GetDefaultSchema() {
    return Database();
}

QStringList TUniDBDictionary::GetTableNames(const QString &schema, const QString &tableType) {
    TUniMetaData meta(Connection());
    meta.SetMetaDataKind(QStringLiteral("Tables"));
    meta.Restrictions().insert(QStringLiteral("TABLE_CATALOG"), Database());
    meta.Restrictions().insert(QStringLiteral("TABLE_SCHEMA"), NormalizeName(schema));
    // tableType is passed through unchanged as "TABLE" or "VIEW", while the schema goes through
    // NormalizeName.
    meta.Restrictions().insert(QStringLiteral("TABLE_TYPE"), tableType);
    QStringList names;
    for (const auto &row : meta.Rows())
        names.append(row.value(QStringLiteral("TABLE_NAME")).toString());
    return names;
}

QStringList TUniDBDictionary::GetTables(const QString &schema) {
    return GetTableNames(schema, QStringLiteral("TABLE"));
}

QStringList TUniDBDictionary::GetViews(const QString &schema) {
    return GetTableNames(schema, QStringLiteral("VIEW"));
}

TNameValueList TUniDBDictionary::GetDBFieldTypes(const QString &schema, const QString &table) {
    // Builds the full table structure and returns only the types, so it runs the same metadata
    // queries as GetTableInfo, including the index and extra reads.
    std::unique_ptr<TTableInfo> info = GetGenericTableInfo(schema, table);
    return info->FieldTypes;
}

std::unique_ptr<TTableInfo> TUniDBDictionary::GetTableInfo(const QString &schema,
                                                           const QString &table) {
    return GetGenericTableInfo(schema, table);
}

std::unique_ptr<TTableInfo> TUniDBDictionary::GetGenericTableInfo(const QString &schema,
                                                                  const QString &table) {
    TLog::GlobalLogger()->info(QStringLiteral("TDBDictionary.GetTableInfo: ") + schema +
                               QLatin1Char('.') + table);
    auto info = std::make_unique<TTableInfo>();
    info->Schema = schema;
    info->TableName = table;
    TUniMetaData meta(Connection());
    meta.SetMetaDataKind(QStringLiteral("Columns"));
    meta.Restrictions().insert(QStringLiteral("TABLE_SCHEMA"), NormalizeName(schema));
    meta.Restrictions().insert(QStringLiteral("TABLE_NAME"), NormalizeName(table));
    for (const auto &row : meta.Rows()) {
        const QString name = row.value(QStringLiteral("COLUMN_NAME")).toString();
        const QString type = row.value(QStringLiteral("DATA_TYPE")).toString().toLower();
        const QString length = row.value(QStringLiteral("DATA_LENGTH")).toString();
        // Decimal with precision 10 and scale 2 gives "decimal(10,2)". A varchar of length -1
        // gives "varchar(MAX)" and length 50 gives "varchar(50)". Char gives "char(10)", and any
        // other type stays bare and lowercased, such as "int".
        QString text = type;
        if (type == QLatin1String("decimal") || type == QLatin1String("numeric")) {
            text = type + QStringLiteral("(%1,%2)").arg(
                              row.value(QStringLiteral("DATA_PRECISION")).toString(),
                              row.value(QStringLiteral("DATA_SCALE")).toString());
        } else if (type == QLatin1String("varchar") || type == QLatin1String("nvarchar") ||
                   type == QLatin1String("varchar2") || type == QLatin1String("nvarchar2") ||
                   type == QLatin1String("vargraphic") || type == QLatin1String("varbinary")) {
            text = type + QLatin1Char('(') +
                   (length == QLatin1String("-1") ? QStringLiteral("MAX") : length) +
                   QLatin1Char(')');
        } else if (type == QLatin1String("char") || type == QLatin1String("nchar")) {
            text = type + QLatin1Char('(') + length + QLatin1Char(')');
        }
        info->FieldNames.append(name);
        info->FieldTypes.SetValue(name, text);
        // Uses the "-1"/"0" boolean text of BoolToRegText. Only NULLABLE "0" marks a column not
        // null; any other value, including a missing one, reads as nullable.
        info->NotNulls.SetValue(name, row.value(QStringLiteral("NULLABLE")).toString() ==
                                              QLatin1String("0")
                                          ? QStringLiteral("-1")
                                          : QStringLiteral("0"));
        info->Defaults.SetValue(name, row.value(QStringLiteral("DEFAULT_VALUE")).toString());
    }
    // Runs after the column loop, so ReadIndexes and ReadExtra overrides see FieldNames and
    // FieldTypes already filled.
    ReadIndexes(schema, table, *info);
    ReadExtra(schema, table, *info);
    return info;
}

} // namespace velmora
