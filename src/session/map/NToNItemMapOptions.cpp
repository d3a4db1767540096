/*
 * Runs a many-tables-to-many-tables map over the item list shared by its two column options. For
 * each enabled item's position SelectItem picks the source table by name, creates a missing
 * destination table, selects the destination and applies or records the field map; AfterConvertOne
 * then runs the waiting indexes of a table just created. m_createdTable carries that name from
 * SelectItem to AfterConvertOne, so the two calls are made in turn for each item.
 */
#include "NToNItemMapOptions.h"

#include "FieldsMapStringTranslator.h"
#include "base/log/Log.h"
#include "session/ConvertGlobalStore.h"
#include "session/SessionDataAccess.h"
#include "session/SessionObjectFactory.h"
#include "session/dest/DestSetOptions.h"
#include "session/source/SourceSetOptions.h"

namespace velmora {

TNToNItemMapOptions::TNToNItemMapOptions(TConvertSessionObjectFactory &factory,
                                         const TConvertTypeOptions &options)
    : m_sourceColumn(factory.NewItemMapSourceColumnOptions(options.SourceType)),
      m_destColumn(factory.NewItemMapDestColumnOptions(options.DestType)) {
    // Both halves point to m_items, so loading either half changes what the other half and this
    // map see; the pointer is valid as long as this object lives.
    m_sourceColumn->SetItems(&m_items);
    m_destColumn->SetItems(&m_items);
}

void TNToNItemMapOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    m_sourceColumn->SaveToIni(ini, section);
    m_destColumn->SaveToIni(ini, section);
}

void TNToNItemMapOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    m_sourceColumn->LoadFromIni(ini, section);
    m_destColumn->LoadFromIni(ini, section);
}

bool TNToNItemMapOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TNToNItemMapOptions>(other);
    return m_items == o.m_items && m_destColumn->Equals(*o.m_destColumn);
}

int TNToNItemMapOptions::ItemCount() const {
    int count = 0;
    for (const TItemMapItem &item : m_items)
        count += item.Enabled ? 1 : 0;
    return count;
}

int TNToNItemMapOptions::GetOriginIndex(int index) const {
    int enabled = -1;
    // enabled counts the enabled items seen so far: with items [on, off, on], index 1 maps to
    // position 2.
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].Enabled && ++enabled == index)
            return i;
    throw EVelmora(QStringLiteral("TNToNItemMapOptions.GetOriginIndex(%1)").arg(index));
}

void TNToNItemMapOptions::PrepareDestItem(const QString &destName, QString &result) {
    result = destName;
    // The flag and the waiting table are reset first so nothing from the previous item survives an
    // early return or a throw below.
    m_destColumn->IsNewDestTable = false;
    m_createdTable.clear();
    auto *destSet = dynamic_cast<TNItemDestSetOptions *>(m_destSet);
    if (!destSet)
        return;
    // Tables are refreshed before the check so a table created for an earlier item of the same run
    // is found and not created again.
    destSet->ContainOptions().RefreshTables();
    if (!destSet->IsNewTable(destName))
        return;
    m_destColumn->IsNewDestTable = true;
    TSessionDataAccess *access = ConvertGlobalStore::DataAccess;
    if (!access)
        throw EVelmora(QStringLiteral("Can not create table ") + destName +
                       QStringLiteral(": no destination connection."));
    const TSourceOptions &source = m_sourceSet->SourceOptions();
    // The new table follows the current source table's columns; the name CreateDestTable returns
    // is the one used from here on.
    result = access->CreateDestTable(source.SchemaName(), source.TableName(), source.AllColumnNames,
                                     destSet->ContainOptions().ContainerName(), destName);
    m_createdTable = result;
}

void TNToNItemMapOptions::SelectItem(int index) {
    const int origin = GetOriginIndex(index);
    const QString source = m_items[origin].SourceName;
    QString dest = m_items[origin].DestName;
    auto *sourceSet = dynamic_cast<TNItemSourceSetOptions *>(m_sourceSet);
    auto *destSet = dynamic_cast<TNItemDestSetOptions *>(m_destSet);
    if (!sourceSet || !destSet)
        throw EVelmora(QStringLiteral("TNToNItemMapOptions.SelectItem: the session's sets are "
                                      "not many-item sets"));
    if (!sourceSet->SelectItemByName(source))
        throw EVelmora(QStringLiteral("TNToNItemMapOptions.SelectItem: table ") + source +
                       QStringLiteral(" is not among the chosen tables"));
    // "To Be Created" (any case) or an empty target means a table named like the source.
    if (dest.compare(QLatin1String("To Be Created"), Qt::CaseInsensitive) == 0 || dest.isEmpty())
        dest = source;
    try {
        // dest is passed as both arguments and is replaced only when a table was created.
        PrepareDestItem(dest, dest);
    } catch (const std::exception &e) {
        // A failed creation is logged and the item still goes on under dest as it stood;
        // IsNewDestTable may already be true then.
        TLog::GlobalLogger()->error(exceptionMessage(e));
    }
    if (m_destColumn->IsNewDestTable)
        SetValue(CreatedTables, source, dest);
    destSet->SelectDestItem(dest);
    TSourceOptions &sourceOptions = sourceSet->SourceOptions();
    TDestOptions &destOptions = destSet->DestOptions();
    // For a new table every source column is mapped to an auto-detected field and that map is
    // stored under the source name so a save keeps it; otherwise a stored map, if any, replaces
    // both selections.
    if (m_destColumn->IsNewDestTable) {
        sourceOptions.SelectAllColumns();
        destOptions.SelectAllFieldsAutoDetect();
        SetValue(m_destColumn->FieldsMaps, source,
                 TFieldsMapStringTranslator::Write(sourceOptions, destOptions));
    } else if (HasName(m_destColumn->FieldsMaps, source)) {
        TFieldsMapStringTranslator::Read(ValueOf(m_destColumn->FieldsMaps, source), sourceOptions,
                                         destOptions);
    }
}

void TNToNItemMapOptions::AfterConvertOne(int) {
    // exchange clears the waiting name, so the indexes of a created table run at most once.
    const QString table = std::exchange(m_createdTable, QString());
    if (table.isEmpty())
        return;
    // An index that cannot be built raises: the item then counts as converted in part.
    if (TSessionDataAccess *access = ConvertGlobalStore::DataAccess)
        if (auto *destSet = dynamic_cast<TNItemDestSetOptions *>(m_destSet))
            access->RunWaitingIndexes(destSet->ContainOptions().ContainerName(), table);
}

} // namespace velmora
