// The set wizards walked end to end on the real servers: "Similar Tables To 1 Table" and
// "Tables To Tables" with their pages, runs, saved sessions reopened and run again, a session
// whose tables are partly gone, and table names that need quoting.
#include "WizardFixture.h"
#include "engine/convert/SessionExecutor.h"
#include "session/ConvertSession.h"
#include "session/SessionObjectFactory.h"
#include "session/StringListText.h"
#include "session/files/SessionManager.h"
#include "session/map/NToNItemMapOptions.h"
#include "ui/wizard/ConvertWizard.h"
#include "ui/wizard/FieldMap.h"
#include "ui/wizard/ItemMap.h"
#include "ui/wizard/OutputPages.h"
#include "ui/wizard/SessionSaveDlg.h"
#include "ui/wizard/SetPages.h"
#include "ui/wizard/WizardClassInit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

namespace velmora::test {
namespace {

// Tables here have id, name and amount. Source ids are kept apart across tables, so a union
// ordered by id puts the tables back in order.
class WizardSet : public TWizardFixture {
protected:
    // A source table with ids first..last (id, name, amount).
    void MakeSource(const QString &table, int first, int last) {
        // ids run first..last, with amount = id * 1.25. For example, 101..140 gives 40 rows whose
        // amounts go from 126.25 to 175.00.
        Source(QStringLiteral("drop table if exists `%1`;"
                              "create table `%1` (id int primary key, name varchar(30),"
                              " amount decimal(10,2));"
                              "insert into `%1` select seq, concat('name ', seq), seq * 1.25"
                              " from seq_%2_to_%3;")
                   .arg(table)
                   .arg(first)
                   .arg(last));
    }
    // DropDest clears any earlier target, so the create below never meets an existing table.
    void MakeDest(const QString &table) {
        DropDest(table);
        Dest(QStringLiteral("create table dbo.[%1] (id int primary key, name varchar(30),"
                            " amount decimal(10,2))")
                 .arg(table));
    }
    // A ']' in the name is doubled before bracketing: "wzw [br]" becomes dbo.[wzw [br]]], which
    // SQL Server reads as that name.
    QStringList DestRows(const QString &table) {
        QStringList rows;
        for (const auto &r :
             selectRows(*m_dest->Connection(),
                        QStringLiteral("select id, name, cast(amount as varchar(20)) from dbo.[%1]"
                                       " order by id")
                            .arg(QString(table).replace(QLatin1Char(']'), QStringLiteral("]]")))))
            rows << QStringLiteral("%1|%2|%3")
                        .arg(r[0].toString(), r[1].toString(), r[2].toString());
        return rows;
    }
    // The tables are joined with union all and ordered by id once at the end. The column alias on
    // the first select names the union's third column.
    QStringList SourceRows(const QStringList &tables) {
        QStringList parts;
        for (const QString &t : tables)
            parts << QStringLiteral("select id, name, cast(amount as char) a from `%1`").arg(t);
        QStringList rows;
        for (const auto &r :
             selectRows(*m_source->Connection(),
                        parts.join(QStringLiteral(" union all ")) + QStringLiteral(" order by id")))
            rows << QStringLiteral("%1|%2|%3")
                        .arg(r[0].toString(), r[1].toString(), r[2].toString());
        return rows;
    }
    // sys.tables is searched by name alone, with no schema filter.
    bool DestExists(const QString &table) {
        return !selectRows(*m_dest->Connection(),
                           QStringLiteral("select 1 from sys.tables where name = '%1'").arg(table))
                    .isEmpty();
    }

    // The helper reads the text of the given column on every row, whether hidden or not.
    static QStringList Rows(QTableWidget *grid, int column) {
        QStringList rows;
        for (int r = 0; r < grid->rowCount(); ++r)
            rows << grid->item(r, column)->text();
        return rows;
    }
    // Column 0 holds the check box and column 1 the table name; the names of checked rows come
    // back in grid order.
    static QStringList Checked(QTableWidget *grid) {
        QStringList rows;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0)->checkState() == Qt::Checked)
                rows << grid->item(r, 1)->text();
        return rows;
    }
    // On the source page: schema of the test database, exactly tables checked.
    void ChooseTables(QWidget *page, const QStringList &tables) {
        // Select None runs first, so only the listed tables end up checked. The count assert
        // catches a name that is not in the grid, and the failure message prints the grid's names.
        Choose(page, "cbbSourceSchema", m_db);
        Press(page, "btnSelectNone");
        auto *grid = Control<QTableWidget>(page, "grdTableList");
        for (int r = 0; r < grid->rowCount(); ++r)
            if (tables.contains(grid->item(r, 1)->text()))
                grid->item(r, 0)->setCheckState(Qt::Checked);
        ASSERT_EQ(Checked(grid).size(), tables.size()) << Rows(grid, 1).join(',').toStdString();
    }
    // The answerer only lives through this call, so each save gets its own answer.
    void SaveSession(TConvertWizard &wizard, const QString &file) {
        TModalAnswerer answers(
            {{QStringLiteral("SessionSaveDlg"),
              TModalAnswerer::Fill(QStringLiteral("edtFileName"), file,
                                   TModalAnswerer::Press(QStringLiteral("OK")))}});
        Press(wizard.RunPage(), "btnSaveConfig");
        EXPECT_TRUE(answers.Pending().isEmpty()) << answers.Pending().join(',').toStdString();
        ASSERT_TRUE(QFile::exists(file));
    }
    // The result is null when the wizard's item-map controller is not an N-to-N one.
    static TNToNItemMapController *MapController(TConvertWizard &wizard) {
        return dynamic_cast<TNToNItemMapController *>(
            wizard.ViewConfiguration().Controller(TWizardPart::ItemMap));
    }
    // The result is -1 when no row has that source name.
    static int RowOf(TItemMapView *view, const QString &source) {
        for (int r = 0; r < view->RowCount(); ++r)
            if (view->SourceName(r) == source)
                return r;
        return -1;
    }

