/*
 * Saves and loads the source and destination halves of a many-to-many item map. Both halves write
 * into one item list held by the item map: the source half fills it from the chosen tables, and
 * the destination half, loaded after it, replaces it with the enabled table pairs when its key has
 * any. The destination half also keeps each source table's field map text.
 */
#include "ItemMapColumnOptions.h"

#include "session/source/SourcePartOptions.h"

namespace velmora {

void TTableItemMapSourceColumnOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    ini.WriteBool(section, QStringLiteral("IncludeAllSourceItems"), IncludeAllSourceItems);
}

void TTableItemMapSourceColumnOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    // Loading resets IncludeAllSourceItems to false whatever the file holds.
    IncludeAllSourceItems = false;
    if (!m_items)
        return;
    QStringList names;
    // The first key with a non-empty list wins, e.g. SelectedTables is read only when
    // SelectedItems gives nothing.
    for (const char *key : {"SelectedItems", "SelectedTables", "Tables"})
        if (names.isEmpty())
            names = FromCommaText(ini.ReadString(section, QString::fromLatin1(key), QString()));
    // Each name becomes an enabled item with an empty destination name.
    m_items->clear();
    for (const QString &name : names)
        m_items->append(TItemMapItem{true, name, QString()});
}

bool TTableItemMapSourceColumnOptions::Equals(const TDataConvertModel &other) const {
    return IncludeAllSourceItems ==
           SameClass<TTableItemMapSourceColumnOptions>(other).IncludeAllSourceItems;
}

void TTableItemMapDestColumnOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    QStringList entries;
    if (m_items)
        for (const TItemMapItem &item : *m_items)
            entries.append(FlagText(item.Enabled) + QLatin1Char(';') + item.SourceName +
                           QLatin1Char(';') + item.DestName);
    WriteText(ini, section, QStringLiteral("TableMaps"), entries.join(QLatin1Char('|')));
    QStringList maps;
    for (const auto &entry : FieldsMaps)
        maps.append(entry.first + QLatin1Char('=') + entry.second);
    WriteText(ini, section, QStringLiteral("FieldsMaps"), ToCommaText(maps));
}

void TTableItemMapDestColumnOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    const QString tableMaps = ini.ReadString(section, QStringLiteral("TableMaps"), QString());
    // A missing or blank TableMaps key leaves the list built by the source half.
    if (m_items && !tableMaps.trimmed().isEmpty()) {
        QList<TItemMapItem> items;
        for (const QStringList &parts : SplitTableMaps(tableMaps))
            if (StrToBool(parts[0]))
                items.append(TItemMapItem{true, parts.value(1), parts.value(2)});
        *m_items = items;
    }
    FieldsMaps.clear();
    QString text = ini.ReadString(section, QStringLiteral("FieldsMaps"), QString());
    // A text with no ";" has each "#" turned into ";", so entries stored with "#" as separator
    // read as field map text.
    if (!text.contains(QLatin1Char(';')))
        text.replace(QLatin1Char('#'), QLatin1Char(';'));
    // Entries are read back as they were written (quoted when they hold a comma, a quote or a
    // blank), so table and column names with those characters keep their maps.
    for (const QString &entry : FromCommaText(text)) {
        const int eq = int(entry.indexOf(QLatin1Char('=')));
        // Text before the first "=" is the source table, the rest its map; an entry with no "=" or
        // starting with one is skipped.
        if (eq > 0)
            FieldsMaps.append({entry.left(eq), entry.mid(eq + 1)});
    }
}

bool TTableItemMapDestColumnOptions::Equals(const TDataConvertModel &other) const {
    // Only the field maps are compared here; the shared item list is compared by the item map that
    // owns it.
    return FieldsMaps == SameClass<TTableItemMapDestColumnOptions>(other).FieldsMaps;
}

} // namespace velmora
