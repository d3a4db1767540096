// The choice of items of a set source: which schema, which of its tables.
#pragma once

#include "SourcePartOptions.h"
#include "session/DataConvertModel.h"

#include <memory>

namespace velmora {

class TSourceOptions;

class TSourceSetChoiceOptions : public TDataConvertModel {
public:
    virtual QStringList ChosenItems() const = 0;
    virtual void SetChosenItems(const QStringList &items) = 0;
    // Gives the item's source options the chosen container (schema, views shown or not).
    virtual void ApplySchema(TSourceOptions &source) const = 0;
    // Points the item's source options at the index-th chosen item.
    virtual void ApplyItem(TSourceOptions &source, int index) const = 0;
    virtual QString GetSetDescription() const = 0;
};

class TSchemaChoiceOptions : public TSourceSetChoiceOptions {
public:
    TSchemaChoiceOptions();
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;

    QStringList ChosenItems() const override { return m_items->Items; }
    void SetChosenItems(const QStringList &items) override { m_items->Items = items; }
    void ApplySchema(TSourceOptions &source) const override;
    void ApplyItem(TSourceOptions &source, int index) const override;
    // The schema, or the source database's name when the schema is empty.
    QString GetSetDescription() const override;

    TSourceSchemaOptions &SchemaOptions() { return *m_schema; }
    const TSourceSchemaOptions &SchemaOptions() const { return *m_schema; }

private:
    std::unique_ptr<TSourceSchemaOptions> m_schema;
    std::unique_ptr<TSourceItemsOptions> m_items;
};

} // namespace velmora