    // Source page, target schema dbo, map page as proposed, summary: the run starts.
    void WalkTablesToTables(TConvertWizard &wizard, const QStringList &tables) {
        // The map page is accepted as proposed, and the walk ends after the run returns.
        ChooseTables(wizard.Pages().front(), tables);
        Press(wizard.Pages().front(), "btnNext");
        Choose(wizard.TargetPage(), "cbbDestSchema", QStringLiteral("dbo"));
        Press(wizard.TargetPage(), "btnNext");
        // A dynamic_cast to a reference throws std::bad_cast if the wizard is not a TNToNWizard.
        Press(dynamic_cast<TNToNWizard &>(wizard).MapPage(), "btnNext");
        ASSERT_TRUE(wizard.SummaryPage()->isVisible());
        Press(wizard.SummaryPage(), "btnNext");
        EXPECT_FALSE(wizard.RunPage()->Running());
    }
    // The run grid's Result, Rows and Result tooltip of the row whose source is table.
    struct RunRow {
        QString Result, Rows, Tip;
    };
    // Column indices come from a default TItemMapColumnConfig. A missing row adds a non-fatal
    // failure and returns empty texts, so the caller's comparisons fail too.
    static RunRow RunRowOf(QTableWidget *grid, const QString &table) {
        const TItemMapColumnConfig c;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, c.Source)->text() == table)
                return {grid->item(r, c.Result)->text(), grid->item(r, c.Rows)->text(),
                        grid->item(r, c.Result)->toolTip()};
        ADD_FAILURE() << "no run row " << table.toStdString();
        return {};
    }
};

TEST_F(WizardSet, SimilarTablesIntoOneTableRunSaveReopenRunAgain) {
    const QStringList tables{QStringLiteral("wzs_a"), QStringLiteral("wzs_b"),
                             QStringLiteral("wzs_c")};
    // The ranges are 1..40, 101..140 and 201..240, so all 120 rows fit in wzs_all without clashing
    // keys.
    for (int i = 0; i < 3; ++i)
        MakeSource(tables[i], i * 100 + 1, i * 100 + 40);
    MakeDest(QStringLiteral("wzs_all"));
    const QString file = QDir(m_dir).filePath(QStringLiteral("similar.uls"));
    {
        auto wizard = NewConvertWizard(QStringLiteral("TableSetToTable"));
        wizard->ShowFirst();
        QWidget *source = wizard->Pages().front();
        // The first page has its Back button hidden.
        EXPECT_EQ(source->objectName(), QStringLiteral("SelectSourceDBSchemaDlg"));
        EXPECT_TRUE(Control<QPushButton>(source, "btnBack")->isHidden());
        Choose(source, "cbbSourceSchema", m_db);
        // A new schema lists its tables, all checked; none checked keeps the page.
        auto *grid = Control<QTableWidget>(source, "grdTableList");
        EXPECT_EQ(Checked(grid), Rows(grid, 1));
        EXPECT_TRUE(Rows(grid, 1).contains(tables[1]));
        Press(source, "btnSelectNone");
        {
            TModalAnswerer answers(
                {{QStringLiteral("QMessageBox"), TModalAnswerer::Press(QStringLiteral("OK"))}});
            // With nothing checked, Next shows the message and the page stays, checked after the
            // block.
            Press(source, "btnNext");
            EXPECT_EQ(answers.Messages(), QStringList{QStringLiteral("Please select items.")});
        }
        EXPECT_TRUE(source->isVisible());
        ChooseTables(source, tables);
        SaveScreenshot(source, QStringLiteral("WizardDlg-SelectSourceDBSchemaDlg"));
        Press(source, "btnNext");
        ASSERT_TRUE(wizard->TargetPage()->isVisible());
        Choose(wizard->TargetPage(), "cbbDestTable", QStringLiteral("wzs_all"));
        Press(wizard->TargetPage(), "btnNext");
        ASSERT_TRUE(wizard->SummaryPage()->isVisible());
        Press(wizard->SummaryPage(), "btnNext");
        EXPECT_FALSE(wizard->RunPage()->Running());
        // All three tables' rows end up in the one target, ordered by id.
        EXPECT_EQ(DestRows(QStringLiteral("wzs_all")), SourceRows(tables));
        EXPECT_EQ(FindWidget(wizard->RunPage(), QStringLiteral("grdTables")), nullptr)
            << "the one-target run shows the set's progress group, not an item grid";
        SaveSession(*wizard, file);
        wizard->CloseAll();
    }
    // The target is emptied so the reopened run refills it alone.
    Dest(QStringLiteral("delete from dbo.wzs_all"));
    auto wizard = NewConvertWizardForFile(file);
    wizard->ShowSessionFile(file);
    ASSERT_TRUE(wizard->SummaryPage()->isVisible());
    // The source grid is read while the summary shows, because the file fills every page on
    // opening.
    EXPECT_EQ(Checked(Control<QTableWidget>(wizard->Pages().front(), "grdTableList")), tables)
        << "exactly the saved rows are checked";
    Press(wizard->SummaryPage(), "btnNext");
    EXPECT_EQ(DestRows(QStringLiteral("wzs_all")), SourceRows(tables));
    wizard->CloseAll();
}

