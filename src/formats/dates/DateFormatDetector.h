// The ordered table of known date layouts and per-value layout detection.
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>
#include <vector>

namespace velmora {

// What one capture group of a layout's expression holds.
enum class TDateComponent : std::uint8_t {
    Year4,
    Year2,         // two-digit year: 00-49 -> 20xx, 50-99 -> 19xx
    Century,       // "19" or "20" of the compact yyyymmdd layout
    YearOfCentury, // the two digits that follow Century
    Month,
    MonthName,
    Day,
    Hour,
    Minute,
    Second,
    Fraction,
    AmPm,
    Ignored, // time-zone parts, GMT/UTC words
};

enum class TDateLayoutKind : std::uint8_t {
    Pattern,
    IsoWrapper,
    ExcelTime,
    ExcelDate,
    ExcelDateTime
};

struct TDateLayout {
    QString name;
    QRegularExpression regex;               // the exact layout, used to detect
    std::vector<TDateComponent> components; // one per capture group of regex, in group order
    // The layout as values are matched and read against it: a fraction after a "." takes 1 to 9
    // digits, and seconds without a fraction in the layout may carry one (".5", ".123456").
    QRegularExpression lenient;
    std::vector<TDateComponent> lenientComponents;
    int fractionDigits = 0; // the length of the layout's fraction run after a ".", 0 for none
    TDateLayoutKind kind = TDateLayoutKind::Pattern;
    bool hasDate = false;
    bool hasTime = false;
    bool hasMonthName = false;
    bool hasAmPm = false;
    bool hasZone = false;
    // Cheap pre-test: character classes every match contains / may contain (see detector).
    std::uint32_t requiredChars = 0;
    std::uint32_t allowedChars = 0;
    std::uint32_t lenientAllowedChars = 0;
};

// Owns the 88 layouts in detection order; the first layout whose expression matches wins.
// Expressions are compiled once, when the table is first used, and shared by all detectors.
class TDateFormatDetector {
public:
    static constexpr int LayoutCount = 88;
    using TLayoutSet = std::bitset<LayoutCount>;

    static const QString CannotDetect; // "Cannot Detect"

    // The format name of text, or "Cannot Detect".
    QString Detect(const QString &text) const;
    // Index of the detected layout, -1 when none matches. A text that no layout matches exactly
    // but one matches leniently (a fraction of another length, a fraction after seconds) gets the
    // lenient match whose fraction run is the shortest that holds the text's digits.
    int DetectIndex(const QString &text) const;
    // Every layout whose expression matches text (normalised as for detection).
    TLayoutSet MatchingLayouts(const QString &text) const;
    // Whether text (normalised as for detection) fits layout as values are read against it.
    static bool Fits(const TDateLayout &layout, const QString &text);

    static const std::vector<TDateLayout> &Layouts();
    static const TDateLayout *FindLayout(const QString &name); // exact name, then any case
    static int IndexOf(const QString &name);                   // -1 when unknown
    static QStringList FormatNames();

    // Trim, upper-case, then drop one pair of enclosing double and then single quotes.
    static QString Normalise(const QString &text);
    // Character-class mask of a normalised text, compared with the layouts' masks.
    static std::uint32_t CharMask(const QString &normalised);
};

} // namespace velmora
