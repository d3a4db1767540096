// The one-to-one wizards walked end to end on the real servers: pages, run, save, reopen, run
// again; Stop in the middle and closing during a run.
#include "WizardFixture.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "engine/convert/SessionExecutor.h"
#include "session/ConvertSession.h"
#include "session/SessionObjectFactory.h"
#include "session/files/SessionManager.h"
#include "ui/wizard/ConvertWizard.h"
#include "ui/wizard/OutputPages.h"
#include "ui/wizard/SessionSaveDlg.h"
#include "ui/wizard/WizardClassInit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace velmora::test {
namespace {

// Each test builds its own tables through Source() and Dest(), which take SQL for the two servers.
// The source side uses backtick names and MariaDB's seq_1_to_N tables; the target side uses
// dbo.[...] names. The checks then compare both sides as "id|name|amount|created" text lines.
class WizardFlow : public TWizardFixture {
protected:
    // A source table of n rows (id, name, amount, created) and an empty same-named target.
    void MakeTables(const QString &table, int n) {
        // seq runs from 1 to n, so the ids are 1..n. Amount is id * 1.25 (id 3 gives 3.75), and
        // created is a fixed start plus id minutes (id 3 is three minutes past it).
        Source(QStringLiteral("drop table if exists `%1`;"
                              "create table `%1` (id int primary key, name varchar(30),"
                              " amount decimal(10,2), created datetime);"
                              "insert into `%1` select seq, concat('name ', seq), seq * 1.25,"
                              " timestamp('2024-01-01') + interval seq minute"
                              " from seq_1_to_%2;")
                   .arg(table)
                   .arg(n));
        // The target is dropped before it is created, so every test starts empty whatever an
        // earlier run left behind. The object_id check keeps the drop from failing when the table
        // is absent.
        Dest(
            QStringLiteral("if object_id(N'dbo.[%1]') is not null drop table dbo.[%1]").arg(table));
        // datetime2(0) keeps no fractional seconds, so the converted values print with whole
        // seconds, as the source's datetime does.
        Dest(QStringLiteral("create table dbo.[%1] (id int primary key, name varchar(30),"
                            " amount decimal(10,2), created datetime2(0))")
                 .arg(table));
    }

    // The target rows as text, ordered by id, to compare with the source's.
    QStringList DestRows(const QString &table) {
        // amount is cast to varchar (3.75 stays "3.75") and created uses style 120 ("yyyy-mm-dd
        // hh:mi:ss"). Both match what SourceRows prints, so equal tables give equal lists.
        QStringList rows;
        for (const auto &r : selectRows(
                 *m_dest->Connection(),
                 QStringLiteral("select id, name, cast(amount as varchar(20)),"
                                " convert(varchar(19), created, 120) from dbo.[%1] order by id")
                     .arg(table)))
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
        return rows;
    }
    // cast(amount as char) prints decimal(10,2) as "3.75", and the date_format pattern gives the
    // same shape as style 120 on the target. Ordering by id on both sides lines the two lists up
    // row by row.
    QStringList SourceRows(const QString &table) {
        QStringList rows;
        for (const auto &r : selectRows(
                 *m_source->Connection(),
                 QStringLiteral("select id, name, cast(amount as char),"
                                " date_format(created, '%Y-%m-%d %H:%i:%s') from `%1` order by id")
                     .arg(table)))
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
        return rows;
    }

    // An empty string comes back when the memo is missing, so callers' contains() checks fail
    // instead of dereferencing null; Control has already recorded the failure.
    static QString Output(TConvertWizard &wizard) {
        auto *memo = Control<QPlainTextEdit>(wizard.RunPage(), "memOutput");
        return memo ? memo->toPlainText() : QString();
    }

