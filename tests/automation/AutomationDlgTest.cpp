// The batch file dialog, the task list and the new-task wizard offscreen, on a private crontab
// of busybox's crontab: the script is written and shown without being run, a task made through
// every wizard page is in the crontab, and a delete that fails is listed.
#include "AutomationTestSupport.h"
#include "GuiTestSupport.h"
#include "TestServers.h"
#include "automation/LogonBatchFileCreator.h"
#include "automation/NewTaskWizard.h"
#include "automation/TaskListForm.h"
#include "automation/TaskScheduler.h"
#include "base/settings/Registry.h"
#include "db/mssql/MsSqlDBLogonOption.h"
#include "db/mysql/MysqlDBLogonOption.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// SetUp points this key's Crontab value at a private busybox crontab, and TearDown clears it
// again.
const QString kKey = QStringLiteral("Software\\Halvorn\\Velmora");

// Defers the action to a zero-length timer owned by the widget, so it runs only after the handler
// has returned and the dialog's own event loop is running. Qt drops the call if the widget is
// destroyed first.
std::function<void(QWidget *)> Later(std::function<void(QWidget *)> act) {
    return [act](QWidget *w) { QTimer::singleShot(0, w, [act, w] { act(w); }); };
}

// Reads a label, line edit or plain text edit by object name. Any other widget, or none found,
// gives "<no name>", so a failed check shows which widget was missing.
QString Text(QWidget *root, const QString &name) {
    QWidget *w = FindWidget(root, name);
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        return memo->toPlainText();
    return "<no " + name + ">";
}

class AutomationDlgTest : public ::testing::Test {
protected:
    // Each test gets its own spool folder, named after the test, so no test sees another test's
    // crontab. The source password contains a quote and a space so that the masking can be
    // checked.
    void SetUp() override {
        m_spool =
            tempDir() + "/spool-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir().mkpath(m_spool);
        WriteRegString(kKey, "Crontab", "busybox crontab -c \"" + m_spool + "\"");
        m_source.LoadFromParams({"mysql_username=loader", "mysql_password=se\"cret pw",
                                 "mysql_server=db.example", "mysql_port=3306",
                                 "mysql_database=shop"});
        m_dest.LoadFromParams({"mssql_server=ms.example", "mssql_port=1433", "mssql_database=dw",
                               "mssql_username=sa", "mssql_password=secret2", "mssql_auth=server"});
        // The creator keeps pointers to both logon options. It is declared after them, so it is
        // destroyed first.
        m_creator.SetSourceLogonOption(&m_source);
        m_creator.SetDestLogonOption(&m_dest);
    }
    // An empty Crontab value leaves other tests on the default crontab command.
    void TearDown() override { WriteRegString(kKey, "Crontab", ""); }

    // Writes a minimal TableToTable session, truncating any earlier file of that name.
    QString Session(const QString &name) {
        const QString path = tempDir() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Load]\r\nConvertType=TableToTable\r\n");
        return path;
    }

    QString m_spool;
    TMysqlDBLogonOption m_source;
    TMsSqlDBLogonOption m_dest;
    TLogonBatchFileCreator m_creator;
};

// The dialog's labels are read before OK is pressed, and the text viewer is read before it is
// rejected. The batch name is derived from the session name, orders.uld giving orders.sh. The
// password shows only as asterisks, the script quotes the session in single quotes, and the logons
// are written into the session file as [SourceDB].
TEST_F(AutomationDlgTest, BatchFileForASessionIsWrittenAndShownWithoutRunning) {
    const QString session = Session("orders.uld");
    const QString script = tempDir() + "/orders.sh";
    QString sourceLogon, targetType, batchEdit, shownScript;
    TModalAnswerer answerer({
        {"LogonBatchFileCreateDlg", TModalAnswerer::Picture([&](QWidget *w) {
             sourceLogon = Text(w, "lblSourceLogon");
             targetType = Text(w, "lblTargetDB");
             batchEdit = Text(w, "edtBatchFile");
             Later(TModalAnswerer::Press("btnOK"))(w);
         })},
        {"QMessageBox", TModalAnswerer::Press("OK")},
        {"TextViewerDlg",
         [&](QWidget *w) {
             shownScript = Text(w, "memoText");
             Later([](QWidget *d) { qobject_cast<QDialog *>(d)->reject(); })(w);
         }},
    });
    EXPECT_TRUE(m_creator.ShowForSession(session));
    // An empty Pending list means every expected dialog appeared.
    EXPECT_TRUE(answerer.Pending().isEmpty()) << answerer.Pending().join(", ").toStdString();

    EXPECT_EQ(targetType, "SQL Server (Target DB)");
    EXPECT_TRUE(sourceLogon.contains("mysql_password=\"******\"")) << sourceLogon.toStdString();
    EXPECT_FALSE(sourceLogon.contains("cret")) << sourceLogon.toStdString();
    EXPECT_EQ(batchEdit, script);
    ASSERT_EQ(answerer.Messages().size(), 1);
    EXPECT_EQ(answerer.Messages()[0], "File " + script + " Created.");
    EXPECT_EQ(shownScript, QString::fromUtf8(readAll(script)));
    EXPECT_TRUE(shownScript.contains("'session=" + session + "'")) << shownScript.toStdString();
    EXPECT_TRUE(readAll(session).contains("[SourceDB]"));
}

