// The source pages of the one-to-one wizards and the summary page's areas, against the test
// servers: what the table page lists and previews, the Next checks, sessions naming objects that
// are gone, the query preview that runs only a SELECT, row selection, the log file probe and the
// preview under the target columns.
#include "GuiTestSupport.h"
#include "WizardFixture.h"

#include "base/DataFolder.h"
#include "session/ConvertSession.h"
#include "session/ConvertTypeOptions.h"
#include "session/SessionObjectFactory.h"
#include "session/dest/ConvertMiscOptions.h"
#include "session/dest/DestSetOptions.h"
#include "session/dest/TableDestOptions.h"
#include "session/source/ConvertRowsSelectOptions.h"
#include "session/source/QuerySourceOptions.h"
#include "session/source/SourceSetOptions.h"
#include "session/source/TableSourceOptions.h"
#include "ui/wizard/SourcePages.h"
#include "ui/wizard/SummaryPages.h"
#include "ui/wizard/WizardClassInit.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace velmora::test {
namespace {

// Looks a widget up by object name and casts it to T. If the widget is missing or of another type,
// the failure is recorded with that name, the test goes on, and null is returned.
template <class T> T *Control(QWidget *page, const char *name) {
    auto *control = qobject_cast<T *>(FindWidget(page, QString::fromLatin1(name)));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Moves ownership from the TObject pointer to the returned typed pointer. The typed pointer is
// taken before release, so only the returned pointer owns the object afterwards.
template <class T> std::unique_ptr<T> As(std::unique_ptr<TObject> object) {
    auto *typed = dynamic_cast<T *>(object.get());
    EXPECT_NE(typed, nullptr);
    object.release();
    return std::unique_ptr<T>(typed);
}

// Runs act while every message box it opens is answered with OK; returns the boxes' texts.
QStringList Messages(int boxes, const std::function<void()> &act) {
    // Queues one OK answer per expected box before act runs, so every box act opens is answered.
    // The Pending check fails the test if fewer boxes than expected appeared.
    QList<TModalStep> steps;
    for (int i = 0; i < boxes; ++i)
        steps.append({QStringLiteral("QMessageBox"), TModalAnswerer::Press(QStringLiteral("OK"))});
    TModalAnswerer answerer(steps);
    act();
    EXPECT_TRUE(answerer.Pending().isEmpty()) << "unanswered: " << answerer.Pending().size();
    return answerer.Messages();
}

// The step list of the one-to-one chains, for pictures of pages as the wizard shows them.
void ShowSteps(TWizardDlg *page, int index) {
    // The index marks the current step: 0 for the source pages, 2 for the summary page in
    // OpenSummary.
    page->SetSteps({{"Source", "Open Source"},
                    {"Target", "Set Target"},
                    {"Summary", "Summary"},
                    {"Convert", "Convert Data"}},
                   index);
}

// Cells without an item become empty strings, so the list always has one entry per column and
// compares position by position.
QStringList GridRow(QTableWidget *grid, int row) {
    QStringList texts;
    for (int c = 0; c < grid->columnCount(); ++c)
        texts.append(grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return texts;
}

// A column without a header item gives an empty string, which is how the preview test sees the
// blank header of an unmapped column.
QStringList GridHeader(QTableWidget *grid) {
    QStringList texts;
    for (int c = 0; c < grid->columnCount(); ++c)
        texts.append(grid->horizontalHeaderItem(c) ? grid->horizontalHeaderItem(c)->text()
                                                   : QString());
    return texts;
}

// Every test starts from freshly built source objects, so one test's changes never reach another.
class WizardSourcePagesTest : public TWizardFixture {
protected:
    void SetUp() override {
        TWizardFixture::SetUp();
        // wz_items has twelve rows, so the ten-row preview cap shows. `wz a b` and `wz q``t` have
        // names that need backtick quoting, where a doubled backtick stands for one. wz_view is
        // listed only when Show Views is on. wz_gone is dropped but never created, so a session
        // can name a table that is absent.
        Source(QStringLiteral(
            "drop view if exists wz_view;\n"
            "drop table if exists wz_items, `wz a b`, `wz q``t`, wz_gone;\n"
            "create table wz_items (id int primary key, name varchar(20), price decimal(8,2));\n"
            "insert into wz_items values (1,'apple',1.50),(2,'pear',2.25),(3,'plum',0.80),"
            "(4,'fig',3.10),(5,'kiwi',0.95),(6,'lime',0.40),(7,'date',4.00),(8,'nut',0.10),"
            "(9,'yam',1.20),(10,'cherry',6.75),(11,'grape',2.80),(12,'melon',3.30);\n"
            "create table `wz a b` (`x y` int, `b``q` varchar(5));\n"
            "insert into `wz a b` values (7,'s p');\n"
            "create table `wz q``t` (v int);\n"
            "insert into `wz q``t` values (42);\n"
            "create view wz_view as select id from wz_items;"));
    }

    // Resets run in dependency order: controller, then package, then page, then session, because
    // the controller points at the package and at session options and the package is attached to
    // the page. The global points into m_type and is cleared so no later test sees it.
    void TearDown() override {
        m_controller.reset();
        m_package.reset();
        m_page.reset();
        m_session.reset();
        ConvertGlobalStore::CurrentConvertType = nullptr;
        TWizardFixture::TearDown();
    }

    // A session of the convert type with its source page, source-area package and controller,
    // bound as the wizard binds them; source changes are counted.
    void OpenSourcePage(const QString &convertType) {
        // A test may open a page twice, so the previous objects are released in the same order as
        // in TearDown and the change count starts again from zero.
        m_controller.reset();
        m_package.reset();
        m_page.reset();
        m_session.reset();
        m_sourceChanges = 0;
        // The type is completed and published as the current convert type before the session and
        // page are made from it.
        m_type = TConvertTypeOptions::FromCode(convertType);
        m_type->CompleteTypes();
        ConvertGlobalStore::CurrentConvertType = m_type.get();
        m_session = m_factory.NewSession(m_type->Copy());
        // The page class comes from the factory, keyed by the type's source type and the "Source"
        // role. A null result stops the test at the next line.
        m_page.reset(
            qobject_cast<TWizardDlg *>(m_factory.NewDialog(m_type->SourceType, "Source", nullptr)));
        ASSERT_NE(m_page, nullptr);
        // The package is attached to the page before the controller receives it, so the controller
        // works with controls already in place.
        m_package = As<TUIPackage>(m_factory.NewSourceAreaUIPackage(*m_type));
        m_package->Attach(m_page.get());
        m_controller = As<TDataConvertController>(m_factory.NewSourceSetController(*m_type));
        // The counter is hooked up before the options and package are bound. The tests expect zero
        // changes after binding, so binding itself must not report a change.
        m_controller->OnChange = [this] { ++m_sourceChanges; };
        m_controller->SetOptions(&m_session->SourceSetOptions());
        m_controller->SetUIPackage(m_package.get());
        ShowSteps(m_page.get(), 0);
        // A fixed size keeps the saved screenshots comparable between runs.
        m_page->resize(624, 442);
        m_page->show();
    }

    TSourceOptions &Options() { return m_session->SourceSetOptions().SourceOptions(); }
    // Uses a reference dynamic_cast, which throws std::bad_cast if the page holds query options
    // rather than table options.
    TTableSourceOptions &TableSource() { return dynamic_cast<TTableSourceOptions &>(Options()); }
    QTableWidget *Grid() { return Control<QTableWidget>(m_page.get(), "grdData"); }
    QComboBox *Combo(const char *name) { return Control<QComboBox>(m_page.get(), name); }
    // The ASSERT returns only from this helper when the text is absent; the calling test continues
    // with the combo unchanged.
    void Choose(const char *combo, const QString &text) {
        QComboBox *c = Combo(combo);
        const int index = c->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        c->setCurrentIndex(index);
    }
    QStringList Items(const char *combo) {
        QStringList items;
        for (int i = 0; i < Combo(combo)->count(); ++i)
            items.append(Combo(combo)->itemText(i));
        return items;
    }
    // The table name is pasted in unquoted, so only plain names like wz_items work here.
    int SourceRowCount(const QString &table) {
        return selectRows(*m_source->Connection(), "select count(*) from " + table)[0][0].toInt();
    }

    // The fixture owns these objects, and ConvertGlobalStore::CurrentConvertType points at m_type
    // while a page is open.
    std::unique_ptr<TConvertTypeOptions> m_type;
    std::unique_ptr<TConvertSession> m_session;
    std::unique_ptr<TWizardDlg> m_page;
    std::unique_ptr<TUIPackage> m_package;
    std::unique_ptr<TDataConvertController> m_controller;
    // Counts OnChange calls from the source-set controller.
    int m_sourceChanges = 0;
};

TEST_F(WizardSourcePagesTest, TablePageListsTablesAndPreviewsTheChosenOne) {
    OpenSourcePage(QStringLiteral("TableToTable"));
    EXPECT_TRUE(Items("cbbSourceSchema").contains(m_db));
    EXPECT_EQ(Combo("cbbSourceSchema")->currentText(), m_db);
    EXPECT_TRUE(Items("cbbSourceTable").contains(QStringLiteral("wz_items")));
    EXPECT_FALSE(Items("cbbSourceTable").contains(QStringLiteral("wz_view")));
    // Index -1 means the page opens with the schema chosen but no table.
    EXPECT_EQ(Combo("cbbSourceTable")->currentIndex(), -1);

    Choose("cbbSourceTable", QStringLiteral("wz_items"));
    EXPECT_EQ(m_sourceChanges, 1);
    EXPECT_EQ(Options().GetItemName(), QStringLiteral("wz_items"));
    EXPECT_EQ(TableSource().TableOptions().SchemaName, m_db);
    // Only ten of the twelve rows are read for the preview.
    EXPECT_EQ(Options().PreviewRows.size(), 10);
    QTableWidget *grid = Grid();
    EXPECT_EQ(GridHeader(grid), QStringList({"id", "name", "price"}));
    ASSERT_EQ(grid->rowCount(), 10);
    // Row labels count from 1, so the tenth row, at index 9, is labelled "10".
    EXPECT_EQ(grid->verticalHeaderItem(9)->text(), QStringLiteral("10"));
    EXPECT_EQ(GridRow(grid, 0), QStringList({"1", "apple", "1.50"}));
    EXPECT_EQ(GridRow(grid, 9), QStringList({"10", "cherry", "6.75"}));
    for (int c = 0; c < grid->columnCount(); ++c)
        EXPECT_LE(grid->columnWidth(c), PreviewColumnMaxWidth);
    SaveScreenshot(m_page.get(), QStringLiteral("WizardDlg-OpenTableDlg"));

    // Show Views adds the views and keeps the chosen table.
    Control<QCheckBox>(m_page.get(), "chkShowViews")->setChecked(true);
    // Ticking the box writes ShowViews into the schema options at once.
    EXPECT_TRUE(TableSource().SchemaOptions().ShowViews);
    EXPECT_TRUE(Items("cbbSourceTable").contains(QStringLiteral("wz_view")));
    EXPECT_EQ(Combo("cbbSourceTable")->currentText(), QStringLiteral("wz_items"));
    EXPECT_EQ(Options().GetItemName(), QStringLiteral("wz_items"));

    // Names that need quoting are read as they are.
    struct Case {
        const char *table;
        QStringList columns;
        QStringList row;
    };
    // The second column of `wz a b` was created as `b``q`, so its header must read b`q with a
    // single backtick.
    const Case cases[] = {{"wz a b", {"x y", "b`q"}, {"7", "s p"}}, {"wz q`t", {"v"}, {"42"}}};
    for (const Case &c : cases) {
        Choose("cbbSourceTable", QString::fromUtf8(c.table));
        EXPECT_EQ(Options().GetItemName(), QString::fromUtf8(c.table));
        EXPECT_EQ(GridHeader(Grid()), c.columns) << c.table;
        ASSERT_EQ(Grid()->rowCount(), 1) << c.table;
        EXPECT_EQ(GridRow(Grid(), 0), c.row) << c.table;
    }
    // Four changes: the first choice, one from the Show Views refill, and one for each of the two
    // cases.
    EXPECT_EQ(m_sourceChanges, 4);

    // Another schema without these tables: the table is no longer chosen, the grid is empty.
    Choose("cbbSourceSchema", QStringLiteral("information_schema"));
    EXPECT_EQ(TableSource().SchemaOptions().SchemaName, QStringLiteral("information_schema"));
    EXPECT_FALSE(Items("cbbSourceTable").contains(QStringLiteral("wz_items")));
    EXPECT_EQ(Combo("cbbSourceTable")->currentIndex(), -1);
    EXPECT_EQ(Options().GetItemName(), QString());
    EXPECT_EQ(Grid()->columnCount(), 0);
    // Leaving the schema clears the chosen table, and that counts as the fifth change.
    EXPECT_EQ(m_sourceChanges, 5);
}

// Without a table, the table message comes first. Clearing the schema switches the message to the
// schema message. A full choice passes without any box.
TEST_F(WizardSourcePagesTest, NextNamesWhatIsMissing) {
    OpenSourcePage(QStringLiteral("TableToTable"));
    EXPECT_EQ(Messages(1, [&] { EXPECT_FALSE(m_controller->Validate()); }),
              QStringList{"choice or input table name"});
    Combo("cbbSourceSchema")->setCurrentIndex(-1);
    EXPECT_EQ(Messages(1, [&] { EXPECT_FALSE(m_controller->Validate()); }),
              QStringList{"choice or input schema name"});
    Choose("cbbSourceSchema", m_db);
    Choose("cbbSourceTable", QStringLiteral("wz_items"));
    EXPECT_EQ(Messages(0, [&] { EXPECT_TRUE(m_controller->Validate()); }), QStringList());

    // Reopening with the query type makes a new session and a query page. SQL made only of spaces
    // and newlines counts as no query.
    OpenSourcePage(QStringLiteral("QueryToTable"));
    Control<QsciScintilla>(m_page.get(), "edtSql")->setText(QStringLiteral("  \n "));
    EXPECT_EQ(Messages(1, [&] { EXPECT_FALSE(m_controller->Validate()); }),
              QStringList{"Please input query."});
}

TEST_F(WizardSourcePagesTest, LoadingASessionWhoseObjectsAreGoneSaysSoAndChoosesNothing) {
    struct Case {
        const char *schema; // empty: the test database
        const char *table;
        const char *message;
    };
    const Case cases[] = {
        {"", "wz_gone", "Source DB Table: \"wz_gone\" not exists."},
        {"wz_no_such_schema", "", "Source DB Schema: \"wz_no_such_schema\" not exists."},
    };
    for (const Case &c : cases) {
        // The file is removed first so a case never loads the session saved by the previous case.
        const QString file = m_dir + QStringLiteral("/gone.uld");
        QFile::remove(file);
        {
            // The saving page and session are discarded by the next OpenSourcePage, so loading
            // works on a fresh page.
            OpenSourcePage(QStringLiteral("TableToTable"));
            // An empty schema string keeps the test database chosen, so only the table is missing
            // in that case.
            if (*c.schema)
                TableSource().SetSchemaName(QString::fromUtf8(c.schema));
            TableSource().SetItemName(QString::fromUtf8(c.table));
            m_session->SaveToFile(file);
        }
        OpenSourcePage(QStringLiteral("TableToTable"));
        m_session->Load(file);
        EXPECT_EQ(Messages(1, [&] { m_controller->LoadSessionOptions(); }),
                  QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(Combo("cbbSourceTable")->currentText(), QString()) << c.message;
        EXPECT_EQ(m_sourceChanges, 0) << "loading reports no change";
        // With the schema present, only the table is unchosen, so Validate names the table. With
        // the schema gone, the schema combo has nothing chosen.
        if (!*c.schema)
            EXPECT_EQ(Messages(1, [&] { EXPECT_FALSE(m_controller->Validate()); }),
                      QStringList{"choice or input table name"});
        else
            EXPECT_EQ(Combo("cbbSourceSchema")->currentIndex(), -1);
    }
}

TEST_F(WizardSourcePagesTest, LoadingASessionSelectsItsTableAndShowsItsRows) {
    const QString file = m_dir + QStringLiteral("/items.uld");
    OpenSourcePage(QStringLiteral("TableToTable"));
    // The view can be chosen only after Show Views adds it to the list, and the saved session
    // carries both settings.
    Control<QCheckBox>(m_page.get(), "chkShowViews")->setChecked(true);
    Choose("cbbSourceTable", QStringLiteral("wz_view"));
    m_session->SaveToFile(file);

    OpenSourcePage(QStringLiteral("TableToTable"));
    m_session->Load(file);
    // The view is chosen again after loading, which needs the loaded Show Views flag to list
    // views. Its ten preview rows come from the twelve rows of wz_items.
    EXPECT_EQ(Messages(0, [&] { m_controller->LoadSessionOptions(); }), QStringList());
    EXPECT_TRUE(Control<QCheckBox>(m_page.get(), "chkShowViews")->isChecked());
    EXPECT_EQ(Combo("cbbSourceTable")->currentText(), QStringLiteral("wz_view"));
    EXPECT_EQ(Grid()->rowCount(), 10);
    EXPECT_EQ(m_sourceChanges, 0);
}

TEST_F(WizardSourcePagesTest, ShowDataPreviewsASelectAndRunsNothingElse) {
    OpenSourcePage(QStringLiteral("QueryToTable"));
    auto *editor = Control<QsciScintilla>(m_page.get(), "edtSql");
    auto *showData = Control<QPushButton>(m_page.get(), "btnGetFields");
    EXPECT_EQ(editor->lexer()->defaultFont().family(), QStringLiteral("Courier New"));
    // The page built for QueryToTable is a TOpenQueryDlg, which is what the static_cast relies on.
    auto *menu = static_cast<TOpenQueryDlg *>(m_page.get())->EditorMenu();
    QStringList captions;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            captions.append(action->text());
    // Separators are skipped, so only the five captions are compared.
    EXPECT_EQ(captions, QStringList({"Cut", "Copy", "Paste", "Select All", "Word Wrap"}));
    menu->findChild<QAction *>(QStringLiteral("actWordWrap"))->trigger();
    EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapWord);

    // The line comment and the block comment must not make the query refused. Prices below 3 are
    // apple, pear, plum, kiwi, lime, nut, yam and grape, so eight rows. Ordered by id, row 1 is id
    // 2, pear.
    editor->setText(QStringLiteral("-- the cheap ones\nselect id, name from wz_items\n"
                                   "where price < 3 /* all */ order by id;"));
    EXPECT_EQ(Messages(0, [&] { showData->click(); }), QStringList());
    EXPECT_EQ(m_sourceChanges, 1);
    EXPECT_TRUE(dynamic_cast<TQuerySourceOptions &>(Options()).Sql().contains("order by id;"));
    // A query source is named "Data" rather than after a table.
    EXPECT_EQ(Options().GetItemName(), QStringLiteral("Data"));
    EXPECT_EQ(GridHeader(Grid()), QStringList({"id", "name"}));
    EXPECT_EQ(Grid()->rowCount(), 8);
    EXPECT_EQ(GridRow(Grid(), 1), QStringList({"2", "pear"}));
    SaveScreenshot(m_page.get(), QStringLiteral("WizardDlg-OpenQueryDlg"));

    editor->setText(QStringLiteral("select * from `wz a b`"));
    showData->click();
    EXPECT_EQ(GridRow(Grid(), 0), QStringList({"7", "s p"}));
    EXPECT_EQ(m_sourceChanges, 2);

    // Refused SQL: statements that are not SELECT, a second statement after a SELECT, and a SELECT
    // writing to a file. Each must raise exactly one box mentioning a single SELECT.
    const char *refused[] = {
        "update wz_items set name = 'x'",
        "delete from wz_items;",
        "select 1; delete from wz_items",
        "select * from wz_items; drop table wz_items;",
        "create table wz_made (a int)",
        "drop table wz_items",
        "insert into wz_items values (99, 'x', 1)",
        "select * from wz_items into outfile '/tmp/wz_out.txt'",
    };
    for (const char *sql : refused) {
        editor->setText(QString::fromUtf8(sql));
        const QStringList messages = Messages(1, [&] { showData->click(); });
        ASSERT_EQ(messages.size(), 1) << sql;
        EXPECT_TRUE(messages[0].contains(QStringLiteral("single SELECT"))) << sql;
    }
    // Refused queries report no change, so the count stays at the two previews.
    EXPECT_EQ(m_sourceChanges, 2);
    // These checks confirm the database kept its twelve rows, no renamed rows, no new table and no
    // output file.
    EXPECT_EQ(SourceRowCount(QStringLiteral("wz_items")), 12);
    EXPECT_EQ(
        selectRows(*m_source->Connection(), "select count(*) from wz_items where name = 'x'")[0][0]
            .toInt(),
        0);
    EXPECT_TRUE(selectRows(*m_source->Connection(), "show tables like 'wz_made'").isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/wz_out.txt")));
    // The grid still shows the last preview.
    EXPECT_EQ(GridRow(Grid(), 0), QStringList({"7", "s p"}));
}

class WizardSummaryTest : public WizardSourcePagesTest {
protected:
    // Builds a TableToTable session and its summary page, then binds three areas to that one page:
    // row selection, miscellaneous options and the grid preview.
    void OpenSummary() {
        m_type = TConvertTypeOptions::FromCode(QStringLiteral("TableToTable"));
        m_type->CompleteTypes();
        ConvertGlobalStore::CurrentConvertType = m_type.get();
        m_session = m_factory.NewSession(m_type->Copy());
        m_page.reset(qobject_cast<TWizardDlg *>(m_factory.NewDialog("Table", "Summary", nullptr)));
        m_summary = dynamic_cast<TSummaryDlg *>(m_page.get());
        ASSERT_NE(m_summary, nullptr);
        // Creates the package and controller by class name, attaches the package to the page,
        // binds the options, and only then hands the package to the controller. The vectors keep
        // ownership, so the returned raw pointer stays valid until TearDown clears them.
        auto bind = [&](const char *package, const char *controller, auto bindOptions) {
            auto p = As<TUIPackage>(TRttiUtil::CreateObject(QualifiedClassName(package)));
            auto c =
                As<TDataConvertController>(TRttiUtil::CreateObject(QualifiedClassName(controller)));
            p->Attach(m_page.get());
            bindOptions(*c);
            c->SetUIPackage(p.get());
            m_parts.push_back(std::move(p));
            m_controllers.push_back(std::move(c));
            return m_controllers.back().get();
        };
        m_rows =
            bind("ConvertRowsSelectUIPackage", "ConvertRowsSelectController",
                 [&](TDataConvertController &c) { c.SetOptions(&m_session->RowsSelectOptions()); });
        m_misc = bind("ConvertMiscUIPackage", "ConvertMiscController",
                      [&](TDataConvertController &c) { c.SetOptions(&m_session->MiscOptions()); });
        // The preview gets both source and target options because it shows source rows under
        // target column names.
        m_preview =
            bind("GridPreviewUIPackage", "GridPreviewController", [&](TDataConvertController &c) {
                c.SetSourceDestOptions(&Options(), &m_session->DestSetOptions().DestOptions());
            });
        ShowSteps(m_page.get(), 2);
        m_page->resize(624, 442);
        m_page->show();
    }

    // Controllers go before their packages, and both go before the base teardown frees the page
    // and session they point at.
    void TearDown() override {
        m_controllers.clear();
        m_parts.clear();
        WizardSourcePagesTest::TearDown();
    }

    TConvertRowsSelectOptions &Rows() { return m_session->RowsSelectOptions(); }
    QSpinBox *Spin(const char *name) { return Control<QSpinBox>(m_page.get(), name); }
    QLineEdit *LogFile() { return Control<QLineEdit>(m_page.get(), "edtLogFile"); }
    // True only when both spin boxes and the skip label are all visible.
    bool CountsShown() {
        return !Spin("edtConvertRows")->isHidden() && !Spin("edtSkipRows")->isHidden() &&
               !Control<QLabel>(m_page.get(), "lblSkipRows")->isHidden();
    }

    TSummaryDlg *m_summary = nullptr;
    std::vector<std::unique_ptr<TUIPackage>> m_parts;
    std::vector<std::unique_ptr<TDataConvertController>> m_controllers;
    // Non-owning pointers into m_controllers.
    TDataConvertController *m_rows = nullptr, *m_misc = nullptr, *m_preview = nullptr;
};

TEST_F(WizardSummaryTest, RowSelectionSavesAndLoadsPartAndAll) {
    OpenSummary();
    QComboBox *mode = Combo("cbbConvertRows");
    EXPECT_EQ(mode->currentText(), QStringLiteral("All"));
    EXPECT_FALSE(CountsShown());

    // Choosing Part shows the counts while both counts stay zero.
    mode->setCurrentIndex(mode->findText(QStringLiteral("Part")));
    EXPECT_TRUE(CountsShown());
    EXPECT_EQ(Rows().LoadRowsType, QStringLiteral("Part"));
    EXPECT_EQ(Rows().LoadRows, 0);
    EXPECT_EQ(Rows().SkipRows, 0);
    Spin("edtConvertRows")->setValue(5);
    Spin("edtSkipRows")->setValue(3);
    // The spin box minimum is zero, so -4 is clamped to 0.
    Spin("edtSkipRows")->setValue(-4); // refused: stays at the minimum
    EXPECT_EQ(Spin("edtSkipRows")->value(), 0);
    Spin("edtSkipRows")->setValue(3);
    // The counts are read back after an explicit save into the session options.
    m_rows->SaveSessionOptions();
    EXPECT_EQ(Rows().LoadRows, 5);
    EXPECT_EQ(Rows().SkipRows, 3);

    // Going back to All resets LoadRows to 0 but keeps SkipRows at 3.
    mode->setCurrentIndex(0);
    EXPECT_FALSE(CountsShown());
    EXPECT_EQ(Rows().LoadRowsType, QStringLiteral("All"));
    EXPECT_EQ(Rows().LoadRows, 0);
    EXPECT_EQ(Rows().SkipRows, 3);

    struct Case {
        const char *type;
        int rows, skip;
        const char *shownMode;
        bool shown;
    };
    const Case cases[] = {{"Part", 7, 2, "Part", true},
                          {"All", 0, 0, "All", false},
                          {"part", 4, 1, "All", true}}; // any case restricts: counts shown
    for (const Case &c : cases) {
        // The combo is reset to All before each load, so the shown mode comes only from the loaded
        // options.
        mode->setCurrentIndex(0);
        Rows().LoadRowsType = QString::fromUtf8(c.type);
        Rows().LoadRows = c.rows;
        Rows().SkipRows = c.skip;
        m_rows->LoadSessionOptions();
        EXPECT_EQ(mode->currentText(), QString::fromUtf8(c.shownMode)) << c.type;
        EXPECT_EQ(CountsShown(), c.shown) << c.type;
        EXPECT_EQ(Spin("edtConvertRows")->value(), c.rows) << c.type;
        EXPECT_EQ(Spin("edtSkipRows")->value(), c.skip) << c.type;
        EXPECT_EQ(Rows().LoadRowsType, QString::fromUtf8(c.type)) << "loading changes nothing";
    }
}

TEST_F(WizardSummaryTest, LogFileDefaultsToTodayAndIsProbedByAppending) {
    OpenSummary();
    // The default name is the application data folder, then today's date as yyyyMMdd, then ".log".
    const QString today = DataFolder(QStringLiteral("Velmora")) +
                          QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                          QStringLiteral(".log");
    EXPECT_EQ(LogFile()->text(), today);
    EXPECT_EQ(m_session->MiscOptions().LogFile, today);
    // The path is read-only in the field; a separate browse button sets it.
    EXPECT_TRUE(LogFile()->isReadOnly());
    EXPECT_NE(FindWidget(m_page.get(), QStringLiteral("btnLogFile")), nullptr);

    const QString existing = m_dir + QStringLiteral("/kept.log");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier run\n");
    }
    // Probing an existing file raises no box and leaves its contents as they were, so the probe
    // appends rather than truncates.
    EXPECT_EQ(Messages(0, [&] { LogFile()->setText(existing); }), QStringList());
    EXPECT_EQ(m_session->MiscOptions().LogFile, existing);
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("earlier run\n"));

    const QString fresh = m_dir + QStringLiteral("/fresh.log");
    // Probing a new path creates the file.
    LogFile()->setText(fresh);
    EXPECT_TRUE(QFile::exists(fresh));

    const QString bad = m_dir + QStringLiteral("/no/such/folder/run.log");
    // A path in a missing folder gives one box with the system error text, and both the field and
    // the option are cleared.
    EXPECT_EQ(Messages(1, [&] { LogFile()->setText(bad); }),
              QStringList{"Can not create log file \"" + bad +
                          "\": No such file or directory, please select another file."});
    EXPECT_EQ(LogFile()->text(), QString());
    EXPECT_EQ(m_session->MiscOptions().LogFile, QString());

    // The errors spin writes to the options as soon as its value changes.
    Spin("edtErrorsToAllow")->setValue(7);
    EXPECT_EQ(m_session->MiscOptions().ErrorsToAllow, 7);
    // Loading an existing log path raises no box and fills both controls from the options.
    m_session->MiscOptions().LogFile = existing;
    m_session->MiscOptions().ErrorsToAllow = 3;
    EXPECT_EQ(Messages(0, [&] { m_misc->LoadSessionOptions(); }), QStringList());
    EXPECT_EQ(LogFile()->text(), existing);
    EXPECT_EQ(Spin("edtErrorsToAllow")->value(), 3);
}

TEST_F(WizardSummaryTest, PreviewShowsTheRowsUnderTheirTargetColumns) {
    OpenSummary();
    // The source table is set and its columns are loaded first, because the preview lays out its
    // columns from the source column list.
    TableSource().SetSchemaName(m_db);
    TableSource().SetItemName(QStringLiteral("wz_items"));
    Options().LoadColumns();
    auto *grid = Control<QTableWidget>(m_page.get(), "grdPreview");
    EXPECT_EQ(grid->height(), 160);

    // SourceChanged fills the first ten rows; row 3 is id 4, fig, 3.10.
    m_preview->SourceChanged();
    ASSERT_EQ(grid->rowCount(), 10);
    EXPECT_EQ(GridRow(grid, 3), QStringList({"4", "fig", "3.10"}));

    // A field map of every column, then of two of the three.
    TDestOptions &dest = m_session->DestSetOptions().DestOptions();
    // Three target names for three source columns map one to one, so every column is shown under
    // its target name.
    dest.DestFieldNames = QStringList({"ItemId", "ItemName", "Price"});
    m_preview->FieldMapChanged();
    EXPECT_EQ(GridHeader(grid), QStringList({"ItemId", "ItemName", "Price"}));
    EXPECT_FALSE(grid->isColumnHidden(1));

    // With columns 0 and 2 only, ItemId goes over column 0 and Price over column 2. The middle
    // column keeps an empty header and is hidden.
    Options().ClearColumns();
    Options().AddColumn(0, QStringLiteral("id"));
    Options().AddColumn(2, QStringLiteral("price"));
    dest.DestFieldNames = QStringList({"ItemId", "Price"});
    m_preview->LoadSessionOptions();
    EXPECT_EQ(GridHeader(grid), QStringList({"ItemId", "", "Price"}));
    EXPECT_TRUE(grid->isColumnHidden(1));
    EXPECT_FALSE(grid->isColumnHidden(2));

    dynamic_cast<TTableDestOptions &>(dest).TableOptions().TableName = QStringLiteral("Items");
    // Fill writes the summary text from the session, and that text includes the source table name.
    m_summary->Fill(*m_session);
    EXPECT_TRUE(Control<QPlainTextEdit>(m_page.get(), "memSummary")
                    ->toPlainText()
                    .contains(QStringLiteral("wz_items")));
    // Index 1 is Part, so the screenshot shows the counts with 1000 rows.
    Combo("cbbConvertRows")->setCurrentIndex(1);
    Spin("edtConvertRows")->setValue(1000);
    SaveScreenshot(m_page.get(), QStringLiteral("SummaryDlg"));
}

} // namespace
} // namespace velmora::test
