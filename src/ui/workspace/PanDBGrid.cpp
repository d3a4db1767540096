/*
 * A table view that records how the user selected: a column by its header, a row by its number, a
 * cell by a press, or everything by the corner button. SelectionText turns that kind and the
 * current index into TAB-separated text with CR LF line ends, and CopySelection puts that text on
 * the clipboard. CreateRecordNavigator builds a toolbar whose four actions move the current index,
 * asking the model for more rows where it can fetch them.
 */
#include "PanDBGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QStyle>
#include <QToolBar>

namespace velmora {

namespace {

// The line end of every copied line except the single line of a row or a cell.
const QString kLineEnd = QStringLiteral("\r\n");

} // namespace

TPanDBGrid::TPanDBGrid(QWidget *parent) : QTableView(parent) {
    setCornerButtonEnabled(true);
    verticalHeader()->setMinimumWidth(30);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TPanDBGrid::SelectColumnKind);
    connect(verticalHeader(), &QHeaderView::sectionClicked, this, &TPanDBGrid::SelectRowKind);
    connect(this, &QAbstractItemView::pressed, this, &TPanDBGrid::SelectCellKind);
    // findChild returns the view's first button child, taken here as the corner button; clicking
    // it also marks the selection kind as all.
    if (auto *corner = findChild<QAbstractButton *>())
        connect(corner, &QAbstractButton::clicked, this, &TPanDBGrid::SelectAllKind);
}

void TPanDBGrid::SelectColumnKind(int column) {
    m_select = {skColumn, column, -1};
    selectColumn(column);
}

void TPanDBGrid::SelectRowKind(int row) {
    m_select = {skRow, -1, row};
    selectRow(row);
    // The current index is moved into the clicked row, keeping its column or using 0 when there is
    // none. This matters because SelectionText copies the current row, not m_select.record.
    setCurrentIndex(model()->index(row, qMax(0, currentIndex().column())));
}

void TPanDBGrid::SelectCellKind(const QModelIndex &index) {
    if (!index.isValid())
        return;
    m_select = {skCell, index.column(), index.row()};
}

void TPanDBGrid::SelectAllKind() {
    // A repeated corner click while the kind is already skAll does nothing.
    if (m_select.kind == skAll)
        return;
    m_select = {skAll, -1, -1};
    selectAll();
}

QString TPanDBGrid::CellText(int row, int column) const {
    const QModelIndex index = model()->index(row, column);
    const QVariant edit = index.data(Qt::EditRole);
    // The edit text is preferred; the display text is used only when the model gives no edit
    // value.
    return edit.isValid() ? edit.toString() : index.data(Qt::DisplayRole).toString();
}

QString TPanDBGrid::SelectionText() const {
    const QAbstractItemModel *m = model();
    if (!m || m->rowCount() == 0)
        return QString();
    const int rows = m->rowCount(), columns = m->columnCount();
    auto title = [&](int c) {
        return m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    };
    auto line = [&](int r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells.append(CellText(r, c));
        return cells.join(QLatin1Char('\t'));
    };
    const QModelIndex current = currentIndex();
    QString text;
    switch (m_select.kind) {
    case skNone:
        break;
    case skColumn:
        // The stored column is checked against the model's current column count, which may have
        // changed since the click.
        if (m_select.column < 0 || m_select.column >= columns)
            break;
        text = title(m_select.column) + kLineEnd;
        for (int r = 0; r < rows; ++r)
            text += CellText(r, m_select.column) + kLineEnd;
        break;
    case skRow:
        // Row and cell copies follow the current index, not the stored record, and end without a
        // line end.
        if (current.isValid())
            text = line(current.row());
        break;
    case skCell:
        if (current.isValid())
            text = CellText(current.row(), current.column());
        break;
    case skAll: {
        QStringList titles;
        for (int c = 0; c < columns; ++c)
            titles.append(title(c));
        // For columns A and B and one row of 1 and 2, the text is A TAB B CR LF 1 TAB 2 CR LF.
        text = titles.join(QLatin1Char('\t')) + kLineEnd;
        for (int r = 0; r < rows; ++r)
            text += line(r) + kLineEnd;
        break;
    }
    }
    return text;
}

QToolBar *CreateRecordNavigator(TPanDBGrid *grid, QWidget *parent) {
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("navGrid"));
    bar->setIconSize(QSize(16, 16));
    QStyle *style = bar->style();
    auto move = [grid](int to) {
        QAbstractItemModel *m = grid->model();
        if (!m || m->rowCount() == 0)
            return;
        const int column = qMax(0, grid->currentIndex().column());
        // The target row is clamped to the loaded rows: Prior from row 0 asks for -1 and stays at
        // 0, and a row past the end lands on the last one.
        const QModelIndex index = m->index(qBound(0, to, m->rowCount() - 1), column);
        grid->setCurrentIndex(index);
        grid->scrollTo(index);
    };
    const struct {
        const char *name;
        const char *hint;
        QStyle::StandardPixmap icon;
        std::function<void()> run;
    } buttons[] = {
        {"First", "First record", QStyle::SP_MediaSkipBackward, [move] { move(0); }},
        {"Prior", "Prior record", QStyle::SP_MediaSeekBackward,
         [grid, move] { move(grid->currentIndex().row() - 1); }},
        {"Next", "Next record", QStyle::SP_MediaSeekForward,
         [grid, move] {
             QAbstractItemModel *m = grid->model();
             const int row = grid->currentIndex().row() + 1;
             // With 100 rows loaded and row 99 current, row 100 is past the end, so one more chunk
             // is fetched when the model can fetch it. Without a new chunk the move is clamped
             // back to 99.
             if (m && row >= m->rowCount() && m->canFetchMore({}))
                 m->fetchMore({});
             move(row);
         }},
        {"Last", "Last record", QStyle::SP_MediaSkipForward,
         [grid, move] {
             QAbstractItemModel *m = grid->model();
             // Only one fetchMore is made, so Last reaches the end of the rows read after that
             // chunk, which need not be the end of the whole result.
             if (m && m->canFetchMore({}))
                 m->fetchMore({});
             move(m ? m->rowCount() - 1 : 0);
         }},
    };
    for (const auto &b : buttons) {
        QAction *action = bar->addAction(style->standardIcon(b.icon), QString::fromLatin1(b.name));
        action->setObjectName(QStringLiteral("nav") + QString::fromLatin1(b.name));
        action->setToolTip(QString::fromLatin1(b.hint));
        // The grid is the connection's context, so the actions stop working once the grid is
        // destroyed.
        QObject::connect(action, &QAction::triggered, grid, b.run);
    }
    return bar;
}

void TPanDBGrid::CopySelection() {
    const QString text = SelectionText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

} // namespace velmora
