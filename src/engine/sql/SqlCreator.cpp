/*
 * Builds the SQL that writes rows into one destination table and converts incoming values for it.
 * SetTableStruct binds a table structure and creates its dialect helper. PrepareColumns then
 * derives a parameter name, class, null text, date fraction limit and parameter expression for
 * each column. RowStatement, InsertStatement, UpdateStatement, UpsertStatement and
 * BatchInsertStatement re-run PrepareColumns and join those pieces. Bound paths send the ":name"
 * expressions; literal paths get a LiteralToken that puts a converted literal into the same
 * expression. Number formats and canonical-date decisions are cached per column, reset by
 * PrepareColumns and fixed at a column's first value.
 */
#include "SqlCreator.h"

#include "base/Exception.h"
#include "base/log/Log.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "engine/struct/TableStruct.h"
#include "formats/dates/DateFormatParser.h"
#include "formats/dates/MsSqlDateFormatParser.h"

#include <QRegularExpression>
#include <cmath>
#include <typeinfo>

namespace velmora {

// Any type not listed, ftUnknown and the string kinds included, falls to String; ftBytes alone is
// fixed Binary, while ftVarBytes joins the blob types as BinaryLob.
TColumnClass ColumnClassOf(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint:
    case ftByte:
    case ftLongWord:
        return TColumnClass::Integer;
    case ftFloat:
    case ftSingle:
    case ftExtended:
        return TColumnClass::Float;
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return TColumnClass::Decimal;
    case ftBoolean:
        return TColumnClass::Boolean;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftTimeStampOffset:
        return TColumnClass::Date;
    case ftBytes:
        return TColumnClass::Binary;
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftOraBlob:
        return TColumnClass::BinaryLob;
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
    case ftWideMemo:
        return TColumnClass::TextLob;
    default:
        return TColumnClass::String;
    }
}

// Fixed-length Binary is not a large object here; only BinaryLob and TextLob are.
bool IsLargeObjectClass(TColumnClass c) {
    return c == TColumnClass::BinaryLob || c == TColumnClass::TextLob;
}

namespace {

// Character and binary types: a convert() to them cuts longer values without an error, so
// their parameters go in bare and the column itself rejects what does not fit.
bool isCutByConvert(const QString &dbType) {
    // Leading and trailing blanks and letter case are ignored, so " NVarChar(50)" matches.
    const QString t = dbType.trimmed().toLower();
    static const char *const prefixes[] = {"char",      "varchar", "nchar", "nvarchar", "binary",
                                           "varbinary", "text",    "ntext", "image",    "sysname"};
    for (const char *p : prefixes) {
        const QLatin1String prefix(p);
        // A prefix counts only as the whole name or when "(" follows it, so "varchar(max)" matches
        // but "charx" does not.
        if (t == prefix || t.startsWith(prefix + QLatin1Char('(')))
            return true;
    }
    return false;
}

} // namespace

// Example: "abc (12.5)" gives "12.5", and "x(1,2" without ")" gives "1,2"; a text without "(" is
// returned untrimmed.
QString TextInBrackets(const QString &text) {
    const int open = text.indexOf(QLatin1Char('('));
    if (open < 0)
        return text;
    const int close = text.indexOf(QLatin1Char(')'), open + 1);
    return (close < 0 ? text.mid(open + 1) : text.mid(open + 1, close - open - 1)).trimmed();
}

bool ReadBoolean(const QString &text) {
    const QString t = text.trimmed().toLower();
    static const QStringList yes = {"true", "t", "yes", "y", "on"};
    static const QStringList no = {"false", "f", "no", "n", "off"};
    if (yes.contains(t))
        return true;
    if (no.contains(t))
        return false;
    // Not one of the words: read as a C-locale double, so "2" is true, "0.0" false, and "1,5"
    // falls through to the exception.
    bool ok = false;
    const double d = QLocale::c().toDouble(t, &ok);
    if (ok)
        return d != 0;
    throw EVelmora(QStringLiteral("Not a boolean: ") + text);
}

