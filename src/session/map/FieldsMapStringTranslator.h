// The text form of one table's field map ("FieldMapText"): one entry per source column,
// "selected;source column;destination field;date format;key", entries separated by "|".
#pragma once

#include <QString>

namespace velmora {

class TSourceOptions;
class TDestOptions;

class TFieldsMapStringTranslator {
public:
    // Written only when every selected column has its destination field at the same position.
    static QString Write(const TSourceOptions &source, const TDestOptions &dest);
    // Replaces the source selection and the destination fields. Throws the boolean conversion
    // error for a selected flag that is not a boolean text.
    static void Read(const QString &text, TSourceOptions &source, TDestOptions &dest);
};

} // namespace velmora
