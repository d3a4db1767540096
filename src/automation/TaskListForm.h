// "Task Scheduler": the scheduled tasks with their schedule, next and last run, status and
// creator; new task, run now, properties, delete, refresh.
#pragma once

#include "TaskScheduler.h"

#include <QDialog>

class QAction;
class QLabel;
class QTreeWidget;

namespace velmora {

class TTaskListForm : public QDialog {
    Q_OBJECT
public:
    explicit TTaskListForm(TTaskScheduler &scheduler, QWidget *parent = nullptr);

    // Opens the window and, at once, the wizard for a new task that runs application.
    int ExecForApplication(const QString &application);

    QTreeWidget *List() const { return m_list; }
    // The flows behind the actions; each acts on the selected rows.
    void Refresh();
    void NewTask(const QString &application = QString());
    void RunSelected();
    void ShowProperties();
    void DeleteSelected();

    // The "Next Run Time" and "Last Run Time" text: the time, or "Never".
    static QString RunTimeText(const QDateTime &time);

private:
    QList<TScheduledTask> SelectedTasks() const;
    void UpdateActions();
    QAction *AddAction(const QString &name, const QString &caption, void (TTaskListForm::*run)());

    TTaskScheduler &m_scheduler;
    QList<TScheduledTask> m_tasks;
    QLabel *m_lblTitle;
    QTreeWidget *m_list;
    QAction *m_actRun;
    QAction *m_actProperties;
    QAction *m_actDelete;
};

} // namespace velmora
