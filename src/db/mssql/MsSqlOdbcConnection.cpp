/*
 * Talks to SQL Server through ODBC's wide-character API. It builds the connection string and runs
 * statements with bound parameters, and TMsSqlOdbcCursor turns each result set into rows of
 * QVariants. Multi-row parameter sets are written through a prepared array insert, through chunked
 * multi-row INSERTs or one statement per row, and TMsSqlBulkLoader loads rows through the driver's
 * bcp functions. The connection carries one open result at a time: each new statement first makes
 * the active cursor read the rest of its rows into memory and ends any transaction
 * CommitAndHoldNext left open. Transactions are the server's own, and m_inTransaction,
 * m_heldTransaction and ExecuteArray's savepoint keep the client's view in step with @@TRANCOUNT.
 * ODBC failures become EUniError through check and diagError.
 */
#include "MsSqlOdbcConnection.h"

#include "MsSqlScript.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringEncoder>

#include <cstring>
#include <deque>
#include <optional>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#define TDSODBC_BCP
#include <odbcss.h>

// wide and fromWide reinterpret QString's UTF-16 buffers in place, which only holds when SQLWCHAR
// is 16 bits.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide characters must be UTF-16");

namespace velmora {

// Null handles are skipped, so an unset TOdbcHandle can be destroyed. The handle type travels in
// the deleter because SQLFreeHandle needs it.
void TOdbcHandleDeleter::operator()(void *handle) const noexcept {
    if (handle)
        SQLFreeHandle(type, handle);
}

namespace {

// The pointer is into the QString's own zero-terminated buffer, so it is valid only as long as s
// lives unchanged.
const SQLWCHAR *wide(const QString &s) {
    return reinterpret_cast<const SQLWCHAR *>(s.utf16());
}

QString fromWide(const SQLWCHAR *s, qsizetype chars) {
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(s), chars);
}

// The driver's message without its "[vendor][component]" prefixes.
QString cleanMessage(QString message) {
    // Any run of leading bracketed tags is removed, so "[FreeTDS][SQL Server]Invalid object name
    // 'x'." becomes "Invalid object name 'x'.".
    static const QRegularExpression prefix(QStringLiteral(R"(^(\[[^\]]*\])+\s*)"));
    message.remove(prefix);
    return message.trimmed();
}

// Gathers the diagnostic records of a handle into one error: the first record that is not a
// warning gives the message, native error and SQLSTATE.
EUniError diagError(SQLSMALLINT type, SQLHANDLE handle, const QString &fallback) {
    QString message, state;
    int native = 0;
    // Records are numbered from 1 and read until the driver reports no more. A null handle reads
    // none, which leaves the fallback message.
    for (SQLSMALLINT i = 1; handle; ++i) {
        SQLWCHAR sqlState[6] = {};
        SQLINTEGER nativeError = 0;
        SQLWCHAR text[2048];
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRecW(type, handle, i, sqlState, &nativeError, text,
                                            SQLSMALLINT(std::size(text)), &len);
        if (!SQL_SUCCEEDED(rc))
            break;
        const QString st = fromWide(sqlState, 5);
        // len is the length the driver had, which may exceed the buffer, so it is clamped to 2047
        // characters to stay inside text.
        const QString msg = cleanMessage(fromWide(text, qMin<qsizetype>(len, std::size(text) - 1)));
        if (msg.isEmpty())
            continue;
        const bool warning = st.startsWith(QLatin1String("01"));
        // The first non-empty record is taken, and it is replaced only once, by the first
        // non-warning after a leading 01 warning. For example, records 01000 then 42S02 report
        // 42S02; with only warnings the first warning is reported.
        if (message.isEmpty() || (!warning && state.startsWith(QLatin1String("01")))) {
            message = msg;
            state = st;
            native = int(nativeError);
        }
    }
    if (message.isEmpty())
        message = fallback;
    return EUniError(message, native, state);
}

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char *what) {
    // SQL_NO_DATA passes because it only means no rows were affected or there are no more rows or
    // results.
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return;
    if (rc == SQL_INVALID_HANDLE)
        throw EUniError(QStringLiteral("%1: invalid ODBC handle").arg(QLatin1String(what)));
    throw diagError(type, handle, QStringLiteral("%1 failed").arg(QLatin1String(what)));
}

// Option keys match regardless of letter case; the first match wins, and a missing key gives an
// empty string.
QString option(const TConnectionSettings &s, const QString &name) {
    for (auto it = s.specificOptions.cbegin(); it != s.specificOptions.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return QString();
}

// A connection string value in braces, so ";", "=" and "}" in it cannot end it.
QString braced(const QString &value) {
    // Doubling "}" lets a value such as pa}ss travel as {pa}}ss}, which the driver reads back as
    // pa}ss.
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

// ---- result columns ----

struct TColumnKind {
    TFieldType type;
    int size;
};

// Maps a column's ODBC description to a field type, where size is the column size and digits the
// scale or fraction precision. typeName is the lower-cased server type name, which may be empty.
TFieldType fieldKind(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits,
                     const QString &typeName) {
    switch (sqlType) {
    case SQL_BIT:
        return ftBoolean;
    case SQL_TINYINT:
        return ftByte;
    case SQL_SMALLINT:
        return ftSmallint;
    case SQL_INTEGER:
        return ftInteger;
    case SQL_BIGINT:
        return ftLargeint;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return ftFloat;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // Money types report as DECIMAL or NUMERIC too, so only the type name tells them apart.
        if (typeName.contains(QLatin1String("money")))
            return ftCurrency;
        // decimal(10,2) becomes ftBCD, while decimal(19,2) or decimal(10,6) becomes ftFMTBcd.
        return size <= 18 && digits <= 4 ? ftBCD : ftFMTBcd;
    case SQL_CHAR:
        return ftFixedChar;
    case SQL_VARCHAR:
        // A size of 0 or above 8000 cannot be an ordinary varchar(n), so such a column is read as
        // a memo. The Unicode case below uses 4000, its own limit.
        return size == 0 || size > 8000 ? ftMemo : ftString;
    case SQL_LONGVARCHAR:
        return ftMemo;
    case SQL_WCHAR:
        return ftFixedWideChar;
    case SQL_WVARCHAR:
        return size == 0 || size > 4000 ? ftWideMemo : ftWideString;
    case SQL_WLONGVARCHAR:
    case SQL_SS_XML:
        return ftWideMemo;
    case SQL_GUID:
        return ftGuid;
    case SQL_BINARY:
        return ftBytes;
    case SQL_VARBINARY:
        return size == 0 || size > 8000 ? ftBlob : ftVarBytes;
    case SQL_LONGVARBINARY:
    case SQL_SS_UDT:
        return ftBlob;
    case SQL_TYPE_DATE:
        return ftDate;
    case SQL_TYPE_TIME:
    case SQL_SS_TIME2:
        return ftTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        // datetime2 becomes ftTimeStamp, which keeps all fraction digits; datetime and
        // smalldatetime become ftDateTime. Without a type name, more than 3 fraction digits
        // decides.
        if (typeName == QLatin1String("datetime2") || (typeName.isEmpty() && digits > 3))
            return ftTimeStamp;
        return ftDateTime;
    case SQL_SS_TIMESTAMPOFFSET:
        return ftTimeStampOffset;
    default:
        return ftWideString;
    }
}

bool isTextKind(TFieldType t) {
    switch (t) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
    case ftGuid:
        return true;
    default:
        return false;
    }
}

// Fraction digits are turned into nanoseconds: "5" gives 500000000 and "1234567" gives 123456700.
// Digits past the ninth are dropped.
int fractionNanos(const QString &digits) {
    if (digits.isEmpty())
        return 0;
    return digits.left(9).leftJustified(9, QLatin1Char('0')).toInt();
}

// Text that is not h:mm:ss with an optional fraction is returned as it stands. Whole milliseconds
// give a QTime. A finer fraction, as in "10:00:00.1234567", needs a TSQLTimeStamp carrying the
// time fields and the nanoseconds.
QVariant parseTime(const QString &text) {
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{1,2}):(\d{2}):(\d{2})(?:\.(\d+))?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return text;
    const int ns = fractionNanos(m.captured(4));
    const int h = m.captured(1).toInt(), mi = m.captured(2).toInt(), s = m.captured(3).toInt();
    if (ns % 1000000 == 0)
        return QTime(h, mi, s, ns / 1000000);
    TSQLTimeStamp t;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.fraction = ns;
    return QVariant::fromValue(t);
}