TEST_F(WizardSet, TablesToTablesCreatesMapsRunsSavesReopensAndRunsAgain) {
    // An existing same-named target, one to be created, and a name that needs quoting.
    const QString existing = QStringLiteral("wzn_a"), created = QStringLiteral("wzn_new"),
                  odd = QStringLiteral("wzn Ärzte, \"alt\"");
    MakeSource(existing, 1, 30);
    MakeSource(created, 101, 150);
    // This source has id and label, while its target has id and name. The nvarchar target keeps
    // 'Zoë' and 'Jörg' intact.
    Source(QStringLiteral("drop table if exists `%1`;"
                          "create table `%1` (id int primary key, label varchar(30));"
                          "insert into `%1` values (7, 'Zoë'), (8, 'Jörg');")
               .arg(odd));
    MakeDest(existing);
    // The target for "created" is dropped, so the map must propose "To Be Created" for it.
    DropDest(created);
    Dest(QStringLiteral("if object_id(N'dbo.[%1]') is not null drop table dbo.[%1];"
                        "create table dbo.[%1] (id int primary key, name nvarchar(30))")
             .arg(odd));
    const QString file = QDir(m_dir).filePath(QStringLiteral("tables.ula"));
    // The same checks run after the first run and after the reopened run. oddRows[1] is id 8,
    // hence 'Jörg'.
    auto checkRows = [&] {
        EXPECT_EQ(DestRows(existing), SourceRows({existing}));
        EXPECT_EQ(DestRows(created), SourceRows({created}));
        const auto oddRows =
            selectRows(*m_dest->Connection(),
                       QStringLiteral("select id, name from dbo.[%1] order by id").arg(odd));
        ASSERT_EQ(oddRows.size(), 2);
        EXPECT_EQ(oddRows[1].value(1).toString(), QStringLiteral("Jörg"));
    };
    {
        auto wizard = NewConvertWizard(QStringLiteral("TableSetToTableSet"));
        wizard->ShowFirst();
        QWidget *source = wizard->Pages().front();
        ChooseTables(source, {existing, created, odd});
        Press(source, "btnNext");
        QWidget *target = wizard->TargetPage();
        ASSERT_TRUE(target->isVisible());
        EXPECT_EQ(target->objectName(), QStringLiteral("SelectDestDBSchemaDlg"));
        Choose(target, "cbbDestSchema", QStringLiteral("dbo"));
        // Replace is the preselected choice on the target page.
        EXPECT_TRUE(Control<QRadioButton>(target, "rbReplace")->isChecked());
        auto *destList = Control<QTableWidget>(target, "grdTableList");
        // The target list keeps names in column 0, unlike the source grid's column 1.
        EXPECT_TRUE(Rows(destList, 0).contains(odd));
        SaveScreenshot(target, QStringLiteral("WizardDlg-SelectDestDBSchemaDlg"));
        Press(target, "btnNext");

        auto *mapPage = dynamic_cast<TNToNWizard &>(*wizard).MapPage();
        ASSERT_TRUE(mapPage->isVisible());
        TNToNItemMapController *map = MapController(*wizard);
        ASSERT_NE(map, nullptr);
        TItemMapView *view = map->MapView();
        ASSERT_EQ(view->RowCount(), 3);
        const int rowExisting = RowOf(view, existing), rowCreated = RowOf(view, created),
                  rowOdd = RowOf(view, odd);
        EXPECT_EQ(view->DestName(rowExisting), existing);
        EXPECT_EQ(view->DestName(rowCreated), ToBeCreated());
        EXPECT_EQ(view->DestName(rowOdd), odd);
        // "To Be Created" is the last entry offered among the target names.
        EXPECT_EQ(view->DestList().last(), ToBeCreated());

        // A "To Be Created" row has no field map to configure.
        {
            TModalAnswerer answers(
                {{QStringLiteral("QMessageBox"), TModalAnswerer::Press(QStringLiteral("OK"))}});
            // ConfigFields is called on the column directly instead of clicking the grid cell.
            map->FieldsColumn().ConfigFields(rowCreated);
            EXPECT_EQ(answers.Messages(),
                      QStringList{QStringLiteral(
                          "You need choice a destination item before config fields.")});
        }
        // Each pair's dialog shows its own table's columns, whatever was open before; the odd
        // table's "label" goes to "name" by position.
        QStringList firstColumns, oddColumns, oddTargets;
        // The dialog is one window shown again for each pair: one answerer per showing.
        auto readGrid = [](QWidget *dialog, QStringList &sources, QStringList *targets) {
            auto *grid =
                qobject_cast<QTableWidget *>(FindWidget(dialog, QStringLiteral("grdFields")));
            for (int r = 0; r < grid->rowCount(); ++r) {
                sources << grid->item(r, 1)->text();
                if (targets)
                    *targets << grid->item(r, 2)->text();
            }
        };
        {
            // The handler reads the grid and saves a picture before pressing OK, which ends the
            // showing and lets ConfigFields return.
            TModalAnswerer answers({{QStringLiteral("MapFieldsDlg"), [&](QWidget *dialog) {
                                         readGrid(dialog, firstColumns, nullptr);
                                         SaveScreenshot(dialog, QStringLiteral("MapFieldsDlg"));
                                         TModalAnswerer::Press(QStringLiteral("btnOK"))(dialog);
                                     }}});
            map->FieldsColumn().ConfigFields(rowExisting);
            EXPECT_TRUE(answers.Pending().isEmpty());
        }
        {
            TModalAnswerer answers({{QStringLiteral("MapFieldsDlg"), [&](QWidget *dialog) {
                                         readGrid(dialog, oddColumns, &oddTargets);
                                         TModalAnswerer::Press(QStringLiteral("btnOK"))(dialog);
                                     }}});
            // This is opened after the existing pair's dialog, so its columns must not carry over
            // from that one.
            map->FieldsColumn().ConfigFields(rowOdd);
            EXPECT_TRUE(answers.Pending().isEmpty());
        }
        EXPECT_EQ(firstColumns, (QStringList{"id", "name", "amount"}));
        EXPECT_EQ(oddColumns, (QStringList{"id", "label"}));
        EXPECT_EQ(oddTargets, (QStringList{"id", "name"}));
        SaveScreenshot(mapPage, QStringLiteral("WizardDlg-ItemMapDlg"));
        Press(mapPage, "btnNext");
        ASSERT_TRUE(wizard->SummaryPage()->isVisible());
        Press(wizard->SummaryPage(), "btnNext");
        EXPECT_FALSE(wizard->RunPage()->Running());
        checkRows();
        // The created table's name replaces "To Be Created" on the map page and the run grid
        // lists every item.
        EXPECT_TRUE(DestExists(created));
        // The same view object now shows the real name instead of the placeholder.
        EXPECT_EQ(view->DestName(rowCreated), created);
        auto *runGrid = Control<QTableWidget>(wizard->RunPage(), "grdTables");
        ASSERT_NE(runGrid, nullptr);
        EXPECT_EQ(runGrid->rowCount(), 3);
        // With an item grid, the View button reads "View Last".
        EXPECT_EQ(Control<QPushButton>(wizard->RunPage(), "btnView")->text(),
                  QStringLiteral("View Last"));
        SaveSession(*wizard, file);
        wizard->CloseAll();
    }
    // Each target is emptied, including the one the first run created, which stays in place for
    // the reopened session.
    for (const QString &t : {existing, created, odd})
        Dest(QStringLiteral("delete from dbo.[%1]").arg(t));
    auto wizard = NewConvertWizardForFile(file);
    wizard->ShowSessionFile(file);
    ASSERT_TRUE(wizard->SummaryPage()->isVisible());
    // The reopened map must name the created table, not "To Be Created", so the rerun does not
    // create it again.
    TItemMapView *view = MapController(*wizard)->MapView();
    EXPECT_EQ(view->DestName(RowOf(view, created)), created);
    EXPECT_EQ(view->DestName(RowOf(view, odd)), odd);
    Press(wizard->SummaryPage(), "btnNext");
    checkRows();
    wizard->CloseAll();
}

