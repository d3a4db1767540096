/*
 * Builds the "Create Batch File" dialog and the creator entry points that open it. The constructor
 * shows each non-null logon with its password masked, then three file edits with browse buttons.
 * SetSessionFile, or a session picked through Browse, fills the log and batch names from the
 * session name. Ok and CreateAndScheduleTask both run Apply first, which copies the trimmed edits
 * into m_options, runs its Check and Write, and stops at the first failure. The dialog is
 * therefore accepted only after the files were written.
 */
#include "LogonBatchFileCreateDlg.h"

#include "LogonBatchFileCreator.h"
#include "TaskListForm.h"
#include "TaskScheduler.h"
#include "TextViewerDlg.h"
#include "base/Exception.h"
#include "db/DBLogonOption.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

const QString kCaption = QStringLiteral("Create Batch File");

// The browse filter for the batch file row, matched to the extension that BatchFileExtension gives
// on the same platform.
QString batchFilter() {
#ifdef Q_OS_WIN
    return QStringLiteral("Batch files (*.bat)");
#else
    return QStringLiteral("Shell scripts (*.sh)");
#endif
}

} // namespace

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg(TDBLogonOption *source, TDBLogonOption *dest,
                                                   QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("LogonBatchFileCreateDlg"));
    setWindowTitle(kCaption);
    setMinimumWidth(560);
    // The options keep the raw pointers, and Apply later reaches them through Check and Write, so
    // the logon options must outlive the dialog.
    m_options.SourceLogonOption = source;
    m_options.DestLogonOption = dest;

    auto *layout = new QVBoxLayout(this);
    if (source || dest) {
        auto *dbBox = new QGroupBox(QStringLiteral("Databases"), this);
        auto *dbGrid = new QGridLayout(dbBox);
        // Both sides share one row counter, so a missing source moves the target's two labels up
        // to rows 0 and 1.
        int row = 0;
        const struct {
            TDBLogonOption *option;
            const char *name, *suffix;
        } sides[] = {{source, "Source", " (Source DB)"}, {dest, "Target", " (Target DB)"}};
        for (const auto &side : sides) {
            // A null option leaves its side out; with both null the whole group box was already
            // skipped.
            if (!side.option)
                continue;
            auto *type = new QLabel(side.option->GetDBType() + QLatin1String(side.suffix), dbBox);
            type->setObjectName(QStringLiteral("lbl%1DB").arg(QLatin1String(side.name)));
            QFont bold = type->font();
            bold.setBold(true);
            type->setFont(bold);
            // The text is masked with the option's own password, so the password is not shown on
            // screen even though the label text can be selected.
            auto *params = new QLabel(
                MaskPassword(side.option->GetCmdLineParams().trimmed(), side.option->Password()),
                dbBox);
            params->setObjectName(QStringLiteral("lbl%1Logon").arg(QLatin1String(side.name)));
            params->setWordWrap(true);
            params->setTextInteractionFlags(Qt::TextSelectableByMouse);
            dbGrid->addWidget(type, row++, 0);
            dbGrid->addWidget(params, row++, 0);
        }
        layout->addWidget(dbBox);
    }

    auto *files = new QGridLayout;
    // Builds one row of label, edit and browse button. edit is a reference to a member pointer, so
    // the assignment below sets m_edtSessionFile, m_edtLogFile or m_edtBatchFile.
    auto addRow = [&](int row, const QString &caption, const QString &name, QLineEdit *&edit,
                      const QString &filter, const QString &suffix, bool save) {
        auto *label = new QLabel(caption, this);
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        label->setBuddy(edit);
        auto *browse = new QToolButton(this);
        browse->setText(QStringLiteral("..."));
        // Drops the "edt" prefix: "edtLogFile" gives "btnBrowseLogFile".
        browse->setObjectName(QStringLiteral("btnBrowse") + name.mid(3));
        // The pointer value is copied so the slot still holds it after addRow returns.
        QLineEdit *target = edit;
        connect(browse, &QToolButton::clicked, this,
                [this, target, filter, suffix, save] { Browse(target, filter, suffix, save); });
        files->addWidget(label, row, 0);
        files->addWidget(edit, row, 1);
        files->addWidget(browse, row, 2);
    };
    // Open mode with no default suffix: the session file must already exist.
    addRow(0, QStringLiteral("Session File"), QStringLiteral("edtSessionFile"), m_edtSessionFile,
           QStringLiteral("Session files (*.uld *.ulq *.uls *.ula)"), QString(), false);
    addRow(1, QStringLiteral("Log File"), QStringLiteral("edtLogFile"), m_edtLogFile,
           QStringLiteral("Log files (*.log)"), QStringLiteral("log"), true);
    addRow(2, QStringLiteral("Batch File"), QStringLiteral("edtBatchFile"), m_edtBatchFile,
           batchFilter(), BatchFileExtension(), true);
    layout->addLayout(files);
    layout->addStretch(1);

    auto *btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    auto *btnSchedule = new QPushButton(QStringLiteral("Create && Schedule Task"), this);
    btnSchedule->setObjectName(QStringLiteral("btnSchedule"));
    auto *btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TLogonBatchFileCreateDlg::Ok);
    connect(btnSchedule, &QPushButton::clicked, this,
            &TLogonBatchFileCreateDlg::CreateAndScheduleTask);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnSchedule);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
}