QVariant parseOffset(const QString &text) {
    // Date, time, an optional fraction and an optional offset are parsed. With "Z" or no offset,
    // both offset fields are 0. A "-05:30" suffix gives offsetHour -5 and offsetMinute -30, both
    // signed. Text that does not match is returned unchanged.
    static const QRegularExpression re(QStringLiteral(
        R"(^(-?\d{1,4})-(\d{1,2})-(\d{1,2})[ T](\d{1,2}):(\d{2}):(\d{2})(?:\.(\d+))?\s*(?:([+-])(\d{1,2}):(\d{2})|Z)?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return text;
    TSQLTimeStampOffset v;
    v.local.year = m.captured(1).toInt();
    v.local.month = m.captured(2).toInt();
    v.local.day = m.captured(3).toInt();
    v.local.hour = m.captured(4).toInt();
    v.local.minute = m.captured(5).toInt();
    v.local.second = m.captured(6).toInt();
    v.local.fraction = fractionNanos(m.captured(7));
    const int sign = m.captured(8) == QLatin1String("-") ? -1 : 1;
    v.offsetHour = sign * m.captured(9).toInt();
    v.offsetMinute = sign * m.captured(10).toInt();
    return QVariant::fromValue(v);
}

// "-.5" and ".5" as the driver may write them become "-0.5" and "0.5".
QString normaliseDecimal(QString s) {
    s = s.trimmed();
    if (s.startsWith(QLatin1Char('.')))
        s.prepend(QLatin1Char('0'));
    else if (s.startsWith(QLatin1String("-.")))
        s.insert(1, QLatin1Char('0'));
    return s;
}

// ---- parameters ----

enum class TBindKind { Text, Int32, Int64, Double, Bool, Date, Timestamp, Binary };

// Exact decimals, times and offsets fall to Text, so their digits reach the server as written and
// the server converts them.
TBindKind bindKindOf(TFieldType t) {
    switch (t) {
    case ftShortint:
    case ftByte:
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
        return TBindKind::Int32;
    case ftLargeint:
    case ftLongWord:
        return TBindKind::Int64;
    case ftFloat:
    case ftSingle:
    case ftExtended:
        return TBindKind::Double;
    case ftBoolean:
        return TBindKind::Bool;
    case ftDate:
        return TBindKind::Date;
    case ftDateTime:
    case ftTimeStamp:
        return TBindKind::Timestamp;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
        return TBindKind::Binary;
    default:
        return TBindKind::Text; // strings, exact decimals, times, offsets
    }
}

// Used when a parameter has no declared type. UInt goes to Int64 because it may not fit a signed
// 32-bit integer; types not listed go as text.
TBindKind bindKindOf(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return TBindKind::Int32;
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return TBindKind::Int64;
    case QMetaType::Double:
    case QMetaType::Float:
        return TBindKind::Double;
    case QMetaType::Bool:
        return TBindKind::Bool;
    case QMetaType::QDate:
        return TBindKind::Date;
    case QMetaType::QDateTime:
        return TBindKind::Timestamp;
    case QMetaType::QByteArray:
        return TBindKind::Binary;
    default:
        if (v.userType() == qMetaTypeId<TSQLTimeStamp>())
            return TBindKind::Timestamp;
        return TBindKind::Text;
    }
}

// The kind a parameter is bound as, the same for all its value sets.
TBindKind bindKindOf(const TParamValue &p) {
    // A declared type wins over the values. Otherwise the first non-null value decides, and a
    // parameter whose values are all NULL binds as Text.
    if (p.dataType != ftUnknown)
        return bindKindOf(p.dataType);
    for (const QVariant &v : p.values)
        if (!v.isNull())
            return bindKindOf(v);
    return TBindKind::Text;
}

QString timestampText(const TSQLTimeStamp &t) {
    // fraction holds nanoseconds, and dividing by 100 leaves the 7 digits of 100 ns: 123456700 ns
    // is written as ".1234567".
    return QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
        .arg(t.year, 4, 10, QLatin1Char('0'))
        .arg(t.month, 2, 10, QLatin1Char('0'))
        .arg(t.day, 2, 10, QLatin1Char('0'))
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'))
        .arg(t.fraction / 100, 7, 10, QLatin1Char('0'));
}

// Text of a value bound as a string, in forms the server reads the same under any language.
QString valueText(const QVariant &v) {
    if (v.userType() == qMetaTypeId<TSQLTimeStampOffset>()) {
        const auto o = v.value<TSQLTimeStampOffset>();
        // The sign comes from either part, so an offset of hour 0 and minute -30 is still written
        // "-00:30". The parts are then written without their signs.
        const bool negative = o.offsetHour < 0 || o.offsetMinute < 0;
        return timestampText(o.local) + QStringLiteral(" %1%2:%3")
                                            .arg(negative ? QLatin1Char('-') : QLatin1Char('+'))
                                            .arg(qAbs(o.offsetHour), 2, 10, QLatin1Char('0'))
                                            .arg(qAbs(o.offsetMinute), 2, 10, QLatin1Char('0'));
    }
    if (v.userType() == qMetaTypeId<TSQLTimeStamp>()) {
        const auto t = v.value<TSQLTimeStamp>();
        if (t.year == 0 && t.month == 0 && t.day == 0) // a time with a fine fraction
            return QStringLiteral("%1:%2:%3.%4")
                .arg(t.hour, 2, 10, QLatin1Char('0'))
                .arg(t.minute, 2, 10, QLatin1Char('0'))
                .arg(t.second, 2, 10, QLatin1Char('0'))
                .arg(t.fraction / 100, 7, 10, QLatin1Char('0'));
        return timestampText(t);
    }
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyyMMdd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::QDateTime:
        // Date-times use the T-separated ISO form with milliseconds, and no time zone is written.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
        // 17 significant digits are enough to carry any double exactly.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        // Bytes that reach the text path, such as a QByteArray under a Text-kind parameter, are
        // read as UTF-8.
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

// The FreeTDS driver miscounts the days of typed date parameters before about 1700; earlier
// values go as ISO text, which the server converts exactly (only date, datetime2 and
// datetimeoffset hold them).
constexpr int kFirstTypedYear = 1753;

// How a value is bound: its C and SQL types, column size and digits.
struct TBindForm {
    // The defaults describe a one-character Unicode text. This is the form a NULL of Text kind is
    // bound in.
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    bool operator==(const TBindForm &o) const {
        return cType == o.cType && sqlType == o.sqlType && size == o.size && digits == o.digits;
    }
};

// The form values of a kind are bound in (a NULL of the kind too); texts take the default.
TBindForm kindForm(TBindKind kind) {
    switch (kind) {
    case TBindKind::Int32:
        // Sizes are the types' precisions in digits: 10 for int, 19 for bigint and 15 for double.
        return {SQL_C_SLONG, SQL_INTEGER, 10, 0};
    case TBindKind::Int64:
        return {SQL_C_SBIGINT, SQL_BIGINT, 19, 0};
    case TBindKind::Double:
        return {SQL_C_DOUBLE, SQL_DOUBLE, 15, 0};
    case TBindKind::Bool:
        return {SQL_C_BIT, SQL_BIT, 1, 0};
    case TBindKind::Date:
        return {SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0};
    case TBindKind::Timestamp:
        // 27 characters with 7 fraction digits fit the text of a datetime2(7) value; typedValue
        // lowers this to 23 and 3 for datetime.
        return {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 27, 7};
    case TBindKind::Binary:
        // Size 1 is only the NULL form; bytes that are not NULL are bound with their own length in
        // TParamBinder::Bind.
        return {SQL_C_BINARY, SQL_VARBINARY, 1, 0};
    case TBindKind::Text:
        break;
    }
    return {};
}

// A non-null value of a fixed-size kind as the C value it is bound as (at most 32 bytes, written
// to out). False when it goes as text instead: values that do not fit their kind, dates the
// driver cannot send typed, texts and bytes.
// A number of type T: the writer's own kind (id) is read in place, others through their
// conversion; false when the value does not convert.
template <class T>
bool numberValue(const QVariant &value, int id, T (QVariant::*convert)(bool *) const, void *out,
                 SQLLEN &len) {
    // When the QVariant already holds a T, it is read in place and ok stays true. Otherwise
    // convert decides: a QString "12" for Int32 gives 12, while "x" fails and the value goes as
    // text.
    bool ok = true;
    const T v =
        value.typeId() == id ? *static_cast<const T *>(value.constData()) : (value.*convert)(&ok);
    // len is set only on success, and out receives sizeof(T) bytes, at most 8, which the 32-byte
    // buffers hold.
    if (ok)
        std::memcpy(out, &v, len = sizeof v);
    return ok;
}

bool typedValue(TBindKind kind, TFieldType dataType, const QVariant &value, void *out, SQLLEN &len,
                TBindForm &form) {
    switch (kind) {
    case TBindKind::Int32:
        form = kindForm(kind);
        // form is set even when the conversion fails. In that case the caller binds the value as
        // text in a form of its own.
        return numberValue<int>(value, QMetaType::Int, &QVariant::toInt, out, len);
    case TBindKind::Int64:
        form = kindForm(kind);
        return numberValue<qlonglong>(value, QMetaType::LongLong, &QVariant::toLongLong, out, len);
    case TBindKind::Double:
        form = kindForm(kind);
        return numberValue<double>(value, QMetaType::Double, &QVariant::toDouble, out, len);
    case TBindKind::Bool: {
        if (value.typeId() == QMetaType::QString)
            return false; // "True"/"abc": let the server judge the text
        // Any other type goes through QVariant::toBool, so an int 2 is sent as 1.
        const unsigned char v = value.toBool() ? 1 : 0;
        std::memcpy(out, &v, len = 1);
        form = kindForm(kind);
        return true;
    }
    case TBindKind::Date: {
        QDate d;
        if (value.typeId() == QMetaType::QDate)
            d = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            d = value.toDateTime().date();
        // Types other than QDate and QDateTime leave d invalid and go as text, and so do years
        // before 1753.
        if (!d.isValid() || d.year() < kFirstTypedYear)
            return false;
        SQL_DATE_STRUCT v{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day())};
        std::memcpy(out, &v, len = sizeof v);
        form = kindForm(kind);
        return true;
    }
    case TBindKind::Timestamp: {
        SQL_TIMESTAMP_STRUCT v{};
        SQLSMALLINT digits = 7;
        if (value.userType() == qMetaTypeId<TSQLTimeStamp>()) {
            const auto t = value.value<TSQLTimeStamp>();
            if (t.year < kFirstTypedYear)
                return false;
            // t.fraction is already in nanoseconds, the unit SQL_TIMESTAMP_STRUCT uses.
            v = {SQLSMALLINT(t.year),    SQLUSMALLINT(t.month),  SQLUSMALLINT(t.day),
                 SQLUSMALLINT(t.hour),   SQLUSMALLINT(t.minute), SQLUSMALLINT(t.second),
                 SQLUINTEGER(t.fraction)};
        } else if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
            const QDateTime dt = value.typeId() == QMetaType::QDate
                                     ? QDateTime(value.toDate(), QTime(0, 0))
                                     : value.toDateTime();
            if (!dt.isValid() || dt.date().year() < kFirstTypedYear)
                return false;
            const QDate d = dt.date();
            const QTime t = dt.time();
            v = {SQLSMALLINT(d.year()),           SQLUSMALLINT(d.month()),
                 SQLUSMALLINT(d.day()),           SQLUSMALLINT(t.hour()),
                 SQLUSMALLINT(t.minute()),        SQLUSMALLINT(t.second()),
                 SQLUINTEGER(t.msec()) * 1000000u};
            // Only this QDate/QDateTime path lowers a declared ftDateTime to 3 fraction digits; a
            // TSQLTimeStamp keeps 7.
            if (dataType == ftDateTime)
                digits = 3;
        } else {
            return false;
        }
        std::memcpy(out, &v, len = sizeof v);
        form = kindForm(kind);
        if (digits == 3)
            form.size = 23, form.digits = 3; // datetime keeps milliseconds
        return true;
    }
    case TBindKind::Binary:
    case TBindKind::Text:
        return false;
    }
    return false;
}

// Binds values to markers and keeps their buffers alive until the statement has run.
class TParamBinder {
public:
    // Dropping the slots frees their buffers, so this may only follow the run or reset of every
    // statement bound to them.
    void Clear() { m_slots.clear(); }

    void Bind(SQLHSTMT stmt, SQLUSMALLINT marker, TBindKind kind, TFieldType dataType,
              const QVariant &value) {
        // Slots live in a deque, whose emplace_back leaves earlier elements in place. The driver
        // keeps pointers to each slot's buffer and indicator until execution.
        Slot &s = m_slots.emplace_back();
        if (value.isNull()) {
            // A NULL is bound in its kind's form over a zeroed 16-byte buffer. The indicator alone
            // tells the driver that the value is missing.
            s.ind = SQL_NULL_DATA;
            s.SetFixed(nullptr, 16);
            bind(stmt, marker, kindForm(kind), s);
            return;
        }
        TBindForm form;
        // For a typed value the indicator is the byte count written: 4 for an int, 6 for a date
        // and 16 for a timestamp.
        if (typedValue(kind, dataType, value, s.fixed, s.len, form)) {
            s.ptr = s.fixed;
            s.ind = s.len;
            bind(stmt, marker, form, s);
            return;
        }
        switch (kind) {
        case TBindKind::Binary: {
            // A value that is not a QByteArray under the Binary kind falls through to the text
            // binding below.
            if (value.typeId() != QMetaType::QByteArray)
                break;
            s.data = value.toByteArray();
            s.ind = s.data.size();
            // An empty array grows to one byte so the pointer is valid, while the indicator stays
            // 0 and sends an empty value, not NULL. Above 8000 bytes the value is described as
            // long varbinary.
            const SQLULEN size = qMax<SQLULEN>(1, s.data.size());
            if (s.data.isEmpty())
                s.data.resize(1);
            s.ptr = s.data.data();
            s.len = s.data.size();
            bind(stmt, marker,
                 {SQL_C_BINARY, SQLSMALLINT(size > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY), size,
                  0},
                 s);
            return;
        }
        default:
            break;
        }
        // Strings, exact decimals, times, offsets and values that do not fit their kind go as
        // Unicode text and the server converts them, so no character is lost to a code page.
        // The text is bound where it is: a QString's characters end in a 0.
        s.text = valueText(value);
        s.ptr = const_cast<ushort *>(s.text.utf16());
        // ind counts the bytes without the terminator and len includes it, so "abc" gives 6 and 8.
        // Over 4000 characters the value is described as a long Unicode text.
        s.ind = s.text.size() * SQLLEN(sizeof(char16_t));
        s.len = s.ind + SQLLEN(sizeof(char16_t));
        const SQLULEN chars = qMax<SQLULEN>(1, s.text.size());
        bind(stmt, marker,
             {SQL_C_WCHAR, SQLSMALLINT(chars > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR), chars, 0},
             s);
    }

private:
    // One bound value. ptr points into fixed, data or text; len is that buffer's length; ind is
    // the indicator the driver reads at execution.
    struct Slot {
        // Numbers, flags, dates and NULLs are held in fixed; texts and bytes where they are.
        alignas(8) char fixed[32];
        QByteArray data;
        QString text;
        void *ptr = nullptr;
        SQLLEN len = 0;
        SQLLEN ind = 0;

