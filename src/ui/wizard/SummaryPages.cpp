/*
 * Builds the two summary pages and binds their widgets to the row-selection, run-misc and preview
 * options. Each page constructor lays out widgets under fixed object names. Each UI package's
 * Attach looks those widgets up by name, each view registers change events on them, and each
 * controller copies values between widgets and options in SaveOptions and LoadOptions. The preview
 * controller receives source and dest options through SetSourceDestOptions, redraws the rows on
 * SourceChanged and the header on FieldMapChanged. RegisterSummaryPageClasses makes every page,
 * package and controller here creatable by name.
 */
#include "SummaryPages.h"

#include "SourcePages.h"
#include "WizardClassInit.h"
#include "base/DataFolder.h"
#include "session/dest/ConvertMiscOptions.h"
#include "session/dest/DestOptions.h"
#include "session/source/ConvertRowsSelectOptions.h"
#include "session/source/SourceOptions.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <limits>

namespace velmora {

namespace {

QLabel *newLabel(const QString &caption, QWidget *parent, const QString &name) {
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

QSpinBox *newNumberEdit(QWidget *parent, const QString &name) {
    auto *edit = new QSpinBox(parent);
    edit->setObjectName(name);
    // Counts can never be negative. The upper bound lifts QSpinBox's default maximum of 99, so
    // large row counts and error budgets can be entered.
    edit->setRange(0, std::numeric_limits<int>::max());
    edit->setMinimumWidth(90);
    return edit;
}

// Row selection, error budget and log file, below the summary (and preview) at row.
void addRunOptions(TSummaryDlg *page, int row) {
    QWidget *work = page->WorkPanel();
    auto *panel = new QWidget(work);
    panel->setObjectName(QStringLiteral("pnlRunOptions"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 4, 0, 0);

    auto *mode = new QComboBox(panel);
    // Attach looks these widgets up by these object names, so renaming one here means renaming it
    // there too.
    mode->setObjectName(QStringLiteral("cbbConvertRows"));
    // "All" must stay at index 0: the view treats any index above 0 as a partial load, and
    // SaveOptions compares the text with "All".
    mode->addItems({QStringLiteral("All"), QStringLiteral("Part")});
    grid->addWidget(
        newLabel(QStringLiteral("Convert Rows "), panel, QStringLiteral("lblConvertRows")), 0, 0);
    grid->addWidget(mode, 0, 1);
    grid->addWidget(newNumberEdit(panel, QStringLiteral("edtConvertRows")), 0, 2);
    grid->addWidget(newLabel(QStringLiteral("Skip Rows"), panel, QStringLiteral("lblSkipRows")), 0,
                    3, Qt::AlignRight);
    grid->addWidget(newNumberEdit(panel, QStringLiteral("edtSkipRows")), 0, 4);

    grid->addWidget(
        newLabel(QStringLiteral("Errors to allow"), panel, QStringLiteral("lblErrorsToAllow")), 1,
        0);
    grid->addWidget(newNumberEdit(panel, QStringLiteral("edtErrorsToAllow")), 1, 1);

    auto *logFile = new QLineEdit(panel);
    logFile->setObjectName(QStringLiteral("edtLogFile"));
    // The name is chosen with the button, never typed.
    logFile->setReadOnly(true);
    auto *choose = new QToolButton(panel);
    choose->setObjectName(QStringLiteral("btnLogFile"));
    choose->setText(QStringLiteral("..."));
    choose->setToolTip(QStringLiteral("Choose the log file"));
    grid->addWidget(newLabel(QStringLiteral("Log File"), panel, QStringLiteral("lblLogFile")), 2,
                    0);
    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(2);
    fileRow->addWidget(logFile, 1);
    fileRow->addWidget(choose);
    // The log file row spans columns 1 to 5. Stretch on column 5 takes the spare width, so the
    // number edits keep their size.
    grid->addLayout(fileRow, 2, 1, 1, 5);
    grid->setColumnStretch(5, 1);
    // A column span of -1 runs to the last column of the work layout.
    page->WorkLayout()->addWidget(panel, row, 0, 1, -1);
}

} // namespace

// Pages

TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget *parent) : TSummaryDlg(parent) {
    setObjectName(QStringLiteral("PreviewSummaryDlg"));
    QWidget *work = WorkPanel();
    // Preview label at row 2, grid at row 3 and run options at row 4; row 1's stretch takes the
    // spare height.
    WorkLayout()->addWidget(newLabel(QStringLiteral("Preview"), work, QStringLiteral("lblPreview")),
                            2, 0, 1, -1);
    auto *preview = new QTableWidget(work);
    preview->setObjectName(QStringLiteral("grdPreview"));
    preview->setFixedHeight(160);
    // The preview is read-only. Rows are fixed at the font height plus 6, e.g. 20 pixels for a
    // 14-pixel font.
    preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview->setWordWrap(false);
    preview->verticalHeader()->setDefaultSectionSize(preview->fontMetrics().height() + 6);
    preview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    preview->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    WorkLayout()->addWidget(preview, 3, 0, 1, -1);
    addRunOptions(this, 4);
    WorkLayout()->setRowStretch(1, 1);
}

TSimpleSummaryDlg::TSimpleSummaryDlg(QWidget *parent) : TSummaryDlg(parent) {
    setObjectName(QStringLiteral("SimpleSummaryDlg"));
    // Without a preview, the run options take row 2 directly.
    addRunOptions(this, 2);
    WorkLayout()->setRowStretch(1, 1);
}

// UI packages

void TConvertRowsSelectUIPackage::Attach(QWidget *form) {
    m_form = form;
    cbbConvertRows = Find<QComboBox>(form, QStringLiteral("cbbConvertRows"));
    edtConvertRows = Find<QSpinBox>(form, QStringLiteral("edtConvertRows"));
    edtSkipRows = Find<QSpinBox>(form, QStringLiteral("edtSkipRows"));
    // The label is optional, so forms without it still attach; ShowCounts tests it for null.
    lblSkipRows = FindOptional<QLabel>(form, QStringLiteral("lblSkipRows"));
}

void TConvertMiscUIPackage::Attach(QWidget *form) {
    m_form = form;
    edtErrorsToAllow = Find<QSpinBox>(form, QStringLiteral("edtErrorsToAllow"));
    edtLogFile = Find<QLineEdit>(form, QStringLiteral("edtLogFile"));
    // When the button is missing, LogFileChanged focuses the edit instead.
    btnLogFile = FindOptional<QToolButton>(form, QStringLiteral("btnLogFile"));
}

void TGridPreviewUIPackage::Attach(QWidget *form) {
    m_form = form;
    grdPreview = Find<QTableWidget>(form, QStringLiteral("grdPreview"));
}

// Views

TConvertRowsSelectView::TConvertRowsSelectView(TConvertRowsSelectUIPackage &package)
    : m_package(package) {
    // Set before the events are registered, so this first selection reports no change.
    m_package.cbbConvertRows->setCurrentIndex(0);
    ShowCounts(false);
    RegisterEvent(m_package.cbbConvertRows, &QComboBox::currentIndexChanged,
                  QStringLiteral("OnChange"), [this] {
                      // Any choice past "All" shows the counts.
                      ShowCounts(m_package.cbbConvertRows->currentIndex() > 0);
                      DoChange();
                  });
    RegisterEvent(m_package.edtConvertRows, &QSpinBox::valueChanged, QStringLiteral("OnChange"),
                  [this] { DoChange(); });
    RegisterEvent(m_package.edtSkipRows, &QSpinBox::valueChanged, QStringLiteral("OnChange"),
                  [this] { DoChange(); });
}

// The "Convert Rows" label stays visible; only the two counts and the skip label follow the
// choice.
void TConvertRowsSelectView::ShowCounts(bool visible) {
    m_package.edtConvertRows->setVisible(visible);
    m_package.edtSkipRows->setVisible(visible);
    if (m_package.lblSkipRows)
        m_package.lblSkipRows->setVisible(visible);
}

TConvertMiscView::TConvertMiscView(TConvertMiscUIPackage &package,
                                   std::function<void()> logFileChanged)
    : m_package(package) {
    RegisterEvent(m_package.edtErrorsToAllow, &QSpinBox::valueChanged, QStringLiteral("OnChange"),
                  [this] { DoChange(); });
    RegisterEvent(m_package.edtLogFile, &QLineEdit::textChanged, QStringLiteral("OnChange"),
                  [this, logFileChanged] {
                      // A null callback is allowed; the change is then only reported.
                      if (logFileChanged)
                          logFileChanged();
                      // Runs after logFileChanged, so a refused name has already been cleared when
                      // the change goes up.
                      DoChange();
                  });
    RegisterEvent(m_package.btnLogFile, &QToolButton::clicked, QStringLiteral("OnClick"),
                  [this] { ChooseLogFile(); });
}

void TConvertMiscView::ChooseLogFile() {
    // Starts from the current name. Cancelling returns an empty string, which leaves the name as
    // it was.
    const QString chosen = QFileDialog::getSaveFileName(
        m_package.edtLogFile->window(), QStringLiteral("Log File"), m_package.edtLogFile->text(),
        QStringLiteral("Log files (*.log);;All files (*)"), nullptr,
        QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty())
        m_package.edtLogFile->setText(chosen);
}

void TConvertMiscView::Tell(const QString &message, QWidget *focus) {
    Inform(message, focus);
}

// Controllers

void TConvertRowsSelectController::SetOptions(TDataConvertModel *options) {
    // SaveOptions and LoadOptions do nothing while m_rows or the view is null.
    m_rows = OptionsAs<TConvertRowsSelectOptions>(options);
    m_options = options;
}

void TConvertRowsSelectController::InitUI() {
    auto view =
        std::make_unique<TConvertRowsSelectView>(PackageAs<TConvertRowsSelectUIPackage>(m_package));
    m_rowsView = view.get();
    SetView(std::move(view));
}

void TConvertRowsSelectController::SaveOptions() {
    if (!m_rows || !m_rowsView)
        return;
    auto &package = m_rowsView->Package();
    // The combo text is stored as the type. "All" stores 0 whatever the edit holds; "Part" with
    // 500 in the edit stores 500. The skip count is stored in both cases.
    m_rows->LoadRowsType = package.cbbConvertRows->currentText();
    m_rows->LoadRows =
        m_rows->LoadRowsType == QLatin1String("All") ? 0 : package.edtConvertRows->value();
    m_rows->SkipRows = package.edtSkipRows->value();
}

void TConvertRowsSelectController::LoadOptions() {
    if (!m_rows || !m_rowsView)
        return;
    auto &package = m_rowsView->Package();
    // A stored type not in the combo leaves the current selection as it is.
    const int index = package.cbbConvertRows->findText(m_rows->LoadRowsType);
    if (index >= 0)
        package.cbbConvertRows->setCurrentIndex(index);
    // Visibility follows the options' IsPart, not the combo, so the counts match the loaded type.
    m_rowsView->ShowCounts(m_rows->IsPart());
    package.edtConvertRows->setValue(m_rows->LoadRows);
    package.edtSkipRows->setValue(m_rows->SkipRows);
}

void TConvertMiscController::SetOptions(TDataConvertModel *options) {
    m_misc = OptionsAs<TConvertMiscOptions>(options);
    m_options = options;
}

QString TConvertMiscController::DefaultLogFile() {
    // The name changes with the day, using the format yyyyMMdd.
    return DataFolder(QStringLiteral("Velmora")) +
           QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

bool TConvertMiscController::TryCreateLogFile(const QString &fileName, QString *reason) {
    QFile file(fileName);
    // Append: an existing log keeps its lines.
    if (!QFileInfo(fileName).isDir() && file.open(QIODevice::WriteOnly | QIODevice::Append))
        return true;
    if (reason)
        *reason =
            QFileInfo(fileName).isDir() ? QStringLiteral("it is a folder") : file.errorString();
    return false;
}

void TConvertMiscController::InitUI() {
    auto view = std::make_unique<TConvertMiscView>(PackageAs<TConvertMiscUIPackage>(m_package),
                                                   [this] { LogFileChanged(); });
    m_miscView = view.get();
    SetView(std::move(view));
    // Muted for the rest of InitUI, so filling in the defaults neither tries the log file nor
    // reports a change.
    TMutedView muted(m_miscView);
    m_miscView->Package().edtErrorsToAllow->setValue(m_misc ? m_misc->ErrorsToAllow : 0);
    QString logFile;
    // DefaultLogFile can throw when there is no data folder; the edit then starts empty.
    try {
        logFile = DefaultLogFile();
    } catch (const std::exception &) {
        // No data folder: the user chooses a log file or runs without one.
    }
    m_miscView->Package().edtLogFile->setText(logFile);
    // The default is written to the options as well, so a later LoadOptions shows the same name.
    if (m_misc)
        m_misc->LogFile = logFile;
}

void TConvertMiscController::LogFileChanged() {
    QLineEdit *edit = m_miscView->Package().edtLogFile;
    const QString name = edit->text();
    // A blank name is accepted without a try, which means running without a log.
    if (name.trimmed().isEmpty())
        return;
    QString reason;
    if (TryCreateLogFile(name, &reason))
        return;
    // Focus goes to the choose button when the form has one, otherwise to the edit.
    m_miscView->Tell(QStringLiteral("Can not create log file \"") + name + QStringLiteral("\": ") +
                         reason + QStringLiteral(", please select another file."),
                     m_miscView->Package().btnLogFile
                         ? static_cast<QWidget *>(m_miscView->Package().btnLogFile)
                         : edit);
    // Clearing is muted so it does not re-enter LogFileChanged. The caller's DoChange then reports
    // the cleared name.
    TMutedView muted(m_miscView);
    edit->clear();
}

void TConvertMiscController::SaveOptions() {
    if (!m_misc || !m_miscView)
        return;
    m_misc->ErrorsToAllow = m_miscView->Package().edtErrorsToAllow->value();
    m_misc->LogFile = m_miscView->Package().edtLogFile->text();
}

void TConvertMiscController::LoadOptions() {
    if (!m_misc || !m_miscView)
        return;
    m_miscView->Package().edtErrorsToAllow->setValue(m_misc->ErrorsToAllow);
    m_miscView->Package().edtLogFile->setText(m_misc->LogFile);
}

void TGridPreviewController::SetSourceDestOptions(TSourceOptions *source, TDestOptions *dest) {
    m_source = source;
    m_dest = dest;
}

void TGridPreviewController::InitUI() {
    m_grid = PackageAs<TGridPreviewUIPackage>(m_package).grdPreview;
}

void TGridPreviewController::LoadOptions() {
    // FillPreviewGrid sets the header to the source column names, so FillHeader must run after it
    // to replace them with target names.
    FillRows();
    FillHeader();
}

void TGridPreviewController::FillRows() {
    if (!m_grid || !m_source)
        return;
    FillPreviewGrid(m_grid, m_source->AllColumnNames, m_source->PreviewRows);
}

void TGridPreviewController::FillHeader() {
    if (!m_grid || !m_source || !m_dest)
        return;
    const QStringList &columns = m_source->AllColumnNames;
    const QStringList &targets = m_dest->DestFieldNames;
    const QStringList &names = m_source->SelectedColumnNames;
    const QList<int> &indexes = m_source->SelectedColumnIndexes;
    // With no selection by name or by index, every source column goes, and column k takes position
    // k.
    const bool everything = names.isEmpty() && indexes.isEmpty();
    QStringList headers;
    for (int k = 0; k < columns.size(); ++k) {
        // The position of source column k in the selection, parallel to the target fields.
        int position = -1;
        if (everything)
            position = k;
        else if (!names.isEmpty())
            position = int(names.indexOf(columns[k]));
        else
            position = int(indexes.indexOf(k));
        // Example: columns A, B, C with selected names [C, A] and targets [x, y]. A sits at
        // position 1 and gets y. B gets -1 and is hidden with an empty header. C sits at position
        // 0 and gets x. Only when there are as many targets as columns does target k label column
        // k directly.
        if (targets.size() == columns.size())
            headers.append(targets[k]);
        else
            headers.append(position >= 0 ? targets.value(position) : QString());
        // The grid can have fewer columns than the source names, e.g. before any rows were filled.
        if (k < m_grid->columnCount())
            m_grid->setColumnHidden(k, position < 0);
    }
    m_grid->setHorizontalHeaderLabels(headers);
    // Widens each column to its target name, up to the 200-pixel limit.
    for (int k = 0; k < headers.size() && k < m_grid->columnCount(); ++k)
        FitPreviewColumn(m_grid, k, headers[k]);
}

void TGridPreviewController::SelectColumn(int index) {
    // An index outside the grid's columns is ignored.
    if (!m_grid || index < 0 || index >= m_grid->columnCount())
        return;
    m_grid->selectColumn(index);
    // Scrolls only when there is a row to scroll to and the columns are wider than the viewport.
    if (m_grid->rowCount() > 0 &&
        m_grid->horizontalHeader()->length() > m_grid->viewport()->width())
        m_grid->scrollTo(m_grid->model()->index(0, index), QAbstractItemView::PositionAtCenter);
}

void RegisterSummaryPageClasses() {
    // These names must match the ones the session factory composes; pages are created without a
    // parent.
    RegisterWizardPage<TPreviewSummaryDlg>("PreviewSummaryDlg");
    RegisterWizardPage<TSimpleSummaryDlg>("SimpleSummaryDlg");
    RegisterWizardPart<TConvertRowsSelectUIPackage>("ConvertRowsSelectUIPackage");
    RegisterWizardPart<TConvertRowsSelectController>("ConvertRowsSelectController");
    RegisterWizardPart<TConvertMiscUIPackage>("ConvertMiscUIPackage");
    RegisterWizardPart<TConvertMiscController>("ConvertMiscController");
    RegisterWizardPart<TGridPreviewUIPackage>("GridPreviewUIPackage");
    RegisterWizardPart<TGridPreviewController>("GridPreviewController");
}

} // namespace velmora