TEST_F(WizardSet, SessionWithDroppedTablesKeepsTheOthersAndNamesTheMissing) {
    const QStringList tables{QStringLiteral("wzm_a"), QStringLiteral("wzm_b"),
                             QStringLiteral("wzm_c")};
    for (int i = 0; i < 3; ++i) {
        // The ranges are 1..5, 11..15 and 21..25, five rows per table.
        MakeSource(tables[i], i * 10 + 1, i * 10 + 5);
        MakeDest(tables[i]);
    }
    const QString file = QDir(m_dir).filePath(QStringLiteral("dropped.ula"));
    {
        auto wizard = NewConvertWizard(QStringLiteral("TableSetToTableSet"));
        wizard->ShowFirst();
        ChooseTables(wizard->Pages().front(), tables);
        Press(wizard->Pages().front(), "btnNext");
        Choose(wizard->TargetPage(), "cbbDestSchema", QStringLiteral("dbo"));
        Press(wizard->TargetPage(), "btnNext");
        Press(dynamic_cast<TNToNWizard &>(*wizard).MapPage(), "btnNext");
        ASSERT_TRUE(wizard->SummaryPage()->isVisible());
        Press(wizard->SummaryPage(), "btnNext");
        SaveSession(*wizard, file);
        wizard->CloseAll();
    }
    // The first and the last source table are gone; the targets stay.
    Source(QStringLiteral("drop table wzm_a; drop table wzm_c;"));
    for (const QString &t : tables)
        Dest(QStringLiteral("delete from dbo.[%1]").arg(t));
    // The answerer exists before the file is opened, because the message about missing tables is
    // shown while the file loads.
    TModalAnswerer answers(
        {{QStringLiteral("QMessageBox"), TModalAnswerer::Press(QStringLiteral("OK"))}});
    auto wizard = NewConvertWizardForFile(file);
    wizard->ShowSessionFile(file);
    ASSERT_TRUE(wizard->SummaryPage()->isVisible());
    // The missing names are listed in quotes in the order they were saved.
    EXPECT_EQ(answers.Messages(),
              QStringList{QStringLiteral("Source DB Tables: \"wzm_a\", \"wzm_c\" not exist.")});
    EXPECT_EQ(Checked(Control<QTableWidget>(wizard->Pages().front(), "grdTableList")),
              QStringList{QStringLiteral("wzm_b")});
    TItemMapView *view = MapController(*wizard)->MapView();
    ASSERT_EQ(view->RowCount(), 1);
    // Only the surviving pair is left in the map, at row 0.
    EXPECT_EQ(view->DestName(0), QStringLiteral("wzm_b"));
    // Opening dropped and created nothing on the target.
    for (const QString &t : tables)
        EXPECT_TRUE(DestExists(t)) << t.toStdString();
    Press(wizard->SummaryPage(), "btnNext");
    EXPECT_EQ(DestRows(QStringLiteral("wzm_b")), SourceRows({QStringLiteral("wzm_b")}));
    // wzm_a's target stays empty because its item was dropped from the session.
    EXPECT_TRUE(DestRows(QStringLiteral("wzm_a")).isEmpty());
    wizard->CloseAll();
}

