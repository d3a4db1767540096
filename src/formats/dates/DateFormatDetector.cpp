/*
 * Recognises which of a fixed list of date and time layouts a text follows. On first use a static
 * table turns each layout name into a strict expression, a lenient one that also takes fraction
 * digits the name lacks or of another width, the list of what each capture group holds, and masks
 * of the character classes a match needs and allows. DetectIndex normalises the text, builds its
 * class mask and returns the first layout in list order whose masks and strict test fit; failing
 * that it tries the spreadsheet serial forms on the raw text, then the lenient expressions.
 * MatchingLayouts gathers every strict match, and Fits tests one layout leniently.
 */
#include "DateFormatDetector.h"

#include <QHash>

namespace velmora {

namespace {

// One bit per character class, so a text's classes fold into one mask; cAll sets all eleven bits.
enum CharClass : std::uint32_t {
    cDigit = 1u << 0,
    cSlash = 1u << 1,
    cDash = 1u << 2,
    cColon = 1u << 3,
    cDot = 1u << 4,
    cComma = 1u << 5,
    cUnderscore = 1u << 6,
    cSpace = 1u << 7,
    cPlus = 1u << 8,
    cLetter = 1u << 9,
    cOther = 1u << 10,
    cAll = (1u << 11) - 1,
};

// Only ASCII digits count as cDigit. The listed punctuation is checked before the space and letter
// tests, and anything else, non-ASCII digits included, is cOther.
std::uint32_t classOf(QChar c) {
    switch (c.unicode()) {
    case '/':
        return cSlash;
    case '-':
        return cDash;
    case ':':
        return cColon;
    case '.':
        return cDot;
    case ',':
        return cComma;
    case '_':
        return cUnderscore;
    case '+':
        return cPlus;
    default:
        break;
    }
    if (c.unicode() >= '0' && c.unicode() <= '9')
        return cDigit;
    if (c.isSpace())
        return cSpace;
    if (c.isLetter())
        return cLetter;
    return cOther;
}

// Detection order: the first layout that matches wins, so "mm/dd/yyyy" precedes "dd/mm/yyyy".
const char *const kLayoutNames[TDateFormatDetector::LayoutCount] = {
    "dd/mon/yyyy:hh24:mi:ss TZR",
    "mon dd yyyy hh:miAM",
    "mm/dd/yyyy",
    "yyyy.mm.dd",
    "dd/mm/yyyy",
    "dd.mm.yyyy",
    "dd-mm-yyyy",
    "dd mon yyyy",
    "mon dd, yyyy",
    "hh24:mi:ss",
    "mon dd yyyy hh:mi:ss:fffAM",
    "mm-dd-yyyy",
    "yyyy/mm/dd",
    "yyyymmdd",
    "yyyymmddhh24miss",
    "dd mon yyyy hh24:mi:ss:fff",
    "hh24:mi:ss:fff",
    "hh24:mi:ss AM",
    "yyyy-mm-dd hh24:mi:ss",
    "yyyy-mm-dd hh24:mi",
    "yyyymmdd hh24:mi:ss",
    "yyyy-mm-dd hh24:mi:ss.f",
    "yyyy-mm-dd hh24:mi:ss.ff",
    "yyyy-mm-dd hh24:mi:ss.fff",
    "yyyy-mm-ddThh24:mi:ss.fff",
    "yyyy.mm.dd hh24:mi:ss.fff",
    "yyyy mm dd hh24:mi:ss",
    "mm/dd/yy",
    "yy.mm.dd",
    "dd/mm/yy",
    "dd.mm.yy",
    "dd-mm-yy",
    "dd mon yy",
    "mon dd, yy",
    "mm-dd-yy",
    "yy/mm/dd",
    "yymmdd",
    "yyyymm",
    "yyyy-mm",
    "mm/dd/yy hh:mi:ss AM",
    "yyyy-mm-dd",
    "dd/mm/yyyy hh24:mi:ss",
    "mm.dd.yyyy hh24.mi.ss",
    "yyyy/mm/dd hh24:mi",
    "dd/mm/yyyy hh24:mi",
    "dd-mon-yy",
    "yyyy/mm/dd AM hh:mi:ss",
    "yyyy-mm-dd AM hh:mi:ss",
    "yyyy-mm-dd-hh24.mi.ss.ffffff",
    "yyyy-mm-dd hh24:mi:ss.ffffff",
    "yyyy-mm-dd hh24:mi:ss.fffffff",
    "yyyy-mm-dd hh24:mi:ss.fffffffff",
    "yyyy-mm-dd hh24:mi:ss.fffffff TZR",
    "yyyy-mm-dd hh24:mi:ss.ffffffTZR",
    "dy, dd mon yyyy",
    "dy, dd mon yyyy hh24:mi:ss TZR",
    "dy mon dd yyyy hh24:mi:ss GMTTZR",
    "dy mon dd hh24:mi:ss TZR yyyy",
    "ISODate",
    "yyyy-mm-dd hh24:mi:ssTZR",
    "yyyy-mm-dd hh24:mi:ssZ",
    "yyyy-mm-ddThh24:mi:ssZ",
    "yyyy-mm-ddThh24:mi:ss.fffZ",
    "yyyy-mm-ddThh24:mi:ss.ffffffZ",
    "yyyy-mm-ddThh24:mi:ss.ffffff",
    "yyyy-mm-ddThh24:mi:ss",
    "yyyy-mm-ddThh24:mi:ssTZR",
    "yyyy-mm-ddThh24:mi:ss.fffTZR",
    "dd.mm.yyyy.",
    "dd.mm.yyyy. hh24:mi:ss",
    "dd.mm.yyyy hh24:mi:ss",
    "yyyy/mm/dd hh24:mi:ss",
    "mm/dd/yy hh24:mi:ss",
    "dd-mm-yy hh24:mi",
    "mm/dd/yyyy hh:mi:ss AM",
    "dd/mm/yyyy hh:mi:ss AM",
    "mm/dd/yy hh:mi AM",
    "dd/mm/yyyy hh24.mi",
    "yyyy_mm_dd_hh24:mi:ss",
    "yyyy_mm_dd hh24:mi:ss",
    "yyyy_mm_dd hh24_mi_ss",
    "yyyy:mm:dd",
    "yyyy:mm:dd hh24:mi:ss",
    "yyyy:mm:dd hh24:mi:ssTZR",
    "yyyy-mm-dd hh24:mi:ss UTC",
    "Excel Time",
    "Excel Date",
    "Excel DateTime",
};

// Month, day and hour parts take one or two digits, so "7" and "07" both pass, while the forms
// ending in 2 demand two digits. kHour admits 24, and kMinute and kSecond run to 59.
constexpr QLatin1StringView kMonth("(1[0-2]|0?[0-9])");
constexpr QLatin1StringView kMonth2("(1[0-2]|0[0-9])");
constexpr QLatin1StringView kDay("([12][0-9]|3[01]|0?[0-9])");
constexpr QLatin1StringView kDay2("([12][0-9]|3[01]|0[0-9])");
constexpr QLatin1StringView kHour("(2[0-4]|1[0-9]|0?[0-9])");
constexpr QLatin1StringView kMinute("([0-5]?[0-9])");
constexpr QLatin1StringView kSecond("(0?[0-9]|[1-5][0-9])");
constexpr QLatin1StringView kTwoDigits60("([0-5][0-9])");

// Builds a layout's expression from its name, element by element.
class LayoutBuilder {
public:
    // m_twoDigitMonthDay and m_twoDigitTime switch to fixed-width parts; m_looseDots counts how
    // many dots in the name match any character.
    explicit LayoutBuilder(const QString &name) : m_name(name) {
        // Layouts without separators need fixed-width parts, or the digits could be split
        // in more than one way.
        m_twoDigitMonthDay = name == QLatin1String("yyyymmddhh24miss") ||
                             name == QLatin1String("yyyymmdd hh24:mi:ss") ||
                             name == QLatin1String("yymmdd") || name == QLatin1String("yyyymm") ||
                             name == QLatin1String("yyyy-mm");
        m_twoDigitTime = name == QLatin1String("yyyymmddhh24miss");
        // In this layout any character may separate year, month and day.
        m_looseDots = name == QLatin1String("yyyy.mm.dd hh24:mi:ss.fff") ? 2 : 0;
    }

