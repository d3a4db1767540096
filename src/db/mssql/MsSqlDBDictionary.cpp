/*
 * Reads the SQL Server catalogue for a connection. Rows runs one query, binds :schema and :table
 * when the statement names them, and returns every row. The list, type, version and table-info
 * methods are built on Rows. GetTableInfo fills a TTableInfo from INFORMATION_SCHEMA.COLUMNS,
 * sys.indexes and identity columns, but hands version 2000 to GetGenericTableInfo.
 */
#include "MsSqlDBDictionary.h"

#include "base/log/Log.h"
#include "db/uni/UniQuery.h"

namespace velmora {

namespace {

// Type text from INFORMATION_SCHEMA.COLUMNS' DATA_TYPE, precision, scale and length.
QString typeText(const QString &dataType, const QVariant &precision, const QVariant &scale,
                 const QVariant &length, bool decimalByContains) {
    const QString t = dataType.toLower();
    // GetTableInfo passes true, so any type containing "decimal" or "numeric" gets
    // (precision,scale); GetDBFieldTypes passes false and matches only the exact names, e.g.
    // precision 10 and scale 2 give "decimal(10,2)".
    const bool decimal =
        decimalByContains
            ? t.contains(QLatin1String("decimal")) || t.contains(QLatin1String("numeric"))
            : t == QLatin1String("decimal") || t == QLatin1String("numeric");
    if (decimal)
        return t + QLatin1Char('(') + precision.toString() + QLatin1Char(',') + scale.toString() +
               QLatin1Char(')');
    if (t == QLatin1String("varchar") || t == QLatin1String("nvarchar") ||
        t == QLatin1String("varbinary")) {
        const QString len = length.toString();
        // A length of -1 is written as MAX, e.g. nvarchar with -1 gives "nvarchar(MAX)".
        return t + QLatin1Char('(') + (len == QLatin1String("-1") ? QStringLiteral("MAX") : len) +
               QLatin1Char(')');
    }
    if (t == QLatin1String("char") || t == QLatin1String("nchar"))
        return t + QLatin1Char('(') + length.toString() + QLatin1Char(')');
    // Other types are returned lower-cased with no size, e.g. "int".
    return t;
}

} // namespace

QVector<QVector<QVariant>> TMsSqlDBDictionary::Rows(const QString &sql, const QString &schema,
                                                    const QString &table) {
    TUniQuery query(Connection());
    // Rows are fetched 500 at a time. Each parameter is bound as a wide string only when the
    // statement names it, so statements without parameters run as they are.
    query.SetFetchRows(500);
    query.SetSQL(sql);
    if (TParam *p = query.FindParam(QStringLiteral("schema"))) {
        p->SetDataType(ftWideString);
        p->SetValue(schema);
    }
    if (TParam *p = query.FindParam(QStringLiteral("table"))) {
        p->SetDataType(ftWideString);
        p->SetValue(table);
    }
    query.Open();
    QVector<QVector<QVariant>> rows;
    for (; !query.Eof(); query.Next())
        rows.append(query.CurrentRow());
    return rows;
}

QStringList TMsSqlDBDictionary::GetDatabases() {
    QStringList names;
    for (const auto &row :
         Rows(QStringLiteral("SELECT name AS DATABASENAME FROM master.dbo.sysdatabases")))
        names.append(row.value(0).toString());
    return names;
}

QStringList TMsSqlDBDictionary::GetSchemas() {
    QStringList names;
    // Schemas whose name starts with "db_" are left out.
    for (const auto &row : Rows(QStringLiteral("select SCHEMA_NAME from "
                                               "INFORMATION_SCHEMA.SCHEMATA where "
                                               "left(schema_name,3)<>'db_'")))
        names.append(row.value(0).toString());
    return names;
}

QStringList TMsSqlDBDictionary::GetTables(const QString &schema) {
    return GetTableNames(schema, QStringLiteral("TABLE"));
}

QStringList TMsSqlDBDictionary::GetViews(const QString &schema) {
    return GetTableNames(schema, QStringLiteral("VIEW"));
}

TNameValueList TMsSqlDBDictionary::GetDBFieldTypes(const QString &schema, const QString &table) {
    TNameValueList types;
    const auto rows = Rows(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, NUMERIC_PRECISION, "
                                          "NUMERIC_SCALE, CHARACTER_MAXIMUM_LENGTH FROM "
                                          "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA=:schema "
                                          "and TABLE_NAME =:table ORDER BY ORDINAL_POSITION"),
                           schema, table);
    // SetValue keeps one entry per column name; a repeated name keeps its last type.
    for (const auto &row : rows)
        types.SetValue(row.value(0).toString(), typeText(row.value(1).toString(), row.value(2),
                                                         row.value(3), row.value(4), false));
    return types;
}

