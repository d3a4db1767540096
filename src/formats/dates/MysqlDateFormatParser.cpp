/*
 * Specialises TDateFormatParser for MySQL's str_to_date. TranslateFormat maps format tokens to %
 * specifiers, and DestFormatString turns a format setting into the specifier string. PreConvert
 * reshapes values of the layouts listed in m_preConversionFormats so that they match that string.
 */
#include "MysqlDateFormatParser.h"

namespace velmora {

namespace {

// str_to_date reads at most six fraction digits: the digits after the last "." beyond six go.
QString sixFractionDigits(const QString &value) {
    const qsizetype dot = value.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return value;
    qsizetype end = dot + 1;
    while (end < value.size() && value.at(end).isDigit())
        ++end;
    // Six or fewer fraction digits, or none after the dot, leave the value as it is.
    if (end - dot - 1 <= 6)
        return value;
    QString v = value;
    // E.g. "12:00:00.12345678": dot is 8 and end is 17, so two characters from position 15 go,
    // giving "12:00:00.123456".
    v.remove(dot + 7, end - dot - 7);
    return v;
}

} // namespace

TMysqlDateFormatParser::TMysqlDateFormatParser(const QLocale &locale) : TDateFormatParser(locale) {
    // Layouts whose text str_to_date cannot read as it stands.
    for (const TDateLayout &l : TDateFormatDetector::Layouts())
        if (l.name.contains(QLatin1String("TZR")))
            m_preConversionFormats << l.name;
    // PreConvert compares the format with these exact names, so the two lists must spell them
    // alike.
    m_preConversionFormats << QStringLiteral("yyyy-mm-dd hh24:mi:ss.fffffff")
                           << QStringLiteral("yyyy/mm/dd AM hh:mi:ss")
                           << QStringLiteral("yyyy-mm-dd AM hh:mi:ss")
                           << QStringLiteral("dy, dd mon yyyy");
}

QString TMysqlDateFormatParser::TranslateFormat(const QString &formatName) const {
    // Applied in this order: "yyyy" before "yy" and "hh24" before "hh", so the longer tokens are
    // consumed first.
    static const std::pair<const char *, const char *> steps[] = {
        {"yyyy", "%Y"}, {"yy", "%y"}, {"mm", "%m"}, {"mon", "%M"}, {"dy", "%w"}, {"dd", "%d"},
        {"hh24", "%H"}, {"hh", "%h"}, {"mi", "%i"}, {"ss", "%s"},  {"AM", "%p"}};
    QString f = formatName;
    for (const auto &[from, to] : steps)
        f.replace(QLatin1String(from), QLatin1String(to));
    static const QRegularExpression fractionRun(QStringLiteral("f+"));
    // Any run of f, whatever its length, becomes a single %f.
    f.replace(fractionRun, QStringLiteral("%f"));
    return f;
}

QString TMysqlDateFormatParser::DestFormatString(const QString &formatSetting) const {
    QString s = formatSetting;
    if (s.toUpper().contains(QLatin1String("ISODATE")))
        s = QStringLiteral("yyyy-mm-ddThh24:mi:ss.fffTZR");
    s = TranslateFormat(s);
    s.replace(QLatin1String("Excel DateTime"), QLatin1String("%Y-%m-%d %H:%i:%s"));
    s.replace(QLatin1String("Excel Date"), QLatin1String("%Y-%m-%d"));
    s.replace(QLatin1String("Excel Time"), QLatin1String("%H:%i:%s"));
    // The marker goes after the time, matching the way PreConvert reorders the value.
    s.replace(QLatin1String("%p %h:%i:%s"), QLatin1String("%h:%i:%s %p"));
    // Zone and weekday parts keep no specifier, so they are removed from the string.
    for (const char *drop : {" TZR", "TZR", "GMT,", "%w,", "%w "})
        s.remove(QLatin1String(drop));
    return s.trimmed();
}

QString TMysqlDateFormatParser::PreConvert(const QString &value, const QString &format) const {
    QString v = value;
    if (format == QLatin1String("yyyy-mm-dd hh24:mi:ss.fffffff")) {
        v = sixFractionDigits(v);
    } else if (format == QLatin1String("yyyy-mm-dd hh24:mi:ss.fffffff TZR")) {
        v = sixFractionDigits(TimeZoneStep(v, format).trimmed());
    } else if (format == QLatin1String("yyyy/mm/dd AM hh:mi:ss") ||
               format == QLatin1String("yyyy-mm-dd AM hh:mi:ss")) {
        // The marker moves behind the time: "2020/12/31 PM 10:20:30" -> "2020/12/31 10:20:30 PM".
        const qsizetype first = v.indexOf(QLatin1Char(' '));
        const qsizetype second = first < 0 ? -1 : v.indexOf(QLatin1Char(' '), first + 1);
        // Needs two spaces with a non-empty marker between them; e.g. "2020/12/31 PM 10:20:30"
        // gives first 10, second 13 and marker "PM".
        if (second > first + 1) {
            const QString marker = v.mid(first + 1, second - first - 1);
            v.remove(first, marker.size() + 1);
            v += QLatin1Char(' ') + marker;
        }
    } else if (format == QLatin1String("dy mon dd hh24:mi:ss TZR yyyy")) {
        // "Thu Dec 31 10:20:30 +0100 2020" -> "Thu Dec 31 10:20:30 2020 +0100"
        if (v.size() > 10) {
            // Assumes a four-character year and a five-character zone, each after one space; the
            // first chop removes the year with its space, the second the zone, and the time's
            // trailing space then joins the year.
            const QString year = v.right(4);
            v.chop(5);
            const QString zone = v.right(5);
            v.chop(5);
            v = v + year + QLatin1Char(' ') + zone;
        }
    }
    return v;
}

} // namespace velmora
