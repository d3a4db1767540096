// Numbers held as text: classify a column's spelling from its first value and rewrite every
// value of the column as a plain number.
#pragma once

#include <QLocale>
#include <QString>

namespace velmora {

enum TNumberFormat {
    nfUndefined,  // not classified yet
    nfNethedland, // decimal comma ("1.234,56", "1,5", "100-")
    nfBoolean,
    nfHex,
    nfDollar,
    nfNumberInt,  // NumberInt(42)
    nfNumberLong, // NumberLong(42)
    nfNormal,
};

// "nfNethedland", "nfNormal", ...
QString NumberFormatName(TNumberFormat format);

class TNumberFormatParser {
public:
    // The decimal separator decides whether "1,234" is a decimal comma; by default the user's
    // locale's.
    explicit TNumberFormatParser(const QString &decimalSeparator = QLocale().decimalPoint());

    // The spelling of text; never nfUndefined.
    TNumberFormat Classify(const QString &text) const;

    // text as a plain number in the C locale: optional "-", digits, optional "." and digits;
    // no grouping, no exponent (expanded), booleans as "1"/"0". Both targets ("DB" for bound
    // parameters, "SQL" for literals) get this same text, so it is always safe to write into a
    // statement unquoted. Throws EVelmora when text is not a number of that kind; a value is
    // never silently changed (a comma or full stop that cannot be a separator of the kind
    // rejects the value).
    QString Convert(const QString &text, TNumberFormat format, const QString &target) const;

    const QString &DecimalSeparator() const { return m_decimalSeparator; }

private:
    QString m_decimalSeparator;
};

} // namespace velmora
