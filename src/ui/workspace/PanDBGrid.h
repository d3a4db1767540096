// The result grid of the SQL window and the View Data window: numbered rows, and a selection of
// a column (its title clicked), a row (its number clicked), a cell or everything (the corner)
// that Copy puts on the clipboard as text.
#pragma once

#include <QTableView>

class QToolBar;

namespace velmora {

class TPanDBGrid : public QTableView {
    Q_OBJECT
public:
    enum TSelectKind { skNone, skColumn, skRow, skCell, skAll };
    struct TDBGridSelectOptions {
        TSelectKind kind = skNone;
        int column = -1; // the selected column, -1 when none
        int record = -1; // the selected record, -1 when none
    };

    explicit TPanDBGrid(QWidget *parent = nullptr);

    const TDBGridSelectOptions &SelectOptions() const { return m_select; }
    // What Copy puts on the clipboard for the current selection: a column's title and values
    // one a line, a row's values joined by TAB, a cell's value, or everything as TAB-separated
    // lines under a line of titles; lines end with CR LF. Empty without records or selection.
    // Only the rows read so far are copied.
    QString SelectionText() const;
    // Puts SelectionText on the clipboard; nothing is copied when it is empty.
    void CopySelection();
    // The text a value copies as: the model's edit text (empty for null).
    QString CellText(int row, int column) const;

    // The selection kinds the clicks set.
    void SelectColumnKind(int column);
    void SelectRowKind(int row);
    void SelectCellKind(const QModelIndex &index);
    void SelectAllKind();

private:
    TDBGridSelectOptions m_select;
};

// A record navigator for grid: first, prior, next and last record (the last of the rows read
// so far, after reading the next chunk when there is one).
QToolBar *CreateRecordNavigator(TPanDBGrid *grid, QWidget *parent);

} // namespace velmora
