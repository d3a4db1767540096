// Shows each item of a many-item run in the dialog's item grid: its status (coloured) and its
// converted count in the item's row, the destination in the destination column.
#pragma once

#include "engine/output/BatchOutputer.h"

#include <QColor>
#include <QPointer>

class QTableWidget;

namespace velmora {

class TGridBatchOutputer : public TBatchOutputer {
public:
    int SourceColumn = 0;
    int StatusColumn = 1;
    int CountColumn = 2;
    int DestColumn = -1; // -1: no destination column

    // The grid is not owned; its status column gets the status colours.
    void AttachGrid(QTableWidget *grid);
    int Row() const { return m_row; }
    const QString &SourceName() const { return m_sourceName; }

    // Empties the status and count cells of every row.
    void StartBatch() override;
    // The row whose source cell is name, else the first equal ignoring case; else Row stays.
    void SetSourceItem(const QString &name) override;
    void SetItemStatus(const QString &status) override;
    void SetConvertedCount(qint64 n) override;
    // A combo box cell gets name added when missing and selected; other cells take the text.
    void SetDestItem(const QString &name) override;
    void SetItemCount(int) override {}
    void SetTotalRecords(qint64) override {}
    void ShowNote(const QString &) override {}

    // Failed red, Partly purple, Success green, anything else olive.
    static QColor StatusColor(const QString &status);

private:
    void SetCell(int column, const QString &text);

    QPointer<QTableWidget> m_grid;
    QString m_sourceName;
    int m_row = -1;
};

} // namespace velmora
