/*
 * Turns date texts read under a known layout into text the destination reads, parses them into
 * date parts, and picks a column's layout from sample rows. Convert resolves a setting to a
 * layout, caching the last one. It checks the value against that layout and rewrites spreadsheet
 * serials, then runs PostConvert's chain of month-name, AM/PM, ISODate wrapper, zone and day-name
 * steps. Parse and ParseParts go through ParseLayout, which reads capture groups by the layout's
 * component list and range-checks the result. The virtual hooks TranslateFormat, PreConvert,
 * PostConvert, ConvertUnformatted and ConvertKnown let a dialect change names and output; a lazily
 * built table maps dialect names back to layout names.
 */
#include "DateFormatParser.h"

#include "base/Exception.h"
#include "base/log/Log.h"

#include <QLocale>
#include <array>
#include <cmath>

namespace velmora {

namespace {

// Both helpers throw EVelmora and never return, so the ParseLayout cases that call them need
// nothing after the call.
[[noreturn]] void notValid(const QString &value) {
    throw EVelmora(QStringLiteral("'") + value + QStringLiteral("' is not a valid date and time"));
}

[[noreturn]] void noMatch(const QString &value, const QString &format) {
    throw EVelmora(QStringLiteral("'") + value +
                   QStringLiteral("' does not match the date format ") + format);
}

// Reads a run of ASCII digits; the expressions only capture digits here.
int digitsValue(QStringView s) {
    // An empty view, as for an optional group that took no part in the match, reads as 0.
    int v = 0;
    for (QChar c : s)
        v = v * 10 + (c.unicode() - '0');
    return v;
}

// Pivot at 50: 49 gives 2049 and 50 gives 1950.
int twoDigitYear(int yy) {
    return yy < 50 ? 2000 + yy : 1900 + yy;
}

// Writes value with width digits (leading zeros) at out and returns the end.
char16_t *putNumber(char16_t *out, int value, int width) {
    // Digits are written right to left, so only the low width digits appear: 7 with width 2 writes
    // "07", and 123 with width 2 writes "23".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    return out + width;
}

const QRegularExpression &zoneAtEnd() {
    // Hours run 0 to 24 with an optional leading zero, then an optional colon and up to two minute
    // digits, so "+5", "+05:30" and "-0800" all match at the end.
    static const QRegularExpression re = [] {
        // The sign is required, as in the layouts: without it the last digits of a time or
        // fraction would pass for a zone.
        QRegularExpression r(QStringLiteral("[+-](2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$"));
        r.optimize();
        return r;
    }();
    return re;
}

} // namespace

const QString TDateFormatParser::AutoDetect = QStringLiteral("Auto Detect");
const QString TDateFormatParser::DetectPerRecord = QStringLiteral("detect per record");
const QString TDateFormatParser::DefaultFormat = QStringLiteral("yyyy-mm-dd hh24:mi:ss");

// For 23:59:59.123456789 the result is 23:59:59.123 UTC; parts left at their defaults give
// 1900-01-01 00:00:00.
QDateTime TDateParts::ToDateTime() const {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, nanosecond / 1000000),
                     Qt::UTC);
}

QString TDateParts::ToIsoText() const {
    // 32 code units hold the longest form, "yyyy-mm-ddThh:mi:ss.fffffff", which is 27 long.
    char16_t buf[32];
    char16_t *o = buf;
    // Dashes go in only when a time follows, so a date alone comes out as 20201231 and a date with
    // time as 2020-12-31T...
    if (hasDate) {
        o = putNumber(o, year, 4);
        if (hasTime)
            *o++ = u'-';
        o = putNumber(o, month, 2);
        if (hasTime)
            *o++ = u'-';
        o = putNumber(o, day, 2);
        if (!hasTime)
            return QString(reinterpret_cast<const QChar *>(buf), o - buf);
        *o++ = u'T';
    }
    o = putNumber(o, hour, 2);
    *o++ = u':';
    o = putNumber(o, minute, 2);
    *o++ = u':';
    o = putNumber(o, second, 2);
    if (nanosecond > 0) {
        int hundreds = nanosecond / 100; // 7 digits, the finest SQL Server keeps
        int width = 7;
        // Trailing zeros are stripped one digit at a time: 123456000 ns gives hundreds 1234560 and
        // then ".123456". 50 ns gives hundreds 0, width falls to 0 and no fraction is written.
        while (width > 0 && hundreds % 10 == 0) {
            hundreds /= 10;
            --width;
        }
        if (width > 0) {
            *o++ = u'.';
            o = putNumber(o, hundreds, width);
        }
    }
    return QString(reinterpret_cast<const QChar *>(buf), o - buf);
}