// Saving "nightly" first makes the wizard's name check ask about replacing it.
TEST_F(AutomationDlgTest, ScheduleTaskGoesThroughEveryWizardPageIntoTheCrontab) {
    TCronTaskScheduler cron;
    TScheduledTask existing;
    existing.Name = "nightly";
    existing.Application = "/opt/nightly.sh";
    existing.Creator = CurrentUserName();
    existing.Trigger.Kind = TTriggerKind::Daily;
    existing.Trigger.Start = QDateTime(QDate(2026, 1, 1), QTime(2, 0));
    cron.Save(existing);

    const QString session = Session("weekly load.uld");
    const QString script = tempDir() + "/weekly load.sh";
    QString presetApplication;
    // Starting values of -1 show the handler never ran.
    int pageAfterNo = -1;
    int listRows = -1;
    TModalAnswerer answerer({
        {"LogonBatchFileCreateDlg", Later(TModalAnswerer::Press("btnSchedule"))},
        {"NewTaskWizard", Later([&](QWidget *w) {
             auto *wizard = qobject_cast<TNewTaskWizard *>(w);
             const QStringList pictures = {"CustomData", "TaskName", "TriggerDetails",
                                           "AccountInfo", "Finish"};
             presetApplication = Text(w, "edtApplication");
             TModalAnswerer::Fill("edtComment", "loads the week")(w);
             SaveScreenshot(w, "NewTaskWizard-" + pictures[0]);
             wizard->Next();
             // An existing name answered No keeps the page and creates nothing.
             TModalAnswerer::Fill("edtTaskName", "nightly")(w);
             qobject_cast<QListWidget *>(FindWidget(w, "lstSchedule"))->setCurrentRow(2);
             wizard->Next();
             // After No, the wizard stays on the name page and the crontab still holds only the
             // existing task.
             pageAfterNo = wizard->CurrentPage();
             TModalAnswerer::Fill("edtTaskName", "weekly load")(w);
             SaveScreenshot(w, "NewTaskWizard-" + pictures[1]);
             wizard->Next();
             qobject_cast<QTimeEdit *>(FindWidget(w, "tmeStart"))->setTime(QTime(23, 15));
             SaveScreenshot(w, "NewTaskWizard-" + pictures[2]);
             wizard->Next();
             SaveScreenshot(w, "NewTaskWizard-" + pictures[3]);
             wizard->Next();
             SaveScreenshot(w, "NewTaskWizard-" + pictures[4]);
             // Next on the Finish page saves the task. The task list then opens and is closed by
             // its own action.
             wizard->Next();
         })},
        {"QMessageBox", TModalAnswerer::Press("No")},
        {"TaskListForm", Later([&](QWidget *w) {
             listRows = qobject_cast<QTreeWidget *>(FindWidget(w, "lvTasks"))->topLevelItemCount();
             SaveScreenshot(w);
             w->findChild<QAction *>("actClose")->trigger();
         })},
    });
    EXPECT_TRUE(m_creator.ShowForSession(session));
    EXPECT_TRUE(answerer.Pending().isEmpty()) << answerer.Pending().join(", ").toStdString();
    ASSERT_EQ(answerer.Messages().size(), 1);
    EXPECT_EQ(answerer.Messages()[0], "A task with the name nightly already exists.  Do you want "
                                      "to replace it?");
    EXPECT_EQ(pageAfterNo, TNewTaskWizard::pgTaskName);
    EXPECT_EQ(presetApplication, script);
    EXPECT_EQ(listRows, 2);

    const QList<TScheduledTask> tasks = cron.Tasks();
    ASSERT_EQ(tasks.size(), 2);
    // The existing task is unchanged, so the No answer did not replace it.
    EXPECT_EQ(tasks[0], existing);
    EXPECT_EQ(tasks[1].Name, "weekly load");
    EXPECT_EQ(tasks[1].Application, script);
    EXPECT_EQ(tasks[1].Comment, "loads the week");
    EXPECT_EQ(tasks[1].Trigger.Kind, TTriggerKind::Weekly);
    EXPECT_EQ(tasks[1].Trigger.Start.time(), QTime(23, 15));
    // Cron puts the minute before the hour, so a 23:15 start appears as "15 23".
    EXPECT_TRUE(cron.ReadCrontab().contains("15 23 * * ")) << cron.ReadCrontab().toStdString();
}