    // Walks a new "Table To Table" wizard to the summary page over table.
    void WalkTableToTable(TConvertWizard &wizard, const QString &table, bool pictures) {
        // ShowFirst shows the source page, which Pages().front() then refers to.
        wizard.ShowFirst();
        QWidget *source = wizard.Pages().front();
        ASSERT_TRUE(source->isVisible());
        // Choose asserts that the entry exists, so a missing schema or table ends the helper here.
        Choose(source, "cbbSourceSchema", m_db);
        Choose(source, "cbbSourceTable", table);
        if (pictures)
            SaveScreenshot(source, QStringLiteral("WizardDlg-OpenTableDlg"));
        // Each Next is followed by a visibility check, so a page that refused to move fails at
        // that step and not later.
        Press(source, "btnNext");
        ASSERT_TRUE(wizard.TargetPage()->isVisible());
        auto *destTable = Control<QComboBox>(wizard.TargetPage(), "cbbDestTable");
        ASSERT_NE(destTable, nullptr);
        EXPECT_EQ(destTable->currentText(), table) << "the same-named target is preselected";
        if (pictures)
            SaveScreenshot(wizard.TargetPage(), QStringLiteral("WizardDlg-SetTableDlg"));
        Press(wizard.TargetPage(), "btnNext");
        // The walk stops on the summary page; the caller decides when to press Next and start the
        // run.
        ASSERT_TRUE(wizard.SummaryPage()->isVisible());
    }
};

TEST_F(WizardFlow, TableToTableRunsSavesReopensAndRunsAgain) {
    const QString table = QStringLiteral("wz_flow");
    // With 250 rows, the run output is later expected to contain "250".
    MakeTables(table, 250);
    const QString file = QDir(m_dir).filePath(QStringLiteral("flow.uld"));
    {
        // The first wizard lives in this block, so it is destroyed before the saved file is
        // reopened.
        auto wizard = NewConvertWizard(QStringLiteral("TableToTable"));
        WalkTableToTable(*wizard, table, true);
        // The summary names both logons but never their passwords.
        const QString summary =
            Control<QPlainTextEdit>(wizard->SummaryPage(), "memSummary")->toPlainText();
        // Passwords from both factories are checked. An empty password is skipped because every
        // text contains the empty string.
        for (TDBObjectFactory *side : {m_source.get(), m_dest.get()}) {
            const QString password = side->Logon()->LogonOption()->Password();
            if (!password.isEmpty())
                EXPECT_FALSE(summary.contains(password)) << summary.toStdString();
        }
        SaveScreenshot(wizard->SummaryPage(), QStringLiteral("WizardDlg-PreviewSummaryDlg"));
        // The checks right after this press expect the run to be over when the click returns:
        // Running() is false and the rows are already on the target.
        Press(wizard->SummaryPage(), "btnNext");
        ASSERT_TRUE(wizard->RunPage()->isVisible());
        EXPECT_FALSE(wizard->RunPage()->Running());
        EXPECT_EQ(DestRows(table), SourceRows(table));
        // A finished run leaves View enabled and Stop disabled.
        EXPECT_TRUE(Control<QPushButton>(wizard->RunPage(), "btnView")->isEnabled());
        EXPECT_FALSE(Control<QPushButton>(wizard->RunPage(), "btnStop")->isEnabled());
        EXPECT_TRUE(Output(*wizard).contains(QStringLiteral("250")))
            << Output(*wizard).toStdString();
        EXPECT_EQ(Control<QLabel>(wizard->RunPage(), "lblNotify")->text(),
                  QStringLiteral("Finished"));
        SaveScreenshot(wizard->RunPage(), QStringLiteral("OutputDlg"));

        // View shows the target's rows in a modal SQL window.
        {
            QString title;
            // The handler keeps the SQL window's title and closes it. An empty Pending()
            // afterwards shows that the SqlWindowDlg was met.
            TModalAnswerer view({{QStringLiteral("SqlWindowDlg"), [&title](QWidget *w) {
                                      title = w->windowTitle();
                                      w->close();
                                  }}});
            Press(wizard->RunPage(), "btnView");
            EXPECT_TRUE(view.Pending().isEmpty());
            EXPECT_TRUE(title.contains(QStringLiteral("select * from"))) << title.toStdString();
            EXPECT_TRUE(title.contains(table)) << title.toStdString();
        }

        // The save dialog is answered by writing the file path into edtFileName and pressing OK.
        TModalAnswerer answers({{QStringLiteral("SessionSaveDlg"),
                                 TModalAnswerer::Picture(TModalAnswerer::Fill(
                                     QStringLiteral("edtFileName"), file,
                                     TModalAnswerer::Press(QStringLiteral("OK"))))}});
        Press(wizard->RunPage(), "btnSaveConfig");
        EXPECT_TRUE(answers.Pending().isEmpty()) << answers.Pending().join(',').toStdString();
        // ASSERT, not EXPECT: without the file, the reopen below has nothing to load.
        ASSERT_TRUE(QFile::exists(file));
        // Saved and unchanged: Close asks nothing and ends the wizard.
        Press(wizard->RunPage(), "btnClose");
        // Closing a saved, unchanged session hides every page, checked in the loop below.
        EXPECT_TRUE(wizard->Closed());
        for (TWizardDlg *page : wizard->Pages())
            EXPECT_FALSE(page->isVisible());
    }
    // The target is emptied so that the rows seen after the rerun come only from the reopened
    // session.
    Dest(QStringLiteral("delete from dbo.[%1]").arg(table));
    {
        // A file-opened wizard is made for the file and then shown on it; the check below expects
        // it to land on the summary.
        auto wizard = NewConvertWizardForFile(file);
        wizard->ShowSessionFile(file);
        ASSERT_TRUE(wizard->SummaryPage()->isVisible()) << "a saved session opens on its summary";
        EXPECT_TRUE(Control<QPlainTextEdit>(wizard->SummaryPage(), "memSummary")
                        ->toPlainText()
                        .contains(table));
        // Back walks the same pages, filled from the file.
        Press(wizard->SummaryPage(), "btnBack");
        ASSERT_TRUE(wizard->TargetPage()->isVisible());
        EXPECT_EQ(Control<QComboBox>(wizard->TargetPage(), "cbbDestTable")->currentText(), table);
        // Two presses of Next go from the target page through the summary and run the session.
        Press(wizard->TargetPage(), "btnNext");
        Press(wizard->SummaryPage(), "btnNext");
        EXPECT_EQ(DestRows(table), SourceRows(table));
        wizard->CloseAll();
    }
    // The unattended runner gives the same rows from the same file.
    Dest(QStringLiteral("delete from dbo.[%1]").arg(table));
    // session is declared before executor, so it is destroyed after it; the executor holds only
    // its raw pointer.
    auto session = m_factory.LoadSession(file);
    TConvertSessionExecutor executor;
    TLinesOutputer lines;
    executor.SetSession(session.get());
    executor.SetOutputer(&lines);
    // On failure, the outputer's collected lines are printed to explain why Execute returned
    // false.
    ASSERT_TRUE(executor.Execute()) << lines.Lines.join('\n').toStdString();
    EXPECT_EQ(DestRows(table), SourceRows(table));
}

// A name with blanks, quotes and a non-Latin letter is chosen, run, saved and reopened as itself.
TEST_F(WizardFlow, AnAwkwardTableNameSurvivesEveryPageAndTheSessionFile) {
    // The name has a space, double quotes and Ä. Backticks on the source and brackets on the
    // target accept all of these unescaped.
    const QString table = QStringLiteral("wz \"odd\" Äb");
    MakeTables(table, 20);
    const QString file = QDir(m_dir).filePath(QStringLiteral("odd.uld"));
    {
        auto wizard = NewConvertWizard(QStringLiteral("TableToTable"));
        // false skips screenshots; this walk only checks the name.
        WalkTableToTable(*wizard, table, false);
        Press(wizard->SummaryPage(), "btnNext");
        EXPECT_EQ(DestRows(table), SourceRows(table));
        TModalAnswerer answers(
            {{QStringLiteral("SessionSaveDlg"),
              TModalAnswerer::Fill(QStringLiteral("edtFileName"), file,
                                   TModalAnswerer::Press(QStringLiteral("OK")))}});
        Press(wizard->RunPage(), "btnSaveConfig");
        ASSERT_TRUE(QFile::exists(file));
        wizard->CloseAll();
    }
    // The target is emptied so that the reopened run's rows are its own.
    Dest(QStringLiteral("delete from dbo.[%1]").arg(table));
    auto wizard = NewConvertWizardForFile(file);
    wizard->ShowSessionFile(file);
    // Back is pressed twice, down to the source page, so that every page shows the name as
    // restored from the file.
    Press(wizard->SummaryPage(), "btnBack");
    Press(wizard->TargetPage(), "btnBack");
    EXPECT_EQ(Control<QComboBox>(wizard->Pages().front(), "cbbSourceTable")->currentText(), table);
    Press(wizard->Pages().front(), "btnNext");
    EXPECT_EQ(Control<QComboBox>(wizard->TargetPage(), "cbbDestTable")->currentText(), table);
    Press(wizard->TargetPage(), "btnNext");
    Press(wizard->SummaryPage(), "btnNext");
    EXPECT_EQ(DestRows(table), SourceRows(table));
    wizard->CloseAll();
}

// The query keeps ids 1..30 of 40, so the target must get exactly the first 30 source rows.
TEST_F(WizardFlow, QueryToTableRunsTheQuery) {
    const QString table = QStringLiteral("wz_query");
    MakeTables(table, 40);
    auto wizard = NewConvertWizard(QStringLiteral("QueryToTable"));
    wizard->ShowFirst();
    QWidget *source = wizard->Pages().front();
    // setText is called by name through the meta-object, so the test does not depend on the
    // editor's class. invokeMethod returns false if there is no such invokable member.
    QWidget *editor = FindWidget(source, QStringLiteral("edtSql"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(
        editor, "setText",
        Q_ARG(QString, QStringLiteral("select * from `%1` where id <= 30;").arg(table))));
    // Get Fields is pressed before Next, with the SQL already in the editor.
    Press(source, "btnGetFields");
    SaveScreenshot(source, QStringLiteral("WizardDlg-OpenQueryDlg"));
    Press(source, "btnNext");
    ASSERT_TRUE(wizard->TargetPage()->isVisible());
    // The target table is chosen by hand here; no preselection is checked for a query.
    Choose(wizard->TargetPage(), "cbbDestTable", table);
    Press(wizard->TargetPage(), "btnNext");
    ASSERT_TRUE(wizard->SummaryPage()->isVisible());
    Press(wizard->SummaryPage(), "btnNext");
    EXPECT_EQ(DestCount(table), 30);
    // SourceRows is ordered by id, so mid(0, 30) is ids 1..30, the rows the query selected.
    EXPECT_EQ(DestRows(table), SourceRows(table).mid(0, 30));
    wizard->CloseAll();
}

// Presses Stop (or closes the run page) once the run has written some rows.
void whenRunning(TConvertWizard &wizard, std::function<void()> act) {
    // The timer has no parent and deletes itself after acting. It fires only while the event loop
    // turns, which the test relies on happening during the run started by Next.
    auto *timer = new QTimer;
    timer->setInterval(5);
    // The lambda captures the wizard by reference, so the wizard must outlive the timer until it
    // fires.
    QObject::connect(timer, &QTimer::timeout, timer, [&wizard, timer, act] {
        auto *controller = dynamic_cast<TConvertSessionExecuteController *>(
            wizard.ViewConfiguration().Controller(TWizardPart::Execute));
        if (!wizard.RunPage()->Running() || !controller)
            return;
        // The timer waits until pbConvert shows a value of 1000 or more, so that some rows are
        // already written when act runs.
        auto *bar = wizard.RunPage()->findChild<QProgressBar *>(QStringLiteral("pbConvert"));
        if (!bar || bar->value() < 1000)
            return;
        // The timer is stopped before act, so a nested event loop inside act (the close test's
        // message box) cannot fire this lambda a second time.
        timer->stop();
        timer->deleteLater();
        act();
    });
    timer->start();
}

// 60000 rows keep the run going long enough for the 5 ms timer to catch it in the middle.
TEST_F(WizardFlow, StopInTheMiddleLeavesExactCounts) {
    const QString table = QStringLiteral("wz_stop");
    MakeTables(table, 60000);
    auto wizard = NewConvertWizard(QStringLiteral("TableToTable"));
    WalkTableToTable(*wizard, table, false);
    // Stop must be armed before Next is pressed, because Press returns only after the run has
    // ended.
    whenRunning(*wizard, [&] { Press(wizard->RunPage(), "btnStop"); });
    Press(wizard->SummaryPage(), "btnNext");
    EXPECT_FALSE(wizard->RunPage()->Running());
    auto *controller = dynamic_cast<TConvertSessionExecuteController *>(
        wizard->ViewConfiguration().Controller(TWizardPart::Execute));
    ASSERT_NE(controller, nullptr);
    const auto results = controller->Executor().Results();
    // A single table gives exactly one executor result.
    ASSERT_EQ(results.size(), 1);
    const qint64 written = DestCount(table);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 60000) << "the run stopped before the end";
    // The executor's count must equal the rows actually on the target, so the stop lost nothing
    // and wrote nothing uncounted.
    EXPECT_EQ(results[0].ConvertedRows, written);
    EXPECT_TRUE(Output(*wizard).contains(QStringLiteral("Stopped")));
    EXPECT_EQ(Control<QLabel>(wizard->RunPage(), "lblNotify")->text(), QStringLiteral("Stopped"));
    wizard->CloseAll();
}

TEST_F(WizardFlow, ClosingDuringARunStopsItAndClosesAfterwards) {
    const QString table = QStringLiteral("wz_close");
    MakeTables(table, 60000);
    auto wizard = NewConvertWizard(QStringLiteral("TableToTable"));
    WalkTableToTable(*wizard, table, false);
    // "Stop it and close?" is answered Yes; the wizard closes once the run returned.
    TModalAnswerer answers(
        {{QStringLiteral("QMessageBox"), TModalAnswerer::Press(QStringLiteral("Yes"))}}, 30000);
    // Closing the run page mid-run raises the question that the answerer above answers Yes.
    whenRunning(*wizard, [&] { wizard->RunPage()->close(); });
    Press(wizard->SummaryPage(), "btnNext");
    EXPECT_TRUE(wizard->Closed());
    EXPECT_FALSE(wizard->RunPage()->isVisible());
    // Fewer than all 60000 rows show that the run was stopped, not finished, before the close.
    EXPECT_LT(DestCount(table), 60000);
    EXPECT_TRUE(answers.Pending().isEmpty()) << answers.Pending().join(',').toStdString();
}

} // namespace
} // namespace velmora::test
