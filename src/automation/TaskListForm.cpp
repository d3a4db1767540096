/*
 * Shows the scheduler's tasks in a six-column list and runs the toolbar and context-menu actions
 * on them. Refresh reads every task from the scheduler into m_tasks and builds the rows in the
 * same order, so a row index is also an index into m_tasks, which SelectedTasks relies on. Each
 * action that runs or changes tasks ends with Refresh. Refresh re-reads the scheduler and, through
 * UpdateActions, sets which actions are enabled for the current selection.
 */
#include "TaskListForm.h"

#include "NewTaskWizard.h"
#include "PropsDlg.h"

#include <QAction>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {
// Window title and the title of every message box this form shows.
const QString kCaption = QStringLiteral("Task Scheduler");
} // namespace

TTaskListForm::TTaskListForm(TTaskScheduler &scheduler, QWidget *parent)
    : QDialog(parent), m_scheduler(scheduler) {
    setObjectName(QStringLiteral("TaskListForm"));
    setWindowTitle(kCaption);
    resize(820, 300);

    m_lblTitle = new QLabel(this);
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    m_lblTitle->setFrameShape(QFrame::StyledPanel);
    m_lblTitle->setAutoFillBackground(true);
    QFont bold = m_lblTitle->font();
    bold.setBold(true);
    m_lblTitle->setFont(bold);
    // The framed, bold title gets eight pixels more height than its text needs.
    m_lblTitle->setMinimumHeight(m_lblTitle->sizeHint().height() + 8);

    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("tbTasks"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // New Task is connected by hand with a lambda because NewTask takes an argument and AddAction
    // accepts only methods without one; Close likewise goes to QDialog::accept.
    QAction *actNew = AddAction(QStringLiteral("actNewTask"), QStringLiteral("New Task"), nullptr);
    connect(actNew, &QAction::triggered, this, [this] { NewTask(); });
    m_actRun =
        AddAction(QStringLiteral("actRun"), QStringLiteral("Run"), &TTaskListForm::RunSelected);
    m_actProperties = AddAction(QStringLiteral("actProperties"), QStringLiteral("Properties"),
                                &TTaskListForm::ShowProperties);
    m_actDelete = AddAction(QStringLiteral("actDelete"), QStringLiteral("Delete"),
                            &TTaskListForm::DeleteSelected);
    QAction *actRefresh =
        AddAction(QStringLiteral("actRefresh"), QStringLiteral("Refresh"), &TTaskListForm::Refresh);
    QAction *actClose = AddAction(QStringLiteral("actClose"), QStringLiteral("Close"), nullptr);
    connect(actClose, &QAction::triggered, this, &QDialog::accept);
    // Close is added apart from these, after a separator.
    for (QAction *a : {actNew, m_actRun, m_actProperties, m_actDelete, actRefresh})
        toolBar->addAction(a);
    toolBar->addSeparator();
    toolBar->addAction(actClose);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvTasks"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Schedule"),
                             QStringLiteral("Next Run Time"), QStringLiteral("Last Run Time"),
                             QStringLiteral("Status"), QStringLiteral("Creator")});
    // With the custom policy the list emits customContextMenuRequested, handled below, instead of
    // showing a default menu.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TTaskListForm::UpdateActions);
    // ShowProperties itself ignores anything but exactly one selected row, so a double-click
    // during a multiple selection does nothing.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { ShowProperties(); });
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this, actNew, actRefresh](const QPoint &pos) {
                QMenu menu(this);
                // Over a row the menu offers the actions for selected tasks; over empty space it
                // offers only New Task and Refresh.
                if (m_list->itemAt(pos)) {
                    menu.addAction(m_actRun);
                    menu.addAction(m_actDelete);
                    menu.addSeparator();
                    menu.addAction(m_actProperties);
                } else {
                    menu.addAction(actNew);
                    menu.addAction(actRefresh);
                }
                // pos is in viewport coordinates, so it is mapped from the viewport to the screen
                // for the popup.
                menu.exec(m_list->viewport()->mapToGlobal(pos));
            });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lblTitle);
    layout->addWidget(toolBar);
    layout->addWidget(m_list, 1);
    // The first fill also sets the initial enabled state of Run, Properties and Delete.
    Refresh();
}

QAction *TTaskListForm::AddAction(const QString &name, const QString &caption,
                                  void (TTaskListForm::*run)()) {
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    // With a null run the action is only created, and the caller connects it.
    if (run)
        connect(action, &QAction::triggered, this, run);
    // The action is registered on the dialog and also returned, for the toolbar and the menus.
    addAction(action);
    return action;
}

QString TTaskListForm::RunTimeText(const QDateTime &time) {
    // An invalid time, such as no next run or no recorded run, reads "Never".
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                          : QStringLiteral("Never");
}

