/*
 * Keeps the destination field list as one ordered name list, plus name-keyed lists for date
 * formats and null-if texts, plus a key list. AddFieldFromMap filters the date format through
 * IsDateField and then passes it to AddFieldFromFile.
 */
#include "DestOptions.h"

namespace velmora {

bool TDestOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TDestOptions>(other);
    // KeyFields is not part of the comparison.
    return DestFieldNames == o.DestFieldNames && DateFormats == o.DateFormats &&
           NullIfs == o.NullIfs;
}

void TDestOptions::ClearFields() {
    DestFieldNames.clear();
    DateFormats.clear();
    NullIfs.clear();
    KeyFields.clear();
}

void TDestOptions::AddFieldFromMap(const QString &name, const QString &dateFormat,
                                   const QString &nullIf, bool key) {
    AddFieldFromFile(name, IsDateField(name) ? dateFormat : QString(), nullIf, key);
}

void TDestOptions::AddFieldFromFile(const QString &name, const QString &dateFormat,
                                    const QString &nullIf, bool key) {
    DestFieldNames.append(name);
    // Empty formats and null-if texts are not stored; ValueOf then gives empty anyway. A name
    // added twice appears twice in DestFieldNames but keeps one entry in each list.
    if (!dateFormat.isEmpty())
        SetValue(DateFormats, name, dateFormat);
    if (!nullIf.isEmpty())
        SetValue(NullIfs, name, nullIf);
    if (key)
        KeyFields.append(name);
}

} // namespace velmora
