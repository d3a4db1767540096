/*
 * Holds the schema and the chosen item names of a set source, and pushes them into a per-item
 * source options object. Saving, loading and comparing go through the schema part and then the
 * items part, in the same section. ApplyItem applies the schema first and then names the item, so
 * a table source ends up pointing at the chosen schema and table; other sources only get the item
 * name.
 */
#include "SchemaChoiceOptions.h"

#include "TableSourceOptions.h"
#include "session/ConvertGlobalStore.h"
#include "session/SessionDataAccess.h"

namespace velmora {

TSchemaChoiceOptions::TSchemaChoiceOptions()
    : m_schema(std::make_unique<TSourceSchemaOptions>()),
      m_items(std::make_unique<TSourceItemsOptions>()) {}

void TSchemaChoiceOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    m_schema->SaveToIni(ini, section);
    m_items->SaveToIni(ini, section);
}

void TSchemaChoiceOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    m_schema->LoadFromIni(ini, section);
    m_items->LoadFromIni(ini, section);
}

bool TSchemaChoiceOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TSchemaChoiceOptions>(other);
    return m_schema->Equals(*o.m_schema) && m_items->Equals(*o.m_items);
}

void TSchemaChoiceOptions::ApplyItem(TSourceOptions &source, int index) const {
    // Checked before anything changes, so an out-of-range index leaves the source as it was; with
    // no items chosen every index throws, e.g. index 0 gives "only 0 items chosen".
    if (index < 0 || index >= m_items->Items.size())
        throw EVelmora(QStringLiteral("TSchemaChoiceOptions.ApplyItem(%1): only %2 items chosen")
                           .arg(index)
                           .arg(m_items->Items.size()));
    ApplySchema(source);
    source.SetItemName(m_items->Items[index]);
}

void TSchemaChoiceOptions::ApplySchema(TSourceOptions &source) const {
    // Only table sources carry a schema; any other source is left untouched here.
    if (auto *table = dynamic_cast<TTableSourceOptions *>(&source)) {
        table->SetSchemaName(m_schema->SchemaName);
        // The schema and table parts both get the flag so they stay in step, as SetSchemaName
        // keeps their names in step.
        table->SchemaOptions().ShowViews = m_schema->ShowViews;
        table->TableOptions().ShowViews = m_schema->ShowViews;
    }
}

QString TSchemaChoiceOptions::GetSetDescription() const {
    if (!m_schema->SchemaName.isEmpty())
        return m_schema->SchemaName;
    // Without a schema and without a connection the description is empty.
    if (TSessionDataAccess *access = ConvertGlobalStore::DataAccess)
        return access->SourceDatabaseName();
    return QString();
}

} // namespace velmora
