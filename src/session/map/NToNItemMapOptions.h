// The item map of a many-tables-to-many-tables session: per source table its target table and
// field map; creates missing target tables while the run selects each item.
#pragma once

#include "ItemMapColumnOptions.h"

#include <memory>

namespace velmora {

class TConvertSessionObjectFactory;
class TConvertTypeOptions;

class TNToNItemMapOptions : public TItemMapOptions {
public:
    // The column options come from the factory for the options' source and destination types.
    TNToNItemMapOptions(TConvertSessionObjectFactory &factory, const TConvertTypeOptions &options);

    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;

    // The number of enabled items.
    int ItemCount() const override;
    void SelectItem(int index) override;
    // Runs the waiting index statements of a table created for the current item.
    void AfterConvertOne(int index) override;

    // The list position of the index-th enabled item; throws
    // "TNToNItemMapOptions.GetOriginIndex(<index>)" when there is none.
    int GetOriginIndex(int index) const;
    // Creates the destination table when the schema lacks it; result is the name in use.
    void PrepareDestItem(const QString &destName, QString &result);

    QList<TItemMapItem> &Items() { return m_items; }
    const QList<TItemMapItem> &Items() const { return m_items; }
    // Source table name -> the table a run created for it (not saved; shown after the run).
    TNameValues CreatedTables;

    TItemMapSourceColumnOptions &SourceColumnOptions() { return *m_sourceColumn; }
    TItemMapDestColumnOptions &DestColumnOptions() { return *m_destColumn; }

private:
    QList<TItemMapItem> m_items;
    std::unique_ptr<TItemMapSourceColumnOptions> m_sourceColumn;
    std::unique_ptr<TItemMapDestColumnOptions> m_destColumn;
    QString m_createdTable; // the table created for the current item, waiting for its indexes
};

} // namespace velmora
