// The small key holders of the destination side: schema, table with write mode, batch type.
#pragma once

#include "session/DataConvertModel.h"

namespace velmora {

class TDestSchemaOptions : public TDataConvertModel {
public:
    // Starts with the destination dictionary's default schema when connected.
    TDestSchemaOptions();
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;

    QString SchemaName;
};

// One destination table, how rows are written to it, and the optional SQL script output.
class TDestTableOptions : public TDataConvertModel {
public:
    // The write modes in "LoadType" order (0 to 3).
    static const QStringList &WriteModes();

    void SaveToIni(TIniFile &ini, const QString &section) const override;
    // A "LoadType" outside 0..3 leaves WriteMode as it was.
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    // UpdateKey counts only for "Update" and "Upsert", the modes that store it.
    bool Equals(const TDataConvertModel &other) const override;

    // An empty mode is written, and compared, as "Replace".
    QString EffectiveWriteMode() const;
    bool UsesUpdateKey() const;

    QString SchemaName; // copy of the schema options' name
    QString TableName;
    QString WriteMode;
    QString UpdateKey;
    bool SaveToSql = false;
    QString SqlFileName;
    QString SqlFileEncoding;
};

// The import type of a whole many-to-many batch: "Replace", "Append" or "Struct Only".
class TDestBatchDBOptions : public TDataConvertModel {
public:
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    // "0" reads as "Replace", "1" as "Append", other text as it is; absent keeps "Append".
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;

    QString ImportType = QStringLiteral("Append");
};

} // namespace velmora