void TLogonBatchFileCreateDlg::SetSessionFile(const QString &sessionFile) {
    m_edtSessionFile->setText(sessionFile);
    // log and batch start empty. On a refused name the warning shows DeriveNames' message, and the
    // edits get whatever it left in them.
    QString log, batch, message;
    if (!TBatchOptions::DeriveNames(sessionFile, log, batch, message))
        QMessageBox::warning(this, kCaption, message);
    m_edtLogFile->setText(log);
    m_edtBatchFile->setText(batch);
}

void TLogonBatchFileCreateDlg::Browse(QLineEdit *edit, const QString &filter, const QString &suffix,
                                      bool save) {
    // Starts at the edit's current text. Save mode accepts a new name and adds the default suffix
    // when none is typed; open mode needs an existing file.
    QFileDialog dialog(this, QString(), edit->text(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        edit->setText(dialog.selectedFiles().constFirst());
        // Names are derived only when both the log and batch edits are empty, so names the user
        // typed are kept when a session is picked afterwards.
        if (edit == m_edtSessionFile && m_edtLogFile->text().isEmpty() &&
            m_edtBatchFile->text().isEmpty())
            SetSessionFile(edit->text());
    }
}

bool TLogonBatchFileCreateDlg::Apply() {
    // Trimmed text goes into the options before Check, so blanks around a name do not count as
    // part of it.
    m_options.SessionFileName = m_edtSessionFile->text().trimmed();
    m_options.LogFileName = m_edtLogFile->text().trimmed();
    m_options.BatchFileName = m_edtBatchFile->text().trimmed();
    // Check runs before Write, so nothing is written when a name is missing or clashes.
    if (!m_options.Check()) {
        QMessageBox::warning(this, kCaption, m_options.CheckMessage);
        return false;
    }
    try {
        m_options.Write();
    } catch (const std::exception &e) {
        QMessageBox::critical(this, kCaption, exceptionMessage(e));
        return false;
    }
    return true;
}

void TLogonBatchFileCreateDlg::Ok() {
    if (!Apply())
        return;
    QMessageBox::information(this, kCaption,
                             QStringLiteral("File ") + m_options.BatchFileName +
                                 QStringLiteral(" Created."));
    // The viewer opens the batch file just written; the dialog closes only after the viewer does.
    TTextViewerDlg viewer(m_options.BatchFileName, this);
    viewer.exec();
    accept();
}

void TLogonBatchFileCreateDlg::CreateAndScheduleTask() {
    if (!Apply())
        return;
    TCronTaskScheduler scheduler;
    TTaskListForm list(scheduler, this);
    // The task list gets the absolute path, so a relative name typed in the edit does not depend
    // on the directory the task starts in.
    list.ExecForApplication(QFileInfo(m_options.BatchFileName).absoluteFilePath());
    accept();
}

// Accepted only through Ok or CreateAndScheduleTask, each after a successful Apply; Cancel or
// closing the window answers false.
bool TLogonBatchFileCreator::Show(QWidget *parent) const {
    TLogonBatchFileCreateDlg dialog(m_source, m_dest, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool TLogonBatchFileCreator::ShowForSession(const QString &sessionFile, QWidget *parent) const {
    TLogonBatchFileCreateDlg dialog(m_source, m_dest, parent);
    // The names are filled before exec, so the dialog opens with them, and any warning about a
    // clashing name shows first.
    dialog.SetSessionFile(sessionFile);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace velmora
