// The SQL window against both test servers: a large result that opens at once without holding
// up the side's connection, a script that stops at its first error and says what ran, runs
// that are refused or stopped, macros, and table data of oddly named tables opened from the
// main window's trees.
#include "GuiTestSupport.h"
#include "TestDatabases.h"

#include "app/Startup.h"
#include "base/settings/AppSettings.h"
#include "db/DBObjectFactory.h"
#include "db/uni/UniConnection.h"
#include "ui/workspace/DBConvertFormManager.h"
#include "ui/workspace/DBObjectView.h"
#include "ui/workspace/MDIPager.h"
#include "ui/workspace/MainForm.h"
#include "ui/workspace/SqlForm.h"
#include "ui/workspace/SqlRunner.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

class SqlFormTest : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllClasses(); }

    TDBObjectFactory &Side(const QString &dbType) {
        auto &factory = dbType == QLatin1String("Mysql") ? m_mysql : m_mssql;
        if (!factory)
            factory = connectedFactory(dbType);
        return *factory;
    }

    std::unique_ptr<TDBObjectFactory> m_mysql, m_mssql;
};

qint64 CountOf(TUniConnection &connection, const QString &table) {
    return selectRows(connection, QStringLiteral("select count(*) from ") + table)
        .value(0)
        .value(0)
        .toLongLong();
}

TEST(SqlMacros, OnlyReferencesOutsideLiteralsAndCommentsAreMacros) {
    const struct {
        const char *text;
        bool mysql;
        QStringList macros;
    } cases[] = {
        {"select * from t where id = &id and name = '&name'", false, {"id"}},
        {"select '&a' , \"&b\", [&c], `&d` -- &e\n /* &f */ from t where x=&g", false, {"g"}},
        {"select 'it\\'s &x' from t where y = &y # &z", true, {"y"}},
        {"select a && b, &&defined, &v from t", true, {"v"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindMacros(QString::fromLatin1(c.text), c.mysql), c.macros) << c.text;
    EXPECT_EQ(ReplaceMacros(QStringLiteral("select '&&n', &&n, &&m from t -- &&n"),
                            QStringLiteral("&&"), {{QStringLiteral("n"), QStringLiteral("5")}},
                            false),
              "select '&&n', 5, &&m from t -- &&n");
}

TEST_F(SqlFormTest, DefinedValuesAndPromptsReplaceReferencesAndCancelStopsTheRun) {
    TDBObjectFactory &side = Side(QStringLiteral("Mysql"));
    runScript(*side.Connection(), "CREATE TABLE IF NOT EXISTS sqlform_macro (id int, note "
                                  "varchar(20));\nDELETE FROM sqlform_macro;\n"
                                  "INSERT INTO sqlform_macro VALUES (5, '&keep'), (7, 'seven');");
    TSqlForm form(&side);
    form.SetSqlText(QStringLiteral("DEFINE n = 5\nSelect id, note from sqlform_macro where id=&&n "
                                   "or note = '&keep' or id = &other"));
    {
        TModalAnswerer answer(
            {{QStringLiteral("Set Value"), TModalAnswerer::Press(QStringLiteral("Cancel"))}});
        form.RunNow();
        EXPECT_TRUE(answer.Pending().isEmpty());
        EXPECT_EQ(form.InfoText(), "Cancelled.");
        EXPECT_FALSE(form.ShowsGrid());
    }
    QString prompt;
    TModalAnswerer answer({{QStringLiteral("Set Value"), [&](QWidget *dialog) {
                                prompt = dialog->findChild<QLabel *>()->text();
                                dialog->findChild<QLineEdit *>()->setText(QStringLiteral("7"));
                                TModalAnswerer::Press(QStringLiteral("OK"))(dialog);
                            }}});
    form.RunNow();
    EXPECT_TRUE(answer.Pending().isEmpty());
    EXPECT_EQ(prompt, "Enter value for \"other\"");
    ASSERT_TRUE(form.ShowsGrid()) << form.InfoText().toStdString();
    TSqlResultModel *model = form.Runner()->Model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 1).data().toString(), "&keep");
    EXPECT_EQ(model->index(1, 0).data().toString(), "7");
}

