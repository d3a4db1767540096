// One destination table: schema, table, write mode and the field list with date formats and
// null-if texts ("DestFields").
#pragma once

#include "DestOptions.h"
#include "DestPartOptions.h"
#include "session/SessionDataAccess.h"

#include <memory>

namespace velmora {

class TTableDestOptions : public TDestOptions {
public:
    TTableDestOptions();

    void SaveToIni(TIniFile &ini, const QString &section) const override;
    // Throws "TTableDestOptions.LoadFromFile, Parse Fields Error." for a field entry with
    // fewer than three parts.
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;
    // Reads the destination table's columns from the server (when connected and named).
    void AfterLoad() override;
    QString GetDescription() const override;

    // True when the table's structure says so; a field the structure does not know (no
    // connection, table not created yet) keeps its date format.
    bool IsDateField(const QString &name) const override;
    bool CanWriteData() const override {
        return m_table->WriteMode != QLatin1String("Struct Only");
    }
    QString GetDestName() const override;
    QString GetItemName() const override { return m_table->TableName.trimmed(); }
    void SelectAllFieldsAutoDetect() override;
    // The SQL script file is used instead of the server only when a file name is given.
    bool WritesToSqlFile() const { return m_table->SaveToSql && !m_table->SqlFileName.isEmpty(); }

    void SetSchemaName(const QString &schema);
    TDestSchemaOptions &SchemaOptions() { return *m_schema; }
    TDestTableOptions &TableOptions() { return *m_table; }
    const TDestTableOptions &TableOptions() const { return *m_table; }
    // The destination table's columns as last read (AfterLoad); empty when unknown.
    const QList<TSessionFieldDesc> &TableFields() const { return m_fields; }
    void SetTableFields(QList<TSessionFieldDesc> fields) { m_fields = std::move(fields); }

private:
    QString FieldDBType(const QString &name) const;

    std::unique_ptr<TDestSchemaOptions> m_schema;
    std::unique_ptr<TDestTableOptions> m_table;
    QList<TSessionFieldDesc> m_fields;
};

} // namespace velmora
