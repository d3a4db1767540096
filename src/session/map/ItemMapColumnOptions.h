// The two halves of a many-to-many item map: the source column (which tables) and the
// destination column (which target tables, and each table's field map).
#pragma once

#include "ItemMapOptions.h"
#include "session/StringListText.h"

#include <QList>

namespace velmora {

class TItemMapSourceColumnOptions : public TDataConvertModel {
public:
    // The item list shared with the item map (not owned).
    void SetItems(QList<TItemMapItem> *items) { m_items = items; }

protected:
    QList<TItemMapItem> *m_items = nullptr;
};

class TTableItemMapSourceColumnOptions : public TItemMapSourceColumnOptions {
public:
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    // Rebuilds the item list from the chosen source tables, every item enabled.
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;

    bool IncludeAllSourceItems = false;
};

class TItemMapDestColumnOptions : public TDataConvertModel {
public:
    void SetItems(QList<TItemMapItem> *items) { m_items = items; }

    // Source table name -> FieldMapText.
    TNameValues FieldsMaps;
    // Set by PrepareDestItem when the current item's destination table had to be created.
    bool IsNewDestTable = false;

protected:
    QList<TItemMapItem> *m_items = nullptr;
};

class TTableItemMapDestColumnOptions : public TItemMapDestColumnOptions {
public:
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    // Replaces the item list with the enabled "TableMaps" entries. Throws the boolean
    // conversion error for a flag that is not a boolean text.
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;
};

} // namespace velmora
