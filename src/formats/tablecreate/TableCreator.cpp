/*
 * Builds and runs CREATE TABLE and CREATE INDEX statements from a TTableInfo, whose name=value
 * lists mark primary keys, not-nulls and auto-increments with "-1" and index kinds with "UNIQUE".
 * BuildSql fills the statement text in three dependent steps. CreateTable or
 * CreateTableWithoutIndexes then send it through the SQL executor, and the second leaves the index
 * statements for a later ExecuteIndexes call. Dialect subclasses supply the helper that quotes
 * names, the type lists, the name limits and the DEFAULT, auto-increment and table-option text.
 * CleanName and CheckName share the same character lists, so every character CheckName reports is
 * one that CleanName removes or replaces.
 */
#include "TableCreator.h"

#include "base/settings/AppSettings.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace velmora {

namespace {

// CleanName deletes these characters outright; unlike kRemovedB, CheckName does not report them,
// so a name written as "[Order]" passes the check as it stands.
const QStringList kRemovedA = {QStringLiteral("\""), QStringLiteral("["), QStringLiteral("]")};
// CleanName also deletes these, and CheckName lists each one it finds: "Cost ($)" cleans to
// "Cost_" once the space becomes an underscore.
const QStringList kRemovedB = {QStringLiteral("("), QStringLiteral(")"), QStringLiteral("'"),
                               QStringLiteral("#"), QStringLiteral("$")};
// Each entry becomes an underscore, but only after stripQualifiers has run for field names, so it
// can still split on the dots; a table name "sales.q1" becomes "sales_q1".
const QStringList kUnderscored = {
    QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("|"), QStringLiteral("/"),
    QStringLiteral("."), QStringLiteral(","), QStringLiteral(";"), QStringLiteral(":"),
    QStringLiteral("-"), QStringLiteral("+"), QStringLiteral("<br/>"), QStringLiteral("<br>")};
// Full-width parentheses become underscores instead of being deleted like the ASCII ones, and
// CheckName does not look for them.
const QStringList kFullWidth = {QStringLiteral("（"), QStringLiteral("）")};

// Constraint and index names are quoted like every other name.
QString keyName(const TDBHelper *helper, const QString &name) {
    // Without a dialect helper the name goes in unquoted.
    return helper ? helper->QuoteName(name) : name;
}

// The name=value lists of TTableInfo mark a set flag with "-1"; any other value, "1" included,
// counts as unset.
bool isFlag(const QString &value) { return value == QLatin1String("-1"); }

// Drops dotted qualifiers: "t.col" -> "col", "db.t.col" -> "col"; "orders.order" stays.
QString stripQualifiers(const QString &name) {
    // Scanning left to right, each part that is not the plural of the next part (the next plus
    // "s") moves the start past itself. What remains is the last part plus any run of
    // plural-singular pairs just before it. In such a pair, a part holding a dash is cut at the
    // dash when the next part starts with the text after the dash.
    QStringList parts = name.split(QLatin1Char('.'));
    int start = 0;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == parts[i + 1] + QLatin1Char('s')) {
            const int dash = parts[i].indexOf(QLatin1Char('-'));
            if (dash >= 0 && parts[i + 1].startsWith(parts[i].mid(dash + 1)))
                parts[i] = parts[i].left(dash);
        } else {
            start = i + 1;
        }
    }
    return parts.mid(start).join(QLatin1Char('.'));
}

} // namespace

TTableCreator::TTableCreator() = default;
TTableCreator::~TTableCreator() = default;

// MakeHelper and the Fill methods are virtual, so this must run after the derived object exists,
// as both dialect constructors do. Called from the base constructor, it would reach only the base
// versions and leave no helper.
void TTableCreator::Initialize() {
    m_helper = MakeHelper();
    // A default type set in the import settings wins over the dialect's own default type.
    m_defaultFieldType = TDBImportSettings::DefaultFieldType.isEmpty()
                             ? BaseDefaultFieldType()
                             : TDBImportSettings::DefaultFieldType;
    m_offeredTypes = FillOfferedTypes();
    m_nonIndexableTypes = FillNonIndexableTypes();
    // Holds the dialect's base default type and the helper's CLOB type names, both lower-cased;
    // with no helper only the first is present.
    m_fieldTypeModes = {BaseDefaultFieldType().toLower()};
    if (m_helper)
        m_fieldTypeModes.append(m_helper->GetClobTypeNames().toLower());
}