TDateFormatParser::TDateFormatParser(const QLocale &locale) : m_translator(locale) {}

TDateFormatParser::~TDateFormatParser() = default;

// The base dialect form is the layout name itself; EnsureDialectTable maps whatever this returns
// back to the layout name.
QString TDateFormatParser::TranslateFormat(const QString &formatName) const {
    return formatName;
}

QString TDateFormatParser::DestFormatString(const QString &formatSetting) const {
    return formatSetting;
}

// Once a format is in either set, later values of it are translated without the translator's test;
// clearing makes the next value be tested again.
void TDateFormatParser::ClearCaches() {
    m_monthNameFormats.clear();
    m_amPmFormats.clear();
}

// Built once on first use. It holds each layout's dialect name in detection order and a reverse
// map in which the earlier layout keeps a dialect name that two layouts share.
void TDateFormatParser::EnsureDialectTable() const {
    if (!m_dialectNames.isEmpty())
        return;
    for (const TDateLayout &l : TDateFormatDetector::Layouts()) {
        QString dialect = TranslateFormat(l.name);
        m_dialectNames << dialect;
        if (!m_dialectToFormat.contains(dialect))
            m_dialectToFormat.insert(dialect, l.name);
    }
}

QStringList TDateFormatParser::FormatChoices() const {
    EnsureDialectTable();
    return QStringList{AutoDetect} + m_dialectNames;
}

// Lookup order: exact dialect name, then a layout name (exact, then any case), then a dialect name
// in any case; empty when none matches.
QString TDateFormatParser::FormatNameOf(const QString &formatSetting) const {
    EnsureDialectTable();
    auto it = m_dialectToFormat.constFind(formatSetting);
    if (it != m_dialectToFormat.constEnd())
        return *it;
    const TDateLayout *l = TDateFormatDetector::FindLayout(formatSetting);
    if (l)
        return l->name;
    for (auto i = m_dialectToFormat.constBegin(); i != m_dialectToFormat.constEnd(); ++i)
        if (i.key().compare(formatSetting, Qt::CaseInsensitive) == 0)
            return i.value();
    return QString();
}

// The cache is keyed on the setting as passed, untrimmed, while the lookup uses the trimmed one.
// Only the last setting is kept, so alternating between two settings resolves on each call.
const TDateLayout &TDateFormatParser::ResolveLayout(const QString &formatSetting) const {
    if (m_lastLayout && formatSetting == m_lastSetting)
        return *m_lastLayout;
    const QString name = FormatNameOf(formatSetting.trimmed());
    const TDateLayout *l = name.isEmpty() ? nullptr : TDateFormatDetector::FindLayout(name);
    if (!l)
        throw EVelmora(QStringLiteral("Unknown date format: ") + formatSetting);
    m_lastSetting = formatSetting;
    m_lastLayout = l;
    return *l;
}

