// Date texts for SQL Server destinations.
#pragma once

#include "formats/dates/DateFormatParser.h"

namespace velmora {

// Every value is parsed with its layout and handed to SQL Server as ISO 8601 text
// (TDateParts::ToIsoText), which no login language or DATEFORMAT setting can misread.
class TMsSqlDateFormatParser : public TDateFormatParser {
public:
    using TDateFormatParser::TDateFormatParser;

    // "hh24" becomes "hh" and every "f" an "n" (yyyy-mm-dd hh:mi:ss.nnn).
    QString TranslateFormat(const QString &formatName) const override;

protected:
    // A value of a date column without a format is still given as ISO text when its layout is
    // recognised (spreadsheet serials excepted: a bare number is left to the server); otherwise
    // it is handed on unchanged.
    QString ConvertUnformatted(const QString &value) override;
    QString ConvertKnown(const QString &value, const TDateLayout &layout) override;
};

} // namespace velmora