TEST_F(SqlFormTest, ALargeResultOpensAtOnceAndLeavesTheSidesConnectionFree) {
    TDBObjectFactory &side = Side(QStringLiteral("Mysql"));
    TUniConnection &shared = *side.Connection();
    const bool ready = !selectRows(shared, QStringLiteral("select 1 from information_schema.tables "
                                                          "where table_schema = database() and "
                                                          "table_name = 'sqlform_big'"))
                            .isEmpty() &&
                       CountOf(shared, QStringLiteral("sqlform_big")) == 100000;
    if (!ready)
        runScript(shared,
                  "DROP TABLE IF EXISTS sqlform_digits;\nDROP TABLE IF EXISTS sqlform_big;\n"
                  "CREATE TABLE sqlform_digits (d int);\n"
                  "INSERT INTO sqlform_digits VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9);\n"
                  "CREATE TABLE sqlform_big (id int PRIMARY KEY, label varchar(30));\n"
                  "INSERT INTO sqlform_big SELECT a.d + 10*b.d + 100*c.d + 1000*e.d + 10000*f.d, "
                  "concat('row ', a.d + 10*b.d + 100*c.d + 1000*e.d + 10000*f.d) FROM "
                  "sqlform_digits a, sqlform_digits b, sqlform_digits c, sqlform_digits e, "
                  "sqlform_digits f;");

    TSqlForm form(&side);
    form.resize(760, 520);
    form.show();
    form.SetSqlText(QStringLiteral("select id, label\n  from sqlform_big -- every row\n"
                                   " where label like 'row %' order by id"));
    QElapsedTimer clock;
    clock.start();
    form.RunNow();
    EXPECT_LT(clock.elapsed(), 3000);
    ASSERT_TRUE(form.ShowsGrid()) << form.InfoText().toStdString();
    TSqlResultModel *model = form.Runner()->Model();
    EXPECT_EQ(model->rowCount(), TSqlResultModel::kChunk);
    EXPECT_TRUE(model->canFetchMore({}));
    EXPECT_TRUE(form.StatusText().startsWith("100000 record(s)  "))
        << form.StatusText().toStdString();
    EXPECT_TRUE(form.StatusText().endsWith(" second(s)"));

    // Half read: the trees' connection still answers.
    EXPECT_EQ(CountOf(shared, QStringLiteral("sqlform_big")), 100000);

    // Scrolling down reads more, not all.
    form.Grid()->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_GT(model->rowCount(), TSqlResultModel::kChunk);
    EXPECT_LT(model->rowCount(), 100000);
    EXPECT_EQ(model->index(TSqlResultModel::kChunk, 1).data().toString(), "row 200");
    form.Grid()->scrollToTop();
    form.Editor()->setSelection(0, 0, 0, 0);
    SaveScreenshot(&form, QStringLiteral("SqlForm"));

    // A second run releases the half-read result.
    form.SetSqlText(QStringLiteral("select count(*) from sqlform_big"));
    form.RunNow();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), "100000");
}

TEST_F(SqlFormTest, RunningTheSelectionRunsOnlyTheSelectedText) {
    TSqlForm form(&Side(QStringLiteral("MsSql")));
    form.SetSqlText(QStringLiteral("select 1 as one\nselect 2 as two"));
    form.Editor()->setSelection(1, 0, 1, 15);
    form.RunNow();
    ASSERT_TRUE(form.ShowsGrid()) << form.InfoText().toStdString();
    EXPECT_EQ(form.Runner()->Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole), "two");
}

class SqlFormScriptTest : public SqlFormTest, public testing::WithParamInterface<const char *> {};

TEST_P(SqlFormScriptTest, AScriptStopsAtItsFirstErrorAndSaysWhatRanAndWhatDidNot) {
    const QString dbType = QString::fromLatin1(GetParam());
    TDBObjectFactory &side = Side(dbType);
    const bool mysql = dbType == QLatin1String("Mysql");
    runScript(*side.Connection(), mysql ? "DROP TABLE IF EXISTS sqlform_script"
                                        : "if object_id('sqlform_script') is not null drop table "
                                          "sqlform_script");
    TSqlForm form(&side);
    const QString separator = mysql ? QStringLiteral(";\n") : QStringLiteral("\nGO\n");
    form.SetSqlText(QStringList({"create table sqlform_script (id int primary key)",
                                 "insert into sqlform_script values (1)",
                                 "insert into sqlform_script values (2)",
                                 "insert into sqlform_script values (1)",
                                 "insert into sqlform_script values (3)"})
                        .join(separator));
    form.RunNow();
    const QStringList lines = form.InfoText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 5) << form.InfoText().toStdString();
    EXPECT_TRUE(lines[0].contains(mysql ? "Duplicate entry" : "PRIMARY KEY"))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "3 of 5 statement(s) ran; statement 4 failed, 1 not run.");
    EXPECT_EQ(lines[3], "2 Affected");
    EXPECT_TRUE(lines[4].endsWith(" seconds. "));
    EXPECT_FALSE(form.ShowsGrid());
    // What ran stays; what followed the error did not run.
    EXPECT_EQ(CountOf(*side.Connection(), QStringLiteral("sqlform_script")), 2);
    // The window goes on working after the error.
    form.SetSqlText(QStringLiteral("insert into sqlform_script values (3)"));
    form.RunNow();
    EXPECT_EQ(form.InfoText().split(QLatin1Char('\n')).value(0), "1 Affected");
}

INSTANTIATE_TEST_SUITE_P(BothServers, SqlFormScriptTest, testing::Values("Mysql", "MsSql"));