QString TDateFormatParser::Convert(const QString &value, const QString &formatSetting) {
    if (value.isEmpty())
        return QString();
    // Checked before trimming and before the detection settings: the cache only ever holds a
    // setting that resolved to a layout, so a repeated column format skips every lookup.
    if (m_lastLayout && formatSetting == m_lastSetting)
        return ConvertKnown(value, *m_lastLayout);
    const QString setting = formatSetting.trimmed();
    // No format, or an auto-detect setting that was never resolved from samples.
    if (setting.isEmpty() || setting.compare(AutoDetect, Qt::CaseInsensitive) == 0)
        return ConvertUnformatted(value);
    // Per record, each value is detected on its own and converted with the layout found; that
    // layout is not cached.
    if (setting.compare(DetectPerRecord, Qt::CaseInsensitive) == 0) {
        int i = m_detector.DetectIndex(value);
        if (i < 0)
            throw EVelmora(QStringLiteral("'") + value +
                           QStringLiteral("' does not match any known date format"));
        return ConvertKnown(value, TDateFormatDetector::Layouts()[i]);
    }
    if (FormatNameOf(setting).isEmpty())
        return ConvertUnformatted(value); // a setting that names no layout
    // The untrimmed formatSetting is passed so that the cache key matches the check at the top.
    return ConvertKnown(value, ResolveLayout(formatSetting));
}

QString TDateFormatParser::ConvertUnformatted(const QString &value) {
    return value;
}

QString TDateFormatParser::ConvertKnown(const QString &value, const TDateLayout &layout) {
    // A value that does not fit its layout would reach the server as some other date, or as
    // nothing: it is refused here so that its row is rejected.
    switch (layout.kind) {
    // The wrapper is only checked for its opening word here; its inner text is not matched against
    // a layout.
    case TDateLayoutKind::IsoWrapper:
        if (!TDateFormatDetector::Normalise(value).startsWith(QLatin1String("ISODATE")))
            noMatch(value, layout.name);
        break;
    case TDateLayoutKind::Pattern:
        if (!layout.lenient.match(TDateFormatDetector::Normalise(value)).hasMatch())
            noMatch(value, layout.name);
        break;
    // Spreadsheet kinds are not checked here: ExcelParts throws for a text that is no serial in
    // range, unless a pre-conversion format handles the value first.
    default:
        break;
    }
    QString v;
    // A dialect's pre-conversion list takes precedence over the built-in spreadsheet conversion,
    // whatever the layout kind.
    if (m_preConversionFormats.contains(layout.name)) {
        v = PreConvert(value, layout.name);
    } else if (layout.kind == TDateLayoutKind::ExcelDate ||
               layout.kind == TDateLayoutKind::ExcelTime ||
               layout.kind == TDateLayoutKind::ExcelDateTime) {
        TDateParts p = ExcelParts(value);
        QDateTime dt = p.ToDateTime();
        // A serial below 1 gives a time alone, and a whole number of 1 or more gives a date alone.
        // A serial written with a '.' gives date and time: "1.25" gives 1899-12-31 06:00:00 and
        // "0.75" gives 18:00:00.
        if (!p.hasDate)
            v = dt.time().toString(QStringLiteral("HH:mm:ss"));
        else if (p.hasTime)
            v = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else
            v = dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    } else {
        v = value;
    }
    return PostConvert(v, layout.name);
}

QString TDateFormatParser::PreConvert(const QString &value, const QString &) const {
    return value;
}

// The zone step runs after the wrapper is removed: the zone expression is anchored at the end, and
// a trailing closing quote and bracket would hide the zone.
QString TDateFormatParser::PostConvert(const QString &value, const QString &format) {
    QString v = EnglishMonthNamesStep(value, format);
    v = AmPmStep(v, format);
    v = IsoWrapperStep(v, format);
    v = TimeZoneStep(v, format);
    return DayNameStep(v, format);
}

// Only formats whose name holds MON in any case qualify. The first value in which the translator
// finds a month name adds the format to the set, after which every value of that format is
// translated.
QString TDateFormatParser::EnglishMonthNamesStep(const QString &value, const QString &format) {
    if (m_monthNameFormats.contains(format))
        return m_translator.ToEnglishMonthNames(value);
    if (format.toUpper().contains(QLatin1String("MON")) && m_translator.HasMonthName(value)) {
        m_monthNameFormats.insert(format);
        return m_translator.ToEnglishMonthNames(value);
    }
    return value;
}