    // Three kinds are written by hand: the ISODATE prefix, the spreadsheet serials, and
    // "yyyymmdd", whose year must start with 19 or 20. All other names are built element by
    // element, producing the strict expression, the lenient one and both component lists in step.
    TDateLayout Build() {
        TDateLayout l;
        l.name = m_name;
        QString re;
        if (m_name == QLatin1String("ISODate")) {
            l.kind = TDateLayoutKind::IsoWrapper;
            re = QStringLiteral("^ISODATE");
            l.hasDate = l.hasTime = true;
            l.requiredChars = cLetter;
            l.allowedChars = cAll;
        } else if (m_name.startsWith(QLatin1String("Excel "))) {
            if (m_name == QLatin1String("Excel Time")) {
                l.kind = TDateLayoutKind::ExcelTime;
                re = QStringLiteral("^0\\.(\\d*)$");
                l.hasTime = true;
                l.requiredChars = cDigit | cDot;
            } else if (m_name == QLatin1String("Excel Date")) {
                l.kind = TDateLayoutKind::ExcelDate;
                re = QStringLiteral("^(\\d{1,5})$");
                l.hasDate = true;
                l.requiredChars = cDigit;
            } else {
                l.kind = TDateLayoutKind::ExcelDateTime;
                re = QStringLiteral("^(\\d{1,5})\\.(\\d*)$");
                l.hasDate = l.hasTime = true;
                l.requiredChars = cDigit | cDot;
            }
            // The serial kinds carry two Ignored components whatever their group count; the
            // capture-count assertion below covers only Pattern layouts.
            l.components.assign(2, TDateComponent::Ignored);
            l.allowedChars = cDigit | cDot;
        } else if (m_name == QLatin1String("yyyymmdd")) {
            re = QStringLiteral("^(19|20)(\\d{2})") + kMonth2 + kDay2 + QStringLiteral("$");
            l.components = {TDateComponent::Century, TDateComponent::YearOfCentury,
                            TDateComponent::Month, TDateComponent::Day};
            l.hasDate = true;
            l.requiredChars = cDigit;
            l.allowedChars = cDigit;
        } else {
            Elements(l);
            re = QStringLiteral("^") + m_re + QStringLiteral("$");
            l.requiredChars = m_required;
            l.allowedChars = m_allowed;
        }
        l.regex.setPattern(re);
        l.regex.optimize();
        // Layouts without a lenient expression of their own copy the strict one, with its
        // components and allowed classes, so the lenient fields are always set.
        if (l.kind == TDateLayoutKind::Pattern && !m_lenient.isEmpty()) {
            l.lenient.setPattern(QStringLiteral("^") + m_lenient + QStringLiteral("$"));
            l.lenientComponents = m_lenientComponents;
            l.lenientAllowedChars = m_lenientAllowed;
        } else {
            l.lenient = l.regex;
            l.lenientComponents = l.components;
            l.lenientAllowedChars = l.allowedChars;
        }
        l.lenient.optimize();
        Q_ASSERT_X(l.regex.isValid() && l.lenient.isValid(), "TDateFormatDetector",
                   qPrintable(m_name));
        // Each capture group needs exactly one component, because matches are read by group index
        // through these lists.
        Q_ASSERT(l.kind != TDateLayoutKind::Pattern ||
                 (int(l.components.size()) == l.regex.captureCount() &&
                  int(l.lenientComponents.size()) == l.lenient.captureCount()));
        return l;
    }

private:
    bool at(int i, const char *token) const {
        return m_name.mid(i).startsWith(QLatin1String(token));
    }
    // A part that both expressions share.
    void both(QAnyStringView part) {
        m_re += part.toString();
        m_lenient += part.toString();
    }
    // Adds a capture to both expressions with its component and widens both allowed masks; a group
    // never adds to the required mask.
    void group(TDateLayout &l, QAnyStringView part, TDateComponent c,
               std::uint32_t allowed = cDigit) {
        both(part);
        l.components.push_back(c);
        m_lenientComponents.push_back(c);
        m_allowed |= allowed;
        m_lenientAllowed |= allowed;
    }
    void allow(std::uint32_t classes) {
        m_allowed |= classes;
        m_lenientAllowed |= classes;
    }
    // A literal's class becomes both required and allowed. In the loose layout the first two dots
    // instead become "." in the expressions, matching any character, and open both allowed masks
    // to every class without requiring a dot.
    void literal(QChar c) {
        std::uint32_t cls = classOf(c);
        if (c == QLatin1Char('.') && m_looseDots > 0) {
            --m_looseDots;
            both(QStringLiteral("."));
            m_allowed = m_lenientAllowed = cAll;
            return;
        }
        both(QRegularExpression::escape(QString(c)));
        m_required |= cls;
        allow(cls);
    }