        void SetFixed(const void *v, SQLLEN n) {
            // n must fit in fixed; the only caller passes 16.
            Q_ASSERT(n <= SQLLEN(sizeof fixed));
            if (v)
                std::memcpy(fixed, v, size_t(n));
            else
                std::memset(fixed, 0, size_t(n));
            ptr = fixed;
            len = n;
        }
    };

    static void bind(SQLHSTMT stmt, SQLUSMALLINT marker, const TBindForm &f, Slot &s) {
        // The driver stores s.ptr and &s.ind and reads them only when the statement runs, so the
        // slot must outlive the execution.
        check(SQLBindParameter(stmt, marker, SQL_PARAM_INPUT, f.cType, f.sqlType, f.size, f.digits,
                               s.ptr, s.len, &s.ind),
              SQL_HANDLE_STMT, stmt, "SQLBindParameter");
    }

    std::deque<Slot> m_slots; // stable addresses
};

// Consumes every result of an executed statement, adding up the rows affected.
void drainResults(SQLHSTMT stmt, SQLRETURN rc, qint64 &rowsAffected) {
    // rc is the result of an execution already made, and a failure there throws before any result
    // is read.
    check(rc, SQL_HANDLE_STMT, stmt, "SQLExecDirect");
    while (true) {
        if (rc != SQL_NO_DATA) {
            SQLSMALLINT cols = 0;
            // Only results without columns carry row counts. Result sets are skipped unread, and
            // SQLMoreResults discards their rows.
            check(SQLNumResultCols(stmt, &cols), SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
            if (cols == 0) {
                SQLLEN count = -1;
                check(SQLRowCount(stmt, &count), SQL_HANDLE_STMT, stmt, "SQLRowCount");
                // A count of -1, given when it is not known, and a count of 0 add nothing.
                if (count > 0)
                    rowsAffected += count;
            }
        }
        rc = SQLMoreResults(stmt);
        if (rc == SQL_NO_DATA)
            return;
        check(rc, SQL_HANDLE_STMT, stmt, "SQLMoreResults");
    }
}

} // namespace

// A single-row INSERT prepared once and run for a whole batch through column-wise parameter
// arrays: the driver sends the batch's executions together, and no value is bound one by one.
// The statement and its bindings are kept from batch to batch; a binding is renewed only when a
// column's form or a text's length outgrows what is bound.
class TMsSqlArrayInsert {
public:
    // The statement handle is owned from here on. It is prepared on the first Execute, after its
    // parameters are bound.
    TMsSqlArrayInsert(SQLHSTMT stmt, QString text)
        : m_stmt(stmt, {SQL_HANDLE_STMT}), m_text(std::move(text)) {}

    // ExecuteArray compares this text to reuse the prepared statement only for the same INSERT.
    const QString &Text() const { return m_text; }

    // Puts the batch's values into the column buffers. False when a value cannot go typed in
    // its column's form (a number as text, an early date, bytes, a long text): the caller then
    // binds the batch value by value, as the server must judge those values one by one.
    bool Fill(const QStringList &markers, const QVector<int> &paramOf,
              const QVector<TBindKind> &kinds, const QVector<TParamValue> &params, int rows) {
        // A change in the number of markers drops every column buffer. Such a change or a larger
        // capacity moves memory the driver points into, so both force a rebind.
        const int n = int(markers.size());
        if (m_columns.size() != size_t(n)) {
            m_columns.clear();
            m_columns.resize(n);
            m_rebind = true;
        }
        // Capacity only grows: a batch of 500 rows then one of 200 keeps the 500-row buffers.
        if (rows > m_capacity) {
            m_capacity = rows;
            m_status.resize(size_t(rows));
            for (Column &c : m_columns)
                c.ind.resize(size_t(rows));
            m_rebind = true;
        }
        for (int m = 0; m < n; ++m) {
            const TParamValue &p = params[paramOf[m]];
            // A column that cannot be filled ends the fill at once. The buffers already filled are
            // overwritten by the next batch.
            if (!FillColumn(m_columns[size_t(m)], kinds[paramOf[m]], p, rows))
                return false;
        }
        return true;
    }

    // Runs the batch; any rejected row fails it with the server's message.
    void Execute(int rows, qint64 &rowsAffected) {
        SQLHSTMT stmt = m_stmt.get();
        // A rebind resets all bindings and binds every column by column, together with the status
        // array. The buffers must keep their addresses until the next rebind.
        if (m_rebind) {
            SQLFreeStmt(stmt, SQL_RESET_PARAMS);
            check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                                 SQLPOINTER(SQL_PARAM_BIND_BY_COLUMN), 0),
                  SQL_HANDLE_STMT, stmt, "SQLSetStmtAttr");
            check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, m_status.data(), 0),
                  SQL_HANDLE_STMT, stmt, "SQLSetStmtAttr");
            for (size_t m = 0; m < m_columns.size(); ++m) {
                Column &c = m_columns[m];
                check(SQLBindParameter(stmt, SQLUSMALLINT(m + 1), SQL_PARAM_INPUT, c.form.cType,
                                       c.form.sqlType, c.form.size, c.form.digits, c.data.data(),
                                       c.width, c.ind.data()),
                      SQL_HANDLE_STMT, stmt, "SQLBindParameter");
                c.bound = c.form;
            }
            // The statement is prepared once, after its first binding; later rebinds keep the
            // prepared text.
            if (!m_prepared) {
                check(SQLPrepareW(stmt, const_cast<SQLWCHAR *>(wide(m_text)), SQL_NTS),
                      SQL_HANDLE_STMT, stmt, "SQLPrepare");
                m_prepared = true;
            }
            m_rebind = false;
        }
        // The number of value sets is set on every run, since a batch may be shorter than the
        // capacity; entries beyond it are not sent.
        check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(rows)), 0),
              SQL_HANDLE_STMT, stmt, "SQLSetStmtAttr");
        // Resetting the statuses keeps an earlier batch's success from showing through for a row
        // that does not run this time.
        std::fill_n(m_status.begin(), rows, SQLUSMALLINT(SQL_PARAM_UNUSED));
        const SQLRETURN rc = SQLExecute(stmt);
        // A row's error arrives with the execution; reading the results clears it.
        std::optional<EUniError> rowError;
        // Only a SQL_SUCCESS_WITH_INFO run has row diagnostics worth keeping now. The empty
        // fallback lets an error without text be passed over below.
        if (rc == SQL_SUCCESS_WITH_INFO)
            rowError = diagError(SQL_HANDLE_STMT, stmt, QString());
        qint64 affected = 0;
        try {
            drainResults(stmt, rc, affected);
        } catch (...) {
            // The cursor is closed before rethrowing, so the prepared statement can run the next
            // batch.
            SQLFreeStmt(stmt, SQL_CLOSE);
            throw;
        }
        // A driver may report a rejected row only in its status; a row it did not run counts as
        // rejected too.
        const auto failed =
            std::find_if(m_status.begin(), m_status.begin() + rows, [](SQLUSMALLINT st) {
                return st != SQL_PARAM_SUCCESS && st != SQL_PARAM_SUCCESS_WITH_INFO;
            });
        if (failed != m_status.begin() + rows) {
            SQLFreeStmt(stmt, SQL_CLOSE);
            // The server's message is preferred when it is an error rather than a 01 warning.
            // Otherwise the 1-based index of the first failed row is reported: statuses success,
            // success, error give "Row 3 of the batch was rejected".
            if (rowError && !rowError->message().isEmpty() &&
                !rowError->SqlState().startsWith(QLatin1String("01")))
                throw *rowError;
            throw EUniError(QStringLiteral("Row %1 of the batch was rejected")
                                .arg(failed - m_status.begin() + 1));
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        // Rows are counted only after every row has succeeded.
        rowsAffected += affected;
    }