QString TDateFormatParser::AmPmStep(const QString &value, const QString &format) {
    if (m_amPmFormats.contains(format))
        return m_translator.ToEnglishAmPm(value);
    // The AM test on the format name is case-sensitive, unlike the MON test above.
    if (format.contains(QLatin1String("AM")) && m_translator.HasAmPmText(value)) {
        m_amPmFormats.insert(format);
        return m_translator.ToEnglishAmPm(value);
    }
    return value;
}

// The format test is case-sensitive, while the value's opening is found in any case.
// ISODate("2020-01-01") gives 2020-01-01; without a closing quote and bracket, everything after
// the opening is kept.
QString TDateFormatParser::IsoWrapperStep(const QString &value, const QString &format) {
    if (!format.contains(QLatin1String("ISODate")))
        return value;
    const QString open = QStringLiteral("ISODate(\"");
    qsizetype start = value.indexOf(open, 0, Qt::CaseInsensitive);
    if (start < 0)
        return value;
    start += open.size();
    qsizetype end = value.indexOf(QStringLiteral("\")"), start);
    return end < 0 ? value.mid(start) : value.mid(start, end - start);
}

QString TDateFormatParser::TimeZoneStep(const QString &value, const QString &format) {
    if (!format.contains(QLatin1String("TZR")) && !format.contains(QLatin1String("ISODate")))
        return value;
    QString v = value;
    // A zone follows a time; in a date alone "-31" is the day.
    QRegularExpressionMatch m = zoneAtEnd().match(v);
    // "2020-12-31 10:00:00+05:30" loses "+05:30", while "2020-12-31" keeps "-31" because no ':'
    // precedes it.
    if (m.hasMatch() && v.left(m.capturedStart()).contains(QLatin1Char(':')))
        v.remove(m.capturedStart(), m.capturedLength());
    // GMT or UTC is cut after any numeric zone is removed, so "10:00:00 UTC" becomes "10:00:00 "
    // with its space kept.
    if (v.endsWith(QLatin1String("GMT")) || v.endsWith(QLatin1String("UTC")))
        v.chop(3);
    return v;
}

// With "dy," in the format the day name ends at the first comma, otherwise at the first space:
// "Mon, 01 Jan 2020" gives "01 Jan 2020". A value with no separator is only trimmed.
QString TDateFormatParser::DayNameStep(const QString &value, const QString &format) {
    if (!format.contains(QLatin1String("dy")))
        return value;
    const QChar sep = format.contains(QLatin1String("dy,")) ? QLatin1Char(',') : QLatin1Char(' ');
    qsizetype at = value.indexOf(sep);
    return at < 0 ? value.trimmed() : value.mid(at + 1).trimmed();
}

TDateParts TDateFormatParser::ExcelParts(const QString &value) {
    const QString t = value.trimmed();
    bool ok = false;
    // The C locale is tried first so that "1.5" always reads with a dot; the default locale then
    // accepts its own decimal separator.
    double serial = QLocale::c().toDouble(t, &ok);
    if (!ok)
        serial = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(serial) || serial < 0 || serial > 2958465.0) // 9999-12-31
        throw EVelmora(QStringLiteral("'") + value +
                       QStringLiteral("' is not a valid date and time"));
    // The whole part counts days from 1899-12-30, and the rest is the time of day rounded to a
    // millisecond. A fraction that rounds to a full day carries over: 1.9999999999 gives
    // 1900-01-01 00:00:00.
    double days = std::floor(serial);
    qint64 ms = qRound64((serial - days) * 86400000.0);
    if (ms >= 86400000) {
        days += 1;
        ms -= 86400000;
    }
    TDateParts p;
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    p.year = date.year();
    p.month = date.month();
    p.day = date.day();
    p.hour = int(ms / 3600000);
    p.minute = int(ms / 60000 % 60);
    p.second = int(ms / 1000 % 60);
    p.nanosecond = int(ms % 1000) * 1000000;
    // hasDate and hasTime come from the serial and its text, not from which spreadsheet kind the
    // layout is.
    p.hasDate = serial >= 1;
    p.hasTime = serial < 1 || t.contains(QLatin1Char('.'));
    return p;
}

