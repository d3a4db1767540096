// The small key holders of the source side: schema, table, query text, chosen items.
#pragma once

#include "session/DataConvertModel.h"

#include <QStringList>

namespace velmora {

// The source schema and whether views are listed beside its tables.
class TSourceSchemaOptions : public TDataConvertModel {
public:
    // Starts with the source dictionary's default schema when a source is connected.
    TSourceSchemaOptions();
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;
    // Lists the schema's tables (then its views when ShowViews) from the source dictionary.
    void RefreshTables();

    QString SchemaName;
    bool ShowViews = false;
    QStringList Tables;
};

class TSourceTableOptions : public TDataConvertModel {
public:
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;

    QString SchemaName; // copy of the schema options' values
    bool ShowViews = false;
    QString TableName;
};

// The query text; line breaks are stored as "{<br>}" so the value stays on one line.
class TSourceQueryOptions : public TDataConvertModel {
public:
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    // Equal when the trimmed texts are equal; "\r\n", "\n" and "\r" count as the same break.
    bool Equals(const TDataConvertModel &other) const override;

    QString Sql;
};

// The chosen items of a set source, key "SelectedItems" (older files: "Tables",
// "Collections", "TableMaps").
class TSourceItemsOptions : public TDataConvertModel {
public:
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    // Throws the boolean conversion error for a "TableMaps" flag that is not a boolean text.
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;

    QStringList Items;
};

// The entries of a "TableMaps" value: separated by "|", parts by ";" ("#" in files that have
// no ";" at all).
QList<QStringList> SplitTableMaps(const QString &text);

} // namespace velmora