private:
    struct Column {
        TBindForm form;    // of this batch
        TBindForm bound;   // as bound to the statement
        SQLLEN width = 0;  // bytes per value
        SQLULEN chars = 0; // characters a text column is bound for
        std::vector<char> data;
        std::vector<SQLLEN> ind;
    };

    // The width of each value for the fixed-size kinds. Text and Binary give 0 because FillColumn
    // handles them elsewhere.
    static SQLLEN fixedSize(TBindKind kind) {
        switch (kind) {
        case TBindKind::Int32:
            return sizeof(SQLINTEGER);
        case TBindKind::Int64:
            return sizeof(SQLBIGINT);
        case TBindKind::Double:
            return sizeof(SQLDOUBLE);
        case TBindKind::Bool:
            return 1;
        case TBindKind::Date:
            return sizeof(SQL_DATE_STRUCT);
        case TBindKind::Timestamp:
            return sizeof(SQL_TIMESTAMP_STRUCT);
        default:
            return 0;
        }
    }

    bool FillColumn(Column &c, TBindKind kind, const TParamValue &p, int rows) {
        // Bytes never go through the arrays; such a batch is bound value by value.
        if (kind == TBindKind::Binary)
            return false;
        if (kind == TBindKind::Text)
            return FillText(c, p, rows);
        // Bound by column, values of a fixed-size C type follow each other at their size.
        const SQLLEN width = fixedSize(kind);
        // The buffer is rebuilt when the width changes or the capacity has grown: 200 rows of
        // Int64 need 1600 bytes.
        if (c.width != width || c.data.size() < size_t(m_capacity) * size_t(width)) {
            c.width = width;
            c.data.assign(size_t(m_capacity) * size_t(width), 0);
            m_rebind = true;
        }
        alignas(8) char value[32];
        bool any = false;
        TBindForm form = kindForm(kind);
        const TParamColumn *set = p.column.get();
        for (int r = 0; r < rows; ++r) {
            // A row set in its bound form holds a whole number or a double as its parameter's
            // kind binds it.
            if (set && set->set[size_t(r)]) {
                // Pre-converted rows hold their value in ints or doubles. An Int32, Bool, Date or
                // Timestamp column cannot take one, so the batch falls back.
                if (kind == TBindKind::Int64)
                    std::memcpy(c.data.data() + size_t(r) * size_t(width), &set->ints[size_t(r)],
                                sizeof(SQLBIGINT));
                else if (kind == TBindKind::Double)
                    std::memcpy(c.data.data() + size_t(r) * size_t(width),
                                &set->doubles[size_t(r)], sizeof(SQLDOUBLE));
                else
                    return false;
                c.ind[size_t(r)] = width;
                if (any && !(form == kindForm(kind)))
                    return false;
                any = true;
                continue;
            }
            const QVariant &v = p.values[r];
            // A NULL needs only its indicator, and its bytes in data are left as they were.
            if (v.isNull()) {
                c.ind[size_t(r)] = SQL_NULL_DATA;
                continue;
            }
            TBindForm f;
            SQLLEN len = 0;
            // typedValue refuses early dates, values that do not convert and text-valued flags,
            // and any one of them sends the whole batch value by value.
            if (!typedValue(kind, p.dataType, v, value, len, f))
                return false;
            std::memcpy(c.data.data() + size_t(r) * size_t(width), value, size_t(len));
            if (any && !(f == form))
                return false; // e.g. timestamps of two precisions
            // The first non-null value sets the column's form. A column of NULLs alone keeps its
            // kind's default form.
            form = f;
            any = true;
            c.ind[size_t(r)] = len;
        }
        c.form = form;
        // A changed form, such as datetime-precision timestamps after datetime2 ones, forces a
        // rebind before the next run.
        if (!(c.form == c.bound))
            m_rebind = true;
        return true;
    }

    bool FillText(Column &c, const TParamValue &p, int rows) {
        // The longest text decides the width; it is bound with room to grow, so that the
        // statement keeps its binding from batch to batch.
        qsizetype longest = 0;
        const TParamColumn *set = p.column.get();
        for (int r = 0; r < rows; ++r) {
            if (set && set->set[size_t(r)]) {
                // Pre-converted rows give their text length without the text being built.
                longest = qMax<qsizetype>(longest, set->textSize[size_t(r)]);
                continue;
            }
            const QVariant &v = p.values[r];
            if (v.isNull())
                continue;
            if (v.typeId() == QMetaType::QString)
                longest = qMax(longest, static_cast<const QString *>(v.constData())->size());
            else
                longest = qMax<qsizetype>(longest, 64); // numbers, times and offsets as text
        }
        // Over 4000 characters a value would need a long Unicode type, so such a batch goes value
        // by value.
        if (longest > 4000)
            return false;
        if (SQLULEN(longest) > c.chars || c.data.size() < size_t(m_capacity) * size_t(c.width)) {
            // The width is the next power of two from 32 up, capped at 4000. A longest text of 100
            // gives 128 characters, or 258 bytes a row with the terminator. A wider text later
            // rebuilds the buffer.
            SQLULEN chars = 32;
            while (chars < SQLULEN(longest))
                chars *= 2;
            c.chars = qMin<SQLULEN>(chars, 4000);
            c.width = SQLLEN((c.chars + 1) * sizeof(char16_t));
            c.data.assign(size_t(m_capacity) * size_t(c.width), 0);
            m_rebind = true;
        }
        const SQLULEN chars = c.chars;
        c.form = {SQL_C_WCHAR, SQL_WVARCHAR, chars, 0};
        for (int r = 0; r < rows; ++r) {
            if (set && set->set[size_t(r)]) {
                const QStringView text = set->Text(r);
                std::memcpy(c.data.data() + size_t(r) * size_t(c.width), text.utf16(),
                            size_t(text.size()) * sizeof(char16_t));
                // The indicator gives the byte length without a terminator, so the driver needs no
                // trailing zero in the buffer.
                c.ind[size_t(r)] = SQLLEN(text.size() * sizeof(char16_t));
                continue;
            }
            const QVariant &v = p.values[r];
            if (v.isNull()) {
                c.ind[size_t(r)] = SQL_NULL_DATA;
                continue;
            }
            QString converted;
            const QString &text = v.typeId() == QMetaType::QString
                                      ? *static_cast<const QString *>(v.constData())
                                      : (converted = valueText(v));
            // A value that is not a string may be longer than its 64-character estimate and
            // outgrow the bound width; the batch then falls back.
            if (SQLULEN(text.size()) > chars)
                return false;
            std::memcpy(c.data.data() + size_t(r) * size_t(c.width), text.utf16(),
                        size_t(text.size()) * sizeof(char16_t));
            c.ind[size_t(r)] = SQLLEN(text.size() * sizeof(char16_t));
        }
        if (!(c.form == c.bound))
            m_rebind = true;
        return true;
    }

    TOdbcHandle m_stmt;
    QString m_text;
    std::vector<Column> m_columns;
    std::vector<SQLUSMALLINT> m_status;
    // The number of rows that each column buffer and the status array hold.
    int m_capacity = 0;
    bool m_prepared = false;
    // Starts true so the first Execute binds and prepares.
    bool m_rebind = true;
};

// ---- cursor ----

class TMsSqlOdbcCursor : public TProviderCursor {
public:
    // The result is described at construction, so Fields is ready before any Fetch. owner is the
    // connection that tracks this cursor as its active one.
    TMsSqlOdbcCursor(TMsSqlOdbcConnection *owner, TOdbcHandle stmt)
        : m_owner(owner), m_stmt(std::move(stmt)) {
        Describe();
    }
    // A cursor dropped before its end tells the connection, so the connection will not detach it
    // later.
    ~TMsSqlOdbcCursor() override {
        if (m_owner)
            m_owner->CursorClosed(this);
    }

    const QVector<TFieldDef> &Fields() const override { return m_fields; }

    bool Fetch(int maxRows, QVector<TRow> &rows) override {
        // A failure kept by Detach or Orphan is raised by this and every later Fetch.
        if (!m_error.isEmpty())
            throw EUniError(m_error, m_errorCode, m_errorState);
        // Rows read by Detach are served first. The statement is already freed by then, so the
        // result ends when the buffer is empty.
        if (!m_pending.empty()) {
            for (int i = 0; i < maxRows && !m_pending.empty(); ++i) {
                rows.append(std::move(m_pending.front()));
                m_pending.pop_front();
            }
            return !m_pending.empty() || m_stmt;
        }
        if (!m_stmt)
            return false;
        // A full batch of maxRows returns true even when no row follows; the next call then
        // returns false with no rows and releases the statement.
        for (int i = 0; i < maxRows; ++i) {
            TRow row;
            if (!ReadRow(row)) {
                Release();
                return false;
            }
            rows.append(std::move(row));
        }
        return true;
    }

    // Reads the rest of the result into memory and frees the statement (the connection carries
    // one result at a time). A failure is kept and raised by the next Fetch.
    void Detach() {
        try {
            TRow row;
            // row is reset after each move so ReadRow fills a fresh one.
            while (m_stmt && ReadRow(row)) {
                m_pending.push_back(std::move(row));
                row = TRow();
            }
        } catch (const EUniError &e) {
            m_error = e.message();
            m_errorCode = e.ErrorCode();
            m_errorState = e.SqlState();
        }
        // The statement is released even after a failure, so the connection can run its next
        // statement.
        Release();
    }

    // The connection closed: an unfinished result ends with an error, never as if complete.
    void Orphan() {
        m_owner = nullptr;
        // A cursor that was already detached has no statement, and it keeps its buffered rows
        // without an error.
        if (m_stmt && m_error.isEmpty())
            m_error = QStringLiteral("Connection is not connected");
        // The statement handle is freed here, before the connection frees its own handle.
        m_stmt.reset();
    }

private:
    void Release() {
        // Closing before freeing discards unread rows. Each step runs at most once, since m_stmt
        // and m_owner are cleared.
        if (m_stmt) {
            SQLFreeStmt(m_stmt.get(), SQL_CLOSE);
            m_stmt.reset();
        }
        if (m_owner) {
            m_owner->CursorClosed(this);
            m_owner = nullptr;
        }
    }

    void Describe() {
        SQLHSTMT stmt = m_stmt.get();
        SQLSMALLINT count = 0;
        check(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
        for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
            SQLWCHAR name[512];
            SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            check(SQLDescribeColW(stmt, i, name, SQLSMALLINT(std::size(name)), &nameLen, &sqlType,
                                  &size, &digits, &nullable),
                  SQL_HANDLE_STMT, stmt, "SQLDescribeCol");
            // The type name and the auto-increment flag are optional. Their return codes are
            // ignored, leaving an empty name and 0.
            SQLWCHAR typeName[128] = {};
            SQLSMALLINT typeLen = 0;
            SQLColAttributeW(stmt, i, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &typeLen,
                             nullptr);
            SQLLEN autoInc = 0;
            SQLColAttributeW(stmt, i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoInc);
            TFieldDef def;
            def.name = fromWide(name, qMin<qsizetype>(nameLen, std::size(name) - 1));
            // The attribute's length is in bytes, hence the halving. The name is lower-cased for
            // the comparisons in fieldKind, such as "datetime2" and "money".
            def.dbTypeName =
                fromWide(typeName, qMin<qsizetype>(typeLen / 2, std::size(typeName) - 1)).toLower();
            def.dataType = fieldKind(sqlType, size, digits, def.dbTypeName);
            if (def.dataType == ftBCD || def.dataType == ftFMTBcd || def.dataType == ftCurrency) {
                // For decimals the column size is the precision and digits the scale, so
                // decimal(10,2) gives 10 and 2.
                def.precision = int(size);
                def.scale = digits;
            } else if (isTextKind(def.dataType) || def.dataType == ftBytes ||
                       def.dataType == ftVarBytes) {
                // A guid, a size beyond int range and a memo get size 0.
                def.size = def.dataType == ftGuid || size > 0x7fffffff ? 0 : int(size);
                if (def.dataType == ftWideMemo || def.dataType == ftMemo)
                    def.size = 0;
            }
            def.required = nullable == SQL_NO_NULLS;
            def.autoIncrement = autoInc == SQL_TRUE;
            m_fields.append(def);
        }
    }

