/*
 * The SQL window: a vertical tool bar, a splitter with the editor above a two-page stack (page 0
 * the grid with its record navigator, page 1 the message memo), and a status bar with a run label
 * and a grid-mode label. RunNow passes the text through TSqlRunner::Prepare, then Run, and reads
 * the outcome to show either the result grid or the memo lines. The runner's model reports fetch
 * and edit failures to the memo and the status bar through signals. A close during a run only sets
 * m_closeAfterRun and stops the run; RunNow closes the window once Run has returned.
 */
#include "SqlForm.h"
#include "SqlEditor.h"

#include "PanDBGrid.h"
#include "SqlRunner.h"
#include "TextViewerForm.h"
#include "base/Exception.h"
#include "base/settings/Registry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

namespace velmora {

namespace {

// The recent-files list key; TMruList records each file opened or saved through the dialogs under
// it.
const QString kSqlFileList = QStringLiteral("Software\\Halvorn\\Velmora\\SqlFileList");
// Name filter for both file dialogs; the "sql" suffix is added separately so a name typed without
// it still gets one.
const QString kSqlFilter = QStringLiteral("Sql file (*.sql)");
// Width cap in pixels applied after resizeColumnsToContents, so that one long text column cannot
// push the other columns out of view.
constexpr int kMaxColumnWidth = 200;

// Three decimals, e.g. 1.23456 seconds gives "1.235".
QString Seconds(double seconds) {
    return QString::number(seconds, 'f', 3);
}

} // namespace

// m_runner is built in the initializer list, so its model exists before the grid is given it
// below; the runner is parented to the form.
TSqlForm::TSqlForm(TDBObjectFactory *factory, QWidget *parent)
    : QWidget(parent), m_runner(new TSqlRunner(factory, this)) {
    setObjectName(QStringLiteral("SqlForm"));
    // Closing only hides the form; closeEvent releases the runner's connections and results, and
    // the next Run reconnects through EnsureConnected.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(760, 520);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tlbSql"));
    bar->setOrientation(Qt::Vertical);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    m_editor = NewSqlEditor(this, QStringLiteral("edtSql"), 13);
    m_editor->setMarginType(0, QsciScintilla::NumberMargin);
    // Wide enough for five digits of line numbers.
    m_editor->setMarginWidth(0, QStringLiteral("00000"));
    // Line numbers use the same font as the code text.
    m_editor->setMarginsFont(m_editor->lexer()->defaultFont());
    m_editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);

    m_grid = new TPanDBGrid(this);
    m_grid->setObjectName(QStringLiteral("SqlGrid"));
    // The grid keeps this one model for the form's life; each run resets it through Release and
    // Attach instead of replacing it.
    m_grid->setModel(m_runner->Model());
    // Cells take edits only when the model says so (a result whose rows have a key).
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Rows are the font height plus 6 pixels, and Fixed stops the user from resizing them.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The actions added to the grid below make up its right-click menu, in the order Font, Copy,
    // Paste.
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *copy = new QAction(QStringLiteral("Copy"), m_grid);
    copy->setObjectName(QStringLiteral("actCopyGrid"));
    copy->setToolTip(QStringLiteral("Copy From Grid"));
    copy->setShortcut(QKeySequence::Copy);
    // WidgetShortcut limits Ctrl+C to the grid having focus, so the editor keeps its own copy
    // shortcut.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, m_grid, &TPanDBGrid::CopySelection);
    auto *fontAction = new QAction(QStringLiteral("Font"), m_grid);
    connect(fontAction, &QAction::triggered, this, [this] {
        bool ok = false;
        // The grid's font changes only when the dialog is confirmed with OK.
        const QFont chosen = QFontDialog::getFont(&ok, m_grid->font(), this);
        if (ok)
            m_grid->setFont(chosen);
    });
    auto *paste = new QAction(QStringLiteral("Paste"), m_grid);
    paste->setObjectName(QStringLiteral("actPasteGrid"));
    paste->setToolTip(QStringLiteral("Paste To Grid"));
    paste->setShortcut(QKeySequence::Paste);
    // Like Copy, Ctrl+V pastes into the grid only while the grid has focus.
    paste->setShortcutContext(Qt::WidgetShortcut);
    connect(paste, &QAction::triggered, this, &TSqlForm::PasteGrid);
    m_grid->addAction(fontAction);
    m_grid->addAction(copy);
    m_grid->addAction(paste);
    auto *gridPanel = new QWidget(this);
    gridPanel->setObjectName(QStringLiteral("pnlGrid"));
    auto *gridLayout = new QVBoxLayout(gridPanel);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    gridLayout->addWidget(CreateRecordNavigator(m_grid, gridPanel));
    gridLayout->addWidget(m_grid);
    // A single click sends every cell here; ShowCellInViewer ignores all but memo and binary
    // cells.
    connect(m_grid, &QAbstractItemView::clicked, this, &TSqlForm::ShowCellInViewer);