TEST_F(WizardSet, MapPageChecksAndAFieldMapFollowsItsTarget) {
    MakeSource(QStringLiteral("wzk_a"), 1, 3);
    MakeDest(QStringLiteral("wzk_a"));
    DropDest(QStringLiteral("wzk_other"));
    // wzk_other has the same shape with different column names (title, total), so a match cannot
    // be by name alone.
    Dest(QStringLiteral("create table dbo.wzk_other (id int primary key, title varchar(30),"
                        " total decimal(10,2))"));
    auto wizard = NewConvertWizard(QStringLiteral("TableSetToTableSet"));
    wizard->ShowFirst();
    ChooseTables(wizard->Pages().front(), {QStringLiteral("wzk_a")});
    Press(wizard->Pages().front(), "btnNext");
    Choose(wizard->TargetPage(), "cbbDestSchema", QStringLiteral("dbo"));
    Press(wizard->TargetPage(), "btnNext");
    QWidget *mapPage = dynamic_cast<TNToNWizard &>(*wizard).MapPage();
    TNToNItemMapController *map = MapController(*wizard);
    TItemMapView *view = map->MapView();
    ASSERT_EQ(view->RowCount(), 1);
    // This is a reference into the map's options, so the edits in the cases below change what Next
    // checks.
    TNameValues &maps = map->Map().DestColumnOptions().FieldsMaps;
    const QString source = QStringLiteral("wzk_a");

    // Choosing another target replaces the pair's map by one matched to that table.
    view->DestCombo(0)->setCurrentText(QStringLiteral("wzk_other"));
    // The stored map for wzk_a is compared whole, as text.
    EXPECT_EQ(ValueOf(maps, source),
              QStringLiteral("-1;id;id;;0|-1;name;title;;0|-1;amount;total;;0"));

    struct Case {
        std::function<void()> arrange;
        QString message;
    };
    // The cases run in order and build on each other. The second re-checks all rows after the
    // first cleared them, then empties the maps; the third puts back a map whose second field has
    // no target.
    const Case cases[] = {
        {[&] { Press(mapPage, "btnSelectNone"); }, QStringLiteral("please select items")},
        {[&] {
             Press(mapPage, "btnSelectAll");
             maps.clear();
         },
         QStringLiteral("please config table #1 wzk_a fields")},
        {[&] { SetValue(maps, source, QStringLiteral("0;id;;;0|-1;name;;;0|-1;amount;total;;0")); },
         QStringLiteral("please config table #1 wzk_a field #2 name")},
    };
    for (const Case &c : cases) {
        c.arrange();
        // A fresh answerer for each case collects exactly that Next's message.
        TModalAnswerer answers(
            {{QStringLiteral("QMessageBox"), TModalAnswerer::Press(QStringLiteral("OK"))}});
        Press(mapPage, "btnNext");
        EXPECT_EQ(answers.Messages(), QStringList{c.message});
        // Each refusal keeps the map page shown.
        EXPECT_TRUE(mapPage->isVisible()) << c.message.toStdString();
    }
    wizard->CloseAll();
}

