/*
 * Prepares and runs the creation of a destination table. TTableInfoMapper reads a source table's
 * description from the source dictionary and renames it for the destination. It rewrites defaults
 * for the source dialect, converts column types, adjusts defaults and indexes for the destination,
 * and marks auto-increment columns as keys. TTableCreateHelper maps query field kinds to
 * destination types. TCreateDestTableCommand owns the resulting TTableInfo and hands it to a
 * dialect-specific TTableCreator, which creates the table first and its indexes in a later call.
 */
#include "DestTableCreation.h"

#include "base/log/Log.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "db/uni/FieldTypes.h"

#include <QRegularExpression>

namespace velmora {

namespace {

void logDebug(const QString &text) { TLog::GlobalLogger()->debug(text); }

// Removes one pair of enclosing quote characters; a doubled quote inside becomes one.
QString unquote(const QString &text, QChar quote) {
    if (text.size() >= 2 && text.front() == quote && text.back() == quote) {
        QString inner = text.mid(1, text.size() - 2);
        return inner.replace(QString(2, quote), QString(quote));
    }
    return text;
}

} // namespace

TTableInfoMapper::TTableInfoMapper(TDBDictionary *sourceDictionary)
    : m_sourceDictionary(sourceDictionary) {}

QString TTableInfoMapper::SimplifyDefaultValue(const QString &value) {
    QString s = value;
    // Each step peels one wrapper: "((0))" has no "()", so the first step keeps "(0" between the
    // first "(" and the next ")" and the second drops up to the "(", giving "0"; "('abc')" gives
    // "'abc'" and then "abc". A text with "()" anywhere, such as "(getdate())", skips both steps.
    if (!s.contains(QLatin1String("()")) && s.contains(QLatin1Char('(')) &&
        s.contains(QLatin1Char(')'))) {
        const int open = s.indexOf(QLatin1Char('('));
        const int close = s.indexOf(QLatin1Char(')'), open);
        if (close > open)
            s = s.mid(open + 1, close - open - 1);
    }
    // A function call such as getdate() keeps its parentheses.
    if (s.contains(QLatin1Char('(')) && !s.contains(QLatin1String("()")))
        s = s.mid(s.indexOf(QLatin1Char('(')) + 1);
    // A cast is cut at "::" ("'abc'::text" gives "'abc'"), and a text containing seq, such as
    // "nextval('x_seq'::regclass)", loses its default entirely.
    if (s.contains(QLatin1String("::")))
        s = s.contains(QLatin1String("seq")) ? QString() : s.left(s.indexOf(QLatin1String("::")));
    // An N'...' literal keeps what follows the first N, so "N'abc'" becomes "'abc'" before
    // unquoting.
    if (s.contains(QLatin1String("N'")))
        s = s.mid(s.indexOf(QLatin1Char('N')) + 1);
    s = unquote(s, QLatin1Char('\''));
    if (s != value)
        logDebug(QStringLiteral("TTableInfoMapper.SimplifyDefaultValue: ") + value +
                 QStringLiteral(" => ") + s);
    return s;
}

// Returns "NULL" for an empty or null default and kClockDefault for a clock function with optional
// precision. A number is returned as is, a bit literal as its decimal value ("b'101'" gives "5")
// and a quoted text unquoted. Any other expression gives an empty string and an info log entry.
QString TTableInfoMapper::MysqlDefault(const QString &value, const QString &column) {
    static const QRegularExpression clock(
        QStringLiteral("^(current_timestamp|now|localtime|localtimestamp)(\\(\\d*\\))?$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression number(QStringLiteral("^[-+]?\\d+(\\.\\d+)?$"));
    static const QRegularExpression bits(QStringLiteral("^b'([01]+)'$"));
    const QString v = value.trimmed();
    if (v.isEmpty() || v.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("NULL");
    if (clock.match(v).hasMatch())
        return kClockDefault;
    if (number.match(v).hasMatch())
        return v;
    if (const QRegularExpressionMatch m = bits.match(v); m.hasMatch())
        return QString::number(m.captured(1).toULongLong(nullptr, 2));
    // Literal texts come quoted (the dictionary quotes MySQL's bare ones); anything else bare
    // is an expression, which is not turned into a text.
    if (v.size() >= 2 && v.front() == QLatin1Char('\'') && v.back() == QLatin1Char('\''))
        return unquote(v, QLatin1Char('\''));
    TLog::GlobalLogger()->info(QStringLiteral("TTableInfoMapper: default expression of ") +
                               column + QStringLiteral(" is not carried over: ") + v);
    return QString();
}

void TTableInfoMapper::ConvertDefaultsBySource(TTableInfo &info, const QString &sourceKey,
                                               const QString &destKey) const {
    for (int i = info.FieldNames.size() - 1; i >= 0; --i) {
        const QString &name = info.FieldNames[i];
        if (!info.Defaults.Contains(name))
            continue;
        const QString original = info.Defaults.Value(name);
        // The MySQL rules apply only across dialects; a MySQL-to-MySQL copy takes the general
        // simplification below.
        if (sourceKey != destKey && sourceKey == QLatin1String("mysql")) {
            const QString mysqlDefault = MysqlDefault(original, name);
            if (mysqlDefault != original)
                logDebug(QStringLiteral("TTableInfoMapper.ConvertDefaultValuesBySourceDBType: ") +
                         original + QStringLiteral(" => ") + mysqlDefault);
            info.Defaults.SetValue(name, mysqlDefault);
            continue;
        }
        const QString value = SimplifyDefaultValue(original);
        if (value != original)
            logDebug(QStringLiteral("TTableInfoMapper.ConvertDefaultValuesBySourceDBType: ") +
                     original + QStringLiteral(" => ") + value);
        info.Defaults.SetValue(name, value);
    }
}

void TTableInfoMapper::ConvertDefaultsByDest(TTableInfo &info, const QString &destKey) const {
    // Every timestamp column is counted, including those without a default, because the count
    // comes before the default check.
    int timestamps = 0;
    for (int i = info.FieldNames.size() - 1; i >= 0; --i) {
        const QString &name = info.FieldNames[i];
        const QString type = info.FieldTypes.Value(name).toLower();
        if (type == QLatin1String("timestamp"))
            ++timestamps;
        if (!info.Defaults.Contains(name))
            continue;
        const QString original = info.Defaults.Value(name);
        QString value = original;
        // On SQL Server a primary-key column, flagged "-1", loses its default.
        if (destKey == QLatin1String("mssql") && info.PrimaryKeys.Value(name) == QLatin1String("-1"))
            value.clear();
        // On MySQL, text-like and datetime columns lose their defaults.
        if (destKey == QLatin1String("mysql") &&
            (type.contains(QLatin1String("text")) || type == QLatin1String("datetime")))
            value.clear();
        // A NULL default is no default: the column is nullable or the value is required.
        if (value.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            value.clear();
        if (value != original) {
            logDebug(QStringLiteral("TTableInfoMapper.ConvertDefaultValuesByDestDBType: ") +
                     original + QStringLiteral(" => ") + value);
            info.Defaults.SetValue(name, value);
        }
    }
    // With more than one timestamp column on MySQL, every timestamp column is given an empty
    // default, whether or not it had one.
    if (destKey == QLatin1String("mysql") && timestamps > 1)
        for (const QString &name : info.FieldNames)
            if (info.FieldTypes.Value(name).toLower() == QLatin1String("timestamp"))
                info.Defaults.SetValue(name, QString());
}

void TTableInfoMapper::DropUnindexableIndexes(TTableInfo &info, const QString &destKey) const {
    for (int i = info.IndexFields.Count() - 1; i >= 0; --i) {
        const QString column = info.IndexFields.ValueFromIndex(i);
        // Indexes over several columns, listed with commas, are kept whatever their types.
        if (column.contains(QLatin1Char(',')))
            continue;
        const QString type = info.FieldTypes.Value(column).toLower();
        bool drop = false;
        // Types with (max) on SQL Server and blob or text types on MySQL are dropped from
        // indexing; other destinations drop nothing.
        if (destKey == QLatin1String("mssql"))
            drop = type.contains(QLatin1String("(max)"));
        else if (destKey == QLatin1String("mysql"))
            drop = type.contains(QLatin1String("blob")) || type.contains(QLatin1String("text"));
        if (!drop)
            continue;
        const QString index = info.IndexFields.Name(i);
        info.IndexFields.Remove(index);
        info.IndexKinds.Remove(index);
        // The index, its kind and the column's primary-key flag all go, so no key is created on a
        // column the destination cannot index.
        if (info.PrimaryKeys.Contains(column))
            info.PrimaryKeys.SetValue(column, QStringLiteral("false"));
    }
}

std::unique_ptr<TTableInfo> TTableInfoMapper::Map(const QString &sourceDialect,
                                                  const QString &sourceSchema,
                                                  const QString &sourceTable,
                                                  const QString &destDialect,
                                                  const QString &destSchema,
                                                  const QString &destTable) {
    logDebug(QStringLiteral("TTableInfoMapper.Map: ") + sourceDialect + QLatin1Char(' ') +
             sourceSchema + QLatin1Char('.') + sourceTable + QStringLiteral(" to ") + destDialect +
             QLatin1Char(' ') + destSchema + QLatin1Char('.') + destTable);
    // The dictionary's result is dereferenced at once, so it must return a table.
    std::unique_ptr<TTableInfo> info = m_sourceDictionary->GetTableInfo(sourceSchema, sourceTable);
    info->Schema = destSchema;
    info->TableName = destTable;
    const QString sourceKey = DialectKey(sourceDialect);
    const QString destKey = DialectKey(destDialect);

    // Source rules run before type conversion, on the defaults as the source wrote them.
    ConvertDefaultsBySource(*info, sourceKey, destKey);

    TDBFieldTypeMap typeMap;
    typeMap.SetSource(sourceDialect);
    typeMap.SetDestination(destDialect);
    typeMap.SetDestServerVersion(m_destVersion);
    // Types are converted from the source dialect to the destination dialect, with m_destVersion
    // passed to the map.
    info->FieldTypes = typeMap.ConvertTypes(info->FieldTypes);

    if (sourceKey != destKey) {
        // Across dialects, an auto-increment column ("-1") that arrived as numeric(18,0) becomes
        // bigint; the destination default rules then see the converted types.
        for (const QString &name : info->FieldNames)
            if (info->AutoIncrements.Value(name) == QLatin1String("-1") &&
                info->FieldTypes.Value(name).toLower() == QLatin1String("numeric(18,0)"))
                info->FieldTypes.SetValue(name, QStringLiteral("bigint"));
        ConvertDefaultsByDest(*info, destKey);
    }
    // Index dropping runs for same-dialect copies too, on the converted types.
    DropUnindexableIndexes(*info, destKey);
    // Auto-increment columns are marked as primary keys last, after DropUnindexableIndexes may
    // have cleared such flags.
    for (const QString &name : info->FieldNames)
        if (info->AutoIncrements.Value(name) == QLatin1String("-1"))
            info->PrimaryKeys.SetValue(name, QStringLiteral("-1"));
    return info;
}

// Rebuilds m_mapped from scratch: each field keeps its name and gets the destination type of its
// kind, and a dialect with a non-empty DialectKey then adjusts the types through its helper.
void TTableCreateHelper::MapKinds(const TNameValueList &fieldKinds, const QString &destDBType) {
    TFieldKindTypeMap kindMap;
    kindMap.SetDestination(destDBType);
    logDebug(QStringLiteral("Source DB Type: Query"));
    logDebug(fieldKinds.ToStringList().join(QStringLiteral("\r\n")));
    m_mapped.Clear();
    for (int i = 0; i < fieldKinds.Count(); ++i)
        m_mapped.Append(fieldKinds.Name(i), kindMap.MapKind(fieldKinds.ValueFromIndex(i)));
    if (!DialectKey(destDBType).isEmpty())
        TDBObjectFactory::CreateHelper(destDBType)->AdjustColumnTypes(m_mapped);
    logDebug(QStringLiteral("Dest DB Type: ") + destDBType);
    logDebug(m_mapped.ToStringList().join(QStringLiteral("\r\n")));
}

// The creator class is looked up in the destination type's family under TableCreator and
// TTableCreator, and is given executor for running its statements.
TCreateDestTableCommand::TCreateDestTableCommand(const QString &destDBType, TSqlExecutor *executor)
    : m_creator(TDBObjectFactory::CreateFamilyObject<TTableCreator>(
          destDBType, QStringLiteral("TableCreator"), QStringLiteral("TTableCreator"))) {
    m_creator->SetExecutor(executor);
}

TCreateDestTableCommand::~TCreateDestTableCommand() = default;

QString TCreateDestTableCommand::CreateFromSourceTable(
    TTableInfoMapper &mapper, const QString &sourceDialect, const QString &sourceSchema,
    const QString &sourceTable, const QString &destDialect, const QString &destSchema,
    const QString &destTable) {
    // The previous table info is replaced; the creator holds only a raw pointer, so m_tableInfo
    // must outlive its use.
    m_tableInfo =
        mapper.Map(sourceDialect, sourceSchema, sourceTable, destDialect, destSchema, destTable);
    m_creator->SetTableInfo(m_tableInfo.get());
    // Indexes are not created here; ExecuteIndexes creates them later.
    m_creator->CreateTableWithoutIndexes();
    return m_tableInfo->TableName;
}

bool TCreateDestTableCommand::ExecuteIndexes() { return m_creator->ExecuteIndexes(); }

QStringList TCreateDestTableCommand::IndexErrors() const { return m_creator->IndexErrors(); }

QString TCreateDestTableCommand::CreateFromFieldList(const QString &schema, const QString &table,
                                                     const TNameValueList &fields) {
    // The creator cleans the table and field names; every column is nullable, not a key and not
    // auto-increment, with the given type.
    m_tableInfo = std::make_unique<TTableInfo>();
    m_tableInfo->Schema = schema;
    m_tableInfo->TableName = m_creator->CleanTableName(table);
    for (int i = 0; i < fields.Count(); ++i) {
        const QString name = m_creator->CleanFieldName(fields.Name(i));
        m_tableInfo->FieldNames.append(name);
        m_tableInfo->FieldTypes.SetValue(name, fields.ValueFromIndex(i));
        m_tableInfo->NotNulls.SetValue(name, QStringLiteral("false"));
        m_tableInfo->PrimaryKeys.SetValue(name, QStringLiteral("false"));
        m_tableInfo->AutoIncrements.SetValue(name, QStringLiteral("false"));
    }
    m_creator->SetTableInfo(m_tableInfo.get());
    m_creator->CreateTable();
    return m_tableInfo->TableName;
}

} // namespace velmora
