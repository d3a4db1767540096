/*
 * Writes per-item progress into a table widget. SetSourceItem picks the row by matching the source
 * column; later status, count and destination calls write cells of that row. A delegate colours
 * the status column's text by StatusColor. Calls made with no row, or with a row or column outside
 * the grid, do nothing.
 */
#include "GridBatchOutputer.h"

#include <QComboBox>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace velmora {

namespace {

// Colours the text of a status cell by its status word, whoever set it.
class StatusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The colour comes from the cell text at paint time, so any status text gets coloured.
    // Highlighted text gets the same colour, so selected rows keep it.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QColor color = TGridBatchOutputer::StatusColor(index.data().toString());
        option->palette.setColor(QPalette::Text, color);
        option->palette.setColor(QPalette::HighlightedText, color);
    }
};

} // namespace

QColor TGridBatchOutputer::StatusColor(const QString &status) {
    if (status == QLatin1String("Failed"))
        return QColor(255, 0, 0);
    if (status == QLatin1String("Partly"))
        return QColor(128, 0, 128);
    if (status == QLatin1String("Success"))
        return QColor(0, 128, 0);
    // Olive covers every other text, the empty one included.
    return QColor(128, 128, 0);
}

void TGridBatchOutputer::AttachGrid(QTableWidget *grid) {
    m_grid = grid;
    if (m_grid && StatusColumn >= 0)
        m_grid->setItemDelegateForColumn(StatusColumn, new StatusDelegate(m_grid));
}

void TGridBatchOutputer::SetCell(int column, const QString &text) {
    if (!m_grid || m_row < 0 || m_row >= m_grid->rowCount() || column < 0 ||
        column >= m_grid->columnCount())
        return;
    QTableWidgetItem *item = m_grid->item(m_row, column);
    // An empty cell has no item, so one is created before setting its text.
    if (!item) {
        item = new QTableWidgetItem;
        m_grid->setItem(m_row, column, item);
    }
    item->setText(text);
}

void TGridBatchOutputer::StartBatch() {
    if (!m_grid)
        return;
    // Only existing items are emptied. m_row keeps its value until the next SetSourceItem finds a
    // row.
    for (int r = 0; r < m_grid->rowCount(); ++r)
        for (int column : {StatusColumn, CountColumn})
            if (QTableWidgetItem *item = m_grid->item(r, column))
                item->setText(QString());
}

void TGridBatchOutputer::SetSourceItem(const QString &name) {
    m_sourceName = name;
    if (!m_grid)
        return;
    auto find = [&](Qt::CaseSensitivity cs) {
        for (int r = 0; r < m_grid->rowCount(); ++r) {
            const QTableWidgetItem *item = m_grid->item(r, SourceColumn);
            if (item && item->text().compare(name, cs) == 0)
                return r;
        }
        return -1;
    };
    // Exact match first, then ignoring case. With rows "Orders" and "orders", the name "orders"
    // picks the second and "ORDERS" the first.
    int row = find(Qt::CaseSensitive);
    if (row < 0)
        row = find(Qt::CaseInsensitive);
    // With no match the previous row stays, so later writes go there; the name is still stored.
    if (row >= 0)
        m_row = row;
}

void TGridBatchOutputer::SetItemStatus(const QString &status) {
    SetCell(StatusColumn, status);
}

void TGridBatchOutputer::SetConvertedCount(qint64 n) {
    SetCell(CountColumn, QString::number(n));
}

void TGridBatchOutputer::SetDestItem(const QString &name) {
    if (DestColumn < 0 || !m_grid || m_row < 0 || m_row >= m_grid->rowCount())
        return;
    // A combo box in the cell is searched for an exact entry. A missing name is appended and
    // selected.
    if (auto *combo = qobject_cast<QComboBox *>(m_grid->cellWidget(m_row, DestColumn))) {
        int index = combo->findText(name, Qt::MatchExactly);
        if (index < 0) {
            combo->addItem(name);
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index);
        return;
    }
    // A cell without a combo box takes the name as plain text through SetCell's bounds checks.
    SetCell(DestColumn, name);
}

} // namespace velmora
