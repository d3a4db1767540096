// The container of a many-to-many destination: a schema and one import type for every table.
#pragma once

#include "DestPartOptions.h"

#include <QStringList>
#include <memory>

namespace velmora {

class TDestSetContainOptions : public TDataConvertModel {
public:
    // The destination name of a source item: "\" and "/" become "_".
    static QString DestItemName(const QString &sourceItem);
    virtual QString ContainerName() const = 0; // the schema
    virtual QString ImportType() const = 0;
    virtual void RefreshTables() = 0;
    // True when the name is not among the container's tables (ignoring case).
    virtual bool IsNewTable(const QString &name) const = 0;
    virtual QString GetSetDescription() const = 0;
};

class TSchemaContainOptions : public TDestSetContainOptions {
public:
    TSchemaContainOptions();
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;
    void AfterLoad() override { RefreshTables(); }

    QString ContainerName() const override { return m_schema->SchemaName; }
    QString ImportType() const override { return m_batch->ImportType; }
    void RefreshTables() override;
    bool IsNewTable(const QString &name) const override;
    QString GetSetDescription() const override;

    TDestSchemaOptions &SchemaOptions() { return *m_schema; }
    TDestBatchDBOptions &BatchOptions() { return *m_batch; }
    const QStringList &Tables() const { return m_tables; }

private:
    std::unique_ptr<TDestSchemaOptions> m_schema;
    std::unique_ptr<TDestBatchDBOptions> m_batch;
    QStringList m_tables;
};

} // namespace velmora