TDateParts TDateFormatParser::ParseParts(const QString &value, const QString &formatName) const {
    return ParseLayout(value, ResolveLayout(formatName));
}

TDateParts TDateFormatParser::ParseLayout(const QString &value, const TDateLayout &layout) const {
    const QString n = TDateFormatDetector::Normalise(value);
    switch (layout.kind) {
    case TDateLayoutKind::ExcelDate:
    case TDateLayoutKind::ExcelTime:
    case TDateLayoutKind::ExcelDateTime:
        return ExcelParts(value);
    case TDateLayoutKind::IsoWrapper: {
        // ISODate("...") wraps a text in one of the other layouts.
        const QString open = QStringLiteral("ISODATE(\"");
        // The last closing quote and bracket end the inner text, and an end below the opening's
        // length also covers a text with none (-1). The inner text must detect as a Pattern
        // layout, so wrappers and serials do not nest.
        const qsizetype end = n.lastIndexOf(QStringLiteral("\")"));
        if (!n.startsWith(open) || end < open.size())
            noMatch(value, layout.name);
        const QString inner = n.mid(open.size(), end - open.size());
        const int i = m_detector.DetectIndex(inner);
        if (i < 0 || TDateFormatDetector::Layouts()[i].kind != TDateLayoutKind::Pattern)
            noMatch(value, layout.name);
        return ParseLayout(inner, TDateFormatDetector::Layouts()[i]);
    }
    case TDateLayoutKind::Pattern:
        break;
    }

    const QRegularExpressionMatch m = layout.lenient.match(n);
    if (!m.hasMatch())
        noMatch(value, layout.name);
    TDateParts p;
    p.hasDate = layout.hasDate;
    p.hasTime = layout.hasTime;
    int century = -1;
    int amPm = -1;
    // Component g reads capture group g+1, in order, so Century is set before YearOfCentury uses
    // it.
    for (int g = 0; g < int(layout.lenientComponents.size()); ++g) {
        const qsizetype start = m.capturedStart(g + 1);
        const QStringView text =
            start < 0 ? QStringView() : QStringView(n).mid(start, m.capturedEnd(g + 1) - start);
        switch (layout.lenientComponents[g]) {
        case TDateComponent::Year4:
            p.year = digitsValue(text);
            break;
        case TDateComponent::Year2:
            p.year = twoDigitYear(digitsValue(text));
            break;
        case TDateComponent::Century:
            century = digitsValue(text);
            break;
        case TDateComponent::YearOfCentury:
            p.year = century * 100 + digitsValue(text);
            break;
        case TDateComponent::Month:
            p.month = digitsValue(text);
            break;
        case TDateComponent::MonthName:
            p.month = m_translator.MonthNumber(text.toString());
            if (p.month == 0)
                notValid(value);
            break;
        case TDateComponent::Day:
            p.day = digitsValue(text);
            break;
        case TDateComponent::Hour:
            p.hour = digitsValue(text);
            break;
        case TDateComponent::Minute:
            p.minute = digitsValue(text);
            break;
        case TDateComponent::Second:
            p.second = digitsValue(text);
            break;
        case TDateComponent::Fraction: {
            // Digits past the ninth are cut and shorter runs are scaled up to nanoseconds: "5"
            // gives 500000000 and "123456" gives 123456000.
            int nanos = digitsValue(text.left(9));
            for (qsizetype d = text.size(); d < 9; ++d)
                nanos *= 10;
            p.nanosecond = nanos;
            break;
        }
        case TDateComponent::AmPm:
            // A blank AM/PM group leaves amPm at -1, so the hour is read as 24-hour. Any other
            // text the translator cannot place rejects the value.
            if (!text.trimmed().isEmpty()) {
                amPm = m_translator.AmPmOffset(text.toString());
                if (amPm < 0)
                    notValid(value);
            }
            break;
        case TDateComponent::Ignored:
            break;
        }
    }
    // 12 AM is midnight and 12 PM noon; an hour past 12 cannot carry AM.
    if (amPm == 0) {
        // With AM, hours above 12 are refused and 12 becomes 0, so "12:30 AM" is 00:30. With PM,
        // hours 1 to 11 gain 12, while 12 and above stay as they are.
        if (p.hour > 12)
            notValid(value);
        if (p.hour == 12)
            p.hour = 0;
    } else if (amPm == 12 && p.hour < 12) {
        p.hour += 12;
    }
    // Range checks run last, after the AM/PM shift: 2021-02-29 and 24:00 are refused. The fraction
    // needs no check, since nine digits stay below one second.
    if (!QDate::isValid(p.year, p.month, p.day) || p.hour > 23 || p.minute > 59 || p.second > 59)
        notValid(value);
    return p;
}

