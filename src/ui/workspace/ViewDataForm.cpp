/*
 * Shows the result of one select statement in a read-only grid. BindFactory creates a runner whose
 * model feeds the grid. OpenData screens and runs the text, then fills either the count label or
 * the error label. ShowData does the same, then holds the dialog modally until it is closed and
 * releases the runner. BindFactory must come first; without a runner, OpenData clears both labels
 * and returns. The destructor also calls Release on any runner still held.
 */
#include "ViewDataForm.h"

#include "PanDBGrid.h"
#include "SqlRunner.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Pixel cap applied after fitting columns to their content, so one long value cannot push the rest
// out of view; a column measured at 350 is cut to 200, one at 120 stays.
constexpr int kMaxColumnWidth = 200;

} // namespace

TViewDataForm::TViewDataForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ViewDataForm"));
    setWindowTitle(QStringLiteral("View Data"));
    resize(625, 447);

    m_grid = new TPanDBGrid(this);
    m_grid->setObjectName(QStringLiteral("grdData"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each row is one text line plus 6 pixels high.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("txtCount"));
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("lblError"));
    m_error->setStyleSheet(QStringLiteral("color: red"));
    m_error->setWordWrap(true);
    // Stays hidden until a statement is refused or fails; ErrorText returns empty while it is
    // hidden.
    m_error->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(CreateRecordNavigator(m_grid, this));
    top->addStretch(1);
    top->addWidget(m_count);

    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    // Rejecting the dialog ends the exec call in ShowData.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_error);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
}

TViewDataForm::~TViewDataForm() {
    if (m_runner)
        m_runner->Release();
}

void TViewDataForm::BindFactory(TDBObjectFactory *factory) {
    // Binding again deletes the earlier runner before the new one's model is set on the grid.
    delete m_runner;
    m_runner = new TSqlRunner(factory, this);
    m_grid->setModel(m_runner->Model());
}

void TViewDataForm::OpenData(const QString &sql) {
    // Both labels are reset first, so a previous run's count or message does not linger, even when
    // no runner is bound.
    m_count->clear();
    m_error->hide();
    if (!m_runner)
        return;
    // The text is screened before anything runs; whatever IsQueryText rejects gets a fixed
    // message.
    if (!TSqlRunner::IsQueryText(sql)) {
        // A viewer runs nothing that could change data.
        m_error->setText(QStringLiteral("Only a select statement can be viewed."));
        m_error->show();
        return;
    }
    const TSqlRunner::TOutcome outcome = m_runner->Run(sql);
    // A non-empty error in the outcome is shown in place of rows.
    if (!outcome.error.isEmpty()) {
        m_error->setText(outcome.error);
        m_error->show();
        return;
    }
    // The window only shows rows; no edits are offered here.
    m_runner->Model()->SetWriter(nullptr);
    // Columns are fitted to their content first, then any wider than the cap is narrowed to it.
    m_grid->resizeColumnsToContents();
    for (int c = 0; c < m_runner->Model()->columnCount(); ++c)
        if (m_grid->columnWidth(c) > kMaxColumnWidth)
            m_grid->setColumnWidth(c, kMaxColumnWidth);
    // A negative record count means the count is unknown, so the label stays empty.
    if (outcome.recordCount >= 0)
        m_count->setText(QString::number(outcome.recordCount) + QStringLiteral(" Records"));
}

void TViewDataForm::ShowData(const QString &sql) {
    OpenData(sql);
    // exec blocks until Close or the window's close; the runner is then released whether the
    // statement ran or not.
    exec();
    if (m_runner)
        m_runner->Release();
}

QString TViewDataForm::CountText() const {
    return m_count->text();
}

QString TViewDataForm::ErrorText() const {
    // A hidden label means there is no current error, so its old text is not returned.
    return m_error->isHidden() ? QString() : m_error->text();
}

} // namespace velmora