TEST_F(WizardSet, FilterHidesRowsSelectButtonsActOnShownRowsAndKeepHiddenChecks) {
    const QStringList tables{QStringLiteral("wzf_Alpha"), QStringLiteral("wzf_beta"),
                             QStringLiteral("wzf_gamma")};
    for (const QString &t : tables)
        MakeSource(t, 1, 2);
    auto wizard = NewConvertWizard(QStringLiteral("TableSetToTableSet"));
    wizard->ShowFirst();
    QWidget *source = wizard->Pages().front();
    // An empty list unchecks everything, and the assert confirms that none are checked.
    ChooseTables(source, {});
    auto *grid = Control<QTableWidget>(source, "grdTableList");
    auto *filter = Control<QLineEdit>(source, "edtFilter");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->placeholderText(), QStringLiteral("Filter"));
    auto shown = [&] {
        QStringList rows;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (!grid->isRowHidden(r))
                rows << grid->item(r, 1)->text();
        return rows;
    };
    // "WZF_" matches the lower-case names, so the filter ignores case.
    filter->setText(QStringLiteral("WZF_"));
    EXPECT_EQ(shown(), tables) << "any case";
    Press(source, "btnSelectAll");
    EXPECT_EQ(Checked(grid), tables) << "only the shown rows";
    filter->setText(QStringLiteral("alpha"));
    EXPECT_EQ(shown(), QStringList{tables[0]});
    // Select None clears only the shown wzf_Alpha, leaving beta and gamma checked.
    Press(source, "btnSelectNone");
    EXPECT_EQ(Checked(grid), tables.mid(1)) << "hidden rows keep their check";
    filter->clear();
    EXPECT_EQ(shown(), Rows(grid, 1));
    // The hidden but checked rows are the page's choice, whatever the filter shows.
    filter->setText(QStringLiteral("gamma"));
    // With "gamma" shown, beta is hidden but still checked, so both become map rows.
    Press(source, "btnNext");
    TItemMapView *view = MapController(*wizard)->MapView();
    ASSERT_EQ(view->RowCount(), 2);
    EXPECT_GE(RowOf(view, tables[1]), 0);
    EXPECT_GE(RowOf(view, tables[2]), 0);
    wizard->CloseAll();
}

TEST_F(WizardSet, AFailedItemSaysFailedWithItsMessageBesideTheOthers) {
    const QStringList tables{QStringLiteral("wzx_a"), QStringLiteral("wzx_b"),
                             QStringLiteral("wzx_c")};
    for (int i = 0; i < 3; ++i) {
        MakeSource(tables[i], i * 100 + 1, i * 100 + 20);
        MakeDest(tables[i]);
    }
    // The middle target needs a value the source lacks: every row is refused.
    Dest(QStringLiteral("alter table dbo.wzx_b add code int not null"));
    auto wizard = NewConvertWizard(QStringLiteral("TableSetToTableSet"));
    wizard->ShowFirst();
    WalkTablesToTables(*wizard, tables);
    auto *grid = Control<QTableWidget>(wizard->RunPage(), "grdTables");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), 3);
    // The first and third items succeed with all 20 of their rows.
    for (const QString &t : {tables[0], tables[2]}) {
        const RunRow row = RunRowOf(grid, t);
        EXPECT_EQ(row.Result, QStringLiteral("Success")) << t.toStdString();
        EXPECT_EQ(row.Rows, QStringLiteral("20"));
        EXPECT_EQ(DestRows(t), SourceRows({t}));
    }
    const RunRow failed = RunRowOf(grid, tables[1]);
    EXPECT_EQ(failed.Result, QStringLiteral("Failed"));
    EXPECT_EQ(DestCount(tables[1]), 0);
    EXPECT_EQ(failed.Rows, QStringLiteral("0"));
    EXPECT_FALSE(failed.Tip.isEmpty());
    const QString output = Control<QPlainTextEdit>(wizard->RunPage(), "memOutput")->toPlainText();
    // The tooltip's last line, trimmed, is expected in the output, next to the run's summary line
    // below.
    EXPECT_TRUE(output.contains(failed.Tip.split(QLatin1Char('\n')).last().trimmed()))
        << failed.Tip.toStdString() << "\n---\n"
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Failed (partly) 1 "))) << output.toStdString();
    const QString notify = Control<QLabel>(wizard->RunPage(), "lblNotify")->text();
    EXPECT_FALSE(notify.isEmpty());
    // The notice says something other than a plain "Finished" when an item failed.
    EXPECT_NE(notify, QStringLiteral("Finished"));
    SaveScreenshot(wizard->RunPage(), QStringLiteral("OutputAllDlg"));
    wizard->CloseAll();
}

