// The main window offscreen against the test servers: its start state, the logon and logoff
// flows, the selection message, the start-task dialog, and pictures of each.
#include "GuiTestSupport.h"
#include "TestDatabases.h"

#include "app/Startup.h"
#include "base/log/Log.h"
#include "base/settings/AppSettings.h"
#include "base/settings/Registry.h"
#include "db/DBObjectFactory.h"
#include "db/uni/UniConnection.h"
#include "ui/workspace/DBObjectView.h"
#include "ui/workspace/MainForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

class MainFormTest : public testing::Test {
protected:
    // Registers every class factory once for the suite and creates the in-memory log if it is
    // absent.
    static void SetUpTestSuite() {
        RegisterAllClasses();
        if (!DebugMemoryLog())
            CreateDebugMemoryLog();
    }

    // Each test gets new factories and a new main form on them. ShowLaunch is set false before the
    // form is made, and only the start-task test turns it on.
    void SetUp() override {
        m_source = std::make_unique<TDBObjectFactory>(QStringLiteral("Mysql"));
        m_target = std::make_unique<TDBObjectFactory>(QStringLiteral("MsSql"));
        TAppSettings::ShowLaunch = false;
        m_form = std::make_unique<TMainForm>(m_source.get(), m_target.get());
    }

    // Both sides connected the way the logon dialog leaves them, then the logon flow with the
    // dialog answered by its "Ok".
    void LogOn() {
        // Both connections are opened directly here. The logon dialog then finds both sides
        // connected, and its "Ok" can close it.
        logOn(*m_source->Connection(), QStringLiteral("Mysql"));
        logOn(*m_target->Connection(), QStringLiteral("MsSql"));
        // Something to show in the trees.
        runScript(*m_source->Connection(),
                  "CREATE TABLE IF NOT EXISTS ui_customers (id int PRIMARY KEY, name varchar(40));\n"
                  "CREATE TABLE IF NOT EXISTS ui_orders (id int PRIMARY KEY, customer int);\n"
                  "CREATE OR REPLACE VIEW ui_big_orders AS SELECT * FROM ui_orders;\n");
        runScript(*m_target->Connection(),
                  "if object_id('dbo.ui_customers') is null create table dbo.ui_customers (id int "
                  "primary key, name nvarchar(40))");
        // The logon dialog is answered by its "Ok". An empty Pending list afterwards shows the
        // dialog appeared.
        TModalAnswerer answer(
            {{QStringLiteral("Velmora Logon"), TModalAnswerer::Press(QStringLiteral("Ok"))}});
        m_form->Logon();
        EXPECT_TRUE(answer.Pending().isEmpty());
    }

    // Only enabled actions named with the "act" prefix are listed, sorted so comparisons do not
    // depend on creation order.
    QStringList EnabledActions() const {
        QStringList names;
        for (QAction *a : m_form->findChildren<QAction *>())
            if (a->objectName().startsWith(QLatin1String("act")) && a->isEnabled())
                names.append(a->objectName());
        names.sort();
        return names;
    }

    std::unique_ptr<TDBObjectFactory> m_source, m_target;
    std::unique_ptr<TMainForm> m_form;
};