    bool ReadRow(TRow &row) {
        SQLHSTMT stmt = m_stmt.get();
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            return false;
        check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
        row.resize(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            row[i] = ReadValue(SQLUSMALLINT(i + 1), m_fields[i].dataType);
        return true;
    }

    // value must be the C type that cType names; false means the column was NULL.
    template <class T> bool getFixed(SQLUSMALLINT col, SQLSMALLINT cType, T &value) {
        SQLLEN ind = 0;
        check(SQLGetData(m_stmt.get(), col, cType, &value, sizeof value, &ind), SQL_HANDLE_STMT,
              m_stmt.get(), "SQLGetData");
        return ind != SQL_NULL_DATA;
    }

    // A long text arrives in pieces. While more remains, the full buffer less its terminator, 4095
    // characters, is kept, and SQLGetData is called again for the rest.
    QVariant getText(SQLUSMALLINT col) {
        SQLWCHAR buf[4096];
        const SQLLEN capacity = sizeof buf;
        QString result;
        bool any = false;
        while (true) {
            SQLLEN ind = 0;
            const SQLRETURN rc = SQLGetData(m_stmt.get(), col, SQL_C_WCHAR, buf, capacity, &ind);
            if (rc == SQL_NO_DATA)
                break;
            check(rc, SQL_HANDLE_STMT, m_stmt.get(), "SQLGetData");
            if (ind == SQL_NULL_DATA)
                return QVariant();
            any = true;
            // More data remains when the driver gives no total or a length at least the buffer's,
            // terminator included.
            const bool partial = ind == SQL_NO_TOTAL || ind >= capacity;
            const qsizetype chars = partial ? std::size(buf) - 1 : ind / 2;
            result += fromWide(buf, chars);
            if (!partial)
                break;
        }
        // An empty non-null text comes back as an empty, non-null QString so it stays distinct
        // from NULL.
        return any ? QVariant(result.isNull() ? QString(QLatin1String("")) : result) : QVariant();
    }

    QVariant getBinary(SQLUSMALLINT col) {
        char buf[8192];
        QByteArray result;
        bool any = false;
        while (true) {
            SQLLEN ind = 0;
            const SQLRETURN rc = SQLGetData(m_stmt.get(), col, SQL_C_BINARY, buf, sizeof buf, &ind);
            if (rc == SQL_NO_DATA)
                break;
            check(rc, SQL_HANDLE_STMT, m_stmt.get(), "SQLGetData");
            if (ind == SQL_NULL_DATA)
                return QVariant();
            any = true;
            // Binary pieces have no terminator, so a piece is partial only when more bytes remain
            // than the buffer holds.
            const bool partial = ind == SQL_NO_TOTAL || ind > SQLLEN(sizeof buf);
            result.append(buf, partial ? qsizetype(sizeof buf) : qsizetype(ind));
            if (!partial)
                break;
        }
        return any ? QVariant(result.isNull() ? QByteArray("") : result) : QVariant();
    }

    QVariant ReadValue(SQLUSMALLINT col, TFieldType kind) {
        switch (kind) {
        case ftBoolean: {
            unsigned char v = 0;
            return getFixed(col, SQL_C_BIT, v) ? QVariant(v != 0) : QVariant();
        }
        case ftByte:
        case ftSmallint:
        case ftInteger: {
            SQLINTEGER v = 0;
            // tinyint and smallint are read through the 32-bit C type too, so all three come back
            // as int.
            return getFixed(col, SQL_C_SLONG, v) ? QVariant(int(v)) : QVariant();
        }
        case ftLargeint: {
            SQLBIGINT v = 0;
            return getFixed(col, SQL_C_SBIGINT, v) ? QVariant(qlonglong(v)) : QVariant();
        }
        case ftFloat: {
            double v = 0;
            return getFixed(col, SQL_C_DOUBLE, v) ? QVariant(v) : QVariant();
        }
        case ftBCD:
        case ftFMTBcd:
        case ftCurrency: {
            const QVariant v = getText(col);
            // Exact numbers are read as text, so no digit passes through a double.
            return v.isNull() ? v : QVariant(normaliseDecimal(v.toString()));
        }
        case ftDate: {
            SQL_DATE_STRUCT v{};
            return getFixed(col, SQL_C_TYPE_DATE, v) ? QVariant(QDate(v.year, v.month, v.day))
                                                     : QVariant();
        }
        case ftDateTime: {
            SQL_TIMESTAMP_STRUCT v{};
            if (!getFixed(col, SQL_C_TYPE_TIMESTAMP, v))
                return QVariant();
            // datetime values come back as UTC QDateTimes, and the fraction is cut to
            // milliseconds.
            return QDateTime(QDate(v.year, v.month, v.day),
                             QTime(v.hour, v.minute, v.second, int(v.fraction / 1000000)), Qt::UTC);
        }
        case ftTimeStamp: {
            SQL_TIMESTAMP_STRUCT v{};
            if (!getFixed(col, SQL_C_TYPE_TIMESTAMP, v))
                return QVariant();
            // datetime2 keeps its full nanosecond fraction in a TSQLTimeStamp.
            return QVariant::fromValue(
                TSQLTimeStamp{v.year, v.month, v.day, v.hour, v.minute, v.second, int(v.fraction)});
        }
        case ftTime: {
            // Times and offsets are read as text and split by parseTime and parseOffset; text they
            // cannot parse is returned as it is.
            const QVariant v = getText(col);
            return v.isNull() ? v : parseTime(v.toString());
        }
        case ftTimeStampOffset: {
            const QVariant v = getText(col);
            return v.isNull() ? v : parseOffset(v.toString());
        }
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
            return getBinary(col);
        default:
            return getText(col);
        }
    }

    TMsSqlOdbcConnection *m_owner;
    TOdbcHandle m_stmt;
    QVector<TFieldDef> m_fields;
    std::deque<TRow> m_pending;
    QString m_error, m_errorState;
    int m_errorCode = 0;
};

// ---- bulk loader ----

namespace {

// How the loader sends a column's values through bcp.
// DateTime: a date or date-time column's value sent in the 8 bytes of a datetime (days since
// 1900-01-01, 1/300 s ticks since midnight), which the driver converts to the column's type
// without reading a text.
enum class TBcpKind { Int, Float, Bit, Binary, Text, DateTime };

// The datetime bytes of a date or a whole-second UTC date-time from 1753 on (the ones they hold
// exactly); false for any other value, which goes as its text.
bool bcpDateTime(const QVariant &v, qint32 &days, quint32 &ticks) {
    constexpr qint64 kJulianDay1900 = 2415021; // 1900-01-01
    qint64 julianDay = 0;
    int seconds = 0;
    if (!WholeSecondDate(v, julianDay, seconds))
        return false;
    days = qint32(julianDay - kJulianDay1900);
    // There are 300 ticks a second, so 01:00:00, or 3600 seconds, gives 1080000 ticks.
    ticks = quint32(seconds) * 300u;
    return true;
}

// Date and timestamp kinds get Text here; AddRow switches such columns to DateTime value by value.
TBcpKind bcpKindOf(TFieldType t) {
    switch (bindKindOf(t)) {
    case TBindKind::Int32:
    case TBindKind::Int64:
        return TBcpKind::Int;
    case TBindKind::Double:
        return TBcpKind::Float;
    case TBindKind::Bool:
        return TBcpKind::Bit;
    case TBindKind::Binary:
        return TBcpKind::Binary;
    default:
        return TBcpKind::Text;
    }
}

} // namespace

class TMsSqlBulkLoader : public TProviderLoader {
public:
    // bcp_init opens a bulk copy into table on the connection's own handle, with no data file. The
    // hints and the identity option are set before any column is bound.
    TMsSqlBulkLoader(TMsSqlOdbcConnection *owner, const QString &table,
                     const QVector<TFieldDef> &columns, const QVector<int> &ordinals,
                     bool ownTransaction)
        : m_owner(owner), m_ownTransaction(ownTransaction) {
        SQLHDBC dbc = owner->Dbc();
        if (bcp_initW(dbc, wide(table), nullptr, nullptr, BCP_DIRECTION_IN) != SUCCEED)
            throw diagError(SQL_HANDLE_DBC, dbc, QStringLiteral("bcp_init failed for ") + table);
        // Bulk copy skips CHECK and FOREIGN KEY constraints unless asked, and stores a column's
        // default where a NULL is loaded: rows are judged and stored as an INSERT would.
        static char hints[] = "CHECK_CONSTRAINTS,KEEP_NULLS";
        if (bcp_control(dbc, BCPHINTS, hints) != SUCCEED)
            throw diagError(SQL_HANDLE_DBC, dbc, QStringLiteral("bcp_control failed"));
        // Identity values that are loaded are kept, as IDENTITY_INSERT keeps them for INSERT;
        // otherwise the server would number the rows anew without a word.
        if (bcp_control(dbc, BCPKEEPIDENTITY, reinterpret_cast<void *>(std::intptr_t(1))) !=
            SUCCEED)
            throw diagError(SQL_HANDLE_DBC, dbc, QStringLiteral("bcp_control failed"));
        m_columns.resize(columns.size());
        for (int i = 0; i < columns.size(); ++i) {
            m_columns[i].kind = bcpKindOf(columns[i].dataType);
            const TBindKind bind = bindKindOf(columns[i].dataType);
            // Date columns switch, value by value, between DateTime bytes and text.
            m_columns[i].dates = bind == TBindKind::Date || bind == TBindKind::Timestamp;
            m_columns[i].ordinal = ordinals[i];
            // Every buffer starts with 64 bytes so the first binding has an address; Reserve grows
            // it later.
            m_columns[i].buffer.resize(64);
        }
        BindAll();
    }

    ~TMsSqlBulkLoader() override {
        // After Finish the bulk copy is already ended, and nothing is undone.
        if (m_finished)
            return;
        // Abandoned: what was sent is rolled back when the loader owns the transaction.
        try {
            bcp_done(m_owner->Dbc());
            if (m_ownTransaction)
                m_owner->Rollback();
        } catch (...) {
            // Nothing more can be done from a destructor; the connection reports it next time.
        }
    }

    void AddRow(const TRow &row) override {
        SQLHDBC dbc = m_owner->Dbc();
        for (int i = 0; i < m_columns.size(); ++i) {
            Column &c = m_columns[i];
            static const QVariant none;
            // A row shorter than the column list sends NULL for the remaining columns.
            const QVariant &v = i < row.size() ? row[i] : none;
            // Each value goes straight into its column's buffer behind a 4-byte length prefix.
            if (v.isNull()) {
                // -1 in the prefix marks NULL, and no data bytes follow.
                Put(c, -1, nullptr, 0);
                continue;
            }
            if (c.dates) {
                qint32 days = 0;
                quint32 ticks = 0;
                if (bcpDateTime(v, days, ticks)) {
                    c.kind = TBcpKind::DateTime; // rebound in Put when it was a text
                    char bytes[8];
                    std::memcpy(bytes, &days, 4);
                    std::memcpy(bytes + 4, &ticks, 4);
                    Put(c, sizeof bytes, bytes, sizeof bytes);
                    continue;
                }
                // A value that is not a whole-second date goes as text. A later date value
                // switches the column back.
                c.kind = TBcpKind::Text;
            }
            switch (c.kind) {
            case TBcpKind::Int: {
                // A QVariant already holding a qint64 is read in place and the rest convert. One
                // that does not convert, such as "abc", switches the column to text for this value
                // and for every later one.
                bool ok = v.typeId() == QMetaType::LongLong;
                const qint64 x =
                    ok ? *static_cast<const qint64 *>(v.constData()) : v.toLongLong(&ok);
                if (ok) {
                    Put(c, sizeof x, &x, sizeof x);
                } else {
                    c.kind = TBcpKind::Text; // rebound in Put
                    PutText(c, valueText(v));
                }
                break;
            }
            case TBcpKind::Float: {
                // There is no conversion check here: a value that does not convert is sent as 0.
                const double x = v.typeId() == QMetaType::Double
                                     ? *static_cast<const double *>(v.constData())
                                     : v.toDouble();
                Put(c, sizeof x, &x, sizeof x);
                break;
            }
            case TBcpKind::Bit: {
                const char x = v.toBool() ? 1 : 0;
                Put(c, 1, &x, 1);
                break;
            }
            case TBcpKind::Binary: {
                const QByteArray bytes = v.toByteArray();
                // The prefix carries the byte count, so an empty array is sent as zero bytes, not
                // NULL.
                Put(c, qint32(bytes.size()), bytes.constData(), bytes.size());
                break;
            }
            case TBcpKind::Text:
            case TBcpKind::DateTime:
                if (v.typeId() == QMetaType::QString)
                    PutText(c, *static_cast<const QString *>(v.constData()));
                else
                    PutText(c, bcpText(v));
                break;
            }
        }
        // bcp_sendrow reads each bound buffer as it is now, so every column must be written before
        // it is called.
        if (bcp_sendrow(dbc) != SUCCEED)
            throw diagError(SQL_HANDLE_DBC, dbc, QStringLiteral("bcp_sendrow failed"));
        ++m_rows;
    }

