/*
 * Reads, writes and compares the single keys of the source side: schema and view flag, table name,
 * query text and the list of chosen items. Loading falls back to older key names when the current
 * key gives nothing. Default schemas and table lists come from the global data access when one is
 * connected; without it the schema stays as loaded or empty and the table list stays empty.
 */
#include "SourcePartOptions.h"

#include "session/ConvertGlobalStore.h"
#include "session/SessionDataAccess.h"
#include "session/StringListText.h"

namespace velmora {

namespace {
// Stands in for every line break of a stored query.
const QString kBreak = QStringLiteral("{<br>}");

QString normalizedBreaks(QString text) {
    // "\r\n" goes first so it becomes one "\n", not two: "a\r\nb\rc" gives "a\nb\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
} // namespace

QList<QStringList> SplitTableMaps(const QString &text) {
    QString t = text;
    // "#" is taken as the part separator only when no ";" appears anywhere: "1#T1|0#T2" gives [1,
    // T1] and [0, T2].
    if (!t.contains(QLatin1Char(';')))
        t.replace(QLatin1Char('#'), QLatin1Char(';'));
    QList<QStringList> entries;
    for (const QString &entry : SplitTrimmed(t, '|'))
        entries.append(entry.split(QLatin1Char(';')));
    return entries;
}

TSourceSchemaOptions::TSourceSchemaOptions() {
    // Without a connection the schema starts empty.
    if (TSessionDataAccess *access = ConvertGlobalStore::DataAccess)
        SchemaName = access->SourceDefaultSchema();
}

void TSourceSchemaOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    WriteText(ini, section, QStringLiteral("SourceSchema"), SchemaName);
    ini.WriteBool(section, QStringLiteral("ShowViews"), ShowViews);
}

void TSourceSchemaOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    QString schema = ini.ReadString(section, QStringLiteral("SourceSchema"), QString());
    if (schema.isEmpty())
        schema = ini.ReadString(section, QStringLiteral("Schema"), QString());
    if (schema.isEmpty())
        if (TSessionDataAccess *access = ConvertGlobalStore::DataAccess)
            schema = access->SourceDefaultSchema();
    SchemaName = schema;
    ShowViews = ini.ReadBool(section, QStringLiteral("ShowViews"), false);
    // Reloaded here so Tables always matches the schema and view flag just loaded.
    RefreshTables();
}

bool TSourceSchemaOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TSourceSchemaOptions>(other);
    return SchemaName == o.SchemaName && ShowViews == o.ShowViews;
}

void TSourceSchemaOptions::RefreshTables() {
    Tables.clear();
    TSessionDataAccess *access = ConvertGlobalStore::DataAccess;
    if (!access)
        return;
    Tables = access->SourceTables(SchemaName);
    // Views are appended after the tables, so tables come first in the list.
    if (ShowViews)
        Tables += access->SourceViews(SchemaName);
}

void TSourceTableOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    WriteText(ini, section, QStringLiteral("SourceTable"), TableName);
}

void TSourceTableOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    TableName = ini.ReadString(section, QStringLiteral("SourceTable"), QString());
    if (TableName.isEmpty())
        TableName = ini.ReadString(section, QStringLiteral("Table"), QString());
}

bool TSourceTableOptions::Equals(const TDataConvertModel &other) const {
    return TableName == SameClass<TSourceTableOptions>(other).TableName;
}

void TSourceQueryOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    // Every line break, not only "\r\n", so a query typed on any system stays on one line.
    QString text = Sql;
    // "\r\n" goes first so a two-character break becomes one marker, not two.
    text.replace(QLatin1String("\r\n"), kBreak);
    text.replace(QLatin1Char('\n'), kBreak);
    text.replace(QLatin1Char('\r'), kBreak);
    WriteText(ini, section, QStringLiteral("Sql"), text);
}

void TSourceQueryOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    Sql = ini.ReadString(section, QStringLiteral("Sql"), QString());
    // Every marker comes back as "\r\n" whatever break was saved; Equals treats the breaks alike,
    // so a saved and reloaded query still compares equal.
    Sql.replace(kBreak, QLatin1String("\r\n"));
}

bool TSourceQueryOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TSourceQueryOptions>(other);
    // Trimmed before the breaks are unified, so leading or trailing breaks of any kind are
    // ignored.
    return normalizedBreaks(Sql.trimmed()) == normalizedBreaks(o.Sql.trimmed());
}

void TSourceItemsOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    WriteText(ini, section, QStringLiteral("SelectedItems"), ToCommaText(Items));
}

void TSourceItemsOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    // Keys are tried in order SelectedItems, Tables, Collections; the first non-empty list wins.
    Items = FromCommaText(ini.ReadString(section, QStringLiteral("SelectedItems"), QString()));
    for (const char *key : {"Tables", "Collections"})
        if (Items.isEmpty())
            Items = FromCommaText(ini.ReadString(section, QString::fromLatin1(key), QString()));
    // "TableMaps" is read last: each entry whose first part is true adds its second part as an
    // item name; entries with fewer than two parts are skipped.
    if (Items.isEmpty()) {
        const auto entries =
            SplitTableMaps(ini.ReadString(section, QStringLiteral("TableMaps"), QString()));
        for (const QStringList &parts : entries)
            if (parts.size() >= 2 && StrToBool(parts[0]))
                Items.append(parts[1]);
    }
}

bool TSourceItemsOptions::Equals(const TDataConvertModel &other) const {
    // Order counts: the same items in another order are not equal.
    return Items == SameClass<TSourceItemsOptions>(other).Items;
}

} // namespace velmora