TEST_F(SqlFormTest, ASecondRunIsRefusedAndClosingStopsTheRunFirst) {
    TDBObjectFactory &side = Side(QStringLiteral("Mysql"));
    QMdiArea area;
    auto *form = new TSqlForm(&side);
    QMdiSubWindow *window = area.addSubWindow(form);
    window->setAttribute(Qt::WA_DeleteOnClose);
    area.show();
    QStringList sleeps;
    for (int i = 0; i < 20; ++i)
        sleeps << QStringLiteral("do sleep(0.05)");
    form->SetSqlText(sleeps.join(QStringLiteral(";\n")));
    QString statusDuringRun;
    bool closedDuringRun = true;
    QTimer::singleShot(120, form, [&] {
        form->RunNow();
        statusDuringRun = form->StatusText();
        closedDuringRun = window->close();
    });
    QPointer<TSqlForm> alive(form);
    QElapsedTimer clock;
    clock.start();
    form->RunNow();
    EXPECT_LT(clock.elapsed(), 800); // 20 x 50 ms would be a second
    EXPECT_EQ(statusDuringRun, "A run is in progress.");
    EXPECT_FALSE(closedDuringRun);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// Table data from the main window's trees: names that hold quote characters are shown and read
// as themselves, and three windows share the tab strip.
TEST_F(SqlFormTest, TableDataOfQuotedNamesFromTheTreesAndThreeTabs) {
    auto source = std::make_unique<TDBObjectFactory>(QStringLiteral("Mysql"));
    auto target = std::make_unique<TDBObjectFactory>(QStringLiteral("MsSql"));
    logOn(*source->Connection(), QStringLiteral("Mysql"));
    logOn(*target->Connection(), QStringLiteral("MsSql"));
    runScript(*source->Connection(), "DROP TABLE IF EXISTS `a``b`;\n"
                                     "CREATE TABLE `a``b` (id int, note varchar(20));\n"
                                     "INSERT INTO `a``b` VALUES (1, 'back tick');");
    runScript(*target->Connection(), "if object_id('[[t]]]') is not null drop table [[t]]]\nGO\n"
                                     "create table [[t]]] (id int, note nvarchar(20))\nGO\n"
                                     "insert into [[t]]] values (2, N'brackets')");
    TAppSettings::ShowLaunch = false;
    TMainForm main(source.get(), target.get());
    TModalAnswerer ok(
        {{QStringLiteral("Velmora Logon"), TModalAnswerer::Press(QStringLiteral("Ok"))}});
    main.Logon();
    ASSERT_TRUE(main.IsLoggedOn());
    main.show();

    auto select = [&](const char *treeName, const QString &name) {
        auto *tree = main.findChild<QTreeWidget *>(QString::fromLatin1(treeName));
        const QList<QTreeWidgetItem *> items =
            tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        tree->setCurrentItem(items[0]);
    };
    auto *tabs = main.findChild<QTabBar *>(QStringLiteral("pgcChild"));
    TDBConvertFormManager *forms = main.FormManager();

    main.Action(QStringLiteral("actQueryTarget"))->trigger();
    ASSERT_EQ(forms->PageCount(), 1);
    EXPECT_EQ(tabs->tabText(0), "Target SQL Server: Query");

    select("tvSourceDB", QStringLiteral("a`b"));
    main.ViewTableData(true);
    ASSERT_EQ(forms->PageCount(), 2);
    const QString mysqlStatement =
        QStringLiteral("select * from `") + mysql().database + QStringLiteral("`.`a``b`");
    EXPECT_EQ(tabs->tabText(1), "Source MySQL: " + mysqlStatement);
    auto *sourceForm = static_cast<TSqlForm *>(forms->Pager()->ChildOfTab(1));
    EXPECT_EQ(sourceForm->SqlText(), mysqlStatement);
    ASSERT_TRUE(sourceForm->ShowsGrid()) << sourceForm->InfoText().toStdString();
    EXPECT_EQ(sourceForm->Runner()->Model()->index(0, 1).data().toString(), "back tick");

    main.findChild<QTabWidget *>(QStringLiteral("pgDBs"))->setCurrentIndex(1);
    select("tvTargetDB", QStringLiteral("[t]"));
    main.ViewTableData(false);
    ASSERT_EQ(forms->PageCount(), 3);
    auto *targetForm = static_cast<TSqlForm *>(forms->Pager()->ChildOfTab(2));
    EXPECT_TRUE(targetForm->SqlText().endsWith(".[[t]]]")) << targetForm->SqlText().toStdString();
    ASSERT_TRUE(targetForm->ShowsGrid()) << targetForm->InfoText().toStdString();
    EXPECT_EQ(targetForm->Runner()->Model()->index(0, 1).data().toString(), "brackets");
    EXPECT_EQ(tabs->currentIndex(), 2);
    SaveScreenshot(&main, QStringLiteral("MainForm-tabs"));

    // Logging off closes every SQL window.
    main.Logoff();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(forms->PageCount(), 0);
}

} // namespace
