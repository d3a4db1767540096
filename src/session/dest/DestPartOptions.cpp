/*
 * Each small model here reads and writes its own keys in a section it shares with the others.
 * Loading tries a second, shorter key name when the first is empty. When
 * ConvertGlobalStore::DataAccess is set, it supplies the default schema.
 */
#include "DestPartOptions.h"

#include "session/ConvertGlobalStore.h"
#include "session/SessionDataAccess.h"
#include "session/StringListText.h"

namespace velmora {

// Without data access, SchemaName starts empty.
TDestSchemaOptions::TDestSchemaOptions() {
    if (TSessionDataAccess *access = ConvertGlobalStore::DataAccess)
        SchemaName = access->DestDefaultSchema();
}

void TDestSchemaOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    WriteText(ini, section, QStringLiteral("DestSchema"), SchemaName);
}

void TDestSchemaOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    QString schema = ini.ReadString(section, QStringLiteral("DestSchema"), QString());
    // The order of lookup is "DestSchema", then "Schema", then the data access's default schema.
    if (schema.isEmpty())
        schema = ini.ReadString(section, QStringLiteral("Schema"), QString());
    if (schema.isEmpty())
        if (TSessionDataAccess *access = ConvertGlobalStore::DataAccess)
            schema = access->DestDefaultSchema();
    SchemaName = schema;
}

bool TDestSchemaOptions::Equals(const TDataConvertModel &other) const {
    return SchemaName == SameClass<TDestSchemaOptions>(other).SchemaName;
}

// The index is the stored "LoadType" number: Append 0, Replace 1, Update 2, Upsert 3.
const QStringList &TDestTableOptions::WriteModes() {
    static const QStringList modes{QStringLiteral("Append"), QStringLiteral("Replace"),
                                   QStringLiteral("Update"), QStringLiteral("Upsert")};
    return modes;
}

QString TDestTableOptions::EffectiveWriteMode() const {
    return WriteMode.isEmpty() ? QStringLiteral("Replace") : WriteMode;
}

bool TDestTableOptions::UsesUpdateKey() const {
    const QString mode = EffectiveWriteMode();
    return mode == QLatin1String("Update") || mode == QLatin1String("Upsert");
}

void TDestTableOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    WriteText(ini, section, QStringLiteral("DestTable"), TableName);
    // A mode outside the four (none in a single-table session) is stored as "Replace".
    const int index = int(WriteModes().indexOf(EffectiveWriteMode()));
    ini.WriteInteger(section, QStringLiteral("LoadType"), index < 0 ? 1 : index);
    // For the other modes the key is not written at all.
    if (UsesUpdateKey())
        WriteText(ini, section, QStringLiteral("UpdateKey"), UpdateKey);
    ini.WriteBool(section, QStringLiteral("SaveToSql"), SaveToSql);
    WriteText(ini, section, QStringLiteral("SaveToSqlFile"), SqlFileName);
    WriteText(ini, section, QStringLiteral("SqlToSqlEncoding"), SqlFileEncoding);
}

void TDestTableOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    TableName = ini.ReadString(section, QStringLiteral("DestTable"), QString());
    if (TableName.isEmpty())
        TableName = ini.ReadString(section, QStringLiteral("Table"), QString());
    // An absent "LoadType" reads as 0, which is "Append".
    const int loadType = ini.ReadInteger(section, QStringLiteral("LoadType"), 0);
    if (loadType >= 0 && loadType < WriteModes().size())
        WriteMode = WriteModes()[loadType];
    // UpdateKey is read whatever the mode. Equals ignores it unless the mode uses it.
    UpdateKey = ini.ReadString(section, QStringLiteral("UpdateKey"), QString());
    SaveToSql = ini.ReadBool(section, QStringLiteral("SaveToSql"), false);
    SqlFileName = ini.ReadString(section, QStringLiteral("SaveToSqlFile"), QString());
    SqlFileEncoding = ini.ReadString(section, QStringLiteral("SqlToSqlEncoding"), QString());
}

bool TDestTableOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TDestTableOptions>(other);
    // The key is stored only for the modes that use it, so only there can it differ.
    return TableName == o.TableName && EffectiveWriteMode() == o.EffectiveWriteMode() &&
           (!UsesUpdateKey() || UpdateKey == o.UpdateKey) && SaveToSql == o.SaveToSql &&
           SqlFileName == o.SqlFileName && SqlFileEncoding == o.SqlFileEncoding;
}

void TDestBatchDBOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    // The same "LoadType" key as the table options, but holding the type name as text.
    WriteText(ini, section, QStringLiteral("LoadType"), ImportType);
}

void TDestBatchDBOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    // The default is the current ImportType, so an absent key keeps it. The numbers run opposite
    // to WriteModes: here "0" is "Replace" and "1" is "Append".
    const QString text = ini.ReadString(section, QStringLiteral("LoadType"), ImportType);
    if (text == QLatin1String("0"))
        ImportType = QStringLiteral("Replace");
    else if (text == QLatin1String("1"))
        ImportType = QStringLiteral("Append");
    else
        ImportType = text;
}

bool TDestBatchDBOptions::Equals(const TDataConvertModel &other) const {
    return ImportType == SameClass<TDestBatchDBOptions>(other).ImportType;
}

} // namespace velmora