// Result index i belongs to column i, so callers can pair names and columns by position.
QStringList MakeParamNames(const QStringList &columns) {
    QStringList names;
    for (const QString &column : columns) {
        QString name = column;
        // Line breaks are dropped and everything from the first "/" on is cut, so "Price/EUR" ends
        // as "p_Price_0".
        name.remove(QLatin1Char('\n'));
        name.remove(QLatin1Char('\r'));
        const int slash = name.indexOf(QLatin1Char('/'));
        if (slash >= 0)
            name.truncate(slash);
        for (QChar &c : name)
            if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
                c = QLatin1Char('_');
        // Cutting to 28 before adding "_0" keeps a fresh name at 30 characters at most; a
        // 40-character column keeps only its first 26 characters after "p_".
        name = (QStringLiteral("p_") + name).left(28) + QStringLiteral("_0");
        // On a clash the name is cut to 26 characters and a three-digit counter follows. A taken
        // 30-character name gets "_001" in place of its last four characters, and a clash with
        // that gives "_002". A short "p_A_0" gives "p_A_0_001".
        while (names.contains(name)) {
            const QString head = name.left(26);
            const QString rest = name.mid(26);
            int n = 1;
            if (rest.startsWith(QLatin1Char('_'))) {
                bool ok = false;
                const int value = rest.mid(1).toInt(&ok);
                if (ok)
                    n = value + 1;
            }
            name = head + QLatin1Char('_') + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        }
        names.append(name);
    }
    return names;
}

TSqlCreator::TSqlCreator() : m_numberParser() {}

TSqlCreator::~TSqlCreator() = default;

// The helper is owned here and replaced on every call; a null structure leaves no helper, and
// PrepareColumns then throws.
void TSqlCreator::SetTableStruct(TTableStruct *structure) {
    m_struct = structure;
    m_helper = structure ? TDBObjectFactory::CreateHelper(structure->DBType) : nullptr;
}

// The type text is looked up by column name, so it is only valid for indexes set by
// PrepareColumns.
QString TSqlCreator::DBTypeText(int i) const {
    return m_struct ? m_struct->DBTypes.Value(m_columns[i]) : QString();
}

// Must run before any per-index accessor, token or conversion, because every per-column vector is
// resized here. It also clears the date parser's caches and the number-format and canonical-date
// decisions, so each statement call starts from the structure's current state.
void TSqlCreator::PrepareColumns() {
    if (!m_struct || !m_helper)
        throw EVelmora(QStringLiteral("TSqlCreator: no table structure"));
    m_struct->DateFormatParser().ClearCaches();
    m_columns = m_struct->FieldNames;
    m_paramNames = MakeParamNames(m_columns);
    const int n = int(m_columns.size());
    m_fieldTypes.fill(ftUnknown, n);
    m_classes.fill(TColumnClass::String, n);
    m_nullTexts.clear();
    // With field types the class follows ColumnClassOf. Otherwise only date-formatted columns
    // become Date and listed number columns Float, and every other column stays String.
    if (m_struct->HasFieldTypes()) {
        for (int i = 0; i < n; ++i) {
            m_fieldTypes[i] = m_struct->FieldType(m_columns[i]);
            m_classes[i] = ColumnClassOf(m_fieldTypes[i]);
        }
    } else {
        // File sources: classes from the date formats and the known number columns.
        const QStringList &numbers =
            m_extraNumberColumns.isEmpty() ? m_struct->NumberColumns : m_extraNumberColumns;
        for (int i = 0; i < n; ++i) {
            if (m_struct->DateFormats.Contains(m_columns[i]))
                m_classes[i] = TColumnClass::Date;
            else if (numbers.contains(m_columns[i], Qt::CaseInsensitive))
                m_classes[i] = TColumnClass::Float;
        }
    }
    for (int i = 0; i < n; ++i)
        m_nullTexts.append(m_struct->NullTexts.Value(m_columns[i]));
    m_numberFormats.fill(nfUndefined, n);
    m_fractionLimits.fill(-1, n);
    m_canonicalDates.fill(-1, n);
    // A negative limit leaves fractions alone, since CutFraction returns at once for it.
    for (int i = 0; i < n; ++i)
        m_fractionLimits[i] = m_helper->DateFractionLimit(DBTypeText(i));
    m_expressions.clear();
    // Built last because Expression reads the parameter names, classes and field types filled
    // above.
    for (int i = 0; i < n; ++i)
        m_expressions.append(Expression(i));
}

