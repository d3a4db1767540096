// "Create Batch File": the two logons (passwords masked), the session, log and batch file names,
// and OK, "Create && Schedule Task" and Cancel. The checks and the writing are the options'.
#pragma once

#include "BatchOptions.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace velmora {

class TLogonBatchFileCreateDlg : public QDialog {
    Q_OBJECT
public:
    // The logon options may be null (that side is left out).
    TLogonBatchFileCreateDlg(TDBLogonOption *source, TDBLogonOption *dest,
                             QWidget *parent = nullptr);

    // Sets the session file and the names made from it; a name that would be the session file
    // itself is refused with a message and the two edits stay empty.
    void SetSessionFile(const QString &sessionFile);
    TLogonBatchOptions &Options() { return m_options; }

    // The edits into the options, the check and the write; a failure is shown and answers
    // false with the dialog still open.
    bool Apply();
    // OK: Apply, "File ... Created.", the script in the text viewer, close.
    void Ok();
    // Apply, then the task list with a new task preset to run the batch file, then close.
    void CreateAndScheduleTask();

private:
    void Browse(QLineEdit *edit, const QString &filter, const QString &suffix, bool save);

    TLogonBatchOptions m_options;
    QLineEdit *m_edtSessionFile;
    QLineEdit *m_edtLogFile;
    QLineEdit *m_edtBatchFile;
};

} // namespace velmora
