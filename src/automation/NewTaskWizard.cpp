/*
 * Builds a five-page wizard that collects a scheduled task and saves it through the TTaskScheduler
 * it was given. The pages are added to a stacked widget in the order of the Page enum, so a page
 * index and its enum value are the same number, and PageNames gives each title. Next checks the
 * current page before moving on. Task() assembles the task fresh each time from the edits, the
 * trigger editor and m_task, which holds what no edit shows, such as Creator and Enabled. Advanced
 * opens TPropsDlg on that task and writes its result back into the pages.
 */
#include "NewTaskWizard.h"

#include "PropsDlg.h"
#include "TriggerEditor.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

const QString kCaption = QStringLiteral("Scheduled task wizard");

// Empty when no application object exists, since applicationFilePath needs one; Task() keeps an
// empty program from matching this.
QString ownExecutable() {
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

// A word-wrapped label for the explanatory lines on the pages.
QLabel *note(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Index-aligned with the Page enum, so entry pgFinish is "Finish"; ShowPage reads titles by page
// number.
QStringList TNewTaskWizard::PageNames() {
    return {QStringLiteral("Custom Data"), QStringLiteral("Task Name"),
            QStringLiteral("Trigger Details"), QStringLiteral("Account Info"),
            QStringLiteral("Finish")};
}

TNewTaskWizard::TNewTaskWizard(TTaskScheduler &scheduler, const QString &application,
                               QWidget *parent)
    : QDialog(parent), m_scheduler(scheduler) {
    setObjectName(QStringLiteral("NewTaskWizard"));
    setWindowTitle(kCaption);
    resize(520, 380);
    // An empty application falls back to this program's own executable.
    m_task.Application = application.isEmpty() ? ownExecutable() : application;
    m_task.Creator = CurrentUserName();

    m_lblPageTitle = new QLabel(this);
    m_lblPageTitle->setObjectName(QStringLiteral("lblPageTitle"));
    QFont title = m_lblPageTitle->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.2);
    m_lblPageTitle->setFont(title);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pgcWizard"));

    // Custom Data.
    auto *custom = new QWidget(m_pages);
    auto *customForm = new QFormLayout(custom);
    customForm->addRow(
        note(QStringLiteral("The program the task starts, and what it is given."), custom));
    m_edtApplication = new QLineEdit(m_task.Application, custom);
    m_edtApplication->setObjectName(QStringLiteral("edtApplication"));
    auto *browse = new QToolButton(custom);
    browse->setText(QStringLiteral("..."));
    // A cancelled file dialog returns an empty name and leaves the edit as it was.
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, kCaption, m_edtApplication->text());
        if (!file.isEmpty())
            m_edtApplication->setText(file);
    });
    auto *appRow = new QHBoxLayout;
    appRow->addWidget(m_edtApplication, 1);
    appRow->addWidget(browse);
    auto *appLabel = new QLabel(QStringLiteral("&Run:"), custom);
    appLabel->setBuddy(m_edtApplication);
    customForm->addRow(appLabel, appRow);
    m_edtParameters = new QLineEdit(custom);
    m_edtParameters->setObjectName(QStringLiteral("edtParameters"));
    customForm->addRow(QStringLiteral("&Parameters:"), m_edtParameters);
    // Start in defaults to the folder of the program to run, for example /opt/app/bin for
    // /opt/app/bin/tool.
    m_edtWorkingDir = new QLineEdit(QFileInfo(m_task.Application).absolutePath(), custom);
    m_edtWorkingDir->setObjectName(QStringLiteral("edtWorkingDir"));
    customForm->addRow(QStringLiteral("&Start in:"), m_edtWorkingDir);
    m_edtComment = new QLineEdit(custom);
    m_edtComment->setObjectName(QStringLiteral("edtComment"));
    customForm->addRow(QStringLiteral("&Comment:"), m_edtComment);
    m_pages->addWidget(custom);

    // Task Name.
    auto *namePage = new QWidget(m_pages);
    auto *nameLayout = new QVBoxLayout(namePage);
    m_edtTaskName = new QLineEdit(namePage);
    m_edtTaskName->setObjectName(QStringLiteral("edtTaskName"));
    auto *nameLabel = new QLabel(QStringLiteral("&Task name:"), namePage);
    nameLabel->setBuddy(m_edtTaskName);
    nameLayout->addWidget(nameLabel);
    nameLayout->addWidget(m_edtTaskName);
    nameLayout->addWidget(new QLabel(QStringLiteral("Perform this task:"), namePage));
    m_lstSchedule = new QListWidget(namePage);
    m_lstSchedule->setObjectName(QStringLiteral("lstSchedule"));
    // The rows follow KindCaptions, and a row number is later cast straight to TTriggerKind, so
    // row 0 is the kind with value 0.
    m_lstSchedule->addItems(TTriggerEditor::KindCaptions());
    m_lstSchedule->setCurrentRow(0);
    nameLayout->addWidget(m_lstSchedule, 1);
    m_pages->addWidget(namePage);

    // Trigger Details.
    auto *details = new QWidget(m_pages);
    auto *detailsLayout = new QVBoxLayout(details);
    m_trigger = new TTriggerEditor(details);
    // The kind is chosen on the Task Name page and pushed in by LeaveTaskName, so it cannot be
    // changed here.
    m_trigger->SetKindChoosable(false);
    detailsLayout->addWidget(m_trigger, 1);
    m_pages->addWidget(details);

    // Account Info: cron runs the task as the user whose crontab holds it.
    auto *account = new QWidget(m_pages);
    auto *accountForm = new QFormLayout(account);
    m_edtUserName = new QLineEdit(m_task.Creator, account);
    m_edtUserName->setObjectName(QStringLiteral("edtUserName"));
    // Read-only: it shows Creator, the current user, and its text is never copied back into the
    // task.
    m_edtUserName->setReadOnly(true);
    accountForm->addRow(QStringLiteral("&User name:"), m_edtUserName);
    accountForm->addRow(note(QStringLiteral("The task runs as this user, from the user's own "
                                            "schedule; no password is asked for or stored."),
                             account));
    m_pages->addWidget(account);

    // Finish.
    auto *finish = new QWidget(m_pages);
    auto *finishLayout = new QVBoxLayout(finish);
    m_lblSummary = note(QString(), finish);
    m_lblSummary->setObjectName(QStringLiteral("lblSummary"));
    m_lblSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text, so names or parameters that contain markup characters appear literally.
    m_lblSummary->setTextFormat(Qt::PlainText);
    finishLayout->addWidget(m_lblSummary, 1);
    m_pages->addWidget(finish);

    m_btnBack = new QPushButton(QStringLiteral("< &Back"), this);
    m_btnBack->setObjectName(QStringLiteral("btnBack"));
    m_btnNext = new QPushButton(QStringLiteral("&Next >"), this);
    m_btnNext->setObjectName(QStringLiteral("btnNext"));
    m_btnNext->setDefault(true);
    auto *btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnAdvanced = new QPushButton(QStringLiteral("&Advanced..."), this);
    m_btnAdvanced->setObjectName(QStringLiteral("btnAdvanced"));
    connect(m_btnBack, &QPushButton::clicked, this, &TNewTaskWizard::Back);
    connect(m_btnNext, &QPushButton::clicked, this, [this] { Next(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnAdvanced, &QPushButton::clicked, this, &TNewTaskWizard::Advanced);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnAdvanced);
    buttons->addStretch(1);
    buttons->addWidget(m_btnBack);
    buttons->addWidget(m_btnNext);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lblPageTitle);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    ShowPage(pgCustomData);
}