// The source table of the middle item is dropped once the wizard is at its summary: that item
// errors out, the others run.
TEST_F(WizardSet, AnItemThatErrorsOutFailsWithItsMessageAndTheRunIsNotFinishedPlainly) {
    const QStringList tables{QStringLiteral("wzy_a"), QStringLiteral("wzy_b"),
                             QStringLiteral("wzy_c")};
    for (int i = 0; i < 3; ++i) {
        MakeSource(tables[i], i * 100 + 1, i * 100 + 5);
        MakeDest(tables[i]);
    }
    auto wizard = NewConvertWizard(QStringLiteral("TableSetToTableSet"));
    wizard->ShowFirst();
    ChooseTables(wizard->Pages().front(), tables);
    Press(wizard->Pages().front(), "btnNext");
    Choose(wizard->TargetPage(), "cbbDestSchema", QStringLiteral("dbo"));
    Press(wizard->TargetPage(), "btnNext");
    Press(dynamic_cast<TNToNWizard &>(*wizard).MapPage(), "btnNext");
    ASSERT_TRUE(wizard->SummaryPage()->isVisible());
    // The table is dropped after the pages have been passed, so only the run meets its absence.
    Source(QStringLiteral("drop table wzy_b"));
    // This catches any message box the run might raise, so that none blocks; the test then expects
    // none to have come.
    TModalAnswerer answers(
        {{QStringLiteral("QMessageBox"), TModalAnswerer::Press(QStringLiteral("OK"))}});
    Press(wizard->SummaryPage(), "btnNext");
    EXPECT_FALSE(wizard->RunPage()->Running());
    auto *grid = Control<QTableWidget>(wizard->RunPage(), "grdTables");
    ASSERT_NE(grid, nullptr);
    for (const QString &t : {tables[0], tables[2]}) {
        EXPECT_EQ(RunRowOf(grid, t).Result, QStringLiteral("Success")) << t.toStdString();
        EXPECT_EQ(DestRows(t), SourceRows({t}));
    }
    const RunRow failed = RunRowOf(grid, tables[1]);
    EXPECT_EQ(failed.Result, QStringLiteral("Failed"));
    EXPECT_TRUE(failed.Tip.contains(QStringLiteral("wzy_b"))) << failed.Tip.toStdString();
    const QString output = Control<QPlainTextEdit>(wizard->RunPage(), "memOutput")->toPlainText();
    // The failed item's full tooltip appears in the output.
    EXPECT_TRUE(output.contains(failed.Tip)) << output.toStdString();
    const QString notify = Control<QLabel>(wizard->RunPage(), "lblNotify")->text();
    EXPECT_EQ(notify, QStringLiteral("Finished: 1 of 3 items failed (partly)"));
    EXPECT_TRUE(answers.Messages().isEmpty()) << answers.Messages().join('|').toStdString();
    wizard->CloseAll();
}