// Order matters. An untyped column or a character/binary type gets the bare ":p_X_0". A
// large-object class gets the helper's LOB expression. A date column gets a string-to-date
// conversion when the dialect needs one. Everything else gets the helper's generic expression.
QString TSqlCreator::Expression(int i) const {
    const QString pn = m_paramNames[i];
    const QString plain = QLatin1Char(':') + pn;
    const QString type = DBTypeText(i);
    if (type.isEmpty() || isCutByConvert(type))
        return plain;
    if (IsLargeObjectClass(m_classes[i]))
        return m_helper->GetLobParamExpr(pn, type);
    if (m_classes[i] == TColumnClass::Date && m_helper->NeedStringToDateFunction()) {
        const QString setting = m_struct->DateFormats.Value(m_columns[i]);
        // An empty or auto-detect format gives no fixed format to convert with, so the generic
        // expression is used.
        if (setting.trimmed().isEmpty() || TTableStruct::IsAutoDetect(setting))
            return m_helper->GetParamExpr(pn, type);
        // A destination format containing "ParamName" is a template: its first "ParamName" (9
        // characters) becomes the parameter, e.g. "f(ParamName)" turns into "f(:p_D_0)".
        const QString f = m_struct->DateFormatParser().DestFormatString(setting);
        if (f.contains(QLatin1String("ParamName"))) {
            QString e = f;
            return e.replace(e.indexOf(QLatin1String("ParamName")), 9, plain);
        }
        // Otherwise the dialect's function gets the parameter and the quoted format, as
        // FN(:p_D_0,'fmt'); without field types the datetime variant is asked for.
        const TFieldType t = m_struct->HasFieldTypes() ? m_fieldTypes[i] : ftDateTime;
        return m_helper->GetStringToDateFunction(t) + QStringLiteral("(:") + pn +
               QStringLiteral(",'") + f + QStringLiteral("')");
    }
    return m_helper->GetParamExpr(pn, type);
}

bool TSqlCreator::HasLargeObjectColumns() const {
    return std::any_of(m_classes.begin(), m_classes.end(), IsLargeObjectClass);
}

bool TSqlCreator::HasBinaryColumns() const {
    return m_classes.contains(TColumnClass::BinaryLob);
}

// Dereferences the helper, so a structure must have been set.
QString TSqlCreator::QualifiedTableName() const {
    return m_helper->GetQualifiedName(m_struct->Schema, m_struct->TableName);
}

QString TSqlCreator::QuoteName(const QString &name) const {
    return m_helper->QuoteName(name);
}

// WriteMode is compared case-insensitively; any other value, empty included, gives an INSERT.
QString TSqlCreator::RowStatement() {
    PrepareColumns();
    const QString mode = m_struct->WriteMode.toLower();
    if (mode == QLatin1String("update"))
        return UpdateStatement();
    if (mode == QLatin1String("upsert"))
        return UpsertStatement();
    return InsertStatement();
}

QString TSqlCreator::InsertStatement() {
    PrepareColumns();
    return QStringLiteral("insert into ") + QualifiedTableName() + QStringLiteral(" (") +
           m_helper->JoinQuotedNames(m_columns) + QStringLiteral(") \r\n  values (") +
           m_expressions.join(QLatin1Char(',')) + QStringLiteral(") ");
}

// For the "MsSql" dialect every value is the bare parameter, with no conversion or LOB expression
// around it; other dialects keep the expressions used by InsertStatement.
QString TSqlCreator::BatchInsertStatement() {
    PrepareColumns();
    QStringList values = m_expressions;
    if (m_struct->DBType == QLatin1String("MsSql"))
        for (int i = 0; i < values.size(); ++i)
            values[i] = QLatin1Char(':') + m_paramNames[i];
    return QStringLiteral("insert into ") + QualifiedTableName() + QStringLiteral(" (") +
           m_helper->JoinQuotedNames(m_columns) + QStringLiteral(") \r\n  values (") +
           values.join(QLatin1Char(',')) + QStringLiteral(") ");
}

// Compares the trimmed UpdateKey case-insensitively and returns the first match; an empty key
// skips the loop and throws like an unwritten one.
int TSqlCreator::KeyIndex() const {
    const QString key = m_struct->UpdateKey.trimmed();
    for (int i = 0; i < m_columns.size() && !key.isEmpty(); ++i)
        if (m_columns[i].compare(key, Qt::CaseInsensitive) == 0)
            return i;
    throw EVelmora(QStringLiteral("The key column \"") + key +
                   QStringLiteral("\" of the write mode ") + m_struct->WriteMode +
                   QStringLiteral(" is not among the columns written to ") + QualifiedTableName() +
                   QStringLiteral("; map the key column to write by key."));
}

