/*
 * Proposes a column's date format by handing sample rows to the parser. Match does this only when
 * the matcher is enabled, the field counts as a date field and a parser exists; otherwise it
 * returns an empty text.
 */
#include "DateFormatMatcher.h"

#include "formats/dates/DateFormatParser.h"

namespace velmora {

QString TDateFormatMatcher::MatchColumn(const QList<QStringList> &rows, int column) const {
    TDateFormatParser *parser = Parser();
    return parser ? parser->ColumnFormat(rows, column) : QString();
}

bool TDateFormatMatcher::IsDateField(const QString &) const {
    return false;
}

QString TDateFormatMatcher::Match(const QString &fieldName, int column,
                                  const QList<QStringList> &rows) const {
    if (!Enabled() || !IsDateField(fieldName) || !Parser())
        return QString();
    return MatchColumn(rows, column);
}

} // namespace velmora
