// Field kinds of the data-access layer and the values that carry them.
//
// Every value travels as a QVariant whose content depends on the field kind:
//   ftString, ftFixedChar, ftWideString, ftFixedWideChar, ftMemo, ftWideMemo, ftFmtMemo,
//   ftGuid                                   QString
//   ftShortint, ftByte, ftSmallint, ftWord, ftInteger, ftAutoInc   int
//   ftLargeint, ftLongWord                   qlonglong
//   ftBoolean                                bool
//   ftFloat, ftSingle, ftExtended            double
//   ftBCD, ftFMTBcd, ftCurrency              QString holding the exact decimal ("-12.50")
//   ftDate                                   QDate
//   ftTime                                   QTime (fractions beyond ms: TSQLTimeStamp)
//   ftDateTime                               QDateTime (Qt::UTC spec, read as a wall-clock time)
//   ftTimeStamp                              TSQLTimeStamp
//   ftTimeStampOffset                        TSQLTimeStampOffset
//   ftBytes, ftVarBytes, ftBlob, ftGraphic   QByteArray
// A null value is a null QVariant (QVariant::isNull()).
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <cstdint>

namespace velmora {

// In the data layer's order; names are the design's (FieldTypeName gives "ftString" etc.).
enum TFieldType : uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle,
};

// "ftString", "ftWideMemo", ...
QString FieldTypeName(TFieldType type);

// A value as text, the same wherever rows are read (sampling, converting, previews): bytes as
// upper-case hex, numbers with every digit, dates "yyyy-mm-dd", times "[-]hh:nn:ss[.f]", date-times
// "yyyy-mm-dd hh:nn:ss[.f]" (a timestamp always with its fraction, "0" for none); fractions keep
// every digit and drop trailing zeros. A null value is an empty text.
QString FieldValueText(TFieldType type, const QVariant &value);
// Whether value is a number or date in its own type, as a reader hands it to a writer that
// takes typed values (int, long long, double, date, date-time).
bool IsTypedSourceValue(const QVariant &value);
// The same for a value of this type id.
bool IsTypedSourceType(int typeId);
// The Julian day of a UTC instant given in milliseconds since 1970-01-01, and the milliseconds
// into that day, by arithmetic alone (no calendar, no time zone).
void UtcDayAndTime(qint64 msecsSinceEpoch, qint64 &julianDay, qint64 &msOfDay);
// A date, or a whole-second UTC date-time, from 1753-01-01 to 9999-12-31 (the values the
// driver's typed date forms hold exactly) as its Julian day and the seconds into that day;
// false for any other value.
bool WholeSecondDate(const QVariant &value, qint64 &julianDay, int &seconds);
// value with a typed number or date replaced by its FieldValueText; any other value as it is.
QVariant SourceTextValue(const QVariant &value);
QVector<QVariant> SourceTextValues(const QVector<QVariant> &values);
// Whether values of the kind are bytes (binary, varbinary, blob and the like).
bool IsBinaryFieldType(TFieldType type);
// Whether values of the kind are texts (char, varchar, text and their wide forms).
bool IsTextFieldType(TFieldType type);
// The number the len digits of text[pos, pos + len) spell; -1 when one is missing or not a
// digit.
int DigitsAt(const char *text, qsizetype size, qsizetype pos, int len);
// The year, month and day of a text starting "yyyy-mm-dd", not checked as a date; false for
// another start.
bool IsoDateParts(const char *text, qsizetype size, int &year, int &month, int &day);

// Date and time with a fraction in nanoseconds (datetime(6), datetime2(7) keep every digit).
struct TSQLTimeStamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int fraction = 0; // nanoseconds
    bool operator==(const TSQLTimeStamp &) const = default;
};

struct TSQLTimeStampOffset {
    TSQLTimeStamp local;
    int offsetHour = 0, offsetMinute = 0; // the zone, e.g. -5 and -30 for -05:30
    bool operator==(const TSQLTimeStampOffset &) const = default;
};

} // namespace velmora

Q_DECLARE_METATYPE(velmora::TSQLTimeStamp)
Q_DECLARE_METATYPE(velmora::TSQLTimeStampOffset)
