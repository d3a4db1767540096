// "Save Session": the session file name with OK, "Save && Make Batch File" and Cancel. The
// checks and the save are the saver's; a name that fails keeps the dialog open with the reason.
#pragma once

#include "session/files/SessionManager.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace velmora {

class TSessionSaver;

class TSessionSaveDlg : public QDialog {
    Q_OBJECT
public:
    // edtFileName starts with the session's file name.
    explicit TSessionSaveDlg(TSessionSaver &saver, QWidget *parent = nullptr);

    // Saves under the edit's name; closes with Accepted when the file was written, else shows
    // why, focuses the edit and stays open. makeBatchFile sets the saver's MakeBatchFile.
    void TrySave(bool makeBatchFile);
    // The standard file dialog with the session's filter and extension, into the edit.
    void Browse();

private:
    TSessionSaver &m_saver;
    QLabel *m_lblDescription;
    QLineEdit *m_edtFileName;
};

// The window layer's answers for the session manager: message boxes and TSessionSaveDlg.
class TSessionDialogPrompts : public TSessionPrompts {
public:
    bool Confirm(const QString &question) override;
    bool ExecSaveDialog(TSessionSaver &saver) override;
};

} // namespace velmora
