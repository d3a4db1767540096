/*
 * Converts column type text from one SQL dialect to another through a generic type vocabulary. A
 * source table maps the lower-cased base type to a generic name, a destination table maps that
 * name to the destination type, and the source's parenthesised size is re-attached and checked
 * against destination limits. SetSource and SetDestination must be called first: they store the
 * dialect keys that select the tables, and only mysql and mssql have tables, so other pairs
 * convert to empty text. A MySQL-to-SQL Server pass handles unsigned, bit, binary and date-time
 * types before the tables, and the destination server version chooses between the MAX forms and
 * the older large types. TFieldKindTypeMap maps field kinds such as ftString to destination types
 * through separate tables.
 */
#include "DBFieldTypeMap.h"

#include "base/log/Log.h"
#include "base/settings/AppSettings.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "db/DBUtils.h"

#include <QRegularExpression>
#include <string_view>

namespace velmora {

namespace {

// Plain string_view pairs let each table be a constexpr array that is searched in place.
struct TypePair {
    std::string_view from;
    std::string_view to;
};

// MySQL type name -> generic type. Where a mapping would lose or change values it deviates from
// the older table: double keeps its 53-bit precision (generic "double" goes to float, not real),
// a SET holds text ("new,eco"), and varbinary stays variable-length (fixed binary would pad
// every value with zero bytes).
constexpr TypePair kMysqlSource[] = {
    {"bigint", "bigint"},     {"binary", "raw"},       {"bit", "bit"},
    {"blob", "blob"},         {"bool", "bit"},         {"boolean", "bit"},
    {"char", "nchar"},        {"date", "date"},        {"datetime", "datetime"},
    {"decimal", "decimal"},   {"double", "double"},    {"enum", "nvarchar"},
    {"float", "float"},       {"int", "int"},          {"longblob", "blob"},
    {"longtext", "nclob"},    {"mediumblob", "blob"},  {"mediumint", "int"},
    {"mediumtext", "nclob"},  {"numeric", "numeric"},  {"real", "real"},
    {"set", "nvarchar"},      {"smallint", "int"},     {"text", "nclob"},
    {"time", "time"},         {"timestamp", "timestamp"}, {"tinyblob", "blob"},
    {"tinyint", "int"},       {"tinytext", "nclob"},   {"varbinary", "varraw"},
    {"varchar", "nvarchar"},  {"year", "int"},
};

// SQL Server type name -> generic type, for SQL Server as a source.
constexpr TypePair kMsSqlSource[] = {
    {"bigint", "bigint"},       {"binary", "raw"},           {"bit", "bit"},
    {"char", "char"},           {"date", "date"},            {"datetime", "datetime"},
    {"datetime2", "datetime"},  {"decimal", "decimal"},      {"float", "float"},
    {"image", "blob"},          {"int", "int"},              {"money", "money"},
    {"nchar", "nchar"},         {"ntext", "nclob"},          {"numeric", "numeric"},
    {"nvarchar", "nvarchar"},   {"nvarchar(max)", "nclob"},  {"real", "real"},
    {"smalldatetime", "datetime"}, {"smallint", "int"},      {"smallmoney", "money"},
    {"text", "clob"},           {"time", "time"},            {"tinyint", "int"},
    {"uniqueidentifier", "char"}, {"varbinary", "varraw"},   {"varbinary(max)", "blob"},
    {"varchar", "varchar"},     {"varchar(max)", "clob"},    {"xml", "xml"},
};

// Generic type -> SQL Server type.
constexpr TypePair kMsSqlDest[] = {
    {"char", "char"},       {"nchar", "nchar"},       {"varchar", "varchar"},
    {"nvarchar", "nvarchar"}, {"blob", "varbinary(MAX)"}, {"clob", "varchar(MAX)"},
    {"nclob", "nvarchar(MAX)"}, {"raw", "binary"},    {"varraw", "varbinary"},
    {"bigint", "bigint"},   {"int", "int"},           {"bit", "bit"},
    {"xml", "xml"},         {"date", "datetime"},     {"time", "datetime"},
    {"datetime", "datetime"}, {"timestamp", "datetime"}, {"real", "real"},
    {"double", "float"},    {"decimal", "decimal"},   {"float", "float"},
    {"numeric", "numeric"}, {"money", "money"},       {"other", "nvarchar(MAX)"},
};

// Generic type -> MySQL type, for MySQL as a destination.
constexpr TypePair kMysqlDest[] = {
    {"char", "char"},       {"nchar", "char"},        {"varchar", "varchar"},
    {"nvarchar", "varchar"}, {"blob", "longblob"},    {"clob", "longtext"},
    {"nclob", "longtext"},  {"raw", "binary"},        {"varraw", "varbinary"},
    {"bigint", "bigint"},   {"int", "int"},           {"bit", "bit"},
    {"xml", "longtext"},    {"date", "date"},         {"time", "time"},
    {"datetime", "datetime"}, {"timestamp", "timestamp"}, {"real", "float"},
    {"double", "double"},   {"decimal", "decimal"},   {"float", "float"},
    {"numeric", "numeric"}, {"money", "decimal(19,4)"}, {"other", "varchar"},
};

// Field kind (lower case, without "ft") -> SQL Server type.
constexpr TypePair kMsSqlKinds[] = {
    {"integer", "int"},         {"largeint", "bigint"},      {"bytes", "binary"},
    {"boolean", "bit"},         {"string", "varchar(255)"},  {"datetime", "datetime"},
    {"date", "datetime"},       {"time", "datetime"},        {"float", "float"},
    {"blob", "varbinary(MAX)"}, {"widestring", "nvarchar(255)"}, {"memo", "varchar(MAX)"},
    {"unknown", "varchar(255)"}, {"timestamp", "datetime"},  {"guid", "uniqueidentifier"},
};

// Field kind to MySQL type. It differs from the SQL Server table where MySQL has a closer type:
// date and time keep their own types, float becomes double, guid becomes char(38), and large kinds
// become the long types.
constexpr TypePair kMysqlKinds[] = {
    {"integer", "int"},    {"largeint", "bigint"},   {"bytes", "binary"},
    {"boolean", "bit"},    {"string", "varchar(255)"}, {"datetime", "datetime"},
    {"date", "date"},      {"time", "time"},         {"float", "double"},
    {"blob", "longblob"},  {"widestring", "varchar(255)"}, {"memo", "longtext"},
    {"unknown", "varchar(255)"}, {"timestamp", "datetime"}, {"guid", "char(38)"},
};

// A view over one array; a default Table has no array and reports empty, which the callers turn
// into an empty result.
struct Table {
    const TypePair *begin = nullptr;
    const TypePair *end = nullptr;
    bool empty() const { return begin == nullptr; }
    // A linear search that compares the UTF-8 bytes of the key exactly, case included, so callers
    // pass lower-case keys. The first matching entry wins, and a miss returns an empty string.
    QString lookup(const QString &key) const {
        const QByteArray k = key.toUtf8();
        for (const TypePair *p = begin; p != end; ++p)
            if (p->from == std::string_view(k.constData(), size_t(k.size())))
                return QString::fromLatin1(p->to.data(), int(p->to.size()));
        return QString();
    }
};

// N is deduced from the array, so adding an entry needs no count update.
template <size_t N> Table tableOf(const TypePair (&t)[N]) { return Table{t, t + N}; }

// Only MySQL and SQL Server are known as sources; any other key yields an empty table, and
// ConvertType then returns empty text.
Table sourceTable(const QString &key) {
    if (key == QLatin1String("mysql"))
        return tableOf(kMysqlSource);
    if (key == QLatin1String("mssql"))
        return tableOf(kMsSqlSource);
    return {};
}

Table destTable(const QString &key) {
    if (key == QLatin1String("mssql"))
        return tableOf(kMsSqlDest);
    if (key == QLatin1String("mysql"))
        return tableOf(kMysqlDest);
    return {};
}

Table kindTable(const QString &key) {
    if (key == QLatin1String("mssql"))
        return tableOf(kMsSqlKinds);
    if (key == QLatin1String("mysql"))
        return tableOf(kMysqlKinds);
    return {};
}

} // namespace

// Normalizes the name through the object factory and lower-cases it; a name outside the eight
// known keys gives an empty key, which selects no tables and no helper.
QString DialectKey(const QString &name) {
    const QString key = TDBObjectFactory::NormalizeName(name).toLower();
    static const QStringList known = {QStringLiteral("access"), QStringLiteral("mssql"),
                                      QStringLiteral("oracle"), QStringLiteral("mysql"),
                                      QStringLiteral("db2"),    QStringLiteral("postgres"),
                                      QStringLiteral("sqlite"), QStringLiteral("dbf")};
    return known.contains(key) ? key : QString();
}

TDBFieldTypeMap::TDBFieldTypeMap() = default;
TDBFieldTypeMap::~TDBFieldTypeMap() = default;

void TDBFieldTypeMap::SetSource(const QString &name) {
    m_sourceName = name;
    m_sourceKey = DialectKey(name);
}

void TDBFieldTypeMap::SetDestination(const QString &name) {
    m_destName = name;
    m_destKey = DialectKey(name);
    // The old helper is dropped first, so switching to an unknown destination leaves no helper,
    // and ConvertTypes then skips the column adjustment.
    m_destHelper.reset();
    if (!m_destKey.isEmpty())
        m_destHelper = TDBObjectFactory::CreateHelper(name);
}

// The lookbehind stops a match from starting right after a digit or dot, so the last two digits of
// a four-digit number cannot begin one. With no match, the version defaults to 12.
int TDBFieldTypeMap::ParseServerVersion(const QString &fullVersionText) {
    // The first dotted number whose first part has one or two digits: the product version
    // ("8.00.2039", "15.0.2000.5"), never the year in the product name.
    static const QRegularExpression number(QStringLiteral("(?<![\\d.])(\\d{1,2})\\.\\d+"));
    const QRegularExpressionMatch m = number.match(fullVersionText);
    return m.hasMatch() ? m.captured(1).toInt() : 12;
}

// Returns true and sets result when a MySQL type needs a rule the tables cannot express; false
// leaves the type to the tables. The input is already trimmed and lower-cased. The sized pattern
// captures the base and the first number, so "decimal(40,10)" gives base decimal and n 40; unsized
// text keeps n at -1.
bool TDBFieldTypeMap::MysqlToMsSql(const QString &type, QString &result) const {
    static const QRegularExpression sized(QStringLiteral("^([a-z]+)\\s*\\((\\d+)(?:,\\s*(\\d+))?\\)$"));
    QString base = type;
    int n = -1;
    const QRegularExpressionMatch m = sized.match(type);
    if (m.hasMatch()) {
        base = m.captured(1);
        n = m.captured(2).toInt();
    }
    // Unsigned ranges need the next wider type.
    if (type.endsWith(QLatin1String(" unsigned"))) {
        // The base is taken from the text itself because the anchored pattern does not match with
        // " unsigned" attached. "int(10) unsigned" yields int and becomes bigint, bigint unsigned
        // needs decimal(20,0) to hold 2^64-1, and every other unsigned base becomes int.
        const QString b = type.left(type.indexOf(QLatin1Char(' '))).section(QLatin1Char('('), 0, 0);
        if (b == QLatin1String("bigint"))
            result = QStringLiteral("decimal(20,0)");
        else if (b == QLatin1String("int") || b == QLatin1String("integer") ||
                 b == QLatin1String("mediumint"))
            result = QStringLiteral("bigint");
        else
            result = QStringLiteral("int");
        return true;
    }
    if (base == QLatin1String("bit")) {
        // bit(n) is packed into whole bytes, so bit(12) gives binary(2); bit and bit(1) stay bit.
        result = n > 1 ? QStringLiteral("binary(%1)").arg((n + 7) / 8) : QStringLiteral("bit");
        return true;
    }
    if (base == QLatin1String("binary") && n > 0) {
        result = QStringLiteral("binary(%1)").arg(n);
        return true;
    }
    if (base == QLatin1String("varbinary") && n > 0) {
        // Lengths over 8000 exceed SQL Server's varbinary limit and take MAX.
        result = n > 8000 ? QStringLiteral("varbinary(MAX)") : QStringLiteral("varbinary(%1)").arg(n);
        return true;
    }
    // A precision above 38, SQL Server's decimal maximum, falls back to float, and the loss is
    // logged.
    if ((base == QLatin1String("decimal") || base == QLatin1String("numeric")) && n > 38) {
        TLog::GlobalLogger()->info(QStringLiteral("TDBFieldTypeMap.ConvertType: ") + type +
                                   QStringLiteral(" has more than 38 digits; it becomes float and "
                                                  "loses digits beyond 15."));
        result = QStringLiteral("float");
        return true;
    }
    // From SQL Server 2008 on, dates and times keep their range and fractions.
    if (m_destVersion >= 10) {
        // A missing precision counts as 0: "datetime" gives datetime2(0), and "time(3)" gives
        // time(3).
        const int precision = qMax(0, n);
        if (base == QLatin1String("date")) {
            result = QStringLiteral("date");
            return true;
        }
        if (base == QLatin1String("time")) {
            result = QStringLiteral("time(%1)").arg(precision);
            return true;
        }
        if (base == QLatin1String("datetime") || base == QLatin1String("timestamp")) {
            result = QStringLiteral("datetime2(%1)").arg(precision);
            return true;
        }
    } else if (n >= 0 && (base == QLatin1String("time") || base == QLatin1String("datetime") ||
                          base == QLatin1String("timestamp"))) {
        result = QStringLiteral("datetime");
        return true;
    }
    return false;
}

QString TDBFieldTypeMap::ConvertType(const QString &typeText) const {
    const Table source = sourceTable(m_sourceKey);
    const Table dest = destTable(m_destKey);
    if (source.empty() || dest.empty())
        return QString();
    // The base type is the lower-cased text cut at the first parenthesis, unless the text holds
    // "(max)": "varchar(MAX)" stays whole and finds its own table entry, while "decimal(10,2)"
    // gives decimal.
    QString base = typeText.trimmed().toLower();
    if (base.contains(QLatin1Char('(')) && !base.contains(QLatin1String("(max)")))
        base = base.left(base.indexOf(QLatin1Char('(')));
    base = base.trimmed();
    // The base is searched for in the original text to find where the size starts; for "int(10)
    // unsigned" the size is "(10)".
    const int at = typeText.indexOf(base);
    QString size = at >= 0 ? typeText.mid(at + base.size()) : QString();
    // "int(10) unsigned": only a parenthesised size travels to the destination.
    if (!size.trimmed().startsWith(QLatin1Char('(')))
        size.clear();
    else
        size = size.trimmed().left(size.trimmed().indexOf(QLatin1Char(')')) + 1);

    QString special;
    if (m_sourceKey == QLatin1String("mysql") && m_destKey == QLatin1String("mssql") &&
        MysqlToMsSql(typeText.trimmed().toLower(), special)) {
        TLog::GlobalLogger()->info(QStringLiteral("TDBFieldTypeMap.ConvertType: ") + m_sourceName +
                                   QLatin1Char(' ') + typeText + QStringLiteral(" => ") +
                                   m_destName + QLatin1Char(' ') + special);
        return special;
    }
    // An unknown source type falls back to the generic "other", and a generic type the destination
    // lacks falls back to the destination's own "other" entry.
    QString generic = source.lookup(base);
    if (generic.isEmpty())
        generic = QStringLiteral("other");
    QString destType = dest.lookup(generic);
    if (destType.isEmpty())
        destType = dest.lookup(QStringLiteral("other"));
    // An empty "(,)" size is dropped and "(0)" is widened to 255.
    if (size == QLatin1String("(,)"))
        size.clear();
    else if (size == QLatin1String("(0)"))
        size = QStringLiteral("(255)");
    // A destination type that carries its own size (varbinary(MAX)) takes no source size.
    if (destType.contains(QLatin1Char('(')))
        size.clear();
    // ApplySizeRules receives the destination type plus the size; SQL Server "money" going to
    // MySQL maps to decimal(19,4), which keeps its own size and takes none from the source.
    QString result = ApplySizeRules((destType + size).trimmed());
    TLog::GlobalLogger()->info(QStringLiteral("TDBFieldTypeMap.ConvertType: ") + m_sourceName +
                               QLatin1Char(' ') + typeText + QStringLiteral(" => ") + m_destName +
                               QLatin1Char(' ') + result);
    // For example, MySQL "text" maps to generic nclob and then to nvarchar(MAX) on SQL Server; at
    // version 8 or lower that becomes NTEXT.
    if (m_destKey == QLatin1String("mssql") && m_destVersion <= 8) {
        result = OldServerTypes(result);
        TLog::GlobalLogger()->info(QStringLiteral("For SQL Server version : ") +
                                   QString::number(m_destVersion) + QStringLiteral(" => ") +
                                   result);
    }
    return result;
}

// Bare character types get length 255. For the sized forms that IsSizedVarchar accepts, a
// non-numeric length other than MAX becomes 255, and a numeric length over the destination's limit
// switches to its large type: 5000 gives (MAX) on SQL Server, 30000 gives text on MySQL, and 3000
// gives clob or nclob on Oracle.
QString TDBFieldTypeMap::ApplySizeRules(QString r) const {
    static const QStringList bare = {QStringLiteral("varchar"), QStringLiteral("varchar2"),
                                     QStringLiteral("nvarchar"), QStringLiteral("nvarchar2"),
                                     QStringLiteral("char"), QStringLiteral("nchar")};
    if (bare.contains(r)) {
        r += QStringLiteral("(255)");
    } else if (IsSizedVarchar(r)) {
        const int open = r.indexOf(QLatin1Char('('));
        const QString baseName = r.left(open);
        const QString n = r.mid(open + 1, r.indexOf(QLatin1Char(')'), open) - open - 1);
        bool isInt = false;
        const int length = n.toInt(&isInt);
        if (!isInt && n.compare(QLatin1String("MAX"), Qt::CaseInsensitive) != 0) {
            r = baseName + QStringLiteral("(255)");
        } else if (isInt) {
            if (m_destKey == QLatin1String("mssql") && length > 4000)
                r = baseName + QStringLiteral("(MAX)");
            else if (m_destKey == QLatin1String("mysql") && length > 21845)
                r = QStringLiteral("text");
            else if (m_destKey == QLatin1String("oracle") && length > 2000)
                r = baseName.contains(QLatin1String("nvarchar2")) ? QStringLiteral("nclob")
                                                                   : QStringLiteral("clob");
            else if (m_destKey == QLatin1String("db2") && length > 4000)
                r = QStringLiteral("clob");
            else if (m_destKey == QLatin1String("access") && length >= 256)
                r = QStringLiteral("longchar");
        }
    }
    // Access and PostgreSQL collapse any numeric or bytea type to the bare name, dropping its
    // size.
    if (m_destKey == QLatin1String("access") && r.contains(QLatin1String("numeric")))
        r = QStringLiteral("numeric");
    if (m_destKey == QLatin1String("postgres") && r.contains(QLatin1String("bytea")))
        r = QStringLiteral("bytea");
    return r;
}

// The replacement ignores case, so "nvarchar(max)" also becomes NTEXT; the rest of the text is
// kept.
QString TDBFieldTypeMap::OldServerTypes(QString type) const {
    type.replace(QLatin1String("NVARCHAR(MAX)"), QLatin1String("NTEXT"), Qt::CaseInsensitive);
    type.replace(QLatin1String("VARCHAR(MAX)"), QLatin1String("TEXT"), Qt::CaseInsensitive);
    type.replace(QLatin1String("VARBINARY(MAX)"), QLatin1String("IMAGE"), Qt::CaseInsensitive);
    return type;
}

// Types between identical dialects keep their text apart from these repairs: empty size
// placeholders are removed or filled, MySQL's enum word becomes varchar, and SQL Server version 8
// or lower gets the older large types.
QString TDBFieldTypeMap::SameDialectCorrection(QString type) const {
    if (m_destKey == QLatin1String("mysql"))
        type.replace(QLatin1String("enum"), QLatin1String("varchar"));
    else if (m_destKey == QLatin1String("mssql") && m_destVersion <= 8)
        type = OldServerTypes(type);
    else if (m_destKey == QLatin1String("oracle"))
        type.replace(QLatin1String("number(,)"), QLatin1String("number"));
    else if (m_destKey == QLatin1String("postgres")) {
        type.replace(QLatin1String("numeric(,)"), QLatin1String("numeric"));
        type.replace(QLatin1String("character varying()"),
                     QLatin1String("character varying(255)"));
        if (type == QLatin1String("character"))
            type = QStringLiteral("character(255)");
    }
    return type;
}

// Names and order are kept. Same-dialect handling needs both keys known and equal; otherwise each
// type goes through ConvertType, and the destination helper, when there is one, may then adjust
// the whole list.
TNameValueList TDBFieldTypeMap::ConvertTypes(const TNameValueList &types) const {
    TNameValueList result;
    const bool same = m_sourceKey == m_destKey && !m_sourceKey.isEmpty();
    for (int i = 0; i < types.Count(); ++i) {
        const QString &type = types.ValueFromIndex(i);
        result.Append(types.Name(i), same ? SameDialectCorrection(type) : ConvertType(type));
    }
    if (!same && m_destHelper)
        m_destHelper->AdjustColumnTypes(result);
    return result;
}

// Every "ft" in the lower-cased kind is removed, so "ftWideString" looks up widestring. A default
// field type from the import settings replaces the table's string entry, and a kind missing from
// the table takes the unknown entry.
QString TFieldKindTypeMap::MapKind(const QString &kindName) const {
    const Table table = kindTable(m_destKey);
    if (table.empty())
        return QString();
    const QString kind = kindName.toLower().remove(QLatin1String("ft"));
    QString result;
    if (kind == QLatin1String("string") && !TDBImportSettings::DefaultFieldType.isEmpty())
        result = TDBImportSettings::DefaultFieldType;
    else
        result = table.lookup(kind);
    return result.isEmpty() ? table.lookup(QStringLiteral("unknown")) : result;
}

} // namespace velmora
