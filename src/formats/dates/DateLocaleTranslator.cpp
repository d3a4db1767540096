/*
 * Translates between a locale's month names and AM/PM markers and their English forms. The
 * constructor captures the locale's texts once. The To... methods rewrite a whole date text by
 * case-sensitive, first-occurrence replacement, while MonthNumber and AmPmOffset read a single
 * token in any case. ToMonthNumbers builds on ToEnglishMonthNames, so a locale name reaches its
 * number through the English abbreviation.
 */
#include "DateLocaleTranslator.h"

namespace velmora {

namespace {

// Only the first occurrence is replaced, case-sensitively; an empty from returns text unchanged,
// so an empty locale name never inserts to at the start.
QString replaceFirst(QString text, const QString &from, const QString &to) {
    if (from.isEmpty())
        return text;
    qsizetype at = text.indexOf(from);
    if (at >= 0)
        text.replace(at, from.size(), to);
    return text;
}

const QStringList &englishLongMonths() {
    static const QStringList names{
        QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"),
        QStringLiteral("april"),   QStringLiteral("may"),      QStringLiteral("june"),
        QStringLiteral("july"),    QStringLiteral("august"),   QStringLiteral("september"),
        QStringLiteral("october"), QStringLiteral("november"), QStringLiteral("december")};
    return names;
}

// The match ignores case and a trailing full stop on either side, so "Dez." matches "Dez"; the
// empty check stops a lone "." from matching an empty locale name.
bool sameWord(const QString &a, const QString &b) {
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    // "Dez." and "Dez", "Sept." and "Sept" name the same month.
    auto bare = [](const QString &s) {
        return s.endsWith(QLatin1Char('.')) ? s.left(s.size() - 1) : s;
    };
    return !bare(a).isEmpty() && bare(a).compare(bare(b), Qt::CaseInsensitive) == 0;
}

} // namespace

TDateLocaleTranslator::TDateLocaleTranslator(const QLocale &locale)
    : m_am(locale.amText()), m_pm(locale.pmText()) {
    // Months 1 to 12 are stored at positions 0 to 11, the same order as both English lists.
    for (int m = 1; m <= 12; ++m) {
        m_shortMonths << locale.monthName(m, QLocale::ShortFormat);
        m_longMonths << locale.monthName(m, QLocale::LongFormat);
    }
}

const QStringList &TDateLocaleTranslator::EnglishMonthNames() {
    static const QStringList names{
        QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
        QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
        QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    return names;
}

bool TDateLocaleTranslator::HasAmPmText(const QString &text) const {
    // An empty marker is skipped, since it would be found in any text.
    return (!m_am.isEmpty() && text.contains(m_am)) || (!m_pm.isEmpty() && text.contains(m_pm));
}

QString TDateLocaleTranslator::ToEnglishAmPm(const QString &text) const {
    return replaceFirst(replaceFirst(text, m_am, QStringLiteral("AM")), m_pm, QStringLiteral("PM"));
}

bool TDateLocaleTranslator::HasMonthName(const QString &text) const {
    for (const QString &name : m_shortMonths)
        if (!name.isEmpty() && text.contains(name))
            return true;
    return false;
}

QString TDateLocaleTranslator::ToEnglishMonthNames(const QString &text) const {
    QString t = text;
    for (int m = 0; m < 12; ++m)
        t = replaceFirst(t, m_shortMonths[m], EnglishMonthNames()[m]);
    return t;
}

QString TDateLocaleTranslator::ToMonthNumbers(const QString &text) const {
    QString t = ToEnglishMonthNames(text);
    for (int m = 0; m < 12; ++m)
        t = replaceFirst(t.toLower(), EnglishMonthNames()[m], QString::number(m + 1));
    return t;
}

int TDateLocaleTranslator::MonthNumber(const QString &word) const {
    const QString w = word.trimmed();
    if (w.isEmpty())
        return 0;
    for (int m = 0; m < 12; ++m) {
        if (sameWord(w, m_shortMonths[m]) || sameWord(w, m_longMonths[m]) ||
            sameWord(w, EnglishMonthNames()[m]) || sameWord(w, englishLongMonths()[m]))
            return m + 1;
    }
    // "Sept" matches neither English list, whose September abbreviation is "sep".
    if (sameWord(w, QStringLiteral("sept")))
        return 9;
    return 0;
}

int TDateLocaleTranslator::AmPmOffset(const QString &marker) const {
    const QString m = marker.trimmed();
    auto is = [&m](const QString &text) {
        return !text.isEmpty() && m.compare(text, Qt::CaseInsensitive) == 0;
    };
    if (is(m_am) || is(QStringLiteral("AM")) || is(QStringLiteral("A.M.")))
        return 0;
    if (is(m_pm) || is(QStringLiteral("PM")) || is(QStringLiteral("P.M.")))
        return 12;
    return -1;
}

} // namespace velmora
