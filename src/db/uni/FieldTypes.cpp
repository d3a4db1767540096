/*
 * Renders field values as the one text used wherever rows are read, and supplies small helpers for
 * typed values and ISO dates. FieldValueText dispatches on the QVariant's stored type; date and
 * time kinds go through TTextBuffer, which writes digits into a fixed stack buffer and falls back
 * to the QString-based slow builders when a part is negative or would not fit, so both paths give
 * the same text. The other functions classify field kinds and type ids, split UTC instants into
 * Julian day and milliseconds, and pick digit runs out of raw text.
 */
#include "FieldTypes.h"

#include <QDateTime>
#include <QLocale>
#include <QVariant>
#include <array>

namespace velmora {

namespace {

// Writes v (>= 0) in decimal, left-padded with zeros to width; returns the end.
char *putPadded(char *out, qint64 v, int width) {
    // Digits are collected least significant first, then copied in reverse after the padding; a
    // wider value is never cut: v = 12345 with width 4 writes "12345", v = 7 with width 2 writes
    // "07".
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = n; i < width; ++i)
        *out++ = '0';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

QString padded(qint64 v, int width) {
    // Negative numbers take Qt's formatting, since putPadded handles only v >= 0.
    if (v < 0)
        return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
    char buf[24];
    return QString::fromLatin1(buf, putPadded(buf, v, width) - buf);
}

// The texts below are built in one buffer: they run once per date value read.
struct TTextBuffer {
    char data[64];
    char *end = data;
    bool ok = true; // false once a part needs the general path (a negative number)
    TTextBuffer &num(qint64 v, int width) {
        // Reserving room for the most digits a qint64 needs plus the padding keeps putPadded
        // inside data; once ok is false the caller discards the buffer and uses the slow path.
        if (v < 0 || end + 20 + width > data + sizeof data)
            ok = false;
        else
            end = putPadded(end, v, width);
        return *this;
    }
    TTextBuffer &ch(char c) {
        if (end < data + sizeof data)
            *end++ = c;
        else
            ok = false;
        return *this;
    }
    // Nanoseconds as the digits after the decimal point, trailing zeros dropped ("0" for none).
    TTextBuffer &fraction(qint64 nanoseconds) {
        char *start = end;
        num(nanoseconds, 9);
        // Trimming stops at one digit, so 0 ns gives "0" and 500000000 ns gives "5"; it is skipped
        // when ok is false, since end may not have moved.
        if (ok)
            while (end - start > 1 && end[-1] == '0')
                --end;
        return *this;
    }
    QString text() const { return QString::fromLatin1(data, end - data); }
};

// Nanoseconds as the digits after the decimal point, trailing zeros dropped ("0" for none).
QString fractionDigits(qint64 nanoseconds) {
    QString digits = padded(nanoseconds, 9);
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return digits;
}

QString dateTextSlow(int year, int month, int day) {
    return padded(year, 4) + QLatin1Char('-') + padded(month, 2) + QLatin1Char('-') +
           padded(day, 2);
}

QString clockTextSlow(int hour, int minute, int second) {
    return padded(hour, 2) + QLatin1Char(':') + padded(minute, 2) + QLatin1Char(':') +
           padded(second, 2);
}

QString dateText(int year, int month, int day) {
    TTextBuffer b;
    b.num(year, 4).ch('-').num(month, 2).ch('-').num(day, 2);
    return b.ok ? b.text() : dateTextSlow(year, month, day);
}

QString clockText(int hour, int minute, int second) {
    TTextBuffer b;
    b.num(hour, 2).ch(':').num(minute, 2).ch(':').num(second, 2);
    return b.ok ? b.text() : clockTextSlow(hour, minute, second);
}

// hh:nn:ss, with the milliseconds when there are any (a time(3) keeps them).
QString timeText(const QTime &t) {
    QString text = clockText(t.hour(), t.minute(), t.second());
    // Milliseconds become nanoseconds for the shared fraction code: 250 ms is 250000000 ns,
    // written ".25".
    if (t.msec() != 0)
        text += QLatin1Char('.') + fractionDigits(qint64(t.msec()) * 1000000);
    return text;
}

QString dateTimeText(const QDate &d, const QTime &t) {
    TTextBuffer b;
    b.num(d.year(), 4).ch('-').num(d.month(), 2).ch('-').num(d.day(), 2).ch(' ');
    b.num(t.hour(), 2).ch(':').num(t.minute(), 2).ch(':').num(t.second(), 2);
    if (t.msec() != 0)
        b.ch('.').fraction(qint64(t.msec()) * 1000000);
    return b.ok ? b.text()
                : dateTextSlow(d.year(), d.month(), d.day()) + QLatin1Char(' ') + timeText(t);
}

QString timeStampText(const TSQLTimeStamp &t) {
    TTextBuffer b;
    b.num(t.year, 4).ch('-').num(t.month, 2).ch('-').num(t.day, 2).ch(' ');
    b.num(t.hour, 2).ch(':').num(t.minute, 2).ch(':').num(t.second, 2).ch('.');
    // Unlike a date-time, a timestamp always gets its fraction, so a whole second ends ".0".
    b.fraction(t.fraction);
    if (b.ok)
        return b.text();
    return dateTextSlow(t.year, t.month, t.day) + QLatin1Char(' ') +
           clockTextSlow(t.hour, t.minute, t.second) + QLatin1Char('.') +
           fractionDigits(t.fraction);
}

// A time beyond a day or finer than milliseconds: [-]hh:nn:ss[.fraction].
QString longTimeText(const TSQLTimeStamp &t) {
    // Only hour carries the sign; hours beyond 23 print in full because putPadded does not cap at
    // width.
    QString text = t.hour < 0 ? QStringLiteral("-") : QString();
    text += clockText(qAbs(t.hour), t.minute, t.second);
    if (t.fraction != 0)
        text += QLatin1Char('.') + fractionDigits(t.fraction);
    return text;
}

} // namespace

QString FieldTypeName(TFieldType type) {
    static constexpr std::array<const char *, ftSingle + 1> names = {
        "ftUnknown",      "ftString",      "ftSmallint", "ftInteger",       "ftWord",
        "ftBoolean",      "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
        "ftTime",         "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
        "ftBlob",         "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
        "ftDBaseOle",     "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
        "ftLargeint",     "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
        "ftOraBlob",      "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
        "ftGuid",         "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo",
        "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint",      "ftByte",
        "ftExtended",     "ftConnection",  "ftParams",   "ftStream",        "ftTimeStampOffset",
        "ftObject",       "ftSingle"};
    // names holds one entry per enumerator from ftUnknown to ftSingle in declaration order, so the
    // enum value indexes it directly; anything past ftSingle reads as "ftUnknown".
    return type <= ftSingle ? QString::fromLatin1(names[type]) : QStringLiteral("ftUnknown");
}

QString FieldValueText(TFieldType type, const QVariant &v) {
    if (v.isNull())
        return QString();
    // The field kind wins over the variant's type: under a binary kind any value becomes
    // upper-case hex of its bytes, while a QByteArray under another kind is decoded as UTF-8
    // below.
    if (IsBinaryFieldType(type))
        return QString::fromLatin1(v.toByteArray().toHex().toUpper());
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Double:
        // Int, LongLong and Double read the stored value in place; the case on typeId guarantees
        // constData points at that type.
        return QString::number(*static_cast<const double *>(v.constData()), 'g',
                               QLocale::FloatingPointShortest);
    case QMetaType::Float:
        return QString::number(v.toFloat(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int: // the common kinds read in place, the others through conversion
        return QString::number(*static_cast<const int *>(v.constData()));
    case QMetaType::LongLong:
        return QString::number(*static_cast<const qlonglong *>(v.constData()));
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
        return QString::number(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(v.toULongLong());
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return dateText(d.year(), d.month(), d.day());
    }
    case QMetaType::QTime:
        return timeText(v.toTime());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dateTimeText(dt.date(), dt.time());
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        break;
    }
    // The custom timestamp types fall through the switch; an ftTime field holding a TSQLTimeStamp
    // is written with its time parts only, any other kind as a full timestamp.
    if (v.userType() == qMetaTypeId<TSQLTimeStamp>()) {
        const auto t = v.value<TSQLTimeStamp>();
        return type == ftTime ? longTimeText(t) : timeStampText(t);
    }
    if (v.userType() == qMetaTypeId<TSQLTimeStampOffset>()) {
        const auto t = v.value<TSQLTimeStampOffset>();
        // The sign comes from either part and both are printed as magnitudes: offset -5 and -30
        // gives " -05:30", 5 and 30 gives " +05:30".
        const bool negative = t.offsetHour < 0 || t.offsetMinute < 0;
        return timeStampText(t.local) + (negative ? QStringLiteral(" -") : QStringLiteral(" +")) +
               padded(qAbs(t.offsetHour), 2) + QLatin1Char(':') + padded(qAbs(t.offsetMinute), 2);
    }
    return v.toString();
}

bool IsTypedSourceValue(const QVariant &value) {
    return IsTypedSourceType(value.typeId());
}

bool IsTypedSourceType(int typeId) {
    // Float, bool, time and the timestamp types are not typed source values, so SourceTextValue
    // leaves them as they are.
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return true;
    default:
        return false;
    }
}

void UtcDayAndTime(qint64 msecsSinceEpoch, qint64 &julianDay, qint64 &msOfDay) {
    constexpr qint64 kUnixEpochJulianDay = 2440588; // 1970-01-01
    constexpr qint64 kDayMs = 86400000;
    const qint64 ms = msecsSinceEpoch;
    // Rounds toward negative infinity so msOfDay stays in 0..86399999: ms = -1 gives days = -1,
    // Julian day 2440587 and msOfDay 86399999.
    const qint64 days = ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
    julianDay = days + kUnixEpochJulianDay;
    msOfDay = ms - days * kDayMs;
}

bool WholeSecondDate(const QVariant &value, qint64 &julianDay, int &seconds) {
    // Computed once on first call; the range check at the end applies to both accepted types.
    static const qint64 first = QDate(1753, 1, 1).toJulianDay();
    static const qint64 last = QDate(9999, 12, 31).toJulianDay();
    const int type = value.typeId();
    if (type == QMetaType::QDate) {
        const QDate &d = *static_cast<const QDate *>(value.constData());
        if (!d.isValid())
            return false;
        julianDay = d.toJulianDay();
        seconds = 0;
    } else if (type == QMetaType::QDateTime) {
        const QDateTime &dt = *static_cast<const QDateTime *>(value.constData());
        // Only a UTC-spec date-time is accepted, so its milliseconds since the epoch match the
        // wall-clock time it carries.
        if (!dt.isValid() || dt.timeSpec() != Qt::UTC)
            return false;
        qint64 msOfDay = 0;
        UtcDayAndTime(dt.toMSecsSinceEpoch(), julianDay, msOfDay);
        // A sub-second part is refused: 12:00:00.500 leaves 500 ms over a whole second.
        if (msOfDay % 1000 != 0)
            return false;
        seconds = int(msOfDay / 1000);
    } else {
        return false;
    }
    return julianDay >= first && julianDay <= last;
}

QVariant SourceTextValue(const QVariant &value) {
    // Passing ftUnknown keeps the binary branch of FieldValueText out, so only the variant's own
    // type decides the text.
    return IsTypedSourceValue(value) ? QVariant(FieldValueText(ftUnknown, value)) : value;
}

QVector<QVariant> SourceTextValues(const QVector<QVariant> &values) {
    QVector<QVariant> texts = values;
    for (QVariant &v : texts)
        if (IsTypedSourceValue(v))
            v = FieldValueText(ftUnknown, v);
    return texts;
}

bool IsBinaryFieldType(TFieldType type) {
    switch (type) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
        return true;
    default:
        return false;
    }
}

int DigitsAt(const char *text, qsizetype size, qsizetype pos, int len) {
    // A run that ends past size yields -1 before any character is read.
    if (pos + len > size)
        return -1;
    int v = 0;
    for (int i = 0; i < len; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool IsoDateParts(const char *text, qsizetype size, int &year, int &month, int &day) {
    // The length check comes first so text[4] and text[7] are in bounds; anything after the tenth
    // character is not examined.
    if (size < 10 || text[4] != '-' || text[7] != '-')
        return false;
    year = DigitsAt(text, size, 0, 4), month = DigitsAt(text, size, 5, 2);
    day = DigitsAt(text, size, 8, 2);
    return year >= 0 && month >= 0 && day >= 0;
}

bool IsTextFieldType(TFieldType type) {
    switch (type) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
    case ftMemo:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

} // namespace velmora