QString TTableCreator::QualifiedTableName() const {
    // With no helper the schema is dropped and only the bare table name is used.
    if (!m_helper)
        return m_tableInfo->TableName;
    return m_helper->GetQualifiedName(m_tableInfo->Schema, m_tableInfo->TableName);
}

// Rebuilds NotNulls from scratch. It marks every flagged primary-key column and the sole column of
// each single-column UNIQUE index; a column list that contains a comma is left alone.
void TTableCreator::MarkNotNulls() {
    TTableInfo &info = *m_tableInfo;
    info.NotNulls.Clear();
    for (int i = 0; i < info.PrimaryKeys.Count(); ++i)
        if (isFlag(info.PrimaryKeys.ValueFromIndex(i)))
            info.NotNulls.SetValue(info.PrimaryKeys.Name(i), QStringLiteral("-1"));
    for (int i = 0; i < info.IndexFields.Count(); ++i) {
        const QString columns = info.IndexFields.ValueFromIndex(i);
        if (!columns.contains(QLatin1Char(',')) &&
            info.IndexKinds.Value(info.IndexFields.Name(i)) == QLatin1String("UNIQUE"))
            info.NotNulls.SetValue(columns, QStringLiteral("-1"));
    }
}

void TTableCreator::BuildSql() {
    // Order matters: BuildCreateSql reads the NotNulls that MarkNotNulls writes, and
    // BuildIndexSqls maps columns through the target names that BuildCreateSql computes.
    MarkNotNulls();
    BuildCreateSql();
    BuildIndexSqls();
}

void TTableCreator::BuildCreateSql() {
    const TTableInfo &info = *m_tableInfo;
    const int maxField = MaxFieldNameLength();
    // Target names are cut to the dialect limit and made unique without regard to case. They keep
    // FieldNames' order, so index i in both lists is the same column.
    m_targetFieldNames.clear();
    for (const QString &name : info.FieldNames) {
        QString target = name.left(maxField);
        // A clash takes the first free suffix from _2 upward, so "Id" then "ID" gives "Id" and
        // "ID_2". A name already at the limit loses two characters first: with limit 64, a second
        // 64-character name with the same prefix becomes its first 62 characters plus "_2".
        if (m_targetFieldNames.contains(target, Qt::CaseInsensitive)) {
            if (target.size() == maxField)
                target.chop(2);
            int n = 2;
            while (m_targetFieldNames.contains(target + QLatin1Char('_') + QString::number(n),
                                               Qt::CaseInsensitive))
                ++n;
            target += QLatin1Char('_') + QString::number(n);
        }
        m_targetFieldNames.append(target);
    }

    QString sql = QStringLiteral("create table ") + QualifiedTableName() + QStringLiteral(" (\r\n");
    QString keys;
    for (int i = 0; i < info.FieldNames.size(); ++i) {
        const QString &source = info.FieldNames[i];
        TFieldInfo field;
        field.Name = m_targetFieldNames[i];
        // A column with no type in FieldTypes gets the default field type chosen in Initialize.
        field.FieldType = info.FieldTypes.Value(source);
        if (field.FieldType.isEmpty())
            field.FieldType = m_defaultFieldType;
        field.NotNull = isFlag(info.NotNulls.Value(source));
        field.PrimaryKey = isFlag(info.PrimaryKeys.Value(source));
        field.AutoIncrement = isFlag(info.AutoIncrements.Value(source));
        field.DefaultValue = info.Defaults.Value(source).trimmed();

        const QString quoted = m_helper ? m_helper->QuoteFieldName(field.Name) : field.Name;
        sql += quoted + QLatin1Char(' ') + FieldType(field.FieldType);
        // DefaultClause is called only for a non-empty default; the base version adds nothing, so
        // a dialect without an override emits no DEFAULT.
        if (!field.DefaultValue.isEmpty())
            sql += DefaultClause(field);
        if (field.NotNull)
            sql += QStringLiteral(" not null ");
        if (field.AutoIncrement)
            sql += AutoIncrementClause();
        sql += QStringLiteral(",\r\n");
        // Flagged key columns are collected as a quoted, comma-terminated list for one table-level
        // constraint, instead of a PRIMARY KEY on each column.
        if (field.PrimaryKey)
            keys += quoted + QLatin1Char(',');
    }
    // The constraint is skipped when "PRIMARY KEY" already appears anywhere in the upper-cased
    // text, whether from a type, a default or a name. When the constraint is added, the last
    // column's trailing ",\r\n" separates it from the columns; otherwise that trailing comma is
    // trimmed. Its name is "pk_" plus the table name with spaces removed and dashes turned into
    // underscores, cut to the field-name limit: "order-items" gives pk_order_items.
    if (!keys.isEmpty() && !sql.toUpper().contains(QLatin1String("PRIMARY KEY"))) {
        keys.chop(1);
        QString name = info.TableName;
        name.remove(QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char('_'));
        name = (QStringLiteral("pk_") + name).left(MaxFieldNameLength());
        sql += QStringLiteral("CONSTRAINT ") + keyName(m_helper.get(), name) +
               QStringLiteral(" PRIMARY KEY(") + keys + QLatin1Char(')');
    } else {
        sql = sql.trimmed();
        if (sql.endsWith(QLatin1Char(',')))
            sql.chop(1);
    }
    // The closing parenthesis is followed by the dialect's table options, such as the MySQL
    // charset clause.
    sql += QStringLiteral("\r\n)") + TableOptions();
    m_createSql = sql;
}