TEST_F(MainFormTest, StartsLoggedOffWithOnlyLogonAndExit) {
    EXPECT_EQ(m_form->windowTitle(), "Velmora");
    EXPECT_EQ(EnabledActions(), QStringList({"actExit", "actLogon"}));
    // Every named part of the main window must exist, even before a logon.
    for (const char *name : {"tlbMain", "pgDBs", "tsSourceDB", "tsTargetDB", "tvSourceDB",
                             "tvTargetDB", "cbbSourceSchema", "cbbTargetSchema", "pgcChild",
                             "btnExport", "btnQuery", "btnSession", "btnTaskList"})
        EXPECT_NE(m_form->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_FALSE(m_form->findChild<QComboBox *>("cbbSourceSchema")->isEnabled());
    EXPECT_TRUE(m_form->findChild<QTabBar *>("pgcChild")->isHidden());
    EXPECT_FALSE(m_form->findChild<QToolButton *>("btnExport")->isEnabled());
    auto *pages = m_form->findChild<QTabWidget *>("pgDBs");
    EXPECT_EQ(pages->tabText(0), "Source DB");
    EXPECT_EQ(pages->tabText(1), "Target DB");
}

TEST_F(MainFormTest, LogonShowsBothDatabasesAndLogoffReturnsToTheStart) {
    // A dialog closed without both sides connected changes nothing.
    {
        // Cancel closes the dialog with neither side connected, so the form stays logged off with
        // its plain caption.
        TModalAnswerer cancel({{QStringLiteral("Velmora Logon"),
                                TModalAnswerer::Press(QStringLiteral("Cancel"))}});
        m_form->Logon();
        EXPECT_FALSE(m_form->IsLoggedOn());
        EXPECT_EQ(m_form->windowTitle(), "Velmora");
    }
    LogOn();
    ASSERT_TRUE(m_form->IsLoggedOn());
    EXPECT_FALSE(m_form->Action("actLogon")->isEnabled());
    for (const char *name : {"actLogoff", "actTableToTable", "actTablesToTableSession",
                             "actQuerySource", "actOpenTargetSql", "actCreateBatchFile"})
        EXPECT_TRUE(m_form->Action(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(m_form->findChild<QToolButton *>("btnSession")->isEnabled());
    auto *pages = m_form->findChild<QTabWidget *>("pgDBs");
    EXPECT_EQ(pages->tabText(0), "MySQL (Source)");
    EXPECT_EQ(pages->tabText(1), "SQL Server (Target)");
    // %1 to %8 are filled in order: user and host, port, database, the target's user and host,
    // port, database. For example, root@localhost:3306:shop for the source.
    const ServerAddress my = mysql(), ms = mssql();
    EXPECT_EQ(m_form->windowTitle(),
              QStringLiteral("Velmora -- Source MySQL: %1@%2:%3:%4  Target SQL Server: %5@%6:%7:%8")
                  .arg(my.user, my.host)
                  .arg(my.port)
                  .arg(my.database, ms.user, ms.host)
                  .arg(ms.port)
                  .arg(ms.database));
    // The source tree has a root with child groups once logged on.
    auto *tree = m_form->findChild<QTreeWidget *>("tvSourceDB");
    ASSERT_GT(tree->topLevelItemCount(), 0);
    EXPECT_GT(tree->topLevelItem(0)->childCount(), 0);
    // The wizards are reachable from each tree's menu, below the view's own items.
    auto *menu = m_form->findChild<QMenu *>("pmTargetDBTree");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(m_form->Action("actTablesToTable")));

    m_form->show();
    m_form->findChild<QTabWidget *>("pgDBs")->setCurrentIndex(0);
    // The root's groups are expanded so the picture shows the tables and view made by LogOn.
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
        tree->expandItem(tree->topLevelItem(0)->child(i));
    SaveScreenshot(m_form.get());

    // Nothing selected: the side's message.
    {
        TModalAnswerer ok({{QStringLiteral("Velmora"), TModalAnswerer::Press(QStringLiteral("OK"))}});
        // With no tree item selected, the source side's request names MySQL in its message.
        m_form->ViewTableData(true);
        EXPECT_EQ(ok.Messages(), QStringList({"Please select a MySQL table or view."}));
    }

    m_form->Logoff();
    EXPECT_FALSE(m_form->IsLoggedOn());
    EXPECT_FALSE(m_source->IsConnected());
    EXPECT_FALSE(m_target->IsConnected());
    // After a logoff the caption says so, unlike the plain "Velmora" at start.
    EXPECT_EQ(m_form->windowTitle(), "Velmora -- Not Logged On");
    EXPECT_EQ(EnabledActions(), QStringList({"actExit", "actLogon"}));
    EXPECT_EQ(pages->tabText(0), "Source DB");
}

// A side whose connection will not close: its logoff fails.
class TStickyFactory : public TDBObjectFactory {
public:
    using TDBObjectFactory::TDBObjectFactory;
    // While Sticky is set, the factory reports itself connected whatever its connection does, so
    // the main form sees its logoff fail.
    bool IsConnected() const override { return Sticky || TDBObjectFactory::IsConnected(); }
    bool Sticky = false;
};

TEST_F(MainFormTest, ALogoffThatFailsOnOneSideKeepsTheLoggedOnState) {
    auto sticky = std::make_unique<TStickyFactory>(QStringLiteral("MsSql"));
    // The form holds the old target factory. It is destroyed before m_target is replaced, which
    // destroys that factory.
    m_form.reset();
    m_target = std::move(sticky);
    m_form = std::make_unique<TMainForm>(m_source.get(), m_target.get());
    LogOn();
    ASSERT_TRUE(m_form->IsLoggedOn());
    const QString caption = m_form->windowTitle();
    auto *tree = m_form->findChild<QTreeWidget *>("tvTargetDB");
    const int nodes = tree->topLevelItem(0)->childCount();
    // m_target holds the TStickyFactory made above, so the static_cast matches its real type.
    static_cast<TStickyFactory *>(m_target.get())->Sticky = true;
    m_form->Logoff();
    // A failed side keeps the whole form logged on: caption, logoff action and target tree all
    // stay as they were.
    EXPECT_TRUE(m_form->IsLoggedOn());
    EXPECT_EQ(m_form->windowTitle(), caption);
    EXPECT_TRUE(m_form->Action("actLogoff")->isEnabled());
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), nodes);
    // With Sticky cleared, the second logoff succeeds.
    static_cast<TStickyFactory *>(m_target.get())->Sticky = false;
    m_form->Logoff();
    EXPECT_FALSE(m_form->IsLoggedOn());
}

