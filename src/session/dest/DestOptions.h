// The destination of one item: the destination field of each selected source column, with its
// date format, null-if text and key flag.
#pragma once

#include "session/DataConvertModel.h"
#include "session/StringListText.h"

#include <QStringList>

namespace velmora {

class TDestOptions : public TDataConvertModel {
public:
    bool Equals(const TDataConvertModel &other) const override;

    void ClearFields();
    // From the field map: the date format is kept only for a date field.
    void AddFieldFromMap(const QString &name, const QString &dateFormat, const QString &nullIf,
                         bool key);
    // From a session file: kept as given.
    void AddFieldFromFile(const QString &name, const QString &dateFormat, const QString &nullIf,
                          bool key = false);
    QString FieldName(int i) const {
        return i >= 0 && i < DestFieldNames.size() ? DestFieldNames[i] : QString();
    }
    QString FieldDateFormat(int i) const { return ValueOf(DateFormats, FieldName(i)); }
    QString FieldNullIf(int i) const { return ValueOf(NullIfs, FieldName(i)); }

    // Whether date formats apply to the field (the date-format matcher's test).
    virtual bool IsDateField(const QString &name) const = 0;
    // False when only the table is to be created.
    virtual bool CanWriteData() const { return true; }
    virtual QString GetDestName() const = 0;
    virtual QString GetItemName() const = 0;
    // Every field of the destination table, with automatic date detection.
    virtual void SelectAllFieldsAutoDetect() = 0;

    QStringList DestFieldNames;
    TNameValues DateFormats;
    TNameValues NullIfs;
    QStringList KeyFields;

    // Flags of a many-to-one run, set by its item map before every item; never saved.
    bool NTo1Part = false;
    bool NTo1First = false;
    bool NTo1Last = false;
};

} // namespace velmora
