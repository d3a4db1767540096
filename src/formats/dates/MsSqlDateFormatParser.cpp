/*
 * Specialises TDateFormatParser for SQL Server, rewriting format names into SQL Server tokens and
 * re-emitting each recognised value as ISO text.
 */
#include "MsSqlDateFormatParser.h"

namespace velmora {

QString TMsSqlDateFormatParser::TranslateFormat(const QString &formatName) const {
    QString f = formatName;
    f.replace(QLatin1String("hh24"), QLatin1String("hh"));
    f.replace(QLatin1Char('f'), QLatin1Char('n'));
    return f;
}

QString TMsSqlDateFormatParser::ConvertUnformatted(const QString &value) {
    const int i = Detector().DetectIndex(value);
    if (i < 0)
        return value;
    const TDateLayout &layout = TDateFormatDetector::Layouts()[i];
    // Any layout kind other than Pattern or IsoWrapper leaves the value as given.
    if (layout.kind != TDateLayoutKind::Pattern && layout.kind != TDateLayoutKind::IsoWrapper)
        return value;
    return ConvertKnown(value, layout);
}

QString TMsSqlDateFormatParser::ConvertKnown(const QString &value, const TDateLayout &layout) {
    return ParseLayout(value, layout).ToIsoText();
}

} // namespace velmora