void TTableCreator::BuildIndexSqls() {
    const TTableInfo &info = *m_tableInfo;
    // Also rebuilt from scratch; "used" tracks index names within this table only.
    m_indexSqls.clear();
    QStringList used;
    for (int i = 0; i < info.IndexFields.Count(); ++i) {
        const QStringList columns = info.IndexFields.ValueFromIndex(i).split(QLatin1Char(','));
        bool hasKeyColumn = false;
        for (const QString &c : columns)
            hasKeyColumn = hasKeyColumn || isFlag(info.PrimaryKeys.Value(c.trimmed()));
        // An index that touches any primary-key column is left out entirely.
        if (hasKeyColumn)
            continue;
        QString name = info.IndexFields.Name(i);
        name.remove(QLatin1Char(' '));
        name = name.left(MaxFieldNameLength()).replace(QLatin1Char('.'), QLatin1Char('_'));
        // When the dialect asks for it, "_" and the table name are appended unless the name
        // already ends with it; with the base setting, which neither dialect here overrides, index
        // names stay as given.
        if (!IndexNamesAsTheyAre() && !name.endsWith(info.TableName, Qt::CaseInsensitive))
            name += QLatin1Char('_') + info.TableName;
        // A repeated name loses its last three characters in favour of "_" and a random number
        // below 100, retried up to 1000 times, so "ix_city" may become "ix_c_42". Names of three
        // characters or fewer are kept even when repeated.
        for (int tries = 0; name.size() > 3 && used.contains(name, Qt::CaseInsensitive) && tries < 1000; ++tries)
            name = name.left(name.size() - 3) + QLatin1Char('_') +
                   QString::number(QRandomGenerator::global()->bounded(100));
        used.append(name);

        QStringList quoted;
        for (const QString &c : columns) {
            // Columns are mapped to their deduplicated target names by position in FieldNames; a
            // column not found in FieldNames is used as written.
            const int at = info.FieldNames.indexOf(c.trimmed());
            const QString target = at >= 0 ? m_targetFieldNames.value(at, c.trimmed()) : c.trimmed();
            quoted.append(m_helper ? m_helper->QuoteFieldName(target) : target);
        }
        // A UNIQUE kind, looked up by the index's original name, adds the unique keyword.
        const bool unique = info.IndexKinds.Value(info.IndexFields.Name(i)) == QLatin1String("UNIQUE");
        m_indexSqls.append(QStringLiteral("create ") +
                           (unique ? QStringLiteral("unique ") : QString()) +
                           QStringLiteral("index ") + keyName(m_helper.get(), name) +
                           QStringLiteral(" on ") + QualifiedTableName() + QStringLiteral(" (") +
                           quoted.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
}

bool TTableCreator::Run(const QString &sql) {
    // Without an executor every run throws an exception instead of returning false.
    if (!m_executor)
        throw EVelmora(QStringLiteral("The table creator has no SQL executor."));
    return m_executor->Execute(sql);
}

// AfterCreate runs even when CREATE TABLE failed; the index statements stay in m_indexSqls for
// ExecuteIndexes.
bool TTableCreator::CreateTableWithoutIndexes() {
    BuildSql();
    BeforeCreate();
    const bool created = Run(m_createSql);
    AfterCreate();
    return created;
}

bool TTableCreator::CreateTable() {
    BuildSql();
    BeforeCreate();
    const bool created = Run(m_createSql);
    // An index failure throws with all failed statements joined by CRLF, so AfterCreate is not
    // reached. A failed CREATE TABLE skips the indexes and returns false.
    if (created && !ExecuteIndexes())
        throw EVelmora(m_indexErrors.join(QStringLiteral("\r\n")));
    AfterCreate();
    return created;
}

bool TTableCreator::ExecuteIndexes() {
    m_indexErrors.clear();
    for (const QString &sql : m_indexSqls) {
        // Each statement is tried on its own: a false result records the bare statement, an
        // exception records the statement with its message, and the loop goes on.
        try {
            if (!Run(sql))
                m_indexErrors.append(sql);
        } catch (const EVelmora &e) {
            m_indexErrors.append(sql + QStringLiteral(": ") + e.message());
        }
    }
    return m_indexErrors.isEmpty();
}

QString TTableCreator::SqlText() const {
    QString text = m_createSql + QStringLiteral("\r\n");
    for (const QString &sql : m_indexSqls)
        text += sql + QStringLiteral("\r\n");
    return text;
}

// Steps in order: trim, delete both removal lists, strip qualifiers (field names only, while dots
// are still present), turn separators into underscores, cut to the limit, then apply the dialect's
// NormalizeName. For MySQL, the field "[t.Order Date]" becomes "order_date".
QString TTableCreator::CleanName(const QString &name, int limit, bool field) const {
    QString s = name.trimmed();
    for (const QString &c : kRemovedA)
        s.remove(c);
    for (const QString &c : kRemovedB)
        s.remove(c);
    if (field)
        s = stripQualifiers(s);
    for (const QString &c : kUnderscored)
        s.replace(c, QStringLiteral("_"));
    for (const QString &c : kFullWidth)
        s.replace(c, QStringLiteral("_"));
    return NormalizeName(s.left(limit));
}

QString TTableCreator::CleanTableName(const QString &name) const {
    return CleanName(name, MaxTableNameLength(), false);
}

QString TTableCreator::CleanFieldName(const QString &name) const {
    return CleanName(name, MaxFieldNameLength(), true);
}

// The length check comes first and its message is returned alone. Otherwise every character from
// kRemovedB and kUnderscored that occurs in the name is listed, each followed by a space; an empty
// result means the name is accepted.
QString TTableCreator::CheckName(const QString &name, int limit, const QString &what) const {
    if (name.size() > limit)
        return what + QStringLiteral(" length can not > ") + QString::number(limit) +
               QLatin1Char('.');
    QString found;
    for (const QStringList *list : {&kRemovedB, &kUnderscored})
        for (const QString &c : *list)
            if (name.contains(c))
                found += c + QLatin1Char(' ');
    if (!found.isEmpty())
        return what + QStringLiteral(" can not contain char \" ") + found + QStringLiteral(" \".");
    return QString();
}

QString TTableCreator::CheckTableName(const QString &name) const {
    return CheckName(name, MaxTableNameLength(), QStringLiteral("Table Name"));
}

QString TTableCreator::CheckFieldName(const QString &name) const {
    return CheckName(name, MaxFieldNameLength(), QStringLiteral("Field Name"));
}

QString TTableCreator::CheckIndexName(const QString &name) const {
    return CheckName(name, MaxFieldNameLength(), QStringLiteral("Index Name"));
}

TMsSqlTableCreator::TMsSqlTableCreator() { Initialize(); }
TMsSqlTableCreator::~TMsSqlTableCreator() = default;

std::unique_ptr<TDBHelper> TMsSqlTableCreator::MakeHelper() const {
    return TDBObjectFactory::CreateHelper(QStringLiteral("MsSql"));
}

QString TMsSqlTableCreator::DefaultClause(const TFieldInfo &field) const {
    // Only plain decimal numbers such as "-1.5" go unquoted; "1e5" or "0x1F" are quoted as
    // strings.
    static const QRegularExpression number(QStringLiteral("^[-+]?\\d+(\\.\\d+)?$"));
    QString value;
    // The clock marker becomes sysdatetime() for datetime2 columns and getdate() for all other
    // types.
    if (field.DefaultValue == kClockDefault)
        value = field.FieldType.startsWith(QLatin1String("datetime2"), Qt::CaseInsensitive)
                    ? QStringLiteral("sysdatetime()")
                    : QStringLiteral("getdate()");
    else if (number.match(field.DefaultValue).hasMatch())
        value = field.DefaultValue;
    else
        value = Helper()->QuoteString(field.DefaultValue);
    return QStringLiteral(" DEFAULT ") + value + QLatin1Char(' ');
}

QStringList TMsSqlTableCreator::FillOfferedTypes() const {
    return {"bigint",         "binary(50)",     "bit",           "char(255)",    "datetime",
            "decimal(18, 2)", "float",          "image",         "int",          "money",
            "nchar(255)",     "ntext",          "numeric(18, 2)", "nvarchar(255)", "nvarchar(MAX)",
            "real",           "smalldatetime",  "smallint",      "smallmoney",   "sql_variant",
            "text",           "timestamp",      "tinyint",       "uniqueidentifier",
            "varbinary(50)",  "varbinary(MAX)", "varchar(255)",  "varchar(MAX)", "xml"};
}

// NonIndexableTypes returns this list; sized types appear only by base name, and the MAX forms are
// listed in full.
QStringList TMsSqlTableCreator::FillNonIndexableTypes() const {
    return {"binary", "image", "sql_variant", "text", "ntext", "varbinary", "xml", "varchar(MAX)",
            "nvarchar(MAX)"};
}

TMysqlTableCreator::TMysqlTableCreator() { Initialize(); }
TMysqlTableCreator::~TMysqlTableCreator() = default;

std::unique_ptr<TDBHelper> TMysqlTableCreator::MakeHelper() const {
    return TDBObjectFactory::CreateHelper(QStringLiteral("Mysql"));
}

// For timestamp, date and datetime columns the stored default is ignored and the current time is
// used. Bit and boolean columns take an integer or b'...' literal as it is. Every other default,
// numbers included, is quoted.
QString TMysqlTableCreator::DefaultClause(const TFieldInfo &field) const {
    const QString type = field.FieldType.toLower();
    if (type == QLatin1String("timestamp"))
        return QStringLiteral(" DEFAULT CURRENT_TIMESTAMP ");
    if (type == QLatin1String("date") || type == QLatin1String("datetime"))
        return QStringLiteral(" DEFAULT NOW() ");
    static const QRegularExpression bitLiteral(QStringLiteral("^(-?\\d+|b'[01]+')$"));
    if ((type == QLatin1String("boolean") || type == QLatin1String("bit")) &&
        bitLiteral.match(field.DefaultValue).hasMatch())
        return QStringLiteral(" DEFAULT ") + field.DefaultValue + QLatin1Char(' ');
    return QStringLiteral(" DEFAULT ") + Helper()->QuoteString(field.DefaultValue) +
           QLatin1Char(' ');
}

QStringList TMysqlTableCreator::FillOfferedTypes() const {
    return {"bigint",     "binary(50)", "bit",       "blob",          "bool",       "boolean",
            "char(255)",  "date",       "datetime",  "decimal(18, 2)", "double",    "enum",
            "float",      "int",        "longblob",  "longtext",      "mediumblob", "mediumint",
            "mediumtext", "numeric(18, 2)", "real",  "set",           "smallint",   "text",
            "time",       "timestamp",  "tinyblob",  "tinyint",       "tinytext",   "varbinary(50)",
            "varchar(255)", "year"};
}

QStringList TMysqlTableCreator::FillNonIndexableTypes() const {
    return {"binary", "blob", "tinyblob", "mediumblob", "longblob", "text", "tinytext",
            "mediumtext", "longtext", "varbinary"};
}

void RegisterTableCreatorClasses() {
    TRttiUtil::RegisterClass<TMsSqlTableCreator>(QStringLiteral("UMsSqlTableCreator.TMsSqlTableCreator"));
    TRttiUtil::RegisterClass<TMysqlTableCreator>(QStringLiteral("UMysqlTableCreator.TMysqlTableCreator"));
}

} // namespace velmora
