/*
 * Converts between a source's column selection plus a destination's field list and the one-line
 * field map text: Write walks every source column in order, Read clears both sides and rebuilds
 * them from the selected entries.
 */
#include "FieldsMapStringTranslator.h"

#include "session/StringListText.h"
#include "session/dest/DestOptions.h"
#include "session/source/SourceOptions.h"

namespace velmora {

QString TFieldsMapStringTranslator::Write(const TSourceOptions &source, const TDestOptions &dest) {
    QStringList entries;
    for (int i = 0; i < source.AllColumnNames.size(); ++i) {
        // The column's place among the selected columns picks its destination field: e.g. column 4
        // selected second uses destination field 1.
        const int position = int(source.SelectedColumnIndexes.indexOf(i));
        const bool selected = position >= 0;
        QString destName, dateFormat;
        bool key = false;
        // Unselected columns write an empty destination and date format and a false key flag.
        if (selected) {
            destName = dest.FieldName(position);
            dateFormat = dest.FieldDateFormat(position);
            key = dest.KeyFields.contains(destName);
        }
        entries.append(FlagText(selected) + QLatin1Char(';') + source.AllColumnNames[i] +
                       QLatin1Char(';') + destName + QLatin1Char(';') + dateFormat +
                       QLatin1Char(';') + FlagText(key));
    }
    return entries.join(QLatin1Char('|'));
}

void TFieldsMapStringTranslator::Read(const QString &text, TSourceOptions &source,
                                      TDestOptions &dest) {
    source.ClearColumns();
    dest.ClearFields();
    const QStringList entries = SplitTrimmed(text, '|');
    for (int i = 0; i < entries.size(); ++i) {
        const QStringList parts = entries[i].split(QLatin1Char(';'));
        // Skipped entries still advance i, so AddColumn gets the column's index among all entries.
        if (!StrToBool(parts[0]) || parts.size() < 3)
            continue;
        source.AddColumn(i, parts[1]);
        // Date format and key are optional parts; the third argument is not part of the map and
        // stays empty.
        dest.AddFieldFromMap(parts[2], parts.size() >= 4 ? parts[3] : QString(), QString(),
                             parts.size() >= 5 && StrToBool(parts[4]));
    }
}

} // namespace velmora