QDateTime TDateFormatParser::Parse(const QString &value, const QString &formatName) const {
    return ParseParts(value, formatName).ToDateTime();
}

QString TDateFormatParser::DetectDialectFormat(const QString &value) const {
    int i = m_detector.DetectIndex(value);
    return i < 0 ? DefaultDialectFormat() : TranslateFormat(TDateFormatDetector::Layouts()[i].name);
}

int TDateFormatParser::ChooseColumnLayout(const QList<QStringList> &rows, int column) const {
    // The texts a layout was detected for, with that layout; empty and "N/A" texts, and texts no
    // layout reads, have no say (they are rejected or passed on whatever the choice).
    QStringList texts;
    QList<int> detected;
    for (const QStringList &row : rows) {
        // Rows too short for the column are skipped rather than failing, so ragged samples still
        // count.
        if (column < 0 || column >= row.size())
            continue;
        const QString &text = row[column];
        if (text.isEmpty() || text.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0)
            continue;
        const int i = m_detector.DetectIndex(text);
        if (i < 0)
            continue;
        texts.append(text);
        detected.append(i);
    }
    if (detected.isEmpty())
        return -1;
    // The last detected text decides. When its layout cannot read an earlier text but another
    // layout reads them all (01/02/2020 after 25/12/2020), the first such layout is taken
    // instead, so that no sampled value is rejected or read with day and month swapped.
    const auto &layouts = TDateFormatDetector::Layouts();
    // Texts detected with layout i itself are not tested again.
    auto fitsAll = [&](int i) {
        for (int k = 0; k < texts.size(); ++k)
            if (detected[k] != i && !TDateFormatDetector::Fits(layouts[i], texts[k]))
                return false;
        return true;
    };
    const int last = detected.last();
    if (fitsAll(last))
        return last;
    // Layouts are tried in detection order, so among several that read every text the earliest
    // wins. When none does, the last text's layout is kept even though some samples do not fit it.
    for (int i = 0; i < int(layouts.size()); ++i)
        if (fitsAll(i))
            return i;
    return last;
}

QString TDateFormatParser::ColumnFormat(const QList<QStringList> &rows, int column) const {
    // Only the first row's width is checked here; shorter later rows are skipped in
    // ChooseColumnLayout. A negative column passes this test, finds no text and so gives the
    // default.
    if (rows.isEmpty() || column >= rows.first().size())
        return DefaultDialectFormat();
    int i = ChooseColumnLayout(rows, column);
    const QString format =
        i < 0 ? DefaultDialectFormat() : TranslateFormat(TDateFormatDetector::Layouts()[i].name);
    TLog::GlobalLogger()->debug(QStringLiteral("TDateFormatParser.ColumnFormat, column ") +
                                QString::number(column) + QStringLiteral(" => ") + format);
    return format;
}

QString TDateFormatParser::ColumnDetectorFormat(const QList<QStringList> &rows, int column) const {
    int i = ChooseColumnLayout(rows, column);
    // Unlike ColumnFormat, no translation is done and no default is substituted, so a failed
    // detection stays visible to the caller.
    return i < 0 ? QStringLiteral("CANNOT DETECT") : TDateFormatDetector::Layouts()[i].name;
}

} // namespace velmora