    m_info = new QTextEdit(this);
    m_info->setObjectName(QStringLiteral("memInfo"));
    m_info->setReadOnly(true);
    // Without wrapping, a long error message stays on one line.
    m_info->setLineWrapMode(QTextEdit::NoWrap);
    auto *infoPanel = new QWidget(this);
    infoPanel->setObjectName(QStringLiteral("pnlInfo"));
    auto *infoLayout = new QVBoxLayout(infoPanel);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->addWidget(m_info);

    // Page order matters: ShowGrid and ShowsGrid take index 0 as the grid and index 1 as the memo.
    // The form starts on the memo.
    m_panels = new QStackedWidget(this);
    m_panels->addWidget(gridPanel);
    m_panels->addWidget(infoPanel);
    m_panels->setCurrentIndex(1);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_editor);
    splitter->addWidget(m_panels);
    // The editor gets two parts of the height, the results three.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("stbSql"));
    statusBar->setSizeGripEnabled(false);
    m_status = new QLabel(statusBar);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    statusBar->addWidget(m_status, 1);
    m_gridMode = new QLabel(statusBar);
    m_gridMode->setObjectName(QStringLiteral("lblGridMode"));
    // A long reason takes a second line instead of being cut.
    m_gridMode->setWordWrap(true);
    // Leaves room for about 60 average characters of the grid-mode reason before it wraps.
    m_gridMode->setMinimumWidth(m_gridMode->fontMetrics().averageCharWidth() * 60);
    statusBar->addPermanentWidget(m_gridMode);

    // BuildToolBar assigns m_pause, which RunNow uses, so it must run before any run can start.
    BuildToolBar(bar);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(bar);
    row->addWidget(splitter, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(row, 1);
    layout->addWidget(statusBar);

    // Prepare calls this once for each distinct &name. Returning false on Cancel makes Prepare
    // fail, and RunNow then shows "Cancelled." without running anything.
    m_runner->SetPrompt([this](const QString &name, QString &value) {
        bool ok = false;
        value =
            QInputDialog::getText(this, QStringLiteral("Set Value"),
                                  QStringLiteral("Enter value for \"") + name + QLatin1Char('"'),
                                  QLineEdit::Normal, QString(), &ok);
        return ok;
    });
    // RunScript emits this each time the affected total crosses a multiple of 1000. It overwrites
    // the memo's first line, which RunNow set to "Executing...": 2500 affected rows show
    // "Executing... 2000 Affected".
    connect(m_runner, &TSqlRunner::Progress, this, [this](qint64 affected) {
        SetFirstInfoLine(QStringLiteral("Executing... ") + QString::number(affected) +
                         QStringLiteral(" Affected"));
    });
    // Raised by fetchMore while the grid scrolls for more rows; the error and a blank spacer line
    // are added, and the memo replaces the grid.
    connect(m_runner->Model(), &TSqlResultModel::FetchFailed, this, [this](const QString &error) {
        AddInfo(error, Qt::red);
        AddInfo(QString(), Qt::red);
        ShowGrid(false);
    });
    // The red style sheet also acts as a marker: the dataChanged handler below only acts while it
    // is set.
    connect(m_runner->Model(), &TSqlResultModel::EditFailed, this, [this](const QString &error) {
        AddInfo(error, Qt::red);
        AddInfo(QString(), Qt::red);
        m_status->setText(QStringLiteral("Update failed: ") + error);
        m_status->setStyleSheet(QStringLiteral("color: red"));
    });
    // A successful write or a new failure both emit dataChanged, so this runs after each edit
    // attempt.
    connect(m_runner->Model(), &QAbstractItemModel::dataChanged, this, [this] {
        if (m_status->styleSheet().isEmpty())
            return;
        // Once no refused edit is left, the message of the failure goes.
        if (!m_runner->Model()->HasEditErrors()) {
            m_status->setStyleSheet(QString());
            m_status->setText(QStringLiteral("Saved."));
        }
    });
}

