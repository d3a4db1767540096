/*
 * Classifies how a number is spelled in text and rewrites it as a plain C-locale number. Classify
 * looks at quotes, a currency prefix, a trailing minus, comma and dot positions, boolean words,
 * hexadecimal digits and NumberInt/NumberLong wrappers. Convert then parses by that kind, mostly
 * through plainNumber with the kind's group and decimal characters. It throws EVelmora on anything
 * it cannot read exactly.
 */
#include "NumberFormatParser.h"

#include "base/Exception.h"

#include <QStringView>
#include <cstdlib>
#include <string>

namespace velmora {

namespace {

// Trims, then removes at most one pair of single quotes and then one pair of double quotes,
// trimming inside each.
QStringView stripped(QStringView t) {
    t = t.trimmed();
    for (QChar q : {QLatin1Char('\''), QLatin1Char('"')}) {
        if (t.size() >= 2 && t.front() == q && t.back() == q)
            t = t.mid(1, t.size() - 2).trimmed();
    }
    return t;
}

[[noreturn]] void notNumber(const QString &text) {
    throw EVelmora(QStringLiteral("'") + text + QStringLiteral("' is not a valid number"));
}

// Only ASCII 0 to 9; QChar::isDigit would also accept digits of other scripts.
bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Reads [sign] digits-with-optional-grouping [decimal digits] [e [sign] digits] and writes the
// plain number into out. Grouping separators must split the integer part into groups of three
// ("1,234,567"); anything else is refused so that "1,5" never becomes 15.
bool plainNumber(QStringView s, char16_t group, char16_t decimal, std::string &out) {
    // With group 0 no character counts as a separator, so the first non-digit ends the integer
    // part.
    qsizetype i = 0;
    const qsizetype n = s.size();
    bool negative = false;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    std::string digits; // all significant digits, integer part first
    qsizetype intDigits = 0;
    int groupLen = -1; // digits since the last separator; -1 before any separator
    int leadLen = 0;
    while (i < n) {
        QChar c = s[i];
        if (isDigit(c)) {
            digits.push_back(char(c.unicode()));
            ++intDigits;
            if (groupLen >= 0)
                ++groupLen;
            else
                ++leadLen;
        } else if (c.unicode() == group && group != 0) {
            // The first separator needs one to three digits before it, and each later one exactly
            // three since the previous; e.g. "1234,567" fails on its lead of four, while "1,5"
            // passes here and fails the check below on its final group of one.
            if ((groupLen < 0 && (leadLen < 1 || leadLen > 3)) || (groupLen >= 0 && groupLen != 3))
                return false;
            groupLen = 0;
        } else {
            break;
        }
        ++i;
    }
    if (groupLen >= 0 && groupLen != 3)
        return false;
    if (i < n && s[i].unicode() == decimal) {
        ++i;
        while (i < n && isDigit(s[i]))
            digits.push_back(char(s[i++].unicode()));
    }
    // Rejects a bare sign, a lone decimal mark and empty input.
    if (digits.empty())
        return false;
    long exponent = 0;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == u'-' || s[i] == u'+'))
            expNegative = s[i++] == u'-';
        // An "e" with no digits after it, with or without a sign, is refused.
        if (i >= n)
            return false;
        while (i < n && isDigit(s[i])) {
            exponent = exponent * 10 + (s[i++].unicode() - '0');
            // The cap of 400 bounds the zeros that the point shift below can add.
            if (exponent > 400)
                return false;
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return false;

    // Place the decimal point; an exponent moves it.
    long point = long(intDigits) + exponent;
    std::string intPart, fracPart;
    if (point <= 0) {
        intPart = "0";
        fracPart = std::string(size_t(-point), '0') + digits;
    } else if (point >= long(digits.size())) {
        intPart = digits + std::string(size_t(point - long(digits.size())), '0');
    } else {
        intPart = digits.substr(0, size_t(point));
        fracPart = digits.substr(size_t(point));
    }
    // Without an exponent the digits are kept as written, so "007" stays "007" and "1.50" stays
    // "1.50".
    if (exponent != 0) {
        // Digits the exponent shifted carry no meaning as leading or trailing zeros.
        size_t nz = intPart.find_first_not_of('0');
        intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
        size_t last = fracPart.find_last_not_of('0');
        fracPart = last == std::string::npos ? std::string() : fracPart.substr(0, last + 1);
    }
    if (intPart.empty())
        intPart = "0";
    out.clear();
    if (negative)
        out.push_back('-');
    out += intPart;
    if (!fracPart.empty()) {
        out.push_back('.');
        out += fracPart;
    }
    return true;
}

// text is used only for the error message; s is what is parsed.
QString plainOrThrow(const QString &text, QStringView s, char16_t group, char16_t decimal) {
    std::string out;
    if (!plainNumber(s, group, decimal, out))
        notNumber(text);
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

bool startsWith(QStringView s, const char *prefix) {
    return s.startsWith(QLatin1StringView(prefix), Qt::CaseInsensitive);
}

// "$1,234.50", "US$ 12", "-$5"
bool dollarBody(QStringView s, QStringView &body, bool &negative) {
    negative = false;
    if (s.startsWith(u'-')) {
        negative = true;
        s = s.mid(1).trimmed();
    }
    if (startsWith(s, "US$"))
        body = s.mid(3).trimmed();
    else if (s.startsWith(u'$'))
        body = s.mid(1).trimmed();
    else
        return false;
    return true;
}

bool isBooleanWord(const QString &lower) {
    // "1" and "0" are absent, so they classify as numbers, while Convert for nfBoolean still
    // accepts them.
    static const QString words[] = {QStringLiteral("true"), QStringLiteral("false"),
                                    QStringLiteral("y"),    QStringLiteral("n"),
                                    QStringLiteral("yes"),  QStringLiteral("no"),
                                    QStringLiteral("是"),   QStringLiteral("否")};
    for (const QString &w : words)
        if (lower == w)
            return true;
    return false;
}

} // namespace

QString NumberFormatName(TNumberFormat format) {
    switch (format) {
    case nfUndefined:
        return QStringLiteral("nfUndefined");
    case nfNethedland:
        return QStringLiteral("nfNethedland");
    case nfBoolean:
        return QStringLiteral("nfBoolean");
    case nfHex:
        return QStringLiteral("nfHex");
    case nfDollar:
        return QStringLiteral("nfDollar");
    case nfNumberInt:
        return QStringLiteral("nfNumberInt");
    case nfNumberLong:
        return QStringLiteral("nfNumberLong");
    case nfNormal:
        return QStringLiteral("nfNormal");
    }
    return QString();
}

TNumberFormatParser::TNumberFormatParser(const QString &decimalSeparator)
    : m_decimalSeparator(decimalSeparator) {}

TNumberFormat TNumberFormatParser::Classify(const QString &text) const {
    const QStringView s = stripped(text);
    QStringView body;
    bool negative = false;
    // Before the comma test, so that "$1,234.50" is a dollar amount.
    if (dollarBody(s, body, negative))
        return nfDollar;

    // A trailing minus marks the decimal-comma kind's negative form, e.g. "100-".
    if (s.endsWith(u'-'))
        return nfNethedland;
    const qsizetype comma = s.indexOf(u',');
    const qsizetype dot = s.lastIndexOf(u'.');
    if (comma >= 0) {
        if (dot >= 0) {
            // Both marks: the later one is the decimal separator ("1.234,56" vs "1,234.56").
            if (s.lastIndexOf(u',') > dot)
                return nfNethedland;
        } else {
            const QStringView after = s.mid(comma + 1);
            const QStringView before = s.left(comma);
            // With a single comma and no dot, three digits after it mean grouping unless the
            // integer part is "0" or the decimal separator is a comma, so "0,123" is a decimal
            // comma and "1,234" under "." is not; any other length means decimal when no further
            // comma follows ("1,5"), and grouping when one does ("1,234,567").
            const bool decimalComma =
                after.size() == 3 ? (before == u"0" || m_decimalSeparator == QLatin1String(","))
                                  : !after.contains(u',');
            if (decimalComma)
                return nfNethedland;
        }
    }

    if (isBooleanWord(s.toString().toLower()))
        return nfBoolean;

    // Only upper-case A to F count as letters; any other character, lower case included, rules
    // hexadecimal out.
    bool allHex = !s.isEmpty();
    bool hasLetter = false;
    for (QChar c : s) {
        if (c.unicode() >= 'A' && c.unicode() <= 'F')
            hasLetter = true;
        else if (!isDigit(c))
            allHex = false;
    }
    if (allHex && hasLetter) {
        // "1E5" is an exponent, not a hexadecimal number.
        std::string out;
        // A text that also reads as a plain number, e.g. "1E5", stays out of nfHex and ends as
        // nfNormal.
        if (!plainNumber(s, 0, u'.', out))
            return nfHex;
    }

    if (startsWith(s, "NumberInt"))
        return nfNumberInt;
    if (startsWith(s, "NumberLong"))
        return nfNumberLong;
    return nfNormal;
}

QString TNumberFormatParser::Convert(const QString &text, TNumberFormat format,
                                     const QString &target) const {
    Q_UNUSED(target); // both targets read the same C-locale text
    QStringView s = stripped(text);
    switch (format) {
    case nfUndefined:
        // Classify never returns nfUndefined, so this recurses only once.
        return Convert(text, Classify(text), target);
    case nfNethedland: {
        if (s.endsWith(u'-')) {
            // "100-" -> "-100"
            const QStringView digits = s.left(s.indexOf(u'-')).trimmed();
            if (digits.isEmpty() || digits.startsWith(u'-') || digits.startsWith(u'+'))
                notNumber(text);
            // Full stops group and the comma is decimal: "1.234,56-" becomes "-1234.56".
            return QStringLiteral("-") + plainOrThrow(text, digits, u'.', u',');
        }
        return plainOrThrow(text, s, u'.', u',');
    }
    case nfBoolean: {
        const QString lower = s.toString().toLower();
        if (lower == QLatin1String("true") || lower == QLatin1String("y") ||
            lower == QLatin1String("yes") || lower == QStringLiteral("是") ||
            lower == QLatin1String("1"))
            return QStringLiteral("1");
        if (lower == QLatin1String("false") || lower == QLatin1String("n") ||
            lower == QLatin1String("no") || lower == QStringLiteral("否") ||
            lower == QLatin1String("0"))
            return QStringLiteral("0");
        throw EVelmora(QStringLiteral("'") + text +
                       QStringLiteral("' is not a valid boolean value"));
    }
    case nfHex: {
        // More than 16 hexadecimal digits would not fit in 64 bits.
        if (s.isEmpty() || s.size() > 16)
            notNumber(text);
        bool ok = false;
        const qulonglong v = s.toULongLong(&ok, 16);
        if (!ok)
            notNumber(text);
        return QString::number(v);
    }
    case nfDollar: {
        QStringView body;
        bool negative = false;
        // A sign inside the body, as in "$-5", is refused; only the form "-$5" is negative.
        if (!dollarBody(s, body, negative) || body.startsWith(u'-') || body.startsWith(u'+'))
            notNumber(text);
        const QString plain = plainOrThrow(text, body, u',', u'.');
        return negative ? QStringLiteral("-") + plain : plain;
    }
    case nfNumberInt:
    case nfNumberLong: {
        const char *prefix = format == nfNumberInt ? "NumberInt(" : "NumberLong(";
        if (!startsWith(s, prefix) || !s.endsWith(u')'))
            notNumber(text);
        const qsizetype open = qsizetype(qstrlen(prefix));
        // The inner text is stripped again, so NumberLong("42") reads as 42; group 0 allows no
        // grouping.
        return plainOrThrow(text, stripped(s.mid(open, s.size() - open - 1)), 0, u'.');
    }
    case nfNormal:
        // Commas group and the full stop is decimal.
        return plainOrThrow(text, s, u',', u'.');
    }
    // Reached only for a value outside the enumerators; notNumber never returns.
    notNumber(text);
}

} // namespace velmora
