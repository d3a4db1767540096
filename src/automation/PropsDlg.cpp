/*
 * Edits a copy of a scheduled task in a dialog with two tabs, Task and Schedule. The constructor
 * loads each editable field from the task. Task() returns that copy with the widgets' values laid
 * over it, so Name and Creator pass through unchanged. Callers read Task() after exec returns
 * Accepted.
 */
#include "PropsDlg.h"

#include "TriggerEditor.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmora {

// The caption uses the task name, which this dialog offers no way to change.
TPropsDlg::TPropsDlg(const TScheduledTask &task, QWidget *parent) : QDialog(parent), m_task(task) {
    setObjectName(QStringLiteral("PropsDlg"));
    setWindowTitle(QStringLiteral("%1 Properties").arg(task.Name));
    setMinimumWidth(480);

    auto *pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pgcProps"));
    auto *taskPage = new QWidget(pages);
    auto *form = new QFormLayout(taskPage);
    // Makes a named line edit on the Task tab, filled with the given text.
    auto edit = [&](const QString &name, const QString &text) {
        auto *e = new QLineEdit(text, taskPage);
        e->setObjectName(name);
        return e;
    };
    m_edtApplication = edit(QStringLiteral("edtApplication"), task.Application);
    m_edtParameters = edit(QStringLiteral("edtParameters"), task.Parameters);
    m_edtWorkingDir = edit(QStringLiteral("edtWorkingDir"), task.WorkingDirectory);
    m_edtComment = edit(QStringLiteral("edtComment"), task.Comment);
    m_chkEnabled =
        new QCheckBox(QStringLiteral("&Enabled (scheduled task runs at specified time)"), taskPage);
    m_chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    m_chkEnabled->setChecked(task.Enabled);
    form->addRow(QStringLiteral("R&un:"), m_edtApplication);
    form->addRow(QStringLiteral("&Parameters:"), m_edtParameters);
    form->addRow(QStringLiteral("&Start in:"), m_edtWorkingDir);
    form->addRow(QStringLiteral("&Comments:"), m_edtComment);
    // Creator is shown as a plain label and never read back.
    form->addRow(QStringLiteral("Creator:"), new QLabel(task.Creator, taskPage));
    form->addRow(QString(), m_chkEnabled);
    pages->addTab(taskPage, QStringLiteral("Task"));

    auto *schedulePage = new QWidget(pages);
    auto *scheduleLayout = new QVBoxLayout(schedulePage);
    m_trigger = new TTriggerEditor(schedulePage);
    m_trigger->SetTrigger(task.Trigger);
    scheduleLayout->addWidget(m_trigger);
    pages->addTab(schedulePage, QStringLiteral("Schedule"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addWidget(buttons);
}

TScheduledTask TPropsDlg::Task() const {
    // The program and start folder are trimmed. Parameters and comment are kept as typed, so
    // blanks inside or around them survive.
    TScheduledTask task = m_task;
    task.Application = m_edtApplication->text().trimmed();
    task.Parameters = m_edtParameters->text();
    task.WorkingDirectory = m_edtWorkingDir->text().trimmed();
    task.Comment = m_edtComment->text();
    task.Enabled = m_chkEnabled->isChecked();
    task.Trigger = m_trigger->Trigger();
    return task;
}

} // namespace velmora
