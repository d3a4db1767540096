// "Scheduled task wizard": program and parameters, task name and schedule kind, the schedule's
// details, the account and a summary; "&Finish" saves the task through the scheduler.
#pragma once

#include "TaskScheduler.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace velmora {

class TTriggerEditor;

class TNewTaskWizard : public QDialog {
    Q_OBJECT
public:
    enum Page { pgCustomData, pgTaskName, pgTriggerDetails, pgAccountInfo, pgFinish };
    static QStringList PageNames(); // "Custom Data", "Task Name", ...

    // application: the program to run; the program's own executable when empty.
    TNewTaskWizard(TTaskScheduler &scheduler, const QString &application = QString(),
                   QWidget *parent = nullptr);

    int CurrentPage() const;
    // Leaves the current page when its values are complete ("&Finish" on the last page saves
    // and closes); false with the page kept otherwise.
    bool Next();
    void Back();
    // The task as the pages describe it so far.
    TScheduledTask Task() const;

private:
    void ShowPage(int page);
    bool LeaveTaskName();
    void Advanced();

    TTaskScheduler &m_scheduler;
    TScheduledTask m_task; // what the pages and the advanced properties set
    QLabel *m_lblPageTitle;
    QStackedWidget *m_pages;
    QLineEdit *m_edtApplication;
    QLineEdit *m_edtParameters;
    QLineEdit *m_edtWorkingDir;
    QLineEdit *m_edtComment;
    QLineEdit *m_edtTaskName;
    QListWidget *m_lstSchedule;
    TTriggerEditor *m_trigger;
    QLineEdit *m_edtUserName;
    QLabel *m_lblSummary;
    QPushButton *m_btnBack;
    QPushButton *m_btnNext;
    QPushButton *m_btnAdvanced;
};

} // namespace velmora
