// The properties of one task: "Task" (program, parameters, folder, comment, enabled) and
// "Schedule" (the trigger). It edits a copy; the caller saves it.
#pragma once

#include "TaskScheduler.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace velmora {

class TTriggerEditor;

class TPropsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPropsDlg(const TScheduledTask &task, QWidget *parent = nullptr);
    // The task with the dialog's values.
    TScheduledTask Task() const;

private:
    TScheduledTask m_task;
    QLineEdit *m_edtApplication;
    QLineEdit *m_edtParameters;
    QLineEdit *m_edtWorkingDir;
    QLineEdit *m_edtComment;
    QCheckBox *m_chkEnabled;
    TTriggerEditor *m_trigger;
};

} // namespace velmora