    void Elements(TDateLayout &l) {
        const int n = int(m_name.size());
        int i = 0;
        while (i < n) {
            // Tokens are tried longest first where one starts another, "yyyy" before "yy" and
            // "hh24" before "hh"; a character no token claims becomes a literal, as the "T" in
            // "ddThh24" does.
            if (at(i, "yyyy")) {
                group(l, QStringLiteral("(\\d{4})"), TDateComponent::Year4);
                l.hasDate = true;
                i += 4;
            } else if (at(i, "yy")) {
                group(l, QStringLiteral("(\\d{2})"), TDateComponent::Year2);
                l.hasDate = true;
                i += 2;
            } else if (at(i, "mon")) {
                // A month name is any run, possibly empty, free of digits, blanks, dashes and
                // backslashes, and it allows every class.
                group(l, QStringLiteral("([^\\d\\s\\-\\\\]*)"), TDateComponent::MonthName, cAll);
                l.hasDate = l.hasMonthName = true;
                i += 3;
            } else if (at(i, "mm")) {
                group(l, m_twoDigitMonthDay ? kMonth2 : kMonth, TDateComponent::Month);
                l.hasDate = true;
                i += 2;
            } else if (at(i, "mi")) {
                group(l, m_twoDigitTime ? kTwoDigits60 : kMinute, TDateComponent::Minute);
                l.hasTime = true;
                i += 2;
            } else if (at(i, "dd")) {
                group(l, m_twoDigitMonthDay ? kDay2 : kDay, TDateComponent::Day);
                l.hasDate = true;
                i += 2;
            } else if (at(i, "dy")) {
                both(QStringLiteral("\\w{3}"));
                allow(cLetter | cDigit | cUnderscore);
                i += 2;
            } else if (at(i, "hh24") || at(i, "hh")) {
                group(l, m_twoDigitTime ? QStringLiteral("(2[0-4]|[01][0-9])") : kHour,
                      TDateComponent::Hour);
                l.hasTime = true;
                i += at(i, "hh24") ? 4 : 2;
            } else if (at(i, "ss")) {
                group(l, m_twoDigitTime ? kTwoDigits60 : kSecond, TDateComponent::Second);
                l.hasTime = true;
                i += 2;
                // Seconds the layout gives no fraction may still carry one when read.
                const bool fractionFollows =
                    i + 1 < n &&
                    (m_name.at(i) == QLatin1Char('.') || m_name.at(i) == QLatin1Char(':')) &&
                    m_name.at(i + 1) == QLatin1Char('f');
                if (!fractionFollows) {
                    m_lenient += QStringLiteral("(?:\\.(\\d{1,9}))?");
                    m_lenientComponents.push_back(TDateComponent::Fraction);
                    m_lenientAllowed |= cDot | cDigit;
                }
            } else if (m_name.at(i) == QLatin1Char('f')) {
                int run = 0;
                while (i + run < n && m_name.at(i + run) == QLatin1Char('f'))
                    ++run;
                // The strict run is exactly as wide as the f's. After a dot the lenient run takes
                // 1 to 9 digits and fractionDigits records the width, so "ss.fff" gives \d{3}
                // strictly, \d{1,9} leniently and fractionDigits 3; after ":" both stay fixed and
                // fractionDigits is not set here.
                m_re += run == 1 ? QStringLiteral("(\\d)") : QStringLiteral("(\\d{%1})").arg(run);
                // After a "." the digits are a decimal fraction of any length; a fraction after
                // ":" keeps its fixed width.
                const bool afterDot = i > 0 && m_name.at(i - 1) == QLatin1Char('.');
                m_lenient += afterDot ? QStringLiteral("(\\d{1,9})")
                                      : (run == 1 ? QStringLiteral("(\\d)")
                                                  : QStringLiteral("(\\d{%1})").arg(run));
                if (afterDot)
                    l.fractionDigits = run;
                l.components.push_back(TDateComponent::Fraction);
                m_lenientComponents.push_back(TDateComponent::Fraction);
                allow(cDigit);
                l.hasTime = true;
                i += run;
            } else if (at(i, "AM")) {
                group(l, QStringLiteral("([^\\d\\s]*)"), TDateComponent::AmPm, cAll);
                l.hasAmPm = true;
                i += 2;
            } else if (at(i, "TZR")) {
                // The sign is required: without it the zone would swallow the seconds' digits.
                both(QStringLiteral("[+-](2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?"));
                for (int k = 0; k < 2; ++k) {
                    l.components.push_back(TDateComponent::Ignored);
                    m_lenientComponents.push_back(TDateComponent::Ignored);
                }
                allow(cPlus | cDash | cColon | cDigit);
                l.hasZone = true;
                i += 3;
            } else if (at(i, "GMT") || at(i, "UTC")) {
                // GMT or UTC is captured as written and, unlike other groups, makes letters
                // required.
                group(l, QStringLiteral("(") + m_name.mid(i, 3) + QStringLiteral(")"),
                      TDateComponent::Ignored, cLetter);
                m_required |= cLetter;
                l.hasZone = true;
                i += 3;
            } else if (m_name.at(i) == QLatin1Char(' ')) {
                // A blank in the name matches one or more whitespace characters and requires a
                // space.
                both(QStringLiteral("\\s+"));
                m_required |= cSpace;
                allow(cSpace);
                ++i;
            } else {
                literal(m_name.at(i));
                ++i;
            }
        }
    }