    qint64 Finish() override {
        // Set first, so the destructor never repeats bcp_done, even when it fails here.
        m_finished = true;
        SQLHDBC dbc = m_owner->Dbc();
        // A negative result from bcp_done is a failure, and the loader's own transaction is then
        // rolled back.
        const int done = bcp_done(dbc);
        if (done < 0) {
            const EUniError error =
                diagError(SQL_HANDLE_DBC, dbc, QStringLiteral("bcp_done failed"));
            if (m_ownTransaction)
                m_owner->Rollback();
            throw error;
        }
        // An own transaction is committed with the next BEGIN sent in the same batch, so the
        // connection goes on inside a held transaction.
        if (m_ownTransaction)
            m_owner->CommitAndHoldNext();
        return m_rows;
    }

private:
    struct Column {
        TBcpKind kind;
        TBcpKind boundKind;
        bool dates = false; // a date or date-time column: typed dates go as datetime bytes
        int ordinal;
        QByteArray buffer; // 4-byte length prefix (-1: NULL), then the data
    };

    // Makes room for size data bytes behind the prefix; a moved buffer is bound again.
    char *Reserve(Column &c, qsizetype size) {
        // Room is needed for the prefix, the data and one spare byte, and the buffer grows to
        // twice that: a 100-byte value asks for 105 bytes and gets 210.
        const qsizetype need = qsizetype(sizeof(qint32)) + size + 1;
        // Growing may move the buffer, and a new kind needs another bcp type, so either rebinds
        // the column before the value is written.
        const bool moved = need > c.buffer.size() || c.kind != c.boundKind;
        if (need > c.buffer.size())
            c.buffer.resize(need * 2);
        if (moved)
            BindColumn(c);
        return c.buffer.data() + sizeof(qint32);
    }

    // prefix: the value's length, -1 for NULL.
    void Put(Column &c, qint32 prefix, const void *data, qsizetype size) {
        char *out = Reserve(c, size);
        std::memcpy(c.buffer.data(), &prefix, sizeof prefix);
        if (size > 0)
            std::memcpy(out, data, size_t(size));
    }

    // The text as UTF-8, encoded in place.
    void PutText(Column &c, const QString &text) {
        // The worst-case UTF-8 size is reserved, and the prefix is then the byte count actually
        // written.
        char *out = Reserve(c, m_utf8.requiredSpace(text.size()));
        const qint32 prefix = qint32(m_utf8.appendToBuffer(out, text) - out);
        std::memcpy(c.buffer.data(), &prefix, sizeof prefix);
    }

    static QString bcpText(const QVariant &v) {
        // The driver parses date texts itself: ISO forms with a blank between date and time.
        switch (v.typeId()) {
        case QMetaType::QDate:
            return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        case QMetaType::QDateTime:
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        default:
            return valueText(v);
        }
    }

    void BindAll() {
        for (Column &c : m_columns)
            BindColumn(c);
    }

    void BindColumn(Column &c) {
        int type = BCP_TYPE_SQLVARCHAR;
        switch (c.kind) {
        case TBcpKind::Int:
            type = BCP_TYPE_SQLINT8;
            break;
        case TBcpKind::Float:
            type = BCP_TYPE_SQLFLT8;
            break;
        case TBcpKind::Bit:
            type = BCP_TYPE_SQLBIT;
            break;
        case TBcpKind::Binary:
            type = BCP_TYPE_SQLVARBINARY;
            break;
        case TBcpKind::DateTime:
            type = BCP_TYPE_SQLDATETIME;
            break;
        case TBcpKind::Text:
            break;
        }
        SQLHDBC dbc = m_owner->Dbc();
        // With prefix length 4 and SQL_VARLEN_DATA, bcp reads each value's length from the
        // buffer's first 4 bytes, where -1 means NULL.
        if (bcp_bind(dbc, reinterpret_cast<const unsigned char *>(c.buffer.constData()), 4,
                     SQL_VARLEN_DATA, nullptr, 0, type, c.ordinal) != SUCCEED)
            throw diagError(SQL_HANDLE_DBC, dbc, QStringLiteral("bcp_bind failed"));
        c.boundKind = c.kind;
    }

    TMsSqlOdbcConnection *m_owner;
    bool m_ownTransaction;
    bool m_finished = false;
    QVector<Column> m_columns;
    qint64 m_rows = 0;
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};

// ---- connection ----

QString TMsSqlOdbcConnection::DefaultDriver() {
    // Used when the settings name no Driver. The path names the FreeTDS library, so Connect builds
    // the FreeTDS form of the connection string.
    return QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
}

TMsSqlOdbcConnection::TMsSqlOdbcConnection()
    : m_env(nullptr, {SQL_HANDLE_ENV}), m_dbc(nullptr, {SQL_HANDLE_DBC}) {}

TMsSqlOdbcConnection::~TMsSqlOdbcConnection() {
    try {
        Disconnect();
    } catch (...) {
        // A broken link must not escape a destructor.
    }
}

void TMsSqlOdbcConnection::Connect(const TConnectionSettings &settings) {
    // A second Connect first drops the current connection and orphans its cursor.
    Disconnect();
    SQLHANDLE env = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw EUniError(QStringLiteral("Can not allocate an ODBC environment"));
    m_env.reset(env);
    check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, env, "SQLSetEnvAttr");
    SQLHANDLE dbc = nullptr;
    check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle");
    m_dbc.reset(dbc);
    // The login timeout is 15 seconds. Its result is ignored, like that of the bcp attribute
    // below.
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
    // Bulk copy must be enabled before logging on; drivers without it ignore the attribute.
    SQLSetConnectAttr(dbc, SQL_COPT_SS_BCP, reinterpret_cast<SQLPOINTER>(SQL_BCP_ON),
                      SQL_IS_INTEGER);