TEST_F(WizardSet, StopEndsTheCurrentItemWithExactCountsAndLeavesTheRestNotRun) {
    const QStringList tables{QStringLiteral("wzq_a"), QStringLiteral("wzq_b"),
                             QStringLiteral("wzq_c")};
    // The first item is large and the rest are small, so Stop lands during the first item.
    MakeSource(tables[0], 1, 60000);
    MakeSource(tables[1], 1, 10);
    MakeSource(tables[2], 1, 10);
    for (const QString &t : tables)
        MakeDest(t);
    auto wizard = NewConvertWizard(QStringLiteral("TableSetToTableSet"));
    wizard->ShowFirst();
    // This timer is like whenRunning's but without the controller check; it stops itself before
    // pressing Stop.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        auto *bar = wizard->RunPage()->findChild<QProgressBar *>(QStringLiteral("pbConvert"));
        if (!wizard->RunPage()->Running() || !bar || bar->value() < 1000)
            return;
        timer->stop();
        timer->deleteLater();
        Press(wizard->RunPage(), "btnStop");
    });
    timer->start();
    // The timer is armed before the walk, since the walk presses Next on the summary and returns
    // only after the run.
    WalkTablesToTables(*wizard, tables);
    auto *controller = dynamic_cast<TConvertSessionExecuteController *>(
        wizard->ViewConfiguration().Controller(TWizardPart::Execute));
    ASSERT_NE(controller, nullptr);
    // A single executor result after stopping during the first item.
    ASSERT_EQ(controller->Executor().Results().size(), 1);
    auto *grid = Control<QTableWidget>(wizard->RunPage(), "grdTables");
    ASSERT_NE(grid, nullptr);
    const RunRow stopped = RunRowOf(grid, tables[0]);
    const qint64 written = DestCount(tables[0]);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 60000) << "the run stopped before the end";
    EXPECT_EQ(stopped.Result, QStringLiteral("Partly"));
    // The grid's Rows cell shows the exact count found on the target.
    EXPECT_EQ(stopped.Rows, QString::number(written));
    EXPECT_EQ(controller->Executor().Results()[0].ConvertedRows, written);
    for (const QString &t : {tables[1], tables[2]}) {
        // Items after the stopped one are marked "Not run" and get no rows.
        EXPECT_EQ(RunRowOf(grid, t).Result, QStringLiteral("Not run")) << t.toStdString();
        EXPECT_EQ(DestCount(t), 0);
    }
    EXPECT_EQ(Control<QLabel>(wizard->RunPage(), "lblNotify")->text(), QStringLiteral("Stopped"));
    wizard->CloseAll();
}

TEST_F(WizardSet, TwentyOneTablesWithAwkwardNamesAreCreatedAndFilledOneByOne) {
    QStringList tables;
    // Zero-padded as wzw_01..wzw_14, then seven awkward names: 21 tables.
    for (int i = 1; i <= 14; ++i)
        tables << QStringLiteral("wzw_%1").arg(i, 2, 10, QLatin1Char('0'));
    tables << QStringLiteral("wzw blank") << QStringLiteral("wzw 'quote'")
           << QStringLiteral("wzw \"dq\"") << QStringLiteral("wzw [br]")
           << QStringLiteral("wzw_Ärzte") << QStringLiteral("wzw_日本語")
           << QStringLiteral("wzw_таблица");
    for (int i = 0; i < tables.size(); ++i) {
        MakeSource(tables[i], i * 10 + 1, i * 10 + 3);
        // ']' is doubled inside the brackets, and then for object_id every "'" is doubled in the
        // N'...' literal: "wzw 'quote'" becomes N'dbo.[wzw ''quote'']'.
        const QString bracketed =
            QStringLiteral("dbo.[%1]").arg(QString(tables[i]).replace(']', QStringLiteral("]]")));
        Dest(QStringLiteral("if object_id(N'%1') is not null drop table %2")
                 .arg(QString(bracketed).replace('\'', QStringLiteral("''")), bracketed));
    }
    auto wizard = NewConvertWizard(QStringLiteral("TableSetToTableSet"));
    wizard->ShowFirst();
    ChooseTables(wizard->Pages().front(), tables);
    Press(wizard->Pages().front(), "btnNext");
    Choose(wizard->TargetPage(), "cbbDestSchema", QStringLiteral("dbo"));
    Press(wizard->TargetPage(), "btnNext");
    TItemMapView *view = MapController(*wizard)->MapView();
    // No target exists for any table, so every row proposes "To Be Created".
    ASSERT_EQ(view->RowCount(), tables.size());
    for (int r = 0; r < view->RowCount(); ++r)
        EXPECT_EQ(view->DestName(r), ToBeCreated()) << view->SourceName(r).toStdString();
    Press(dynamic_cast<TNToNWizard &>(*wizard).MapPage(), "btnNext");
    ASSERT_TRUE(wizard->SummaryPage()->isVisible());
    Press(wizard->SummaryPage(), "btnNext");
    EXPECT_FALSE(wizard->RunPage()->Running());
    auto *grid = Control<QTableWidget>(wizard->RunPage(), "grdTables");
    ASSERT_NE(grid, nullptr);
    for (const QString &t : tables) {
        SCOPED_TRACE(t.toStdString());
        const RunRow row = RunRowOf(grid, t);
        EXPECT_EQ(row.Result, QStringLiteral("Success")) << row.Tip.toStdString();
        EXPECT_EQ(row.Rows, QStringLiteral("3"));
        // After the run, each map row names the table it created.
        EXPECT_EQ(view->DestName(RowOf(view, t)), t);
        EXPECT_EQ(DestRows(t), SourceRows({t}));
    }
    wizard->CloseAll();
}

} // namespace
} // namespace velmora::test