// For the running program itself the task name is appended as the last parameter. For any other
// application, the parameters are kept as entered.
TEST_F(AutomationDlgTest, TheProgramsOwnRunGetsTheTaskNameAsItsLastParameter) {
    TCronTaskScheduler cron;
    TNewTaskWizard own(cron);
    EXPECT_EQ(Text(&own, "edtApplication"), QCoreApplication::applicationFilePath());
    TModalAnswerer::Fill("edtParameters", "session=a.uld")(&own);
    TModalAnswerer::Fill("edtTaskName", "t1")(&own);
    EXPECT_EQ(own.Task().Parameters, "session=a.uld t1");

    TNewTaskWizard other(cron, "/opt/other.sh");
    TModalAnswerer::Fill("edtParameters", "session=a.uld")(&other);
    TModalAnswerer::Fill("edtTaskName", "t1")(&other);
    EXPECT_EQ(other.Task().Parameters, "session=a.uld");
}

// "a" is deleted directly, so deleting it from the list fails. That failure is reported after
// confirmation, "b" is still deleted, and the list ends empty.
TEST_F(AutomationDlgTest, ADeleteThatFailsIsListed) {
    TCronTaskScheduler cron;
    for (const QString name : {"a", "b"}) {
        TScheduledTask task;
        task.Name = name;
        task.Application = "/opt/" + name + ".sh";
        task.Trigger.Start = QDateTime(QDate(2030, 1, 1), QTime(1, 0));
        cron.Save(task);
    }
    TTaskListForm form(cron);
    form.List()->selectAll();
    cron.Delete("a"); // gone behind the list's back
    TModalAnswerer answerer({{"QMessageBox", TModalAnswerer::Press("Yes")},
                             {"QMessageBox", TModalAnswerer::Press("OK")}});
    form.DeleteSelected();
    ASSERT_EQ(answerer.Messages().size(), 2);
    EXPECT_EQ(answerer.Messages()[0], "Are you sure you want to delete the selected task(s)?");
    EXPECT_TRUE(answerer.Messages()[1].startsWith("These tasks could not be deleted:\na: "))
        << answerer.Messages()[1].toStdString();
    EXPECT_TRUE(cron.Tasks().isEmpty());
    EXPECT_EQ(form.List()->topLevelItemCount(), 0);
}

// The dialog is matched by its title, which is the task name followed by "Properties". Editing
// parameters and Enabled keeps a single task with its trigger unchanged, and column 4 of the list
// shows "Disabled".
TEST_F(AutomationDlgTest, PropertiesChangeTheTaskInPlace) {
    TCronTaskScheduler cron;
    TScheduledTask task;
    task.Name = "props";
    task.Application = "/opt/props.sh";
    task.Trigger.Kind = TTriggerKind::Daily;
    task.Trigger.Start = QDateTime(QDate(2026, 1, 1), QTime(4, 0));
    cron.Save(task);
    TTaskListForm form(cron);
    form.List()->topLevelItem(0)->setSelected(true);
    TModalAnswerer answerer(
        {{"props Properties", TModalAnswerer::Picture(TModalAnswerer::Fill(
                                  "edtParameters", "session=/s/c.uld", [](QWidget *w) {
                                      w->findChild<QCheckBox *>("chkEnabled")->setChecked(false);
                                      Later(TModalAnswerer::Press("OK"))(w);
                                  }))}});
    form.ShowProperties();
    EXPECT_TRUE(answerer.Pending().isEmpty());
    const QList<TScheduledTask> tasks = cron.Tasks();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].Parameters, "session=/s/c.uld");
    EXPECT_FALSE(tasks[0].Enabled);
    EXPECT_EQ(tasks[0].Trigger, task.Trigger);
    EXPECT_EQ(form.List()->topLevelItem(0)->text(4), "Disabled");
}

} // namespace
} // namespace velmora::test