int TNewTaskWizard::CurrentPage() const {
    return m_pages->currentIndex();
}

void TNewTaskWizard::ShowPage(int page) {
    m_pages->setCurrentIndex(page);
    m_lblPageTitle->setText(PageNames().value(page));
    // Back is off on the first page; Next turns into Finish on the last page, and Advanced is
    // offered only there.
    m_btnBack->setEnabled(page > pgCustomData);
    m_btnNext->setText(page == pgFinish ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
    m_btnAdvanced->setVisible(page == pgFinish);
    // The summary is rebuilt on each visit to Finish, so it reflects changes made after going back
    // or through Advanced.
    if (page == pgFinish) {
        const TScheduledTask task = Task();
        QString args = task.Parameters;
        m_lblSummary->setText(
            QStringLiteral("You have scheduled the following task:\n\n"
                           "Name: %1\nRun: %2\nParameters: %3\n"
                           "Schedule: %4\nUser: %5\n\n"
                           "Press Finish to save it.")
                .arg(task.Name, task.Application, args, TriggerString(task.Trigger), task.Creator));
    }
}

// Starts from m_task so that fields no edit covers, such as Creator and Enabled, carry over. The
// rest is overwritten from the current widgets, and nothing is stored back, so each call starts
// again from the edit texts.
TScheduledTask TNewTaskWizard::Task() const {
    TScheduledTask task = m_task;
    task.Application = m_edtApplication->text().trimmed();
    task.Name = m_edtTaskName->text().trimmed();
    task.WorkingDirectory = m_edtWorkingDir->text().trimmed();
    task.Comment = m_edtComment->text();
    task.Parameters = m_edtParameters->text();
    // The program's own unattended run gets the task's name as its last parameter.
    if (!task.Application.isEmpty() && task.Application == ownExecutable())
        task.Parameters += QLatin1Char(' ') + task.Name;
    task.Trigger = m_trigger->Trigger();
    return task;
}

bool TNewTaskWizard::LeaveTaskName() {
    const QString name = m_edtTaskName->text().trimmed();
    if (name.isEmpty()) {
        QMessageBox::warning(this, kCaption, QStringLiteral("Please enter the task name."));
        m_edtTaskName->setFocus();
        return false;
    }
    // Find can throw; the error is shown and the page is kept.
    std::optional<TScheduledTask> existing;
    try {
        existing = m_scheduler.Find(name);
    } catch (const std::exception &e) {
        QMessageBox::critical(this, kCaption, exceptionMessage(e));
        return false;
    }
    // An existing name goes on only when the user answers Yes; any other answer keeps the page
    // with focus on the name.
    if (existing &&
        QMessageBox::question(this, kCaption,
                              QStringLiteral("A task with the name %1 already exists.  Do you "
                                             "want to replace it?")
                                  .arg(name),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        m_edtTaskName->setFocus();
        return false;
    }
    // currentRow is -1 when nothing is selected and is clamped to the first kind. Setting the kind
    // on leaving this page is what makes Trigger Details show the chosen kind.
    m_trigger->SetKind(TTriggerKind(std::max(0, m_lstSchedule->currentRow())));
    return true;
}

bool TNewTaskWizard::Next() {
    // Only pages that need a check have a case; Trigger Details falls to default and always
    // advances.
    switch (CurrentPage()) {
    case pgCustomData:
        if (m_edtApplication->text().trimmed().isEmpty()) {
            QMessageBox::warning(this, kCaption,
                                 QStringLiteral("Please enter the program to run."));
            return false;
        }
        break;
    case pgTaskName:
        if (!LeaveTaskName())
            return false;
        break;
    case pgAccountInfo:
        // No message here: the read-only edit is filled from CurrentUserName, and an empty one
        // just keeps the page.
        if (m_edtUserName->text().trimmed().isEmpty())
            return false;
        break;
    case pgFinish:
        // On Finish the task is saved and the dialog accepted; a failed save shows the error and
        // stays on Finish.
        try {
            m_scheduler.Save(Task());
        } catch (const std::exception &e) {
            QMessageBox::critical(this, kCaption, exceptionMessage(e));
            return false;
        }
        accept();
        return true;
    default:
        break;
    }
    // Finish returns before this line, so the index moves only from the first four pages and stays
    // within the five.
    ShowPage(CurrentPage() + 1);
    return true;
}

void TNewTaskWizard::Back() {
    if (CurrentPage() > pgCustomData)
        ShowPage(CurrentPage() - 1);
}

void TNewTaskWizard::Advanced() {
    // For this program's own executable, Task() has already appended the task name. The raw edit
    // text is put back so TPropsDlg, and then the edit, do not carry the name twice.
    TScheduledTask task = Task();
    if (task.Application == ownExecutable())
        task.Parameters = m_edtParameters->text();
    TPropsDlg props(task, this);
    if (props.exec() != QDialog::Accepted)
        return;
    const TScheduledTask edited = props.Task();
    m_edtApplication->setText(edited.Application);
    m_edtParameters->setText(edited.Parameters);
    m_edtWorkingDir->setText(edited.WorkingDirectory);
    m_edtComment->setText(edited.Comment);
    // Enabled has no widget in the wizard, so it is kept in m_task for Task() to pick up.
    m_task.Enabled = edited.Enabled;
    // The list row is the kind's number, the reverse of the cast in LeaveTaskName; the trigger
    // editor then gets the full trigger.
    m_lstSchedule->setCurrentRow(int(edited.Trigger.Kind));
    m_trigger->SetTrigger(edited.Trigger);
    // Jumps to Finish, which also redraws the summary with the edited values.
    ShowPage(pgFinish);
}

} // namespace velmora
