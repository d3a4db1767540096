// Bridges the user's locale (short month names, AM/PM texts) and the English forms the date
// layouts use.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace velmora {

class TDateLocaleTranslator {
public:
    explicit TDateLocaleTranslator(const QLocale &locale = QLocale());

    const QString &AmText() const { return m_am; }
    const QString &PmText() const { return m_pm; }
    const QStringList &ShortMonthNames() const { return m_shortMonths; }
    static const QStringList &EnglishMonthNames(); // "jan" .. "dec"

    // The replacements below are case-sensitive and replace the first occurrence only.
    bool HasAmPmText(const QString &text) const;
    QString ToEnglishAmPm(const QString &text) const;
    bool HasMonthName(const QString &text) const;
    QString ToEnglishMonthNames(const QString &text) const;
    QString ToMonthNumbers(const QString &text) const;

    // Month 1-12 of one month word in any letter case (locale short or long name, English
    // abbreviation or full name, with or without a trailing full stop); 0 when unknown.
    int MonthNumber(const QString &word) const;
    // 0 for an AM marker, 12 for a PM marker (locale or English, any case), -1 otherwise.
    int AmPmOffset(const QString &marker) const;

private:
    QString m_am;
    QString m_pm;
    QStringList m_shortMonths;
    QStringList m_longMonths;
};

} // namespace velmora
