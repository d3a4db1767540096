// Date texts for MySQL destinations: the value is given to str_to_date with the format string
// DestFormatString produces.
#pragma once

#include "formats/dates/DateFormatParser.h"

namespace velmora {

class TMysqlDateFormatParser : public TDateFormatParser {
public:
    explicit TMysqlDateFormatParser(const QLocale &locale = QLocale());

    // "yyyy-mm-dd hh24:mi:ss" becomes "%Y-%m-%d %H:%i:%s".
    QString TranslateFormat(const QString &formatName) const override;
    QString DestFormatString(const QString &formatSetting) const override;

protected:
    QString PreConvert(const QString &value, const QString &format) const override;
};

} // namespace velmora