TSqlForm::~TSqlForm() {
    // Drops the result cursor and both connections before the child widgets are destroyed.
    m_runner->Release();
}

TDBObjectFactory *TSqlForm::Factory() const {
    return m_runner->Factory();
}

// Creates each tool button from a standard icon, an object name and a tooltip, and connects it to
// the given lambda; a lambda may take the checked state or nothing.
void TSqlForm::BuildToolBar(QToolBar *bar) {
    QStyle *style = QApplication::style();
    auto add = [&](const char *name, const QString &text, const QString &hint,
                   QStyle::StandardPixmap icon, auto run) {
        QAction *action = bar->addAction(style->standardIcon(icon), text);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    add("tbLoad", QStringLiteral("Open"), QStringLiteral("Open Sql File"),
        QStyle::SP_DialogOpenButton, [this] { LoadFromDialog(); });
    add("tbSave", QStringLiteral("Save"), QStringLiteral("Save Sql"), QStyle::SP_DialogSaveButton,
        [this] { SaveFromDialog(); });
    add("actClear", QStringLiteral("Clear"), QStringLiteral("Clear Text"),
        QStyle::SP_DialogResetButton, [this] { m_editor->clear(); });
    QAction *run = add("actRunSql", QStringLiteral("Run"), QStringLiteral("Execute"),
                       QStyle::SP_MediaPlay, [this] { RunNow(); });
    // F8 and F5 both run; WidgetWithChildrenShortcut makes them work while focus is anywhere
    // inside the form, editor or grid.
    run->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
    run->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Stops a running script before its next statement.
    m_pause = add("actPause", QStringLiteral("Stop Execute"), QStringLiteral("Stop Fetch"),
                  QStyle::SP_MediaStop, [this] { m_runner->Stop(); });
    // Enabled only while RunNow waits on Run, from a successful Prepare until Run returns.
    m_pause->setEnabled(false);
    QAction *wrap =
        add("btnWrap", QStringLiteral("Word Wrap"), QStringLiteral("Word Wrap"),
            QStyle::SP_ArrowDown, [this](bool on) {
                m_editor->setWrapMode(on ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
            });
    wrap->setCheckable(true);
}

void TSqlForm::SetSqlText(const QString &text) {
    m_editor->setText(text);
}

QString TSqlForm::SqlText() const {
    return m_editor->text();
}

// Reads the whole file as UTF-8 and replaces the editor text; the recent-files list is left to the
// caller.
void TSqlForm::LoadSqlFile(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVelmora(QStringLiteral("Cannot open ") + fileName);
    m_editor->setText(QString::fromUtf8(file.readAll()));
}

// With an empty editor the file is never opened, so an existing file is not truncated.
bool TSqlForm::SaveSqlFile(const QString &fileName) {
    if (m_editor->text().isEmpty())
        return false;
    QFile file(fileName);
    // Truncate makes the editor text replace the whole file content.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EVelmora(QStringLiteral("Cannot write ") + fileName);
    file.write(m_editor->text().toUtf8());
    return true;
}

// Only an existing file can be picked; Cancel or an empty selection leaves the editor unchanged.
void TSqlForm::LoadFromDialog() {
    QFileDialog dialog(this, QStringLiteral("Open Sql File"));
    dialog.setNameFilter(kSqlFilter);
    dialog.setDefaultSuffix(QStringLiteral("sql"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    LoadSqlFile(file);
    // Reached only after LoadSqlFile returned without throwing, so only files that loaded join the
    // recent list.
    TMruList(kSqlFileList).Add(file);
}

void TSqlForm::SaveFromDialog() {
    // An empty editor returns before any dialog opens.
    if (m_editor->text().isEmpty())
        return;
    QFileDialog dialog(this, QStringLiteral("Save Sql"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(kSqlFilter);
    dialog.setDefaultSuffix(QStringLiteral("sql"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    SaveSqlFile(file);
    TMruList(kSqlFileList).Add(file);
    QMessageBox::information(this, QStringLiteral("Velmora"),
                             QStringLiteral("Sql File \"") + file + QStringLiteral("\" Saved"));
}

bool TSqlForm::IsRunning() const {
    return m_runner->IsRunning();
}

QString TSqlForm::InfoText() const {
    return m_info->toPlainText();
}

QString TSqlForm::StatusText() const {
    return m_status->text();
}

QString TSqlForm::GridModeText() const {
    return m_gridMode->text();
}

// Page 0 of the stack is the grid panel.
bool TSqlForm::ShowsGrid() const {
    return m_panels->currentIndex() == 0;
}

void TSqlForm::ShowGrid(bool grid) {
    m_panels->setCurrentIndex(grid ? 0 : 1);
}

// Appends the text as a new line in the given colour; the first line goes into an empty memo
// without a leading break. Empty text makes a blank line, used as a spacer after errors.
void TSqlForm::AddInfo(const QString &text, const QColor &color) {
    QTextCursor cursor(m_info->document());
    cursor.movePosition(QTextCursor::End);
    if (!m_info->document()->isEmpty())
        cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(color);
    cursor.insertText(text, format);
}

// Replaces the text of the first line only, keeping the lines after it; it is used for the
// progress line that RunNow begins with "Executing...".
void TSqlForm::SetFirstInfoLine(const QString &text) {
    QTextCursor cursor(m_info->document()->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

// Selecting to the next block takes the first line together with its line break. When the memo has
// a single line, NextBlock cannot move and nothing is selected, so the line's text alone is taken
// instead.
void TSqlForm::RemoveFirstInfoLine() {
    QTextCursor cursor(m_info->document()->firstBlock());
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    if (!cursor.hasSelection())
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void TSqlForm::RunNow() {
    // Run processes events while it works, so F5 or the Run button can reach this again before the
    // first run ends.
    if (m_runner->IsRunning()) {
        m_status->setText(QStringLiteral("A run is in progress."));
        return;
    }
    m_status->clear();
    // Clears the red failure style so the dataChanged handler does not report an old edit failure
    // as "Saved.".
    m_status->setStyleSheet(QString());
    m_gridMode->clear();
    m_info->clear();
    AddInfo(QStringLiteral("Executing..."), palette().color(QPalette::Text));
    ShowGrid(false);
    QString text = m_editor->hasSelectedText() ? m_editor->selectedText() : m_editor->text();
    // Prepare rewrites text in place, with DEFINE lines removed and macros substituted. It fails
    // when a value prompt is cancelled, and then nothing runs.
    if (!m_runner->Prepare(text)) {
        RemoveFirstInfoLine();
        AddInfo(QStringLiteral("Cancelled."), palette().color(QPalette::Text));
        return;
    }
    m_pause->setEnabled(true);
    // Run turns std::exception into outcome.error instead of throwing, so the cursor restore and
    // the button state below are reached after each run.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const TSqlRunner::TOutcome outcome = m_runner->Run(text);
    QApplication::restoreOverrideCursor();
    m_pause->setEnabled(false);
    // Drops the "Executing..." or progress line before the results are written.
    RemoveFirstInfoLine();

    // Named for the normal text colour of the palette, which this name stands for here.
    const QColor black = palette().color(QPalette::Text);
    if (!outcome.error.isEmpty()) {
        AddInfo(outcome.error, Qt::red);
        AddInfo(QString(), Qt::red);
    }
    // The grid is shown only for a query that succeeded and opened a result; a query path
    // statement without rows falls through to the affected count.
    if (outcome.query && outcome.ok && m_runner->Model()->HasResult()) {
        ShowGrid(true);
        m_grid->resizeColumnsToContents();
        for (int c = 0; c < m_runner->Model()->columnCount(); ++c)
            if (m_grid->columnWidth(c) > kMaxColumnWidth)
                m_grid->setColumnWidth(c, kMaxColumnWidth);
        QString status;
        // A count the server could not give is negative and is left out, leaving only the seconds.
        if (outcome.recordCount >= 0)
            status = QString::number(outcome.recordCount) + QStringLiteral(" record(s)  ");
        m_status->setText(status + Seconds(outcome.seconds) + QStringLiteral(" second(s)"));
        const TEditTarget &target = m_runner->EditTarget();
        if (target.editable) {
            QStringList key;
            // target.key holds indices into target.columns: columns {"id","name"} with key {0}
            // show "Editable, rows by key id".
            for (int k : target.key)
                key.append(target.columns[k]);
            m_gridMode->setText(QStringLiteral("Editable, rows by key ") +
                                key.join(QStringLiteral(", ")));
        } else {
            m_gridMode->setText(QStringLiteral("Read only: ") + target.reason);
        }
    } else {
        // The statement summary appears only for a script that failed or was stopped; a run cut
        // short before any statement split shows just the error.
        if (outcome.statements > 0 && !outcome.ok) {
            // When stopped, every statement after those that ran was skipped: 10 statements with 4
            // ran leaves 6. When one failed, it is neither ran nor not run: 10 statements, 3 ran
            // and the 4th failed leaves 10 - 3 - 1 = 6.
            const int notRun = outcome.statements - outcome.ran - (outcome.stopped ? 0 : 1);
            QString what = QString::number(outcome.ran) + QStringLiteral(" of ") +
                           QString::number(outcome.statements) +
                           QStringLiteral(" statement(s) ran");
            if (outcome.stopped)
                what += QStringLiteral("; stopped, ") + QString::number(notRun) +
                        QStringLiteral(" not run.");
            else
                what += QStringLiteral("; statement ") + QString::number(outcome.ran + 1) +
                        QStringLiteral(" failed, ") + QString::number(notRun) +
                        QStringLiteral(" not run.");
            // A stop is reported in the normal colour, a failure in red.
            AddInfo(what, outcome.stopped ? black : QColor(Qt::red));
        }
        AddInfo(QString::number(outcome.affected) + QStringLiteral(" Affected"), black);
        AddInfo(Seconds(outcome.seconds) + QStringLiteral(" seconds. "), black);
        ShowGrid(false);
    }
    // Set by closeEvent when a close arrived during the run; the run has ended now, so this close
    // reaches closeEvent with nothing running and releases the connections.
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        // Inside an MDI area the sub-window that holds the form is closed, otherwise the form
        // itself.
        if (auto *window = qobject_cast<QMdiSubWindow *>(parentWidget()))
            window->close();
        else
            close();
    }
}

void TSqlForm::ShowCellInViewer(const QModelIndex &index) {
    TSqlResultModel *model = m_runner->Model();
    // Ignores invalid indexes and columns past the model's field list.
    if (!index.isValid() || index.column() >= model->Fields().size())
        return;
    const TFieldType type = model->Fields()[index.column()].dataType;
    const bool memo = type == ftMemo || type == ftWideMemo || type == ftFmtMemo;
    if (!memo && !IsBinaryFieldType(type))
        return;
    // UserRole gives the raw stored value, or the pending typed value for a cell whose edit
    // failed.
    const QVariant value = index.data(Qt::UserRole);
    // The viewer is created on the first qualifying click and reused after that, parented to the
    // form.
    if (!m_textViewer)
        m_textViewer = new TTextViewerForm(this);
    // A null value clears the viewer; memo text is formatted by its own type, and binary cells are
    // formatted as ftBlob, whatever their own type.
    m_textViewer->SetText(value.isNull() ? QString()
                          : memo         ? FieldValueText(type, value)
                                         : FieldValueText(ftBlob, value));
    m_textViewer->show();
    m_textViewer->raise();
}

void TSqlForm::PasteGrid() {
    const QModelIndex current = m_grid->currentIndex();
    // Nothing is pasted without a current cell.
    if (!current.isValid())
        return;
    QString text = QApplication::clipboard()->text();
    // A copied cell or line ends with its line break; the field takes the text before it.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // Goes through the model's setData, so a read-only grid ignores it and a refused write is
    // reported by EditFailed like a typed edit.
    m_runner->Model()->setData(current, text, Qt::EditRole);
}

void TSqlForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Each time the window is shown, typing goes straight to the editor.
    m_editor->setFocus();
}

// A close during a run would release the connection the run is using, so it is deferred until
// RunNow sees Run return.
void TSqlForm::closeEvent(QCloseEvent *event) {
    if (m_runner->IsRunning()) {
        // The run stops before its next statement; the window closes once it has.
        m_runner->Stop();
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    // Frees the result and both connections of an idle window; the next Run opens a new
    // connection.
    m_runner->Release();
    event->accept();
}

} // namespace velmora
