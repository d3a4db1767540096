/*
 * Implements the column selection shared by every source: it is stored as 1-based indexes and
 * names under fixed keys, and resolved against column names and first rows sampled through the
 * global data access. PrepareConvert ties the steps together: sample, discard a selection that no
 * longer fits the column count, then fall back to all columns. ReaderColumnIndexes turns the
 * selection into the positions the reader delivers.
 */
#include "SourceOptions.h"

#include "base/log/Log.h"
#include "session/ConvertGlobalStore.h"
#include "session/SessionDataAccess.h"
#include "session/StringListText.h"

namespace velmora {

void TSourceOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    QStringList columns;
    for (int index : SelectedColumnIndexes)
        columns.append(QString::number(index + 1));
    WriteText(ini, section, QStringLiteral("Columns"), columns.join(QLatin1Char('|')));
    WriteText(ini, section, QStringLiteral("SelectedColumnNames"),
              SelectedColumnNames.join(QLatin1Char('|')));
    ini.WriteBool(section, QStringLiteral("MapColumns"), MapColumns);
}

void TSourceOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    SelectedColumnIndexes.clear();
    const QStringList columns =
        SplitTrimmed(ini.ReadString(section, QStringLiteral("Columns"), QString()), '|');
    for (const QString &column : columns) {
        bool ok = false;
        // Text such as "x" or "0" fails here and drops the whole list.
        const int index = column.trimmed().toInt(&ok);
        if (!ok || index < 1) {
            // A damaged list cannot say which columns were meant: convert all of them.
            TLog::GlobalLogger()->debug(QStringLiteral("Ignoring invalid Columns value in ") +
                                        ini.FileName());
            SelectedColumnIndexes.clear();
            break;
        }
        // Back to 0-based: "1|3" loads as 0 and 2.
        SelectedColumnIndexes.append(index - 1);
    }
    SelectedColumnNames = SplitTrimmed(
        ini.ReadString(section, QStringLiteral("SelectedColumnNames"), QString()), '|');
    // A missing key gives false.
    MapColumns = ini.ReadBool(section, QStringLiteral("MapColumns"), false);
}

bool TSourceOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TSourceOptions>(other);
    return MapColumns == o.MapColumns && SelectedColumnIndexes == o.SelectedColumnIndexes &&
           SelectedColumnNames == o.SelectedColumnNames;
}

void TSourceOptions::LoadColumns() {
    AllColumnNames.clear();
    PreviewRows.clear();
    TSessionDataAccess *access = ConvertGlobalStore::DataAccess;
    if (!access)
        return;
    TSourceSample sample = access->ReadSourceSample(SourceKind(), SchemaName(), TableName(),
                                                    SampleStatement(), PreviewRowCount);
    AllColumnNames = sample.ColumnNames;
    // Capped again in case the access returns more rows than asked for.
    for (int i = 0; i < sample.Rows.size() && i < PreviewRowCount; ++i)
        PreviewRows.append(sample.Rows[i]);
}

void TSourceOptions::DropInvalidColumns() {
    for (int index : SelectedColumnIndexes)
        if (index > AllColumnNames.size() - 1) {
            SelectedColumnIndexes.clear();
            return;
        }
}

void TSourceOptions::PrepareConvert() {
    LoadColumns();
    DropInvalidColumns();
    // Also runs after the selection was dropped above, so an empty selection becomes every sampled
    // column; with no columns sampled it stays empty.
    if (SelectedColumnIndexes.isEmpty())
        SelectAllColumns();
}

bool TSourceOptions::AllColumnsSelected() const {
    if (!SelectedColumnNames.isEmpty())
        return SelectedColumnNames.join(QLatin1Char('|')).trimmed() ==
               AllColumnNames.join(QLatin1Char('|')).trimmed();
    // Without names only the count is compared, whatever the indexes are.
    return SelectedColumnIndexes.size() == AllColumnNames.size();
}

QList<int> TSourceOptions::ReaderColumnIndexes() const {
    QList<int> indexes;
    if (AllColumnsSelected()) {
        for (int i = 0; i < AllColumnNames.size(); ++i)
            indexes.append(i);
        return indexes;
    }
    // Without names the stored indexes are returned as they are.
    if (SelectedColumnNames.isEmpty())
        return SelectedColumnIndexes;
    for (const QString &name : SelectedColumnNames)
        indexes.append(IndexOfColumn(name));
    return indexes;
}

void TSourceOptions::SelectAllColumns() {
    SelectedColumnIndexes.clear();
    for (int i = 0; i < AllColumnNames.size(); ++i)
        SelectedColumnIndexes.append(i);
    // The names are kept in step with the indexes, so the name check in AllColumnsSelected then
    // holds.
    SelectedColumnNames = AllColumnNames;
}

void TSourceOptions::ClearColumns() {
    SelectedColumnIndexes.clear();
    SelectedColumnNames.clear();
}

void TSourceOptions::AddColumn(int index, const QString &name) {
    SelectedColumnIndexes.append(index);
    SelectedColumnNames.append(name);
}

int TSourceOptions::IndexOfColumn(const QString &name) const {
    // QStringList::indexOf is exact and case-sensitive; it gives the first match, or -1.
    return int(AllColumnNames.indexOf(name));
}

} // namespace velmora
