#include "FieldTypes.h"

#include <QDateTime>
#include <QLocale>
#include <QVariant>
#include <array>

namespace velmora {

namespace {

bool isBinaryKind(TFieldType type) {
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

QString padded(qint64 v, int width) {
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

// Nanoseconds as the digits after the decimal point, trailing zeros dropped ("0" for none).
QString fractionDigits(qint64 nanoseconds) {
    QString digits = padded(nanoseconds, 9);
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return digits;
}

QString dateText(int year, int month, int day) {
    return padded(year, 4) + QLatin1Char('-') + padded(month, 2) + QLatin1Char('-') +
           padded(day, 2);
}

QString clockText(int hour, int minute, int second) {
    return padded(hour, 2) + QLatin1Char(':') + padded(minute, 2) + QLatin1Char(':') +
           padded(second, 2);
}

// hh:nn:ss, with the milliseconds when there are any (a time(3) keeps them).
QString timeText(const QTime &t) {
    QString text = clockText(t.hour(), t.minute(), t.second());
    if (t.msec() != 0)
        text += QLatin1Char('.') + fractionDigits(qint64(t.msec()) * 1000000);
    return text;
}

QString timeStampText(const TSQLTimeStamp &t) {
    return dateText(t.year, t.month, t.day) + QLatin1Char(' ') +
           clockText(t.hour, t.minute, t.second) + QLatin1Char('.') + fractionDigits(t.fraction);
}

// A time beyond a day or finer than milliseconds: [-]hh:nn:ss[.fraction].
QString longTimeText(const TSQLTimeStamp &t) {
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
    return type <= ftSingle ? QString::fromLatin1(names[type]) : QStringLiteral("ftUnknown");
}

QString FieldValueText(TFieldType type, const QVariant &v) {
    if (v.isNull())
        return QString();
    if (isBinaryKind(type))
        return QString::fromLatin1(v.toByteArray().toHex().toUpper());
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Float:
        return QString::number(v.toFloat(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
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
        const QDate d = dt.date();
        return dateText(d.year(), d.month(), d.day()) + QLatin1Char(' ') + timeText(dt.time());
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        break;
    }
    if (v.userType() == qMetaTypeId<TSQLTimeStamp>()) {
        const auto t = v.value<TSQLTimeStamp>();
        return type == ftTime ? longTimeText(t) : timeStampText(t);
    }
    if (v.userType() == qMetaTypeId<TSQLTimeStampOffset>()) {
        const auto t = v.value<TSQLTimeStampOffset>();
        const bool negative = t.offsetHour < 0 || t.offsetMinute < 0;
        return timeStampText(t.local) + (negative ? QStringLiteral(" -") : QStringLiteral(" +")) +
               padded(qAbs(t.offsetHour), 2) + QLatin1Char(':') + padded(qAbs(t.offsetMinute), 2);
    }
    return v.toString();
}

} // namespace velmora