void TTaskListForm::Refresh() {
    m_list->clear();
    m_tasks.clear();
    m_lblTitle->setText(QStringLiteral(" Scheduled tasks on %1").arg(m_scheduler.TargetComputer()));
    // On a read failure the error is shown and the list stays empty, with m_tasks cleared above,
    // so rows and m_tasks still match.
    try {
        m_tasks = m_scheduler.Tasks();
    } catch (const std::exception &e) {
        QMessageBox::critical(this, kCaption, exceptionMessage(e));
    }
    const QDateTime now = QDateTime::currentDateTime();
    QFileIconProvider icons;
    // Rows are appended in m_tasks order; SelectedTasks maps a selected row back to its task by
    // this index.
    for (const TScheduledTask &task : m_tasks) {
        auto *item = new QTreeWidgetItem(m_list, {task.Name, TriggerString(task.Trigger),
                                                  RunTimeText(NextRunTime(task.Trigger, now)),
                                                  RunTimeText(task.LastRun),
                                                  StatusText(TaskStatus(task, now)), task.Creator});
        const QFileInfo application(task.Application);
        // A program path that does not exist on this machine gets the generic file icon.
        item->setIcon(0, application.exists() ? icons.icon(application)
                                              : icons.icon(QFileIconProvider::File));
    }
    for (int c = 0; c < m_list->columnCount(); ++c)
        m_list->resizeColumnToContents(c);
    UpdateActions();
}

void TTaskListForm::UpdateActions() {
    // Run and Delete work on any selection, Properties only on one row; with two rows selected,
    // Properties is disabled.
    const int selected = int(m_list->selectedItems().size());
    m_actRun->setEnabled(selected > 0);
    m_actDelete->setEnabled(selected > 0);
    m_actProperties->setEnabled(selected == 1);
}

QList<TScheduledTask> TTaskListForm::SelectedTasks() const {
    QList<TScheduledTask> tasks;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (m_list->topLevelItem(row)->isSelected() && row < m_tasks.size())
            tasks.append(m_tasks[row]);
    return tasks;
}

int TTaskListForm::ExecForApplication(const QString &application) {
    // The zero-delay timer fires only once exec below has started the dialog's event loop, so the
    // list window is shown first and the wizard opens over it.
    QTimer::singleShot(0, this, [this, application] { NewTask(application); });
    return exec();
}

void TTaskListForm::NewTask(const QString &application) {
    TNewTaskWizard wizard(m_scheduler, application, this);
    // Only an accepted wizard reloads the list.
    if (wizard.exec() == QDialog::Accepted)
        Refresh();
}

void TTaskListForm::RunSelected() {
    QStringList failures;
    // A task that fails to start does not stop the others; every message is collected and shown
    // together afterwards.
    for (const TScheduledTask &task : SelectedTasks()) {
        try {
            m_scheduler.RunNow(task);
        } catch (const std::exception &e) {
            failures << exceptionMessage(e);
        }
    }
    if (!failures.isEmpty())
        QMessageBox::critical(this, kCaption, failures.join(QLatin1Char('\n')));
    // Refresh picks up the run stamps RunNow wrote, so Last Run Time changes.
    Refresh();
}

void TTaskListForm::ShowProperties() {
    const QList<TScheduledTask> selected = SelectedTasks();
    if (selected.size() != 1)
        return;
    // The dialog edits a copy; nothing reaches the scheduler unless the dialog is accepted and
    // Save succeeds.
    TPropsDlg props(selected.constFirst(), this);
    if (props.exec() == QDialog::Accepted) {
        try {
            m_scheduler.Save(props.Task());
        } catch (const std::exception &e) {
            QMessageBox::critical(this, kCaption, exceptionMessage(e));
        }
    }
    // Runs after a cancel and after a failed save as well.
    Refresh();
}

void TTaskListForm::DeleteSelected() {
    const QList<TScheduledTask> selected = SelectedTasks();
    // With no selection, or any answer but Yes, nothing is deleted.
    if (selected.isEmpty() ||
        QMessageBox::warning(
            this, kCaption, QStringLiteral("Are you sure you want to delete the selected task(s)?"),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // From the last row to the first; a task that cannot be deleted is listed afterwards.
    QStringList failures;
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        try {
            m_scheduler.Delete(it->Name);
        } catch (const std::exception &e) {
            failures << it->Name + QStringLiteral(": ") + exceptionMessage(e);
        }
    }
    // The list is refreshed before the failures are shown, so the message appears over the updated
    // list.
    Refresh();
    if (!failures.isEmpty())
        QMessageBox::critical(this, kCaption,
                              QStringLiteral("These tasks could not be deleted:\n") +
                                  failures.join(QLatin1Char('\n')));
}

} // namespace velmora