    QString driver = option(settings, QStringLiteral("Driver"));
    if (driver.isEmpty())
        driver = DefaultDriver();
    // FreeTDS is recognised by its library or driver name. It takes the port as PORT, while other
    // drivers take it after a comma in SERVER.
    const bool freeTds = driver.contains(QLatin1String("tdsodbc"), Qt::CaseInsensitive) ||
                         driver.contains(QLatin1String("freetds"), Qt::CaseInsensitive);
    const bool windowsAuth = option(settings, QStringLiteral("Authentication"))
                                 .compare(QLatin1String("auWindows"), Qt::CaseInsensitive) == 0;
    QString cs = QStringLiteral("DRIVER=") + braced(driver);
    // A named instance, "host\instance", is found without a port, so the given port is left out.
    const bool instance = settings.server.contains(QLatin1Char('\\'));
    if (freeTds) {
        cs += QStringLiteral(";SERVER=") + braced(settings.server);
        if (settings.port > 0 && !instance)
            cs += QStringLiteral(";PORT=%1").arg(settings.port);
        // FreeTDS is told the TDS 7.4 protocol and UTF-8 client text.
        cs += QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8");
    } else {
        QString server = settings.server;
        if (settings.port > 0 && !instance)
            server += QStringLiteral(",%1").arg(settings.port);
        cs += QStringLiteral(";SERVER=") + braced(server);
    }
    if (!settings.database.isEmpty())
        cs += QStringLiteral(";DATABASE=") + braced(settings.database);
    if (windowsAuth)
        cs += QStringLiteral(";Trusted_Connection=Yes"); // never a user name or password
    else
        cs += QStringLiteral(";UID=") + braced(settings.username) + QStringLiteral(";PWD=") +
              braced(settings.password);
    cs += QLatin1Char(';'); // FreeTDS keeps the closing brace of a braced value at the very end

    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, const_cast<SQLWCHAR *>(wide(cs)), SQL_NTS,
                                           nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    cs.fill(QLatin1Char(' ')); // the password does not linger in memory we own
    if (!SQL_SUCCEEDED(rc)) {
        // The diagnostics are read before the handles are freed, since freeing them first would
        // lose the message.
        EUniError error = diagError(SQL_HANDLE_DBC, dbc, QStringLiteral("Can not connect"));
        m_dbc.reset();
        m_env.reset();
        if (windowsAuth)
            throw EUniError(QStringLiteral("Windows Authentication through the ODBC driver %1 "
                                           "failed (integrated login needs a Kerberos ticket of "
                                           "a domain account on this system): %2")
                                .arg(driver, error.message()),
                            error.ErrorCode(), error.SqlState());
        throw error;
    }
    // The flag is set before the version query because Execute requires it, and a failure there
    // disconnects again.
    m_connected = true;
    try {
        qint64 affected = 0;
        auto cursor = Execute(QStringLiteral("select @@version"), {}, 1, affected);
        QVector<TRow> rows;
        if (cursor)
            cursor->Fetch(1, rows);
        m_serverVersion = rows.isEmpty() || rows[0].isEmpty() ? QString() : rows[0][0].toString();
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TMsSqlOdbcConnection::Disconnect() {
    if (m_activeCursor) {
        m_activeCursor->Orphan();
        m_activeCursor = nullptr;
    }
    // Only a live link is torn down here; the flags and handles below are cleared in every case.
    if (m_dbc && m_connected) {
        // The prepared array insert's statement is freed while the connection handle still exists.
        m_arrayInsert.reset();
        try {
            EndHeldTransaction();
        } catch (const EUniError &) {
            // Empty: the server drops it with the connection.
        }
        // An explicit transaction still open is rolled back before disconnecting.
        if (m_inTransaction)
            SQLEndTran(SQL_HANDLE_DBC, m_dbc.get(), SQL_ROLLBACK);
        SQLDisconnect(m_dbc.get());
    }
    m_connected = false;
    m_inTransaction = false;
    m_heldTransaction = false;
    m_dbc.reset();
    m_env.reset();
    m_serverVersion.clear();
}

bool TMsSqlOdbcConnection::IsConnected() const {
    if (!m_connected)
        return false;
    // When the driver cannot answer, the connection is taken as alive.
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (SQL_SUCCEEDED(SQLGetConnectAttr(m_dbc.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        return dead != SQL_CD_TRUE;
    return true;
}

QString TMsSqlOdbcConnection::ServerVersion() const {
    if (!m_connected)
        throw EUniError(QStringLiteral("Connection is not connected"));
    // The text was read once in Connect, from "select @@version".
    return m_serverVersion;
}

QString TMsSqlOdbcConnection::CurrentDatabase() const {
    if (!m_connected)
        return QString();
    SQLWCHAR buf[256] = {};
    SQLINTEGER len = 0;
    if (!SQL_SUCCEEDED(
            SQLGetConnectAttrW(m_dbc.get(), SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf, &len)))
        return QString();
    // The length is in bytes, so it is halved and clamped to the buffer.
    return fromWide(buf, qMin<qsizetype>(len / 2, std::size(buf) - 1));
}

void *TMsSqlOdbcConnection::NewStatement() {
    if (!m_connected)
        throw EUniError(QStringLiteral("Connection is not connected"));
    // The open result is buffered and a held transaction ended before the statement is made, since
    // the connection carries one result at a time.
    DetachActiveCursor();
    EndHeldTransaction();
    SQLHANDLE stmt = nullptr;
    check(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc.get(), &stmt), SQL_HANDLE_DBC, m_dbc.get(),
          "SQLAllocHandle");
    // The text reaches the server as written: no ODBC escape clauses ({fn ...}, {d ...}).
    SQLSetStmtAttr(stmt, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_ON), 0);
    return stmt;
}

void TMsSqlOdbcConnection::DetachActiveCursor() {
    if (TMsSqlOdbcCursor *cursor = m_activeCursor) {
        // The pointer is cleared before Detach, so the cursor's own CursorClosed call finds
        // nothing to clear.
        m_activeCursor = nullptr;
        cursor->Detach();
    }
}

void TMsSqlOdbcConnection::CursorClosed(TMsSqlOdbcCursor *cursor) {
    if (m_activeCursor == cursor)
        m_activeCursor = nullptr;
}

// Transactions are the server's own (BEGIN/COMMIT/ROLLBACK TRANSACTION) while the driver stays
// in autocommit mode: when the server ends a transaction by itself (an error that rolls it back),
// the next COMMIT fails with the server's message instead of the driver's state drifting away
// from the server's.
void TMsSqlOdbcConnection::StartTransaction() {
    if (!m_connected)
        throw EUniError(QStringLiteral("Connection is not connected"));
    if (m_inTransaction)
        throw EUniError(QStringLiteral("A transaction is already active"));
    // A transaction begun by CommitAndHoldNext is already open on the server, so it is taken over
    // without sending BEGIN.
    if (m_heldTransaction) {
        m_heldTransaction = false;
        m_inTransaction = true;
        return;
    }
    ExecSimple(QStringLiteral("BEGIN TRANSACTION"));
    m_inTransaction = true;
}

void TMsSqlOdbcConnection::Commit() {
    if (!m_inTransaction) {
        // Without a transaction of its own, Commit ends a held one if there is one.
        EndHeldTransaction();
        return;
    }
    // The flag is cleared before the COMMIT, so a failing COMMIT leaves no client-side transaction
    // to end again.
    m_inTransaction = false;
    ExecSimple(QStringLiteral("COMMIT TRANSACTION"));
}

// Batch after batch each commits its own transaction: the next BEGIN travels with this COMMIT
// instead of taking a round trip of its own.
void TMsSqlOdbcConnection::CommitAndHoldNext() {
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    try {
        // Both statements travel in one batch, so one round trip ends the transaction and starts
        // the next.
        ExecSimple(QStringLiteral("COMMIT TRANSACTION BEGIN TRANSACTION"));
    } catch (const EUniError &) {
        // The COMMIT failed: whatever the server still holds is not ours to keep.
        try {
            ExecSimple(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"));
        } catch (const EUniError &) {
        }
        throw;
    }
    // Set only after success. The server now has an open transaction, which StartTransaction takes
    // over and NewStatement or Commit ends.
    m_heldTransaction = true;
}

void TMsSqlOdbcConnection::EndHeldTransaction() {
    if (!m_heldTransaction)
        return;
    m_heldTransaction = false;
    // The guard skips the COMMIT when the server has already ended the transaction.
    ExecSimple(QStringLiteral("IF @@TRANCOUNT > 0 COMMIT TRANSACTION"));
}

void TMsSqlOdbcConnection::Rollback() {
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    // The guard skips the ROLLBACK when the server has already rolled back by itself.
    ExecSimple(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"));
}

bool TMsSqlOdbcConnection::ServerInTransaction() {
    qint64 affected = 0;
    auto cursor = Execute(QStringLiteral("SELECT @@TRANCOUNT"), {}, 1, affected);
    QVector<TRow> rows;
    if (cursor)
        cursor->Fetch(1, rows);
    // Any count above 0 means a transaction is open on the server.
    return !rows.isEmpty() && !rows[0].isEmpty() && rows[0][0].toInt() > 0;
}

void TMsSqlOdbcConnection::ExecSimple(const QString &sql) {
    // Each simple statement takes a fresh handle, which is freed when stmt goes out of scope.
    TOdbcHandle stmt(NewStatement(), {SQL_HANDLE_STMT});
    qint64 affected = 0;
    drainResults(stmt.get(), SQLExecDirectW(stmt.get(), const_cast<SQLWCHAR *>(wide(sql)), SQL_NTS),
                 affected);
}

std::unique_ptr<TProviderCursor> TMsSqlOdbcConnection::Execute(const QString &sql,
                                                               const QVector<TParamValue> &params,
                                                               int fetchRows,
                                                               qint64 &rowsAffected) {
    Q_UNUSED(fetchRows);
    rowsAffected = 0;
    QString text = sql;
    QStringList markers;
    QVector<int> paramOf;
    int rows = 1;
    if (!params.isEmpty()) {
        // Without parameters a text goes to the server untouched (scripts keep their colons).
        text = TranslateMsSqlParams(sql, markers);
        for (const QString &name : markers) {
            int found = -1;
            // Markers are matched to parameters by name, ignoring case, and the first parameter of
            // that name wins.
            for (int p = 0; p < params.size() && found < 0; ++p)
                if (params[p].name.compare(name, Qt::CaseInsensitive) == 0)
                    found = p;
            if (found < 0)
                throw EUniError(QStringLiteral("Parameter '%1' not found").arg(name));
            paramOf.append(found);
        }
        // Every parameter must carry as many values as the first. That count is the number of
        // executions, and 0 runs nothing.
        rows = int(params[0].values.size());
        for (const TParamValue &p : params)
            if (p.values.size() != rows)
                throw EUniError(QStringLiteral("Parameter '%1' has %2 values, expected %3")
                                    .arg(p.name)
                                    .arg(p.values.size())
                                    .arg(rows));
        if (rows == 0)
            return nullptr;
    }
    // Several value sets go to ExecuteArray; a single set is bound and run here.
    if (rows > 1)
        return ExecuteArray(sql, markers, paramOf, params, rows, rowsAffected);
    // Values held in parameter columns are converted by WithVariantValues, and this method is
    // called again with them.
    if (HasParamColumns(params))
        return Execute(sql, WithVariantValues(params), fetchRows, rowsAffected);

    TOdbcHandle stmt(NewStatement(), {SQL_HANDLE_STMT});
    TParamBinder binder;
    for (int m = 0; m < markers.size(); ++m) {
        const TParamValue &p = params[paramOf[m]];
        // Markers are numbered from 1 in their order in the text, and each takes the single value
        // set.
        binder.Bind(stmt.get(), SQLUSMALLINT(m + 1), bindKindOf(p), p.dataType, p.values[0]);
    }
    SQLRETURN rc = SQLExecDirectW(stmt.get(), const_cast<SQLWCHAR *>(wide(text)), SQL_NTS);
    check(rc, SQL_HANDLE_STMT, stmt.get(), "SQLExecDirect");
    // The first result with columns becomes the cursor; row counts before it are added up.
    while (true) {
        if (rc != SQL_NO_DATA) {
            SQLSMALLINT cols = 0;
            check(SQLNumResultCols(stmt.get(), &cols), SQL_HANDLE_STMT, stmt.get(),
                  "SQLNumResultCols");
            if (cols > 0) {
                // The statement moves into the cursor, which becomes the active one. Counts from
                // the results before it are already in rowsAffected.
                auto cursor = std::make_unique<TMsSqlOdbcCursor>(this, std::move(stmt));
                m_activeCursor = cursor.get();
                return cursor;
            }
            SQLLEN count = -1;
            check(SQLRowCount(stmt.get(), &count), SQL_HANDLE_STMT, stmt.get(), "SQLRowCount");
            if (count > 0)
                rowsAffected += count;
        }
        rc = SQLMoreResults(stmt.get());
        // No result had columns, so the handle is freed when stmt leaves scope and no cursor is
        // returned.
        if (rc == SQL_NO_DATA)
            return nullptr;
        check(rc, SQL_HANDLE_STMT, stmt.get(), "SQLMoreResults");
    }
}

std::unique_ptr<TProviderCursor>
TMsSqlOdbcConnection::ExecuteArray(const QString &sql, const QStringList &markers,
                                   const QVector<int> &paramOf, const QVector<TParamValue> &params,
                                   int rows, qint64 &rowsAffected) {
    static const QString savepoint = QStringLiteral("velmora_array");
    // Inside a caller's transaction a savepoint is set instead, so a failed batch can be undone
    // without ending the caller's transaction.
    const bool ownTransaction = !m_inTransaction;
    DetachActiveCursor();
    if (ownTransaction)
        StartTransaction();
    else
        ExecSimple(QStringLiteral("SAVE TRANSACTION ") + savepoint);
    QVector<TBindKind> kinds;
    for (const TParamValue &p : params)
        kinds.append(bindKindOf(p));
    try {
        QString head, tuple;
        QStringList headMarkers, tupleMarkers;
        QString tupleText;
        // SplitMsSqlInsertValues splits an INSERT ... VALUES statement into its head and one
        // tuple. The multi-row paths need a head without markers and a tuple with the statement's
        // own markers in the same order.
        bool multiRow = SplitMsSqlInsertValues(sql, head, tuple);
        if (multiRow) {
            TranslateMsSqlParams(head, headMarkers);
            tupleText = TranslateMsSqlParams(tuple, tupleMarkers);
            multiRow = headMarkers.isEmpty() && tupleMarkers == markers;
        }
        TParamBinder binder;
        bool done = false;
        if (multiRow) {
            // The executions of a batch go to the server together: when one of them makes the
            // server roll the transaction back, the ones after it must not write in autocommit.
            const QString single =
                QStringLiteral("IF @@TRANCOUNT > 0 ") + head + QLatin1Char(' ') + tupleText;
            // The prepared insert is kept on the connection and reused for as long as the text
            // matches.
            if (!m_arrayInsert || m_arrayInsert->Text() != single)
                m_arrayInsert = std::make_unique<TMsSqlArrayInsert>(NewStatement(), single);
            // When Fill refuses, the batch runs below with each value bound on its own.
            if (m_arrayInsert->Fill(markers, paramOf, kinds, params, rows)) {
                m_arrayInsert->Execute(rows, rowsAffected);
                done = true;
            }
        }
        // Bound value by value from here on: every value as a QVariant.
        const QVector<TParamValue> plain = done ? QVector<TParamValue>() : WithVariantValues(params);
        if (done) {
            // Written through the prepared statement.
        } else if (multiRow) {
            // One INSERT carries up to 1000 rows and stays below the server's 2100 parameters.
            const int perRow = qMax(1, int(markers.size()));
            // The chunk holds at most 1000 tuples and at most 2000 parameters. With 7 markers that
            // is 285 rows an INSERT, so 2500 rows run as 8 full chunks and one of 220.
            const int chunk = qMax(1, qMin(1000, 2000 / perRow));
            QString chunkText;
            // Every full chunk runs on one statement: each binding is overwritten before it runs
            // again, and the driver keeps its descriptors instead of freeing and growing them.
            TOdbcHandle fullStmt(nullptr, {SQL_HANDLE_STMT});
            for (int start = 0; start < rows; start += chunk) {
                const int n = qMin(chunk, rows - start);
                // Full chunks reuse one text. The last, shorter chunk builds its own text, which
                // is cleared afterwards.
                if (chunkText.isEmpty() || n != chunk) {
                    QStringList tuples;
                    for (int r = 0; r < n; ++r)
                        tuples.append(tupleText);
                    chunkText = head + QLatin1Char(' ') + tuples.join(QLatin1Char(','));
                }
                TOdbcHandle partStmt(nullptr, {SQL_HANDLE_STMT});
                // Full chunks share fullStmt, while a shorter chunk gets a statement of its own,
                // freed at the end of the iteration.
                if (n == chunk && !fullStmt)
                    fullStmt.reset(NewStatement());
                else if (n != chunk)
                    partStmt.reset(NewStatement());
                const SQLHSTMT stmt = n == chunk ? fullStmt.get() : partStmt.get();
                binder.Clear();
                // Highest marker first: the driver then sizes its parameter descriptors once
                // instead of growing them by one record per binding.
                for (int r = start + n - 1; r >= start; --r)
                    for (int m = int(markers.size()) - 1; m >= 0; --m) {
                        const TParamValue &p = plain[paramOf[m]];
                        // Parameters are numbered row by row: marker m of chunk row r is r *
                        // markers + m + 1, so with 3 markers the first marker of row 2 is 7.
                        const auto no = SQLUSMALLINT((r - start) * markers.size() + m + 1);
                        binder.Bind(stmt, no, kinds[paramOf[m]], p.dataType, p.values[r]);
                    }
                drainResults(stmt,
                             SQLExecDirectW(stmt, const_cast<SQLWCHAR *>(wide(chunkText)), SQL_NTS),
                             rowsAffected);
                // Closing drops any pending results so the statement can run again; the bindings
                // stay and are overwritten.
                SQLFreeStmt(stmt, SQL_CLOSE);
                if (n != chunk)
                    chunkText.clear();
            }
        } else {
            QStringList ignored;
            // A statement that is not a plain INSERT ... VALUES runs once per value set, with its
            // bindings reset between runs.
            const QString text = TranslateMsSqlParams(sql, ignored);
            TOdbcHandle stmt(NewStatement(), {SQL_HANDLE_STMT});
            for (int r = 0; r < rows; ++r) {
                SQLFreeStmt(stmt.get(), SQL_RESET_PARAMS);
                binder.Clear();
                for (int m = 0; m < markers.size(); ++m) {
                    const TParamValue &p = plain[paramOf[m]];
                    binder.Bind(stmt.get(), SQLUSMALLINT(m + 1), kinds[paramOf[m]], p.dataType,
                                p.values[r]);
                }
                drainResults(
                    stmt.get(),
                    SQLExecDirectW(stmt.get(), const_cast<SQLWCHAR *>(wide(text)), SQL_NTS),
                    rowsAffected);
                SQLFreeStmt(stmt.get(), SQL_CLOSE);
            }
        }
        // An own transaction is committed here, and the next one is held open.
        if (ownTransaction)
            CommitAndHoldNext();
    } catch (const EUniError &error) {
        // Nothing counts as written on failure, since the work is rolled back.
        rowsAffected = 0;
        if (ownTransaction) {
            try {
                Rollback();
            } catch (const EUniError &) {
                // The statement's error is the one to report.
            }
            throw;
        }
        bool lost = false;
        try {
            // The savepoint is rolled back only if the server still has a transaction that can be
            // committed, that is XACT_STATE() = 1. With no transaction left, the caller's work is
            // gone.
            if (ServerInTransaction())
                ExecSimple(QStringLiteral("IF XACT_STATE() = 1 ROLLBACK TRANSACTION ") + savepoint);
            else
                lost = true;
        } catch (const EUniError &) {
            // As above.
        }
        // Some errors make the server roll back the caller's whole transaction: say so. The
        // transaction stays open here, so the caller's COMMIT fails as well.
        if (lost)
            throw EUniError(error.message() +
                                QStringLiteral(" The server rolled back the transaction."),
                            error.ErrorCode(), error.SqlState());
        throw;
    } catch (...) {
        // Other exceptions roll back only a transaction opened here and leave a caller's
        // transaction as it is.
        if (ownTransaction) {
            try {
                Rollback();
            } catch (const EUniError &) {
            }
        }
        throw;
    }
    return nullptr;
}

QStringList TMsSqlOdbcConnection::SplitScript(const QString &script) const {
    return SplitMsSqlScript(script);
}

std::unique_ptr<TProviderCursor>
TMsSqlOdbcConnection::MetaData(const QString &kind, const QMap<QString, QString> &restrictions) {
    // Restrictions narrow the query by catalog, schema, table and, for tables, type. An empty
    // restriction adds no condition.
    const QString catalog = restrictions.value(QStringLiteral("TABLE_CATALOG"));
    const QString schema = restrictions.value(QStringLiteral("TABLE_SCHEMA"));
    const QString table = restrictions.value(QStringLiteral("TABLE_NAME"));
    QString type = restrictions.value(QStringLiteral("TABLE_TYPE"));
    QString prefix; // another database's catalog views
    // Another database is read through its own catalog views under a bracketed prefix with "]"
    // doubled, so catalog a]b gives "[a]]b].".
    if (!catalog.isEmpty() && catalog.compare(CurrentDatabase(), Qt::CaseInsensitive) != 0)
        prefix = QLatin1Char('[') +
                 QString(catalog).replace(QLatin1Char(']'), QLatin1String("]]")) +
                 QStringLiteral("].");
    QVector<TParamValue> params;
    // The catalog name is returned as a bound value, so each row names the catalog asked for, or
    // the current one.
    params.append(
        {QStringLiteral("cat"), ftWideString, {catalog.isEmpty() ? CurrentDatabase() : catalog}, {}});
    QString where;
    // Each value is bound under its own marker. Only the column name enters the text, and the
    // callers pass fixed names.
    auto restrict = [&](const QString &column, const QString &name, const QString &value) {
        if (value.isEmpty())
            return;
        where += QStringLiteral(" AND %1 = :%2").arg(column, name);
        params.append({name, ftWideString, {value}, {}});
    };
    QString sql;
    const QString k = kind.toLower();
    if (k == QLatin1String("tables")) {
        // The caller's "TABLE" means base tables, and the query maps BASE TABLE back to TABLE in
        // its result.
        if (type.compare(QLatin1String("TABLE"), Qt::CaseInsensitive) == 0)
            type = QStringLiteral("BASE TABLE");
        restrict(QStringLiteral("TABLE_SCHEMA"), QStringLiteral("sch"), schema);
        restrict(QStringLiteral("TABLE_NAME"), QStringLiteral("tab"), table);
        restrict(QStringLiteral("TABLE_TYPE"), QStringLiteral("typ"), type);
        sql = QStringLiteral("SELECT :cat AS TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, "
                             "CASE TABLE_TYPE WHEN 'BASE TABLE' THEN 'TABLE' ELSE TABLE_TYPE END "
                             "AS TABLE_TYPE FROM %1INFORMATION_SCHEMA.TABLES WHERE 1=1%2 "
                             "ORDER BY TABLE_SCHEMA, TABLE_NAME")
                  .arg(prefix, where);
    } else if (k == QLatin1String("columns")) {
        restrict(QStringLiteral("TABLE_SCHEMA"), QStringLiteral("sch"), schema);
        restrict(QStringLiteral("TABLE_NAME"), QStringLiteral("tab"), table);
        sql = QStringLiteral(
                  "SELECT :cat AS TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, "
                  "ORDINAL_POSITION AS POSITION, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH AS "
                  "DATA_LENGTH, NUMERIC_PRECISION AS DATA_PRECISION, NUMERIC_SCALE AS DATA_SCALE, "
                  "CASE IS_NULLABLE WHEN 'YES' THEN 1 ELSE 0 END AS NULLABLE, COLUMN_DEFAULT AS "
                  "DEFAULT_VALUE FROM %1INFORMATION_SCHEMA.COLUMNS WHERE 1=1%2 "
                  "ORDER BY TABLE_SCHEMA, TABLE_NAME, ORDINAL_POSITION")
                  .arg(prefix, where);
    } else if (k == QLatin1String("indexes") || k == QLatin1String("indexcolumns")) {
        // i.type > 0 leaves out heaps and o.is_ms_shipped = 0 leaves out system objects. Index
        // columns also skip included columns and are ordered by key_ordinal.
        restrict(QStringLiteral("s.name"), QStringLiteral("sch"), schema);
        restrict(QStringLiteral("o.name"), QStringLiteral("tab"), table);
        const QString from =
            QStringLiteral("FROM %1sys.indexes i JOIN %1sys.objects o ON o.object_id = i.object_id "
                           "JOIN %1sys.schemas s ON s.schema_id = o.schema_id ")
                .arg(prefix);
        if (k == QLatin1String("indexes"))
            sql = QStringLiteral("SELECT :cat AS TABLE_CATALOG, s.name AS TABLE_SCHEMA, o.name AS "
                                 "TABLE_NAME, :cat AS INDEX_CATALOG, s.name AS INDEX_SCHEMA, "
                                 "i.name AS INDEX_NAME, i.is_unique AS [UNIQUE] %1"
                                 "WHERE i.type > 0 AND o.is_ms_shipped = 0%2 "
                                 "ORDER BY s.name, o.name, i.name")
                      .arg(from, where);
        else
            sql = QStringLiteral(
                      "SELECT :cat AS TABLE_CATALOG, s.name AS TABLE_SCHEMA, o.name AS TABLE_NAME, "
                      "i.name AS INDEX_NAME, c.name AS COLUMN_NAME, ic.key_ordinal AS "
                      "COLUMN_POSITION, CASE ic.is_descending_key WHEN 1 THEN 'DESC' ELSE 'ASC' "
                      "END AS SORT_ORDER %1JOIN %2sys.index_columns ic ON ic.object_id = "
                      "i.object_id AND ic.index_id = i.index_id JOIN %2sys.columns c ON "
                      "c.object_id = ic.object_id AND c.column_id = ic.column_id "
                      "WHERE i.type > 0 AND ic.is_included_column = 0 AND o.is_ms_shipped = 0%3 "
                      "ORDER BY s.name, o.name, i.name, ic.key_ordinal")
                      .arg(from, prefix, where);
    } else {
        throw EUniError(QStringLiteral("Unknown metadata kind: ") + kind);
    }
    qint64 affected = 0;
    // The query has parameters, so Execute translates its markers and binds them.
    return Execute(sql, params, 256, affected);
}

std::unique_ptr<TProviderLoader>
TMsSqlOdbcConnection::CreateLoader(const QString &table, const QVector<TFieldDef> &columns,
                                   QVector<TFieldDef> &tableColumns) {
    // The table's column order gives each loaded column its ordinal for bcp.
    if (tableColumns.isEmpty()) {
        qint64 affected = 0;
        // When the caller passes no table columns, a query that returns no rows describes them.
        // The table text goes into the query as given.
        auto cursor =
            Execute(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=0"), {}, 1,
                    affected);
        if (cursor)
            tableColumns = cursor->Fields();
    }
    // With no column list every table column is loaded. Ordinals are 1-based positions in the
    // table, found by name ignoring case.
    QVector<TFieldDef> loaded = columns.isEmpty() ? tableColumns : columns;
    QVector<int> ordinals;
    for (const TFieldDef &c : loaded) {
        int ordinal = -1;
        for (int i = 0; i < tableColumns.size() && ordinal < 0; ++i)
            if (tableColumns[i].name.compare(c.name, Qt::CaseInsensitive) == 0)
                ordinal = i + 1;
        if (ordinal < 0)
            throw EUniError(QStringLiteral("Column '%1' not found in %2").arg(c.name, table));
        ordinals.append(ordinal);
    }
    // A column of unknown type takes the table's type, which chooses its bcp form.
    for (int i = 0; i < loaded.size(); ++i)
        if (loaded[i].dataType == ftUnknown)
            loaded[i].dataType = tableColumns[ordinals[i] - 1].dataType;
    // The active result is buffered first, since the bulk copy uses the same connection.
    DetachActiveCursor();
    const bool ownTransaction = !m_inTransaction;
    // Without a caller's transaction the load gets its own, which Finish commits or the loader's
    // destructor rolls back.
    if (ownTransaction)
        StartTransaction();
    try {
        auto loader =
            std::make_unique<TMsSqlBulkLoader>(this, table, loaded, ordinals, ownTransaction);
        return loader;
    } catch (...) {
        // A loader that cannot start rolls back the transaction opened for it.
        if (ownTransaction)
            Rollback();
        throw;
    }
}

} // namespace velmora
