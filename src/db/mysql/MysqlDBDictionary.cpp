/*
 * Reads MySQL and MariaDB metadata through INFORMATION_SCHEMA queries on the dictionary's
 * connection. Every query goes through Rows, which opens a TUniQuery fetching 500 rows per round
 * trip and returns all rows as lists of text. Schema and table names enter the SQL only through
 * Literal. GetTableInfo builds column types with their lengths, precision, fractional seconds and
 * unsigned flags. It records nullability and auto-increment as "-1"/"0" flags and defaults
 * normalised by CatalogDefault, then collects primary keys and other indexes from STATISTICS.
 */
#include "MysqlDBDictionary.h"

#include "base/log/Log.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"

#include <QRegularExpression>

namespace velmora {

QVector<QStringList> TMysqlDBDictionary::Rows(const QString &sql) {
    TUniQuery query(Connection());
    query.SetFetchRows(500);
    query.SetSQL(sql);
    query.Open();
    QVector<QStringList> rows;
    // Null fields become null QStrings rather than empty ones, so CatalogDefault can tell SQL NULL
    // apart from ''.
    for (; !query.Eof(); query.Next()) {
        QStringList row;
        for (int i = 0; i < query.FieldCount(); ++i)
            row.append(query.Field(i).IsNull() ? QString() : query.Field(i).AsString());
        rows.append(row);
    }
    return rows;
}

QStringList TMysqlDBDictionary::GetSchemas() {
    QStringList schemas;
    for (const QStringList &row :
         Rows(QStringLiteral("select SCHEMA_NAME from INFORMATION_SCHEMA.SCHEMATA")))
        schemas.append(row.value(0));
    return schemas;
}

QStringList TMysqlDBDictionary::GetTables(const QString &schema) {
    return GetTableNames(schema, QStringLiteral("BASE TABLE"));
}

QStringList TMysqlDBDictionary::GetViews(const QString &schema) {
    return GetTableNames(schema, QStringLiteral("VIEW"));
}

TNameValueList TMysqlDBDictionary::GetDBFieldTypes(const QString &schema, const QString &table) {
    TLog::GlobalLogger()->info(QStringLiteral("TMysqlDBDictionary.GetDBFieldTypes: ") + schema +
                               QLatin1Char('.') + table);
    TNameValueList types;
    // ORDER BY ORDINAL_POSITION keeps the list in table column order.
    const QString sql = QStringLiteral("SELECT COLUMN_NAME, COLUMN_TYPE FROM "
                                       "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA=") +
                        Literal(schema) + QStringLiteral(" and TABLE_NAME =") + Literal(table) +
                        QStringLiteral(" ORDER BY ORDINAL_POSITION");
    for (const QStringList &row : Rows(sql))
        types.SetValue(row.value(0), row.value(1).toLower());
    return types;
}

QString TMysqlDBDictionary::CatalogDefault(const QString &value, const QString &dataType,
                                           const QString &extra, bool mariaDB) {
    // MariaDB already reports literals quoted, and a null value means no default, so both pass
    // through unchanged.
    if (mariaDB || value.isNull())
        return value;
    static const QRegularExpression clock(
        QStringLiteral("^current_timestamp(\\(\\d*\\))?$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QStringList bare = {
        QStringLiteral("tinyint"), QStringLiteral("smallint"), QStringLiteral("mediumint"),
        QStringLiteral("int"),     QStringLiteral("integer"),  QStringLiteral("bigint"),
        QStringLiteral("decimal"), QStringLiteral("numeric"),  QStringLiteral("float"),
        QStringLiteral("double"),  QStringLiteral("real"),     QStringLiteral("bit"),
        QStringLiteral("bool"),    QStringLiteral("boolean"),  QStringLiteral("year")};
    // Expressions stay bare: either marked DEFAULT_GENERATED or a CURRENT_TIMESTAMP with an
    // optional precision. Values of numeric, bit, bool and year types also stay bare. For example,
    // "0" on an int column returns "0", and "current_timestamp(3)" returns as it is.
    if (extra.contains(QLatin1String("DEFAULT_GENERATED"), Qt::CaseInsensitive) ||
        clock.match(value.trimmed()).hasMatch() || bare.contains(dataType.toLower()))
        return value;
    // Anything else is a string literal: quotes are doubled and the value is wrapped, so a bare
    // it's becomes 'it''s' and an empty default becomes ''.
    QString quoted = value;
    return QLatin1Char('\'') + quoted.replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

std::unique_ptr<TTableInfo> TMysqlDBDictionary::GetTableInfo(const QString &schema,
                                                             const QString &table) {
    TLog::GlobalLogger()->info(QStringLiteral("TMysqlDBDictionary.GetTableInfo: ") + schema +
                               QLatin1Char('.') + table);
    auto info = std::make_unique<TTableInfo>();
    info->Schema = schema;
    info->TableName = table;
    // MariaDB is recognised by its name in the full server version text. This decides whether
    // CatalogDefault quotes literals.
    const bool mariaDB =
        Connection()->ServerVersionFull().contains(QLatin1String("MariaDB"), Qt::CaseInsensitive);
    const QString columns =
        QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, COLUMN_DEFAULT, IS_NULLABLE, "
                       "CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, EXTRA, "
                       "COLUMN_TYPE, DATETIME_PRECISION FROM "
                       "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA=") +
        Literal(schema) + QStringLiteral(" and TABLE_NAME =") + Literal(table) +
        QStringLiteral(" ORDER BY ORDINAL_POSITION");
    // Row fields by index: 0 name, 1 DATA_TYPE, 2 default, 3 IS_NULLABLE, 4 character length, 5
    // numeric precision, 6 scale, 7 EXTRA, 8 COLUMN_TYPE, 9 datetime precision.
    for (const QStringList &row : Rows(columns)) {
        const QString name = row.value(0);
        const QString dataType = row.value(1).toLower();
        QString type = dataType;
        // Precision and scale are appended, so DATA_TYPE decimal with 10 and 2 becomes
        // "decimal(10,2)". Character, enum, set and binary types take their maximum length
        // instead.
        if (dataType.contains(QLatin1String("decimal")) ||
            dataType.contains(QLatin1String("numeric")))
            type = dataType + QLatin1Char('(') + row.value(5) + QLatin1Char(',') + row.value(6) +
                   QLatin1Char(')');
        else if (dataType == QLatin1String("char") || dataType == QLatin1String("varchar") ||
                 dataType == QLatin1String("enum") || dataType == QLatin1String("varbinary") ||
                 dataType == QLatin1String("binary") || dataType == QLatin1String("set"))
            type = dataType + QLatin1Char('(') + row.value(4) + QLatin1Char(')');
        // What the destination needs to keep every value: bit widths, fractional seconds and
        // the unsigned ranges.
        else if (dataType == QLatin1String("bit"))
            type = dataType + QLatin1Char('(') + row.value(5) + QLatin1Char(')');
        else if ((dataType == QLatin1String("time") || dataType == QLatin1String("datetime") ||
                  dataType == QLatin1String("timestamp")) &&
                 row.value(9).toInt() > 0)
            type = dataType + QLatin1Char('(') + row.value(9) + QLatin1Char(')');
        else if (dataType.endsWith(QLatin1String("int")) &&
                 row.value(8).contains(QLatin1String("unsigned"), Qt::CaseInsensitive))
            type = dataType + QStringLiteral(" unsigned");
        info->FieldNames.append(name);
        info->FieldTypes.SetValue(name, type);
        // Flags are stored as text, "-1" for true and "0" for false.
        info->NotNulls.SetValue(name, row.value(3) == QLatin1String("NO") ? QStringLiteral("-1")
                                                                          : QStringLiteral("0"));
        // Only an EXTRA exactly equal to "auto_increment" marks the column.
        info->AutoIncrements.SetValue(name, row.value(7) == QLatin1String("auto_increment")
                                                ? QStringLiteral("-1")
                                                : QStringLiteral("0"));
        // CatalogDefault gets the plain lower-cased DATA_TYPE, not the type built above, so "int
        // unsigned" still counts as a bare numeric type.
        info->Defaults.SetValue(name, CatalogDefault(row.value(2), dataType, row.value(7), mariaDB));
    }
    const QString indexes = QStringLiteral("SELECT INDEX_NAME,COLUMN_NAME,NON_UNIQUE  FROM "
                                           "INFORMATION_SCHEMA.STATISTICS  WHERE TABLE_SCHEMA = ") +
                            Literal(schema) + QStringLiteral(" and TABLE_NAME=") + Literal(table) +
                            QStringLiteral(" ORDER BY INDEX_NAME, SEQ_IN_INDEX");
    // Rows come sorted by index and position, so an index ix on a and then b gets the fields
    // "a,b". PRIMARY goes to PrimaryKeys only. A NON_UNIQUE of "0" marks the index UNIQUE.
    for (const QStringList &row : Rows(indexes)) {
        const QString index = row.value(0);
        const QString column = row.value(1);
        if (index == QLatin1String("PRIMARY")) {
            info->PrimaryKeys.SetValue(column, QStringLiteral("-1"));
            continue;
        }
        const QString existing = info->IndexFields.Value(index);
        info->IndexFields.SetValue(
            index, existing.isEmpty() ? column : existing + QLatin1Char(',') + column);
        info->IndexKinds.SetValue(index, row.value(2) == QLatin1String("0")
                                             ? QStringLiteral("UNIQUE")
                                             : QStringLiteral("NON_UNIQUE"));
    }
    return info;
}

} // namespace velmora