// The key column appears only in WHERE and all others in SET; a table written through its key
// alone throws, since nothing would be set.
QString TSqlCreator::UpdateStatement() {
    PrepareColumns();
    const int key = KeyIndex();
    QStringList set;
    for (int i = 0; i < m_columns.size(); ++i)
        if (i != key)
            set.append(QuoteName(m_columns[i]) + QLatin1Char('=') + m_expressions[i]);
    if (set.isEmpty())
        throw EVelmora(QStringLiteral("No column to update besides the key column of ") +
                       QualifiedTableName());
    return QStringLiteral("update ") + QualifiedTableName() + QStringLiteral(" set ") +
           set.join(QLatin1Char(',')) + QStringLiteral("\r\nwhere ") + QuoteName(m_columns[key]) +
           QLatin1Char('=') + m_expressions[key] + QLatin1Char(' ');
}

QString TSqlCreator::UpsertStatement() {
    PrepareColumns();
    // Called only for its check, so a key that is not written throws before the helper builds
    // anything.
    KeyIndex();
    const QStringList expressions = m_expressions;
    // The helper reads each column's expression through this callback by column index.
    return m_helper->GetUpsertSql(
        m_struct->Schema, m_struct->TableName, [&](int i) { return expressions[i]; }, m_columns,
        m_struct->UpdateKey.trimmed());
}

// Neither emptying statement runs PrepareColumns; both only need a structure.
QString TSqlCreator::TruncateStatement() const {
    return QStringLiteral("truncate table ") + QualifiedTableName();
}

QString TSqlCreator::DeleteStatement() const {
    return QStringLiteral("delete from ") + QualifiedTableName();
}

// Uses the columns of the last PrepareColumns, so a statement builder or PrepareColumns must have
// run.
QString TSqlCreator::LiteralInsertPrefix() const {
    return QStringLiteral("insert into ") + QualifiedTableName() + QStringLiteral(" (") +
           m_helper->JoinQuotedNames(m_columns) + QStringLiteral(") values");
}

