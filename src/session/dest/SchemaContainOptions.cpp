/*
 * Models a many-to-many destination as a schema plus one batch import type, saved into the same
 * section. It keeps the schema's table list, read through ConvertGlobalStore::DataAccess, to tell
 * new tables from existing ones.
 */
#include "SchemaContainOptions.h"

#include "session/ConvertGlobalStore.h"
#include "session/SessionDataAccess.h"

namespace velmora {

// Example: "a\b/c" becomes "a_b_c".
QString TDestSetContainOptions::DestItemName(const QString &sourceItem) {
    QString name = sourceItem;
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

TSchemaContainOptions::TSchemaContainOptions()
    : m_schema(std::make_unique<TDestSchemaOptions>()),
      m_batch(std::make_unique<TDestBatchDBOptions>()) {
    // The table list is first read for the default schema that TDestSchemaOptions sets.
    RefreshTables();
}

void TSchemaContainOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    m_schema->SaveToIni(ini, section);
    m_batch->SaveToIni(ini, section);
}

void TSchemaContainOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    m_schema->LoadFromIni(ini, section);
    m_batch->LoadFromIni(ini, section);
}

bool TSchemaContainOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TSchemaContainOptions>(other);
    return m_schema->Equals(*o.m_schema) && m_batch->Equals(*o.m_batch);
}

void TSchemaContainOptions::RefreshTables() {
    // The list is cleared first, so without data access it stays empty and every name counts as
    // new.
    m_tables.clear();
    if (TSessionDataAccess *access = ConvertGlobalStore::DataAccess)
        m_tables = access->DestTables(m_schema->SchemaName);
}

bool TSchemaContainOptions::IsNewTable(const QString &name) const {
    return !m_tables.contains(name, Qt::CaseInsensitive);
}

// When the schema is empty, the data access's database name is used, or empty text without access.
QString TSchemaContainOptions::GetSetDescription() const {
    if (!m_schema->SchemaName.isEmpty())
        return m_schema->SchemaName;
    if (TSessionDataAccess *access = ConvertGlobalStore::DataAccess)
        return access->DestDatabaseName();
    return QString();
}

} // namespace velmora
