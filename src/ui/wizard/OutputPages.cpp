/*
 * Builds the wizard's run pages, finds their widgets again by object name, and drives one
 * conversion session from them. The page constructors name each label, bar and output box, and the
 * Attach methods look those names up. InitUI hands the found widgets to the progress outputer.
 * Execute checks both database logons, resets the outputer, runs the executor and then sets the
 * final status. The multi-item variant adds a batch progress block and reports per-item progress
 * either into the item grid, when the form has one, or into those batch widgets.
 */
#include "OutputPages.h"

#include "WizardClassInit.h"
#include "db/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "engine/convert/SessionExecutor.h"
#include "engine/output/ProgressBatchOutputer.h"
#include "session/ConvertSession.h"
#include "session/ConvertTypeOptions.h"
#include "session/dest/ConvertMiscOptions.h"
#include "ui/progress/GUIProgressMonitor.h"
#include "ui/progress/GridBatchOutputer.h"
#include "ui/progress/ProgressConvertOutputer.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>

namespace velmora {

namespace {

// The object name is what the packages' Attach methods search for, so it must match the name they
// use.
QLabel *wrappedLabel(const char *name, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

// The bar hides its own text because the percentage is shown in a separate label beside it.
QProgressBar *progressBar(const char *name, QWidget *parent) {
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setTextVisible(false);
    return bar;
}

} // namespace

// Pages

TOutputDlg::TOutputDlg(QWidget *parent) : TConvertDlg(parent) {
    setObjectName(QStringLiteral("OutputDlg"));
    QWidget *work = WorkPanel();
    QGridLayout *grid = WorkLayout();
    auto *notify = wrappedLabel("lblNotify", work);
    notify->setFixedHeight(40);
    notify->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *percent = new QLabel(work);
    percent->setObjectName(QStringLiteral("lblPercent"));
    percent->setMinimumWidth(40);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(notify, 0, 0, 1, 2);
    grid->addWidget(progressBar("pbConvert", work), 1, 0);
    grid->addWidget(percent, 1, 1);
    grid->addWidget(wrappedLabel("lblMessage", work), 2, 0, 1, 2);
    // Rows 0 to 2 are taken, and subclasses append their widgets from m_nextRow. The output box
    // sits at rows 10 and 11 so that appended rows stay above it.
    m_nextRow = 3;
    auto *outputLabel = new QLabel(QStringLiteral("Output"), work);
    auto *output = new QPlainTextEdit(work);
    output->setObjectName(QStringLiteral("memOutput"));
    output->setReadOnly(true);
    output->setLineWrapMode(QPlainTextEdit::NoWrap);
    grid->addWidget(outputLabel, 10, 0, 1, 2);
    grid->addWidget(output, 11, 0, 1, 2);
    // Only the output row stretches, so it takes all the spare height and the progress rows keep
    // their natural size.
    grid->setRowStretch(11, 1);
    CreateRunButtons();
}

TOutputAllDlg::TOutputAllDlg(QWidget *parent) : TOutputDlg(parent) {
    setObjectName(QStringLiteral("OutputAllDlg"));
    QWidget *work = WorkPanel();
    QGridLayout *grid = WorkLayout();
    auto *percent = new QLabel(work);
    percent->setObjectName(QStringLiteral("lblBatchPercent"));
    percent->setMinimumWidth(40);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The batch block goes directly under the single-run block, in rows 3 to 5.
    grid->addWidget(wrappedLabel("lblBatchNotify", work), m_nextRow, 0, 1, 2);
    grid->addWidget(progressBar("pbBatch", work), m_nextRow + 1, 0);
    grid->addWidget(percent, m_nextRow + 1, 1);
    grid->addWidget(wrappedLabel("lblBatchMessage", work), m_nextRow + 2, 0, 1, 2);
    // Advancing the row keeps any further additions below the batch block, which still stay under
    // the output rows at 10.
    m_nextRow += 3;
}

// Packages

void TConvertExecuteUIPackage::Attach(QWidget *form) {
    m_form = form;
    Bar = FindOptional<QProgressBar>(form, QStringLiteral("pbConvert"));
    Message = FindOptional<QLabel>(form, QStringLiteral("lblMessage"));
    Output = FindOptional<QPlainTextEdit>(form, QStringLiteral("memOutput"));
    Percent = FindOptional<QLabel>(form, QStringLiteral("lblPercent"));
    Notify = FindOptional<QLabel>(form, QStringLiteral("lblNotify"));
}

void TNItemConvertExecuteUIPackage::Attach(QWidget *form) {
    TConvertExecuteUIPackage::Attach(form);
    BatchBar = FindOptional<QProgressBar>(form, QStringLiteral("pbBatch"));
    BatchMessage = FindOptional<QLabel>(form, QStringLiteral("lblBatchMessage"));
    BatchPercent = FindOptional<QLabel>(form, QStringLiteral("lblBatchPercent"));
    BatchNotify = FindOptional<QLabel>(form, QStringLiteral("lblBatchNotify"));
    // "grdTables" is the item grid's name on the map page. Whether it is found decides which batch
    // outputer InitUI creates.
    Items = FindOptional<QTableWidget>(form, QStringLiteral("grdTables"));
}

// Controllers

TConvertSessionExecuteController::TConvertSessionExecuteController()
    : m_outputer(std::make_unique<TProgressConvertOutputer>()),
      m_executor(std::make_unique<TConvertSessionExecutor>()) {
    // The executor reports through the outputer that this controller owns, so the outputer must
    // outlive every run.
    m_executor->SetOutputer(m_outputer.get());
}

TConvertSessionExecuteController::~TConvertSessionExecuteController() = default;

void TConvertSessionExecuteController::InitUI() {
    // If the package is not a run package, the outputer is left unattached and runs show nothing.
    auto *package = dynamic_cast<TConvertExecuteUIPackage *>(m_package);
    if (!package)
        return;
    m_outputer->Attach(package->Bar, package->Message, package->Output, package->Percent,
                       package->Notify);
}

// Returns false without running when there is no session, or when either database side has no
// factory, no logon, or cannot connect.
bool TConvertSessionExecuteController::Execute() {
    if (!m_session)
        return false;
    QWidget *page = m_package ? m_package->Form() : nullptr;
    auto showError = [page](const QString &message) {
        QMessageBox::warning(page, QApplication::applicationDisplayName(), message);
    };
    // Each side is asked in turn; a side that cannot be reached runs nothing.
    for (TDBObjectFactory *side :
         {DBGlobalStore::SourceDBObjectFactory, DBGlobalStore::DestDBObjectFactory}) {
        if (!side || !side->Logon() || !side->Logon()->EnsureConnected(showError)) {
            // The logon hint is shown only when a factory or logon is missing. A failed connection
            // is reported through the showError callback passed to EnsureConnected.
            if (!side || !side->Logon())
                showError(QStringLiteral("Please logon to both databases first."));
            return false;
        }
    }
    // The title is saved here because Stop changes the application display name. It is restored
    // right after the run.
    m_title = QApplication::applicationDisplayName();
    m_outputer->Clear();
    m_outputer->SetLogFile(m_session->MiscOptions().LogFile);
    m_outputer->Monitor().Reset();
    m_outputer->Monitor().ShowStatus(QStringLiteral("Converting..."));
    m_executor->SetSession(m_session);
    m_executor->SetBatchOutputer(BatchOutputer());
    // The flag is cleared before each run so that only a Stop during this run can mark it stopped.
    m_stopped = false;
    const bool ran = m_executor->Execute();
    QApplication::setApplicationDisplayName(m_title);
    // The status says how the run ended unless the run put its own reason there.
    auto *package = dynamic_cast<TConvertExecuteUIPackage *>(m_package);
    // Example: after a stopped run the label still reads "Converting..." and becomes "Stopped",
    // even if the run also returned false. Any other text is left in place.
    if (package && package->Notify && package->Notify->text() == QLatin1String("Converting..."))
        package->Notify->setText(m_stopped ? QStringLiteral("Stopped")
                                 : ran     ? QStringLiteral("Finished")
                                           : QStringLiteral("Failed"));
    return ran;
}

void TConvertSessionExecuteController::Stop() {
    // The flag is set before the executor stops so that Execute's final status reads "Stopped".
    m_stopped = true;
    m_executor->Stop();
    QApplication::setApplicationDisplayName(QStringLiteral("VelmoraConvert Stop"));
}

TNItemConvertSessionExecuteController::~TNItemConvertSessionExecuteController() = default;

void TNItemConvertSessionExecuteController::InitUI() {
    TConvertSessionExecuteController::InitUI();
    auto *package = dynamic_cast<TNItemConvertExecuteUIPackage *>(m_package);
    if (!package)
        return;
    // The grid outputer writes into the same column positions the package holds for source,
    // destination, result and row count.
    if (package->Items) {
        auto grid = std::make_unique<TGridBatchOutputer>();
        grid->SourceColumn = package->SourceColumn;
        grid->DestColumn = package->DestColumn;
        grid->StatusColumn = package->ResultColumn;
        grid->CountColumn = package->RowsColumn;
        grid->AttachGrid(package->Items);
        m_batch = std::move(grid);
    } else {
        // Without a session the type falls back to "TableSet", which only picks the word used for
        // items in the batch messages.
        const QString sourceType =
            m_session ? m_session->ConvertTypeOptions().SourceType : QStringLiteral("TableSet");
        m_batch = NewGUIProgressBatchOutputer(package->BatchBar, package->BatchMessage,
                                              ItemsWord(sourceType), package->BatchPercent,
                                              package->BatchNotify);
    }
}

// These registration names match the object names the page constructors set, such as "OutputDlg".
void RegisterOutputPageClasses() {
    RegisterWizardPage<TOutputDlg>("OutputDlg");
    RegisterWizardPage<TOutputAllDlg>("OutputAllDlg");
    RegisterWizardPart<TConvertExecuteUIPackage>("ConvertExecuteUIPackage");
    RegisterWizardPart<TNItemConvertExecuteUIPackage>("NItemConvertExecuteUIPackage");
    RegisterWizardPart<TConvertSessionExecuteController>("ConvertSessionExecuteController");
    RegisterWizardPart<TNItemConvertSessionExecuteController>(
        "NItemConvertSessionExecuteController");
}

} // namespace velmora