QString TSqlCreator::LiteralRow(const QStringList &tokens) const {
    return QLatin1Char('(') + tokens.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Same layout as UpdateStatement with literal tokens in place of expressions; tokens needs one
// entry per column, in column order.
QString TSqlCreator::LiteralUpdate(const QStringList &tokens) const {
    const int key = KeyIndex();
    QStringList set;
    for (int i = 0; i < m_columns.size(); ++i)
        if (i != key)
            set.append(QuoteName(m_columns[i]) + QLatin1Char('=') + tokens[i]);
    return QStringLiteral("update ") + QualifiedTableName() + QStringLiteral(" set ") +
           set.join(QLatin1Char(',')) + QStringLiteral(" where ") + QuoteName(m_columns[key]) +
           QLatin1Char('=') + tokens[key];
}

bool TSqlCreator::IsNullText(int i, const QString &value) const {
    // "null" and "(null)" match only in this exact case, while the column's own null text matches
    // in any case; an empty null text never matches.
    if (value == QLatin1String("null") || value == QLatin1String("(null)"))
        return true;
    const QString &nullText = m_nullTexts[i];
    return !nullText.isEmpty() && value.compare(nullText, Qt::CaseInsensitive) == 0;
}

bool TSqlCreator::IsNullValue(int i, const QVariant &value) const {
    // The string is read in place rather than through toString; other types count as null only
    // when QVariant::isNull says so.
    if (value.typeId() == QMetaType::QString) {
        const QString &text = *static_cast<const QString *>(value.constData());
        // Only a text as long as "null", "(null)" or the column's NULL text can be one.
        return (text.size() == 4 || text.size() == 6 || HasNullText(i)) && IsNullText(i, text);
    }
    return value.isNull();
}

bool TSqlCreator::IsEmptyDate(const QString &value) {
    // Texts that hold no date, and the zero date in the spellings other programs give it.
    // Real dates, 1900-01-01 and 1899-12-31 among them, are never taken for empty: they are
    // stored as they are.
    static const QStringList empties = {
        QStringLiteral("-"),          QStringLiteral("--"),
        QStringLiteral("null"),       QStringLiteral("0000-00-00 00:00:00.0"),
        QStringLiteral("00-00-0000"), QStringLiteral("0/0/0 0:0:0.0")};
    // Entries match exactly except "N/A", which matches in any case; LiteralToken passes trimmed
    // lower-case text, so "NULL" is empty there too.
    return value.isEmpty() || empties.contains(value) ||
           value.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0;
}

bool TSqlCreator::HasColumnOfDBType(const QString &type) const {
    // Scans every entry of the structure's DBTypes, not only the written columns, with an exact,
    // case-sensitive comparison.
    for (int i = 0; i < m_struct->DBTypes.Count(); ++i)
        if (m_struct->DBTypes.ValueFromIndex(i) == type)
            return true;
    return false;
}

bool TSqlCreator::CanonicalDateIso(const QString &value, QString &iso) {
    const qsizetype size = value.size();
    // Accepted lengths are 10 (date only), 19 (with seconds) and 21 to 29 (a dot and 1 to 9
    // fraction digits); 20 is refused because a dot would have no digit.
    if (size != 10 && (size < 19 || size == 20 || size > 29))
        return false;
    const char16_t *v = reinterpret_cast<const char16_t *>(value.utf16());
    // Returns -1 at the first non-digit, so each caller only needs to test for a negative result.
    auto number = [v](qsizetype at, int count) {
        int n = 0;
        for (int k = 0; k < count; ++k) {
            const char16_t c = v[at + k];
            if (c < u'0' || c > u'9')
                return -1;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    if (v[4] != u'-' || v[7] != u'-')
        return false;
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    // QDate::isValid refuses impossible days such as a 30th of February or month 13.
    if (year < 1 || month < 1 || day < 1 || !QDate::isValid(year, month, day))
        return false;
    char16_t out[32];
    // "yyyy-mm-dd" becomes "yyyymmdd" by dropping the two dashes.
    if (size == 10) {
        std::copy(v, v + 4, out);
        std::copy(v + 5, v + 7, out + 4);
        std::copy(v + 8, v + 10, out + 6);
        iso = QString(reinterpret_cast<const QChar *>(out), 8);
        return true;
    }
    if (v[10] != u' ' || v[13] != u':' || v[16] != u':')
        return false;
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // Hour 24 and second 60 are refused, so the text keeps to one day.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    std::copy(v, v + 19, out);
    out[10] = u'T';
    qsizetype length = 19;
    if (size > 19) {
        // Every character after the dot must be a digit; nine digits at most fit an int.
        if (v[19] != u'.' || number(20, int(size - 20)) < 0)
            return false;
        // Seven digits at most, the finest SQL Server keeps; no trailing zeros.
        qsizetype last = std::min<qsizetype>(size, 27);
        while (last > 20 && v[last - 1] == u'0')
            --last;
        if (last > 20) {
            std::copy(v + 19, v + last, out + 19);
            length = last;
        }
    }
    iso = QString(reinterpret_cast<const QChar *>(out), length);
    return true;
}

// The canonical decision is made at the column's first call: typeid of the reference gives the
// parser's dynamic type, so only a TMsSqlDateFormatParser itself, with an empty or AutoDetect
// format, qualifies.
QString TSqlCreator::ConvertDate(int i, const QString &value) {
    if (i < m_canonicalDates.size() && m_canonicalDates[i] < 0) {
        const QString setting = m_struct->DateFormats.Value(m_columns[i]).trimmed();
        m_canonicalDates[i] =
            typeid(m_struct->DateFormatParser()) == typeid(TMsSqlDateFormatParser) &&
            (setting.isEmpty() ||
             setting.compare(TDateFormatParser::AutoDetect, Qt::CaseInsensitive) == 0);
    }
    QString text;
    // Even in a canonical column, text that CanonicalDateIso refuses falls back to the parser; an
    // index beyond the vectors always uses the parser and gets no cut.
    if (i >= m_canonicalDates.size() || m_canonicalDates[i] != 1 || !CanonicalDateIso(value, text))
        text =
            m_struct->DateFormatParser().Convert(value, m_struct->DateFormats.Value(m_columns[i]));
    if (i < m_fractionLimits.size() && m_fractionLimits[i] >= 0)
        CutFraction(text, m_fractionLimits[i]);
    return text;
}

bool TSqlCreator::ConvertTypedDate(int i, const QVariant &value, QString &text) const {
    // Being const, it cannot make the canonical decision; it only works after ConvertDate has set
    // it to 1, and the caller falls back on false.
    if (i >= m_canonicalDates.size() || m_canonicalDates[i] != 1)
        return false;
    const int type = value.typeId();
    const bool withTime = type == QMetaType::QDateTime;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    if (withTime) {
        const QDateTime &dt = *static_cast<const QDateTime *>(value.constData());
        if (!dt.isValid())
            return false;
        if (dt.timeSpec() == Qt::UTC) {
            // Its parts from the milliseconds it holds: the day by its Julian number, the time
            // by arithmetic, without converting to local time.
            qint64 julianDay = 0, inDay = 0;
            UtcDayAndTime(dt.toMSecsSinceEpoch(), julianDay, inDay);
            QDate::fromJulianDay(julianDay).getDate(&year, &month, &day);
            // Example: 45296789 ms into the day gives 12 h, 34 min, 56 s and 789 ms.
            hour = int(inDay / 3600000);
            minute = int(inDay / 60000 % 60);
            second = int(inDay / 1000 % 60);
            msec = int(inDay % 1000);
        } else {
            // For local or offset values the parts are taken as the value shows them, with no zone
            // conversion.
            dt.date().getDate(&year, &month, &day);
            const QTime t = dt.time();
            hour = t.hour();
            minute = t.minute();
            second = t.second();
            msec = t.msec();
        }
    } else if (type == QMetaType::QDate) {
        const QDate &d = *static_cast<const QDate *>(value.constData());
        if (!d.isValid())
            return false;
        d.getDate(&year, &month, &day);
    } else {
        return false;
    }
    if (year < 1 || year > 9999)
        return false;
    // The same text CanonicalDateIso gives for "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss[.fff]".
    char16_t out[32];
    qsizetype n = 0;
    // Writes v zero-padded right to left into the next width slots: put(7, 2) gives "07".
    auto put = [&out, &n](int v, int width) {
        for (int k = width - 1; k >= 0; --k, v /= 10)
            out[n + k] = char16_t(u'0' + v % 10);
        n += width;
    };
    put(year, 4);
    // Without time the text is "yyyymmdd", the same as CanonicalDateIso's date-only form.
    if (!withTime) {
        put(month, 2);
        put(day, 2);
    } else {
        out[n++] = u'-';
        put(month, 2);
        out[n++] = u'-';
        put(day, 2);
        out[n++] = u'T';
        put(hour, 2);
        out[n++] = u':';
        put(minute, 2);
        out[n++] = u':';
        put(second, 2);
        // msec 120 gives ".12" and 5 gives ".005"; a non-zero msec has a non-zero digit, so the
        // zero loop never reaches the dot.
        if (msec != 0) {
            out[n++] = u'.';
            put(msec, 3);
            while (out[n - 1] == u'0')
                --n;
        }
    }
    text = QString(reinterpret_cast<const QChar *>(out), n);
    // Only a text with a fraction has one to cut.
    if (msec != 0 && i < m_fractionLimits.size() && m_fractionLimits[i] >= 0)
        CutFraction(text, m_fractionLimits[i]);
    return true;
}

void TSqlCreator::CutFraction(QString &text, int limit) {
    if (limit < 0)
        return;
    // The fraction follows "ss." and runs to the end of the text or to a zone.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // The dot must stand three characters after a colon (":ss."), so dots in the date part are
    // never taken for the fraction; dot < 3 also covers "not found".
    const qsizetype dot = colon < 0 ? -1 : text.indexOf(QLatin1Char('.'), colon);
    if (dot < 3 || text.at(dot - 3) != QLatin1Char(':'))
        return;
    qsizetype end = dot + 1;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    // Digits end at the first non-digit, so a trailing zone such as "+01:00" stays.
    const qsizetype digits = end - dot - 1;
    if (digits == 0)
        return;
    if (limit == TDBHelper::kDatetimeTicks) {
        // datetime counts 1/300 s and reads at most 3 digits: the last tick at or before the
        // value, as .000, .003, .007, ... .997 (a rounded .999 would pass into the next second).
        qint64 nanos = 0;
        // Up to nine digits are read as nanoseconds, padded with zeros; the product with 300 stays
        // far inside qint64.
        for (qsizetype k = 0; k < 9; ++k)
            nanos = nanos * 10 + (k < digits ? text.at(dot + 1 + k).unicode() - '0' : 0);
        const qint64 ticks = nanos * 300 / 1000000000;
        // Example: ".999" gives 299 ticks and 997 ms; ".5" gives 150 ticks and 500 ms; ".0012"
        // gives 0 ticks, and the whole fraction, dot included, is removed.
        const int ms = int((ticks * 10 + 1) / 3); // in ms, rounded: 3, 7, 10, ... 997
        QChar out[4] = {QLatin1Char('.'), QChar(u'0' + ms / 100), QChar(u'0' + ms / 10 % 10),
                        QChar(u'0' + ms % 10)};
        text.replace(dot, end - dot, out, ms == 0 ? 0 : 4);
        return;
    }
    // Plain truncation, no rounding: ".1234567" with limit 3 becomes ".123", and limit 0 removes
    // the dot with the digits.
    if (digits > limit)
        text.remove(limit == 0 ? dot : dot + 1 + limit, limit == 0 ? end - dot : digits - limit);
}

QString TSqlCreator::ParseNumber(int i, const QString &value, const QString &target) {
    // The first value classifies the column, and later values are converted by that format even if
    // they would classify differently; PrepareColumns resets the choice.
    if (m_numberFormats[i] == nfUndefined) {
        m_numberFormats[i] = m_numberParser.Classify(value);
        TLog::GlobalLogger()->debug(QStringLiteral("In TSqlCreator.ParseNumber, ") + m_columns[i] +
                                    QStringLiteral(" => ") + NumberFormatName(m_numberFormats[i]));
    }
    return m_numberParser.Convert(value, m_numberFormats[i], target);
}

QDateTime TSqlCreator::ParseDateTime(int i, const QString &value) {
    TDateFormatParser &parser = m_struct->DateFormatParser();
    QString format = parser.FormatNameOf(m_struct->DateFormats.Value(m_columns[i]));
    // With no known format name the dialect is detected from this value, and the result is written
    // back into the structure's DateFormats, so later values of the column reuse it.
    if (format.isEmpty()) {
        format = parser.FormatNameOf(parser.DetectDialectFormat(value));
        m_struct->DateFormats.SetValue(m_columns[i], format);
    }
    return parser.Parse(value, format);
}

QString TSqlCreator::BinaryLiteral(const QByteArray &bytes) const {
    // Upper-case hex: "0x..." for "MsSql", "X'...'" otherwise; empty bytes give "0x" or "X''".
    if (m_struct->DBType == QLatin1String("MsSql"))
        return QStringLiteral("0x") + QString::fromLatin1(bytes.toHex().toUpper());
    return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex().toUpper()) + QLatin1Char('\'');
}

int TSqlCreator::DeclaredLength(int i) const {
    // Only a bare (n)char, (n)varchar, binary or varbinary with an optional "(digits|max)"
    // matches: "varchar(50)" gives 50, "nvarchar( MAX )" 0, "int" 0.
    static const QRegularExpression family(
        QStringLiteral(R"(^\s*(n?char|n?varchar|binary|varbinary)\s*(\(\s*(\d+|max)\s*\))?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = family.match(DBTypeText(i));
    if (!m.hasMatch())
        return 0;
    if (!m.captured(3).isEmpty())
        return m.captured(3).compare(QLatin1String("max"), Qt::CaseInsensitive) == 0
                   ? 0
                   : m.captured(3).toInt();
    // The dictionary writes some types without their length ("binary"): the result has it.
    return m_struct->FieldSize(m_columns[i]);
}

QByteArray TSqlCreator::IntegerBytes(int i, qint64 value) const {
    int length = DeclaredLength(i);
    // The length is clamped to 1..8 and higher-order bytes are dropped: binary(2) with 258 gives
    // 0x0102, while an unknown length gives eight bytes.
    length = length > 0 ? qMin(length, 8) : 8;
    QByteArray bytes(length, '\0');
    for (int k = length - 1; k >= 0; --k, value >>= 8)
        bytes[k] = char(value & 0xFF);
    return bytes;
}

QString TSqlCreator::LiteralToken(int i, const QVariant &value, bool wideEmptyDates) {
    // The null test comes before any class rule, so a null text never reaches a conversion.
    if (IsNullValue(i, value))
        return QStringLiteral("null");
    const QString &expression = m_expressions[i];
    const QString search = QLatin1Char(':') + m_paramNames[i];
    // The literal replaces the parameter inside the column's expression, so a conversion around
    // the parameter wraps the literal the same way.
    auto inExpression = [&](const QString &literal) {
        QString e = expression;
        return e.replace(search, literal);
    };
    const TColumnClass c = m_classes[i];
    if (value.typeId() == QMetaType::LongLong &&
        (c == TColumnClass::Binary || c == TColumnClass::BinaryLob))
        return inExpression(BinaryLiteral(IntegerBytes(i, value.toLongLong())));
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        if (c == TColumnClass::Binary || c == TColumnClass::BinaryLob)
            return inExpression(BinaryLiteral(bytes));
        // Bytes for a non-binary column are written as a quoted upper-case hex text.
        return inExpression(m_helper->QuoteString(QString::fromLatin1(bytes.toHex().toUpper())));
    }
    const QString v = value.toString();
    switch (c) {
    case TColumnClass::Date: {
        QString w = v;
        w.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        const QString r = w.trimmed().toLower();
        // r is trimmed and lower-cased, so both lists match in any case; the narrow list treats
        // only empty, "-", "--" and "n/a" as NULL.
        if (wideEmptyDates ? IsEmptyDate(r)
                           : r.isEmpty() || r == QLatin1String("-") || r == QLatin1String("--") ||
                                 r == QLatin1String("n/a"))
            return QStringLiteral("null");
        // The date text keeps its case, with line breaks turned into spaces and outer blanks
        // trimmed.
        return inExpression(m_helper->QuoteString(ConvertDate(i, w.trimmed())));
    }
    case TColumnClass::Boolean:
        // Read as the bound paths read it, so a retried row is stored alike.
        if (v.trimmed().isEmpty() ||
            v.trimmed().compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("null");
        // Text that ReadBoolean cannot read makes its EVelmora pass to the caller; other values
        // are stored as 1 or 0.
        return inExpression(ReadBoolean(v) ? QStringLiteral("1") : QStringLiteral("0"));
    case TColumnClass::Integer:
    case TColumnClass::Float:
    case TColumnClass::Decimal: {
        QString w = v;
        w.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        const QString r = w.trimmed().toLower();
        // A bracketed number is reduced to its inner text, e.g. "(1,234)" to "1,234"; the NULL
        // words below are still checked on the full text.
        if (r.contains(QLatin1Char('(')))
            w = TextInBrackets(r);
        if (r.isEmpty() || r == QLatin1String("-") || r == QLatin1String("--") ||
            r == QLatin1String("null") || r == QLatin1String("n/a") || r == QLatin1String("na") ||
            r == QLatin1String("nan"))
            return QStringLiteral("null");
        const QString n = ParseNumber(i, w.trimmed(), QStringLiteral("SQL"));
        // An approximate number too long for an exact literal (1e-300 written out has 301
        // digits; the server takes at most 38) is written as the float it is.
        if (c == TColumnClass::Float &&
            n.size() - n.count(QLatin1Char('-')) - n.count(QLatin1Char('.')) > 38) {
            bool ok = false;
            const double d = n.toDouble(&ok);
            if (ok && std::isfinite(d))
                return inExpression(QString::number(d, 'g', QLocale::FloatingPointShortest));
        }
        return inExpression(n);
    }
    case TColumnClass::Binary:
    case TColumnClass::BinaryLob:
        // Text for a binary column is written as the hex literal of its UTF-8 bytes.
        return inExpression(BinaryLiteral(v.toUtf8()));
    default:
        // String and TextLob values become quoted text through the dialect helper.
        return inExpression(m_helper->QuoteString(v));
    }
}

// The value passes through LiteralToken with default settings, and the search keeps moving past
// each match.
QString TSqlCreator::SubstituteValue(const QString &statement, int i, const QString &value) {
    // The whole expression goes (a null never stands inside a conversion), at every place
    // where it is not the start of a longer parameter name.
    const QString &expression = m_expressions[i];
    const QString token = LiteralToken(i, value);
    QString result;
    int from = 0;
    for (int at = statement.indexOf(expression); at >= 0;
         at = statement.indexOf(expression, at + 1)) {
        const int end = at + int(expression.size());
        // A match followed by a letter, digit or "_" is part of a longer name: ":p_A_0" is not
        // replaced inside ":p_A_0_001".
        if (end < statement.size() &&
            (statement[end].isLetterOrNumber() || statement[end] == QLatin1Char('_')))
            continue;
        // A match that starts inside the stretch just replaced overlaps it and is skipped.
        if (at < from)
            continue;
        result += statement.mid(from, at - from) + token;
        from = end;
    }
    return result + statement.mid(from);
}

} // namespace velmora
