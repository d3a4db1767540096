/*
 * Builds the "Save Session" dialog and the prompts the session manager calls on the window layer.
 * The constructor lays out the saver's description, the file name edit with a browse button, and
 * three buttons; OK and "Save && Make Batch File" both go through TrySave and differ only in the
 * flag they pass. TrySave leaves the checks and the writing to the saver and only reacts to its
 * result, either closing the dialog or keeping it open. TSessionDialogPrompts parents its message
 * box and this dialog on the active window.
 */
#include "SessionSaveDlg.h"

#include "session/TaskSession.h"
#include "session/files/SessionSaver.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// "Text(*.uld)|*.uld|..." as the file dialog's name filters.
QStringList NameFilters(const QString &filter) {
    // Keeps the even entries, which are the display parts: "Text(*.uld)|*.uld|All(*.*)|*.*" gives
    // "Text(*.uld)" and "All(*.*)". The i + 1 bound drops a last caption that has no pattern after
    // it.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i];
    return filters;
}

} // namespace

TSessionSaveDlg::TSessionSaveDlg(TSessionSaver &saver, QWidget *parent)
    : QDialog(parent), m_saver(saver) {
    setObjectName(QStringLiteral("SessionSaveDlg"));
    setWindowTitle(QStringLiteral("Save Session"));
    setMinimumWidth(520);

    m_lblDescription = new QLabel(saver.Description(), this);
    m_lblDescription->setObjectName(QStringLiteral("lblDescription"));
    m_lblDescription->setWordWrap(true);

    auto *lblFile = new QLabel(QStringLiteral("Session File"), this);
    lblFile->setObjectName(QStringLiteral("lblSessionFile"));
    m_edtFileName = new QLineEdit(saver.Session().FileName, this);
    m_edtFileName->setObjectName(QStringLiteral("edtFileName"));
    lblFile->setBuddy(m_edtFileName);
    auto *btnBrowse = new QToolButton(this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setText(QStringLiteral("..."));
    connect(btnBrowse, &QToolButton::clicked, this, &TSessionSaveDlg::Browse);

    auto *btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    auto *btnBatch = new QPushButton(QStringLiteral("Save && Make Batch File"), this);
    btnBatch->setObjectName(QStringLiteral("btnSaveAndMakeBatch"));
    auto *btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, [this] { TrySave(false); });
    connect(btnBatch, &QPushButton::clicked, this, [this] { TrySave(true); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(lblFile);
    fileRow->addWidget(m_edtFileName, 1);
    fileRow->addWidget(btnBrowse);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnBatch);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lblDescription);
    layout->addLayout(fileRow);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void TSessionSaveDlg::TrySave(bool makeBatchFile) {
    const TSessionSaveResult result = m_saver.Save(m_edtFileName->text());
    // The saver's returned name replaces the edit's text even when the save fails, so the user
    // sees and retries the name the saver reported.
    m_edtFileName->setText(result.FileName);
    if (!result.Ok) {
        QMessageBox::warning(this, QStringLiteral("Velmora"), result.Message);
        m_edtFileName->setFocus();
        return;
    }
    // The flag is set only after a successful save, so a failed attempt leaves the saver's
    // MakeBatchFile as it was.
    m_saver.MakeBatchFile = makeBatchFile;
    accept();
}

void TSessionSaveDlg::Browse() {
    const TTaskSession &session = m_saver.Session();
    QFileDialog dialog(this, QStringLiteral("Session File"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(NameFilters(session.Filter));
    dialog.setDefaultSuffix(session.DefaultExt);
    // Preselects the current name so the dialog opens on it; an empty edit leaves the dialog at
    // its own default place.
    if (!m_edtFileName->text().isEmpty())
        dialog.selectFile(m_edtFileName->text());
    // Cancel or an empty selection leaves the edit unchanged.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_edtFileName->setText(dialog.selectedFiles().constFirst());
}

bool TSessionDialogPrompts::Confirm(const QString &question) {
    // Only Yes gives true; No or closing the box gives false.
    return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Confirm"), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TSessionDialogPrompts::ExecSaveDialog(TSessionSaver &saver) {
    // Modal; Accepted comes only from TrySave after a successful save, while Cancel rejects, so
    // false means nothing was saved through this dialog.
    TSessionSaveDlg dialog(saver, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

} // namespace velmora
