/*
 * Formats the level prefix and the time stamp that appenders put on each line. The stamp takes its
 * hour-minute separator from the system locale's short time format, worked out once.
 */
#include "LogAppender.h"

#include <QDateTime>
#include <QLocale>

namespace velmora {

QString LogLevelPrefix(uint8_t level) {
    switch (level) {
    case llInfo:
        return QStringLiteral("[info]\t");
    case llWarn:
        return QStringLiteral("[warn]\t");
    case llError:
        return QStringLiteral("[error]\t");
    case llFatal:
        return QStringLiteral("[fatal]\t");
    default:
        return QStringLiteral("[debug]\t");
    }
}

namespace {

// The separator the system locale puts between hours and minutes.
QString timeSeparator() {
    // Computed once per process, so a later change of locale is not picked up.
    static const QString sep = [] {
        QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
        // The separator is taken as the text between the run of 'h' and the next 'm', with quotes
        // removed: "HH:mm" gives ":", "h.mm AP" gives ".".
        int h = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
        if (h < 0)
            return QStringLiteral(":");
        int i = h;
        while (i < format.size() && format[i].toLower() == QLatin1Char('h'))
            ++i;
        int j = i;
        while (j < format.size() && format[j].toLower() != QLatin1Char('m'))
            ++j;
        QString s = format.mid(i, j - i).remove(QLatin1Char('\''));
        // No 'm' after the hour, or nothing between them, falls back to ":".
        return s.isEmpty() || j >= format.size() ? QStringLiteral(":") : s;
    }();
    return sep;
}

} // namespace

QString LogTimeStamp() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    const QString sep = timeSeparator();
    // The separator also goes between seconds and milliseconds: 9 h 5 min 7 s 42 ms gives
    // "09:05:07:042".
    return QStringLiteral("%1-%2-%3 %4%5%6%7%8%9%10")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(t.msec(), 3, 10, QLatin1Char('0'));
}

} // namespace velmora
