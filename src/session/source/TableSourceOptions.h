// One source table: schema, table and the column selection of TSourceOptions.
#pragma once

#include "SourceOptions.h"
#include "SourcePartOptions.h"

#include <memory>

namespace velmora {

class TTableSourceOptions : public TSourceOptions {
public:
    TTableSourceOptions();

    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;
    QString GetDescription() const override;

    QString SourceKind() const override { return QStringLiteral("Table"); }
    // "select * from <schema.table>" and "select <selected columns> from <schema.table>",
    // quoted by the source dialect.
    QString SampleStatement() const override;
    QString ConvertStatement() const override;
    QString SchemaName() const override { return m_schema->SchemaName; }
    QString TableName() const override { return m_table->TableName; }
    // The schema's tables or views include the table.
    bool ItemListed() const override;

    QString GetSourceName() const override;
    QString GetItemName() const override { return m_table->TableName.trimmed(); }
    void SetItemName(const QString &name) override;
    void SetSchemaName(const QString &schema);

    TSourceSchemaOptions &SchemaOptions() { return *m_schema; }
    const TSourceSchemaOptions &SchemaOptions() const { return *m_schema; }
    TSourceTableOptions &TableOptions() { return *m_table; }
    // Set when the names came from the old "UnloadFields" key and are used as given.
    bool NamesFinal() const { return m_namesFinal; }

private:
    std::unique_ptr<TSourceSchemaOptions> m_schema;
    std::unique_ptr<TSourceTableOptions> m_table;
    bool m_namesFinal = false;
};

} // namespace velmora
