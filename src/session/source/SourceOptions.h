// The source of one item: which columns of it are converted, its column names and first rows.
#pragma once

#include "session/DataConvertModel.h"

#include <QList>
#include <QStringList>

namespace velmora {

class TSourceOptions : public TDataConvertModel {
public:
    static constexpr int PreviewRowCount = 10;

    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;
    // After a load: LoadColumns.
    void AfterLoad() override { LoadColumns(); }

    // Reads the column names and up to ten first rows of the whole item from the source.
    // Needs the source connection (ConvertGlobalStore::DataAccess); without it the lists are
    // only cleared.
    void LoadColumns();
    // Forgets the column names and first rows read last.
    void ClearSample() {
        AllColumnNames.clear();
        PreviewRows.clear();
    }
    // Before converting the item: LoadColumns, drop a selection that no longer fits the
    // columns, select all when nothing is selected.
    void PrepareConvert();
    // True when every column is selected (by names when names are present, else by count).
    bool AllColumnsSelected() const;
    // The source column positions the reader delivers, rebuilt from the selected names.
    QList<int> ReaderColumnIndexes() const;

    void SelectAllColumns();
    void ClearColumns();
    void AddColumn(int index, const QString &name);
    int IndexOfColumn(const QString &name) const;
    // Drops the whole selection when any index is past the last column.
    void DropInvalidColumns();

    // "Table" or "Query", and the statements for sampling the item and for converting it.
    virtual QString SourceKind() const = 0;
    virtual QString SampleStatement() const = 0;
    virtual QString ConvertStatement() const = 0;
    virtual QString SchemaName() const { return QString(); }
    // Whether the source still has the item to sample (a table may have been dropped since the
    // session was saved); a query is always tried.
    virtual bool ItemListed() const { return true; }
    virtual QString TableName() const { return QString(); }

    virtual QString GetSourceName() const = 0;
    virtual QString GetItemName() const = 0;
    virtual void SetItemName(const QString &name) = 0;
    // The data file of a file source; the log file of a run must not be it. None here.
    virtual QString DataFileName() const { return QString(); }

    QString SetType = QStringLiteral("SetType1To1");
    bool MapColumns = false;
    QList<int> SelectedColumnIndexes; // 0-based
    QStringList SelectedColumnNames;
    QStringList AllColumnNames;
    QList<QStringList> PreviewRows;

protected:
    QString BaseDescription() const { return TDataConvertModel::GetDescription(); }
};

} // namespace velmora