int TMsSqlDBDictionary::ParseServerVersion(const QString &versionText) {
    static const QString product = QStringLiteral("Microsoft SQL Server");
    const int at = versionText.indexOf(product);
    // Text without the product name gives 0.
    if (at < 0)
        return 0;
    const int start = at + int(product.size());
    const int dash = versionText.indexOf(QLatin1Char('-'), start);
    // The text between the product name and the first '-' must be a bare integer, e.g. "... Server
    // 2000 - ..." gives 2000. Anything else in between, such as a parenthesised word, makes toInt
    // fail and gives 0.
    const QString number = versionText.mid(start, dash < 0 ? -1 : dash - start).trimmed();
    bool ok = false;
    const int version = number.toInt(&ok);
    return ok ? version : 0;
}

int TMsSqlDBDictionary::GetServerVersion() {
    const auto rows = Rows(QStringLiteral("select @@version"));
    // An empty result gives 0, which takes the detailed path below.
    if (rows.isEmpty() || rows[0].isEmpty())
        return 0;
    return ParseServerVersion(rows[0][0].toString());
}

std::unique_ptr<TTableInfo> TMsSqlDBDictionary::GetTableInfo(const QString &schema,
                                                             const QString &table) {
    TLog::GlobalLogger()->info(QStringLiteral("TMsSqlDBDictionary.GetTableInfo: ") + schema +
                               QLatin1Char('.') + table);
    if (GetServerVersion() == 2000)
        return GetGenericTableInfo(schema, table);
    auto info = std::make_unique<TTableInfo>();
    info->Schema = schema;
    info->TableName = table;
    const auto columns =
        Rows(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, COLUMN_DEFAULT, IS_NULLABLE, "
                            "NUMERIC_PRECISION, NUMERIC_SCALE, CHARACTER_MAXIMUM_LENGTH FROM "
                            "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA=:schema and TABLE_NAME "
                            "=:table ORDER BY ORDINAL_POSITION"),
             schema, table);
    for (const auto &row : columns) {
        const QString name = row.value(0).toString();
        info->FieldNames.append(name);
        info->FieldTypes.SetValue(name, typeText(row.value(1).toString(), row.value(4),
                                                 row.value(5), row.value(6), true));
        info->NotNulls.SetValue(name, row.value(3).toString() == QLatin1String("NO")
                                          ? QStringLiteral("-1")
                                          : QStringLiteral("0"));
        // The default is stored as reported; a null default becomes an empty value, but the entry
        // is kept.
        info->Defaults.SetValue(name, row.value(2).toString());
    }
    // Key columns in their key order, so composite indexes list their columns as declared.
    const auto indexes = Rows(
        QStringLiteral("select i.is_unique,i.is_primary_key, i.name as IndexName, o.name as "
                       "TableName,  co.[name] as ColumnName from sys.indexes i  join sys.objects "
                       "o on i.object_id = o.object_id join sys.schemas s on s.schema_id = "
                       "o.schema_id join sys.index_columns ic on ic.object_id = i.object_id  and "
                       "ic.index_id = i.index_id join sys.columns co on co.object_id = "
                       "i.object_id  and co.column_id = ic.column_id where ic.is_included_column "
                       "= 0 and s.name=:schema and o.name=:table order by i.index_id, "
                       "ic.key_ordinal"),
        schema, table);
    for (const auto &row : indexes) {
        const QString index = row.value(2).toString();
        const QString column = row.value(4).toString();
        // Primary-key rows only mark their column in PrimaryKeys; the primary-key index itself is
        // not added to IndexFields or IndexKinds.
        if (row.value(1).toBool()) {
            info->PrimaryKeys.SetValue(column, QStringLiteral("-1"));
            continue;
        }
        const QString existing = info->IndexFields.Value(index);
        // Columns arrive in key order and are appended comma-joined, e.g. "a,b" for a two-column
        // index; the kind is rewritten with the same value for each of its rows.
        info->IndexFields.SetValue(
            index, existing.isEmpty() ? column : existing + QLatin1Char(',') + column);
        info->IndexKinds.SetValue(index, row.value(0).toBool() ? QStringLiteral("UNIQUE")
                                                               : QStringLiteral("NON_UNIQUE"));
    }
    const auto identities =
        Rows(QStringLiteral("select c.name as column_name from sys.objects o inner join "
                            "sys.columns c on o.object_id = c.object_id join sys.schemas s on "
                            "s.schema_id = o.schema_id where c.is_identity = 1 and "
                            "s.name=:schema and o.name=:table"),
             schema, table);
    // Each identity column is marked "-1" in AutoIncrements.
    for (const auto &row : identities)
        info->AutoIncrements.SetValue(row.value(0).toString(), QStringLiteral("-1"));
    return info;
}

} // namespace velmora