TEST_F(MainFormTest, StartTaskDialogWritesItsSettingAtOnce) {
    TAppSettings::ShowLaunch = true;
    // The answerer saves a picture, ticks chkNotShow and closes the dialog.
    TModalAnswerer answer({{QStringLiteral("Start a task - Velmora"), [](QWidget *dialog) {
                                SaveScreenshot(dialog);
                                qobject_cast<QAbstractButton *>(
                                    FindWidget(dialog, QStringLiteral("chkNotShow")))
                                    ->click();
                                TModalAnswerer::Press(QStringLiteral("Close"))(dialog);
                            }}});
    m_form->ShowStartTask();
    EXPECT_TRUE(answer.Pending().isEmpty());
    EXPECT_FALSE(TAppSettings::ShowLaunch);
    // The memory value is reset and then loaded back from storage, so the check below sees what
    // was written.
    TAppSettings::ShowLaunch = true;
    TAppSettings::Load();
    EXPECT_FALSE(TAppSettings::ShowLaunch); // stored, not only in memory
    // true is written back to storage, so the dialog's change does not carry into later runs.
    TAppSettings::ShowLaunch = true;
    TAppSettings::Save();
}

TEST_F(MainFormTest, LogViewerShowsTheRunsLog) {
    // A marker line written through the global logger must show in the viewer's mmoLog text.
    TLog::GlobalLogger()->debug(QStringLiteral("TMainForm test: a line of this run"));
    QString shown;
    TModalAnswerer answer({{QStringLiteral("Log"), [&](QWidget *viewer) {
                                shown = qobject_cast<QPlainTextEdit *>(
                                            FindWidget(viewer, QStringLiteral("mmoLog")))
                                            ->toPlainText();
                                TModalAnswerer::Picture(
                                    TModalAnswerer::Press(QStringLiteral("Close")))(viewer);
                            }}});
    m_form->ShowLog();
    EXPECT_TRUE(answer.Pending().isEmpty());
    EXPECT_TRUE(shown.contains(QStringLiteral("TMainForm test: a line of this run")));
}

TEST_F(MainFormTest, ToolsOpenTheBatchFileDialogWithBothLogonsAndTheTaskList) {
    // The crontab command is pointed at busybox with a spool directory under the test's temporary
    // directory. It is cleared below before any check.
    const QString key = QStringLiteral("Software\\Halvorn\\Velmora");
    const QString spool = tempDir() + QStringLiteral("/main-spool");
    QDir().mkpath(spool);
    WriteRegString(key, QStringLiteral("Crontab"), "busybox crontab -c \"" + spool + "\"");
    LogOn();
    QString sourceType, sourceLogon, targetType;
    // The batch-file dialog's labels are recorded before it is cancelled, and the task list is
    // rejected.
    TModalAnswerer answer(
        {{QStringLiteral("LogonBatchFileCreateDlg"),
          [&](QWidget *w) {
              sourceType = w->findChild<QLabel *>(QStringLiteral("lblSourceDB"))->text();
              sourceLogon = w->findChild<QLabel *>(QStringLiteral("lblSourceLogon"))->text();
              targetType = w->findChild<QLabel *>(QStringLiteral("lblTargetDB"))->text();
              TModalAnswerer::Press(QStringLiteral("Cancel"))(w);
          }},
         {QStringLiteral("TaskListForm"),
          [](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); }}});
    m_form->Action(QStringLiteral("actCreateBatchFile"))->trigger();
    // The Scheduled Tasks action is found by its text and triggered for each action carrying that
    // text.
    for (QAction *a : m_form->findChildren<QAction *>())
        if (a->text() == QLatin1String("Scheduled Tasks"))
            a->trigger();
    // Cleared right after the dialogs, before any check runs.
    WriteRegString(key, QStringLiteral("Crontab"), QString());
    EXPECT_TRUE(answer.Pending().isEmpty()) << answer.Pending().join(", ").toStdString();
    EXPECT_EQ(sourceType, "Mysql (Source DB)");
    EXPECT_EQ(targetType, "SQL Server (Target DB)");
    // The source logon text shows the MySQL password masked, never in plain text.
    EXPECT_TRUE(sourceLogon.contains("mysql_password=\"******\"")) << sourceLogon.toStdString();
    EXPECT_FALSE(sourceLogon.contains("password=\"" + mysql().password + "\""));
}

} // namespace