    QString m_name;
    bool m_twoDigitMonthDay = false;
    bool m_twoDigitTime = false;
    int m_looseDots = 0;
    QString m_re;
    QString m_lenient;
    std::vector<TDateComponent> m_lenientComponents;
    std::uint32_t m_required = 0;
    std::uint32_t m_allowed = 0;
    std::uint32_t m_lenientAllowed = 0;
};

// The index stored in byName is the layout's position, taken before the push. The three serial
// expressions are kept apart for DetectIndex's second pass on the raw text.
struct LayoutTable {
    std::vector<TDateLayout> layouts;
    QHash<QString, int> byName;
    QRegularExpression excelDateTime{QStringLiteral("^(\\d{1,5})\\.(\\d*)$")};
    QRegularExpression excelDate{QStringLiteral("^(\\d{1,5})$")};
    QRegularExpression excelTime{QStringLiteral("^0\\.(\\d*)$")};

    LayoutTable() {
        layouts.reserve(TDateFormatDetector::LayoutCount);
        for (const char *name : kLayoutNames) {
            byName.insert(QString::fromLatin1(name), int(layouts.size()));
            layouts.push_back(LayoutBuilder(QString::fromLatin1(name)).Build());
        }
        excelDateTime.optimize();
        excelDate.optimize();
        excelTime.optimize();
    }
};

// Built once, on first use; C++ makes the initialisation of a function-local static thread-safe.
const LayoutTable &table() {
    static const LayoutTable t;
    return t;
}

// Cheap rejection first: every class the layout requires must occur in the text, and every class
// in the text must be allowed. "10:20:30" has the mask digit|colon, so "yyyy-mm-dd", which
// requires a dash, fails before its expression runs. The ISO wrapper only checks the ISODATE
// prefix.
bool layoutMatches(const TDateLayout &l, const QString &normalised, std::uint32_t mask) {
    if ((l.requiredChars & ~mask) != 0 || (mask & ~l.allowedChars) != 0)
        return false;
    if (l.kind == TDateLayoutKind::IsoWrapper)
        return normalised.startsWith(QLatin1String("ISODATE"));
    return l.regex.match(normalised).hasMatch();
}

// The lenient match of l, or no match; the mask test spares most expressions.
QRegularExpressionMatch lenientMatch(const TDateLayout &l, const QString &normalised,
                                     std::uint32_t mask) {
    if ((l.requiredChars & ~mask) != 0 || (mask & ~l.lenientAllowedChars) != 0)
        return QRegularExpressionMatch();
    return l.lenient.match(normalised);
}

// The number of fraction digits a lenient match captured, 0 for none.
int capturedFractionDigits(const TDateLayout &l, const QRegularExpressionMatch &m) {
    // Group g + 1 holds component g, group 0 being the whole match; an optional fraction that took
    // no part has capturedStart -1.
    for (int g = 0; g < int(l.lenientComponents.size()); ++g)
        if (l.lenientComponents[g] == TDateComponent::Fraction && m.capturedStart(g + 1) >= 0)
            return int(m.capturedLength(g + 1));
    return 0;
}

} // namespace

const QString TDateFormatDetector::CannotDetect = QStringLiteral("Cannot Detect");

const std::vector<TDateLayout> &TDateFormatDetector::Layouts() {
    return table().layouts;
}

// Exact lookup first, then a linear case-insensitive scan that returns the first equal name; -1
// when none.
int TDateFormatDetector::IndexOf(const QString &name) {
    const LayoutTable &t = table();
    auto it = t.byName.constFind(name);
    if (it != t.byName.constEnd())
        return *it;
    for (int i = 0; i < int(t.layouts.size()); ++i)
        if (t.layouts[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const TDateLayout *TDateFormatDetector::FindLayout(const QString &name) {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &table().layouts[i];
}

QStringList TDateFormatDetector::FormatNames() {
    QStringList names;
    for (const TDateLayout &l : table().layouts)
        names << l.name;
    return names;
}

// Text that is not empty, has no blank at either end, doesn't open with a quote and is all ASCII
// without lower-case letters comes back unchanged. Any other text is trimmed, upper-cased and
// loses one pair of enclosing double quotes, then one of single quotes: " 'abc' " becomes "ABC".
QString TDateFormatDetector::Normalise(const QString &text) {
    // Most texts need nothing: no surrounding blanks or quotes, no lower-case letters.
    if (!text.isEmpty() && !text.front().isSpace() && !text.back().isSpace() &&
        text.front() != QLatin1Char('"') && text.front() != QLatin1Char('\'')) {
        bool lower = false;
        for (QChar c : text) {
            if (c.unicode() >= 0x80 || (c.unicode() >= 'a' && c.unicode() <= 'z')) {
                lower = true;
                break;
            }
        }
        if (!lower)
            return text;
    }
    QString t = text.trimmed().toUpper();
    auto unwrap = [&t](QChar q) {
        if (t.size() >= 2 && t.front() == q && t.back() == q)
            t = t.mid(1, t.size() - 2);
    };
    unwrap(QLatin1Char('"'));
    unwrap(QLatin1Char('\''));
    return t;
}

std::uint32_t TDateFormatDetector::CharMask(const QString &normalised) {
    std::uint32_t mask = 0;
    for (QChar c : normalised)
        mask |= classOf(c);
    return mask;
}

// The strict pass returns the earliest fitting layout in list order. -1 comes back only when the
// strict pass, the serial forms and the lenient pass all fail.
int TDateFormatDetector::DetectIndex(const QString &text) const {
    const LayoutTable &t = table();
    const QString n = Normalise(text);
    const std::uint32_t mask = CharMask(n);
    for (int i = 0; i < int(t.layouts.size()); ++i)
        if (layoutMatches(t.layouts[i], n, mask))
            return i;
    // The spreadsheet serials once more on the text as given.
    if (t.excelDateTime.match(text).hasMatch())
        return IndexOf(QStringLiteral("Excel DateTime"));
    if (t.excelDate.match(text).hasMatch())
        return IndexOf(QStringLiteral("Excel Date"));
    if (t.excelTime.match(text).hasMatch())
        return IndexOf(QStringLiteral("Excel Time"));
    // A fraction no layout has the width of ("10:20:30.1234", "10:20:30.5"): the lenient match
    // whose fraction run is the shortest to hold the digits, else the first lenient match.
    int first = -1, best = -1;
    // Only Pattern layouts take part. A layout becomes best when its own width holds the captured
    // digits and is narrower than the best so far: a four-digit fraction after "yyyy-mm-dd
    // hh24:mi:ss" passes over the .f, .ff and .fff layouts as too narrow and prefers .ffffff to
    // .fffffff. Without such a layout, the first lenient match in list order is returned.
    for (int i = 0; i < int(t.layouts.size()); ++i) {
        const TDateLayout &l = t.layouts[i];
        if (l.kind != TDateLayoutKind::Pattern)
            continue;
        const QRegularExpressionMatch m = lenientMatch(l, n, mask);
        if (!m.hasMatch())
            continue;
        if (first < 0)
            first = i;
        const int digits = capturedFractionDigits(l, m);
        if (l.fractionDigits >= digits && digits > 0 &&
            (best < 0 || l.fractionDigits < t.layouts[best].fractionDigits))
            best = i;
    }
    return best >= 0 ? best : first;
}

// Pattern layouts are tested with their lenient expression after the mask check; the other kinds
// try the strict expression on the normalised and then on the raw text.
bool TDateFormatDetector::Fits(const TDateLayout &layout, const QString &text) {
    const QString n = Normalise(text);
    switch (layout.kind) {
    case TDateLayoutKind::IsoWrapper:
        return n.startsWith(QLatin1String("ISODATE"));
    case TDateLayoutKind::Pattern:
        return lenientMatch(layout, n, CharMask(n)).hasMatch();
    default:
        return layout.regex.match(n).hasMatch() || layout.regex.match(text).hasMatch();
    }
}

// CannotDetect's text when DetectIndex finds nothing.
QString TDateFormatDetector::Detect(const QString &text) const {
    int i = DetectIndex(text);
    return i < 0 ? CannotDetect : table().layouts[i].name;
}

// Every strict match sets the bit at its layout's list index, with no serial or lenient fallback.
TDateFormatDetector::TLayoutSet TDateFormatDetector::MatchingLayouts(const QString &text) const {
    const LayoutTable &t = table();
    const QString n = Normalise(text);
    const std::uint32_t mask = CharMask(n);
    TLayoutSet set;
    for (int i = 0; i < int(t.layouts.size()); ++i)
        if (layoutMatches(t.layouts[i], n, mask))
            set.set(i);
    return set;
}

} // namespace velmora
