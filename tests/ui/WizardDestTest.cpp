// The target page of the one-table chains and its columns map, on the test servers: what the
// page lists, how a source change selects the target and rebuilds the map, the checks on Next,
// creating the target table, saving and loading, and the result view.
#include "../engine/convert/ConvertFixture.h"
#include "GuiTestSupport.h"

#include "engine/convert/SessionExecutor.h"
#include "formats/dates/MsSqlDateFormatParser.h"
#include "session/ConvertSession.h"
#include "session/ConvertTypeOptions.h"
#include "session/SessionObjectFactory.h"
#include "session/dest/DestSetOptions.h"
#include "session/dest/TableDestOptions.h"
#include "session/source/SourceSetOptions.h"
#include "session/source/TableSourceOptions.h"
#include "ui/wizard/DestPages.h"
#include "ui/wizard/FieldMap.h"
#include "ui/wizard/WizardClassInit.h"
#include "ui/workspace/CreateTableDlg.h"
#include "ui/workspace/SqlForm.h"
#include "ui/workspace/SqlRunner.h"
#include "ui/workspace/WorkspaceClassInit.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>

using namespace velmora;
using namespace velmora::test;

namespace {

// A function-local static gives one factory for the whole run; SetUpTestSuite stores its address
// in the global store, and this object outlives every test that uses that pointer.
TTessaroSessionObjectFactory &factory() {
    static TTessaroSessionObjectFactory instance;
    return instance;
}

// The target page with the destination area and the field map bound to one session, wired as
// the wizard wires them: a destination change reaches the field map.
struct TTargetPage {
    // This builds the page the way the wizard does. The session comes from the TableToTable type,
    // both UI packages attach to the one page, and the controllers get the session's options. The
    // destination's OnChange then reaches the map, and the packages are handed over last.
    TTargetPage() {
        auto type = TConvertTypeOptions::FromCode(QStringLiteral("TableToTable"));
        type->CompleteTypes();
        session = factory().NewSession(std::move(type));
        destPackage.Attach(&page);
        mapPackage.Attach(&page);
        dest.SetOptions(&session->DestSetOptions());
        dest.SetSourceSetOptions(&session->SourceSetOptions());
        map.SetSourceDestOptions(&Source(), &session->DestSetOptions().DestOptions());
        // The lambda holds this, so a TTargetPage must stay where it was built; a copy or move
        // would leave the hook calling the old object.
        dest.OnChange = [this] { map.DestChanged(); };
        dest.SetUIPackage(&destPackage);
        map.SetUIPackage(&mapPackage);
    }

    // The static_cast is unchecked. It holds only because the session was built from TableToTable,
    // whose source options are table options; Dest() relies on the same thing.
    TTableSourceOptions &Source() const {
        return static_cast<TTableSourceOptions &>(session->SourceSetOptions().SourceOptions());
    }
    TTableDestOptions &Dest() const {
        return static_cast<TTableDestOptions &>(session->DestSetOptions().DestOptions());
    }
    // What the source page does when a table is chosen, then the wizard's propagation.
    void ChooseSource(const QString &table) {
        // The schema is the fixture's MySQL database, where SetUp created the wd_ tables.
        Source().SetSchemaName(mysql().database);
        Source().SetItemName(table);
        // Options are reloaded before either controller hears of the change. The destination is
        // told before the map, so the map rebuilds against the target the destination has just
        // selected.
        session->SourceSetOptions().AfterLoad();
        dest.SourceChanged();
        map.SourceChanged();
    }
    // Next on the target page: destination area, then the field map.
    bool Next() { return dest.Validate() && map.Validate(); }

    // findChild searches the page's children recursively by object name and type. It returns null
    // when no child matches, and every caller dereferences the result, so the names must exist on
    // the page.
    template <class T> T *Control(const char *name) const {
        return page.findChild<T *>(QString::fromLatin1(name));
    }
    QComboBox *Combo(const char *name) const { return Control<QComboBox>(name); }
    // Reads every entry of the combo in order, so tests can compare whole lists, including their
    // order.
    QStringList Items(const char *name) const {
        QStringList items;
        for (int i = 0; i < Combo(name)->count(); ++i)
            items.append(Combo(name)->itemText(i));
        return items;
    }
    TFieldMapView &Map() const { return *map.MapView(); }
    // One entry per grid row, in row order; an unmapped row gives an empty string, as in {"", "",
    // ""} for wd_mismatch.
    QStringList Targets() const {
        QStringList targets;
        for (int row = 0; row < Map().RowCount(); ++row)
            targets.append(Map().Target(row));
        return targets;
    }
    QStringList Sources() const {
        QStringList names;
        for (int row = 0; row < Map().RowCount(); ++row)
            names.append(Map().SourceName(row));
        return names;
    }

    // Members are destroyed in reverse order, so the controllers, packages and page go before the
    // session whose options they point into.
    std::unique_ptr<TConvertSession> session;
    TSetTableDlg page;
    TTableDestUIPackage destPackage;
    TFieldMapUIPackage mapPackage;
    T1ItemDestSetController dest;
    TTableFieldMapController map;
};

// Next on a page, with the one information box it shows; empty when Next passed.
QString NextMessage(TTargetPage &target) {
    // The answerer exists before Next runs, so a box opened by either Validate gets OK. value(0,
    // ...) turns "failed with no box shown" into "<no message>", which keeps that case apart from
    // the empty string that means Next passed.
    TModalAnswerer answerer({{QStringLiteral("QMessageBox"), TModalAnswerer::Press("OK")}}, 3000);
    const bool passed = target.Next();
    if (passed)
        return QString();
    return answerer.Messages().value(0, QStringLiteral("<no message>"));
}

class WizardDestTest : public TConvertFixture {
protected:
    // Runs once before any test builds a page, so the workspace and wizard classes are registered
    // and the global store uses the shared factory.
    static void SetUpTestSuite() {
        TConvertFixture::SetUpTestSuite();
        RegisterWorkspaceClasses();
        RegisterWizardClasses();
        ConvertGlobalStore::SessionObjectFactory = &factory();
    }

    // Each test starts from fresh tables. Source names differ from the targets in case and one
    // holds a dot (Order.Date); the dates are day-first text; row 3's Customer is the text 'Null'.
    void SetUp() override {
        TConvertFixture::SetUp();
        Source("DROP TABLE IF EXISTS wd_orders, wd_pos, wd_mismatch, wd_newtab;\n"
               "CREATE TABLE wd_orders (id int, `Order.Date` varchar(20), Customer varchar(20),"
               " amount decimal(10,2), code varchar(10));\n"
               "INSERT INTO wd_orders VALUES (1, '31/12/2020', 'Ann', 1.50, 'A1'),"
               " (2, '01/02/2021', 'Bob', 2.25, 'B2'), (3, '15/03/2021', 'Null', 3, 'C3');\n"
               "CREATE TABLE wd_pos (x int, y varchar(10));\n"
               "CREATE TABLE wd_mismatch (p int, q int, r int);\n"
               "CREATE TABLE wd_newtab (id int auto_increment primary key, code varchar(20),"
               " note text, unique key ux_code (code));");
        // wd_newtab is dropped on the target but never created there, so the new-table test starts
        // without it.
        for (const char *t : {"wd_orders", "wd_pos", "wd_mismatch", "wd_newtab"})
            DropDest(QString::fromLatin1(t));
        // The target side uses SQL Server syntax with GO batches. wd_orders gets a single-column
        // unique index on code. wd_pos has as many columns as its source (2 against x, y) but no
        // shared names. wd_mismatch has 2 columns against the source's 3.
        Dest("create table wd_orders (id int not null, order_date datetime2 null,"
             " customer nvarchar(20), amount decimal(10,2), code nvarchar(10) not null)\nGO\n"
             "create unique index ux_wd_orders_code on wd_orders (code)\nGO\n"
             "create table wd_pos (c1 int, c2 nvarchar(10))\nGO\n"
             "create table wd_mismatch (u int, v int)");
    }
};

TEST_F(WizardDestTest, TheTargetPageListsSchemasAndTablesAndASourceSelectsItsNamesake) {
    TTargetPage target;
    // These are the defaults before any source is chosen.
    EXPECT_EQ(target.Combo("cbbDestSchema")->currentText(), "dbo");
    const QStringList tables = target.Items("cbbDestTable");
    for (const char *t : {"wd_orders", "wd_pos", "wd_mismatch"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(t))) << t;
    EXPECT_EQ(target.Combo("cbbLoadType")->currentText(), "Append");
    EXPECT_EQ(target.Combo("cbbEncoding")->currentText(), "ANSI");
    // The SQL file edit stays disabled until chkSaveToSql is checked; the Next cases and the view
    // test check it first.
    EXPECT_FALSE(target.Control<QLineEdit>("edtSqlFile")->isEnabled());

    target.ChooseSource(QStringLiteral("wd_orders"));
    EXPECT_EQ(target.Combo("cbbDestTable")->currentText(), "wd_orders");
    // The choice reaches both the combo and the destination options.
    EXPECT_EQ(target.Dest().TableOptions().TableName, "wd_orders");
    // The update key lists the single-column unique index first, then every other column.
    EXPECT_EQ(target.Items("cbbUpdateKey"),
              QStringList({"code", "id", "order_date", "customer", "amount"}));
    // The key list is filled, but no key is chosen until the user picks one.
    EXPECT_TRUE(target.Combo("cbbUpdateKey")->currentText().isEmpty());

    // Names, then cleaned names (Order.Date -> Order_Date); the date column gets the format of
    // its sample values.
    EXPECT_EQ(target.Targets(), QStringList({"id", "order_date", "customer", "amount", "code"}));
    TMsSqlDateFormatParser parser;
    // Row 1 is Order.Date. The expected value is the MS SQL parser's translation of dd/mm/yyyy,
    // not the raw pattern, so the grid holds the format in the target's terms.
    EXPECT_EQ(target.Map().Format(1), parser.TranslateFormat(QStringLiteral("dd/mm/yyyy")));
    EXPECT_TRUE(target.Map().Format(0).isEmpty());
    // For this table pair the format column is shown and the NullIf column hidden.
    EXPECT_FALSE(target.Map().Grid()->isColumnHidden(TFieldMapView::colFormat));
    EXPECT_TRUE(target.Map().Grid()->isColumnHidden(TFieldMapView::colNullIf));
    // The source cell of the map is not editable; only the target side can be changed.
    EXPECT_FALSE(target.Map().Grid()->item(0, TFieldMapView::colSource)->flags() &
                 Qt::ItemIsEditable);

    // A source without a namesake keeps the target chosen before.
    Source("DROP TABLE IF EXISTS wd_nonesuch; CREATE TABLE wd_nonesuch (id int)");
    target.ChooseSource(QStringLiteral("wd_nonesuch"));
    EXPECT_EQ(target.Combo("cbbDestTable")->currentText(), "wd_orders");

    // Upsert with a key, then the source is chosen again, so the screenshots show the key row and
    // a freshly built map.
    target.Combo("cbbLoadType")->setCurrentText(QStringLiteral("Upsert"));
    target.Combo("cbbUpdateKey")->setCurrentText(QStringLiteral("code"));
    target.ChooseSource(QStringLiteral("wd_orders"));
    // Step index 1 marks "Target" as the current step in the screenshot.
    target.page.SetSteps({{"Source", "Open Source"},
                          {"Target", "Set Target"},
                          {"Summary", "Summary"},
                          {"Convert", "Convert Data"}},
                         1);
    target.page.show();
    SaveScreenshot(&target.page, QStringLiteral("WizardDlg-SetTableDlg"));
    SaveScreenshot(target.Map().Grid(), QStringLiteral("FieldMapView"));
    // SetUp does not drop wd_nonesuch, so the test removes it itself.
    Source("DROP TABLE wd_nonesuch");
}

TEST_F(WizardDestTest, MatchingByPositionOnlyForEqualCountsAndTheMapIsRebuiltForANewSource) {
    TTargetPage target;
    // x, y share no names with c1, c2, but the counts are equal, so the match goes by position: x
    // to c1, y to c2.
    target.ChooseSource(QStringLiteral("wd_pos"));
    EXPECT_EQ(target.Combo("cbbDestTable")->currentText(), "wd_pos");
    EXPECT_EQ(target.Targets(), QStringList({"c1", "c2"}));

    // Three source columns against two targets and no shared names: nothing is matched, yet the
    // grid still has one row per source column.
    target.ChooseSource(QStringLiteral("wd_mismatch"));
    EXPECT_EQ(target.Sources(), QStringList({"p", "q", "r"}));
    EXPECT_EQ(target.Targets(), QStringList({"", "", ""}));

    // A grid still holding the smaller source is not matched against the larger one.
    target.ChooseSource(QStringLiteral("wd_pos"));
    // Only the options change here; the controllers are not told. AutoMatch therefore works on the
    // grid still holding x and y, and the earlier targets stay.
    target.Source().SetItemName(QStringLiteral("wd_orders"));
    target.session->SourceSetOptions().AfterLoad();
    target.map.AutoMatch();
    EXPECT_EQ(target.Sources(), QStringList({"x", "y"}));
    EXPECT_EQ(target.Targets(), QStringList({"c1", "c2"}));

    // The new source rebuilds the rows first, then matches by name against its namesake.
    target.dest.SourceChanged();
    target.map.SourceChanged();
    EXPECT_EQ(target.Sources(), QStringList({"id", "Order.Date", "Customer", "amount", "code"}));
    EXPECT_EQ(target.Targets(), QStringList({"id", "order_date", "customer", "amount", "code"}));

    // What reaches the options is the new source's map.
    target.map.SaveSessionOptions();
    // Saving writes the grid row by row: source names into SelectedColumnNames, targets into
    // DestFieldNames, in the same order.
    EXPECT_EQ(target.Source().SelectedColumnNames,
              QStringList({"id", "Order.Date", "Customer", "amount", "code"}));
    EXPECT_EQ(target.Dest().DestFieldNames,
              QStringList({"id", "order_date", "customer", "amount", "code"}));

    // A change of the load type keeps edits of the map; a new target table rebuilds it.
    target.Map().SetIncluded(4, false);
    // Switching to Replace leaves row 4 excluded.
    target.Combo("cbbLoadType")->setCurrentText(QStringLiteral("Replace"));
    EXPECT_FALSE(target.Map().Included(4));
    // Against wd_pos the five source rows find no names, and the counts differ (5 against 2), so
    // every target is empty and row 4 is included again.
    target.Combo("cbbDestTable")->setCurrentText(QStringLiteral("wd_pos"));
    EXPECT_EQ(target.Targets(), QStringList({"", "", "", "", ""}));
    EXPECT_TRUE(target.Map().Included(4));
}

// An empty message means Next must pass; an empty focus skips the focus check; row is the grid's
// current row, 0-based, while messages count fields from 1.
struct TNextCase {
    const char *name;
    std::function<void(TTargetPage &)> edit;
    const char *message;
    const char *focus; // the control that gets the focus with the message
    int row;           // the grid's current row then (-1: not looked at)
};

// The named control that holds the page's focus (an editable combo focuses its edit).
QString FocusedControl(QWidget &page) {
    // Walks up from the focused widget but stops before the page itself. Unnamed widgets and names
    // starting with qt_ are skipped, so an editable combo's inner edit reports the combo's name.
    // Returns empty when nothing has focus.
    for (QWidget *w = page.focusWidget(); w && w != &page; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            return w->objectName();
    return QString();
}

TEST_F(WizardDestTest, NextChecksTheTargetThenTheMapInOrder) {
    auto select = [](const char *combo, const char *text) {
        // The inner lambda captures the two pointers by value because it outlives the call to
        // select; both point at string literals.
        return [=](TTargetPage &t) { t.Combo(combo)->setCurrentText(QString::fromLatin1(text)); };
    };
    // The cases follow the order of the checks: table, load type, key, SQL file, then any field,
    // each target set, no duplicate target, key mapped. Each case breaks one rule on an otherwise
    // complete page. Setting row 2 to id duplicates row 0, giving "field #3 ... field #1" with
    // current row 2.
    const TNextCase cases[] = {
        {"complete", [](TTargetPage &) {}, "", "", -1},
        {"no table", select("cbbDestTable", ""), "select table name", "cbbDestTable", -1},
        {"no load type", [](TTargetPage &t) { t.Combo("cbbLoadType")->setCurrentIndex(-1); },
         "select load type", "cbbLoadType", -1},
        {"upsert without key", select("cbbLoadType", "Upsert"), "select update key", "cbbUpdateKey",
         -1},
        {"sql file without name",
         [](TTargetPage &t) { t.Control<QCheckBox>("chkSaveToSql")->setChecked(true); },
         "enter SQL file name", "edtSqlFile", -1},
        {"no field", [](TTargetPage &t) { t.Control<QAbstractButton>("btnSelectNone")->click(); },
         "please select table fields.", "grdFields", -1},
        {"field without target", [](TTargetPage &t) { t.Map().SetTarget(1, QString()); },
         "please config field #2", "grdFields", 1},
        {"same target twice", [](TTargetPage &t) { t.Map().SetTarget(2, QStringLiteral("id")); },
         "field #3 should not same as field #1 please change it.", "grdFields", 2},
        {"key not mapped",
         [](TTargetPage &t) {
             // Update needs its key among the mapped fields. Excluding row 4 (code) leaves the key
             // unmapped, and no single row is to blame, so the row is not checked.
             t.Combo("cbbLoadType")->setCurrentText(QStringLiteral("Update"));
             t.Combo("cbbUpdateKey")->setCurrentText(QStringLiteral("code"));
             t.Map().SetIncluded(4, false);
         },
         "Please check Update Key: code", "grdFields", -1},
        // A key kept from an earlier Upsert does not bind an Append.
        {"key kept for append",
         [](TTargetPage &t) {
             // The key text stays after the switch back to Append, as the next test shows, but
             // Append does not check it, so excluding code still passes.
             t.Combo("cbbLoadType")->setCurrentText(QStringLiteral("Upsert"));
             t.Combo("cbbUpdateKey")->setCurrentText(QStringLiteral("code"));
             t.Combo("cbbLoadType")->setCurrentText(QStringLiteral("Append"));
             t.Map().SetIncluded(4, false);
         },
         "", "", -1},
    };
    for (const TNextCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh page, so no edit from an earlier case carries over. The page is
        // shown so that focus can land on a control.
        TTargetPage target;
        target.page.show();
        target.ChooseSource(QStringLiteral("wd_orders"));
        c.edit(target);
        EXPECT_EQ(NextMessage(target), QString::fromLatin1(c.message));
        // Tests the first character: an empty focus string skips the check.
        if (*c.focus) {
            EXPECT_EQ(FocusedControl(target.page), QString::fromLatin1(c.focus));
        }
        if (c.row >= 0) {
            EXPECT_EQ(target.Map().Grid()->currentRow(), c.row);
        }
    }
}

TEST_F(WizardDestTest, UpsertShowsTheKeyAndAppendHidesItButKeepsItsText) {
    TTargetPage target;
    target.ChooseSource(QStringLiteral("wd_orders"));
    auto *key = target.Combo("cbbUpdateKey");
    // isVisibleTo asks about visibility relative to the page, which works whether or not the page
    // is on screen.
    EXPECT_FALSE(key->isVisibleTo(&target.page));
    target.Combo("cbbLoadType")->setCurrentText(QStringLiteral("Upsert"));
    EXPECT_TRUE(key->isVisibleTo(&target.page));
    EXPECT_TRUE(target.Control<QWidget>("lblUpdateKey")->isVisibleTo(&target.page));
    key->setCurrentText(QStringLiteral("code"));
    target.Combo("cbbLoadType")->setCurrentText(QStringLiteral("Append"));
    EXPECT_FALSE(key->isVisibleTo(&target.page));
    EXPECT_FALSE(target.Control<QWidget>("lblUpdateKey")->isVisibleTo(&target.page));
    // Hiding the key does not clear it: the options hold Append together with the earlier key
    // text.
    EXPECT_EQ(target.Dest().TableOptions().WriteMode, "Append");
    EXPECT_EQ(target.Dest().TableOptions().UpdateKey, "code");
}

TEST_F(WizardDestTest, NewTableCreatesTheSourcesStructureOnTheTargetAndSelectsIt) {
    TTargetPage target;
    target.ChooseSource(QStringLiteral("wd_newtab"));
    // Stops the test if the table is already listed, since every check below depends on its being
    // created here.
    ASSERT_FALSE(target.Items("cbbDestTable").contains("wd_newtab"));
    auto *newTable = target.Control<QAbstractButton>("btnNewTable");
    {
        // Cancel in the dialog creates nothing and keeps the choice.
        TModalAnswerer answerer({{"CreateTableDlg", TModalAnswerer::Press("Cancel")}});
        newTable->click();
        // Pending being empty shows the dialog did open and was answered.
        EXPECT_TRUE(answerer.Pending().isEmpty());
    }
    EXPECT_FALSE(m_access.DestTables(QStringLiteral("dbo")).contains("wd_newtab"));
    // wd_newtab has no namesake on the target yet, so nothing is selected.
    EXPECT_TRUE(target.Combo("cbbDestTable")->currentText().isEmpty());
    QString name, message, problem;
    {
        // The dialog proposes the source's name and columns; OK creates the table.
        TModalAnswerer answerer({{"CreateTableDlg",
                                  [&](QWidget *w) {
                                      // The handler records the proposed name and checks the
                                      // input. If the input is refused it presses Cancel instead
                                      // of opening the refusal box. The press is deferred with a
                                      // zero timer so the handler returns before OK opens
                                      // SqlMessageForm, which the answerer must then catch. With w
                                      // as the timer's context, the press is dropped if the dialog
                                      // is destroyed first.
                                      name = w->findChild<QLineEdit *>("edtTableName")->text();
                                      // A refused input would show its own box: named instead.
                                      problem = static_cast<TCreateTableDlg *>(w)->CheckInput();
                                      // Pressed after this step: OK opens the next box.
                                      const QString button = problem.isEmpty() ? "OK" : "Cancel";
                                      QTimer::singleShot(
                                          0, w, [w, button] { TModalAnswerer::Press(button)(w); });
                                  }},
                                 {"SqlMessageForm", [&](QWidget *w) {
                                      // The result box is closed by its btnClose button once its
                                      // text is read.
                                      message = w->findChild<QLabel *>("txtMessage")->text();
                                      TModalAnswerer::Press("btnClose")(w);
                                  }}});
        newTable->click();
        EXPECT_TRUE(answerer.Pending().isEmpty());
    }
    // Checked first, so a refused input fails here instead of surfacing as misleading failures
    // further down.
    ASSERT_EQ(problem, "");
    EXPECT_EQ(name, "wd_newtab");
    EXPECT_EQ(message, "Table created.");
    EXPECT_TRUE(target.Items("cbbDestTable").contains("wd_newtab"));
    EXPECT_EQ(target.Combo("cbbDestTable")->currentText(), "wd_newtab");
    EXPECT_TRUE(m_access.DestTables(QStringLiteral("dbo")).contains("wd_newtab"));
    // The new target has the source's columns in source order, so they all match by name.
    EXPECT_EQ(target.Targets(), QStringList({"id", "code", "note"}));
    // The primary key and the unique index came along: their columns lead the update keys.
    EXPECT_EQ(target.Items("cbbUpdateKey"), QStringList({"id", "code", "note"}));
    // Drops the created table so the next run finds the target without it.
    DropDest(QStringLiteral("wd_newtab"));
    EXPECT_FALSE(m_access.DestTables(QStringLiteral("dbo")).contains("wd_newtab"));
}

TEST_F(WizardDestTest, TheMapAndTheTargetSurviveASessionFile) {
    // m_dir is the fixture's working folder, so the session file does not outlive the fixture's
    // cleanup.
    const QString file = m_dir + QStringLiteral("/wd.uld");
    {
        TTargetPage target;
        target.ChooseSource(QStringLiteral("wd_orders"));
        target.Combo("cbbLoadType")->setCurrentText(QStringLiteral("Upsert"));
        target.Combo("cbbUpdateKey")->setCurrentText(QStringLiteral("code"));
        // Excludes row 2 (Customer) and replaces the format proposed for row 1.
        target.Map().SetIncluded(2, false);
        target.Map().SetFormat(1, QStringLiteral("mm/dd/yyyy"));
        // Both controllers save before the file is written; the file holds only what they put into
        // the session.
        target.dest.SaveSessionOptions();
        target.map.SaveSessionOptions();
        target.session->SaveToFile(file);
    }
    TTargetPage loaded;
    // Order matters: the session file first, then the destination, then the map, which reads the
    // destination's table.
    loaded.session->Load(file);
    loaded.dest.LoadSessionOptions();
    loaded.map.LoadSessionOptions();
    EXPECT_EQ(loaded.Combo("cbbDestTable")->currentText(), "wd_orders");
    EXPECT_EQ(loaded.Combo("cbbLoadType")->currentText(), "Upsert");
    EXPECT_EQ(loaded.Combo("cbbUpdateKey")->currentText(), "code");
    EXPECT_EQ(loaded.Sources(), QStringList({"id", "Order.Date", "Customer", "amount", "code"}));
    // The excluded row comes back with an empty target and stays excluded; the other rows keep
    // their targets.
    EXPECT_EQ(loaded.Targets(), QStringList({"id", "order_date", "", "amount", "code"}));
    EXPECT_FALSE(loaded.Map().Included(2));
    EXPECT_TRUE(loaded.Map().Included(3));
    EXPECT_EQ(loaded.Map().Format(1), "mm/dd/yyyy");
    // The loaded page is complete: Next passes without a box.
    EXPECT_EQ(NextMessage(loaded), QString());
}

struct TLoadCase {
    const char *name;
    // The lines are appended after the fixed [Load] keys written by the test.
    const char *keys; // the map's keys of the session file
    QStringList targets;
    QList<bool> included;
};

TEST_F(WizardDestTest, SessionsWithOlderOrNoMapKeysLoadIntoTheMap) {
    const QList<bool> all{true, true, true, true, true};
    // With no map keys the map is built by name and every row included. Columns=1|2|5 picks rows
    // 0, 1 and 4 (id, Order.Date, code), and DestFields gives their targets in the same order.
    // SelectedColumnNames includes Customer and id by name, in any order, while the grid keeps the
    // source order.
    const TLoadCase cases[] = {
        {"no map", "", {"id", "order_date", "customer", "amount", "code"}, all},
        {"positions and fields",
         "Columns=1|2|5\nDestFields=id;;;|order_date;;yyyy-mm-dd;|code;;;\n",
         {"id", "order_date", "", "", "code"},
         {true, true, false, false, true}},
        {"names without fields",
         "SelectedColumnNames=Customer|id\n",
         {"id", "", "customer", "", ""},
         {true, false, true, false, false}},
    };
    for (const TLoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes the same file; Truncate drops the previous case's text.
        const QString file = m_dir + QStringLiteral("/load.uld");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(("[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                   "SourceSchema=" +
                   m_db +
                   "\nSourceTable=wd_orders\nDestSchema=dbo\n"
                   "DestTable=wd_orders\nLoadType=0\n" +
                   QString::fromLatin1(c.keys))
                      .toUtf8());
        out.close();
        TTargetPage target;
        target.session->Load(file);
        target.dest.LoadSessionOptions();
        target.map.LoadSessionOptions();
        EXPECT_EQ(target.Targets(), c.targets);
        QList<bool> included;
        for (int row = 0; row < target.Map().RowCount(); ++row)
            included.append(target.Map().Included(row));
        EXPECT_EQ(included, c.included);
    }
}

TEST_F(WizardDestTest, TheMapOfThePageDrivesTheRun) {
    TTargetPage target;
    target.ChooseSource(QStringLiteral("wd_orders"));
    // Excludes row 3 (amount), so that column is left out of the run.
    target.Map().SetIncluded(3, false);
    // The executor reads only the session, so both controllers must save the page into it first.
    target.dest.SaveSessionOptions();
    target.map.SaveSessionOptions();
    TLinesOutputer out;
    TConvertSessionExecutor executor;
    executor.SetOutputer(&out);
    executor.SetSession(target.session.get());
    // On failure the executor's output lines are printed to explain why.
    ASSERT_TRUE(executor.Execute()) << out.Lines.join('\n').toStdString();
    const auto rows =
        selectRows(*m_dest->Connection(),
                   QStringLiteral("select id, convert(varchar(10), order_date, 23),"
                                  " customer, amount, code from wd_orders order by id"));
    ASSERT_EQ(rows.size(), 3) << out.Lines.join('\n').toStdString();
    // Day-first dates by the proposed format; the excluded column stays empty; a text that
    // reads "Null" is a value.
    EXPECT_EQ(rows[0][1].toString(), "2020-12-31");
    EXPECT_EQ(rows[1][1].toString(), "2021-02-01");
    EXPECT_EQ(rows[2][2].toString(), "Null");
    // Row 3's excluded amount is NULL, while its Customer 'Null' arrived as text.
    EXPECT_TRUE(rows[2][3].isNull());
    EXPECT_EQ(rows[2][4].toString(), "C3");
}

TEST_F(WizardDestTest, ViewShowsTheScriptFileOrTheTargetTablesRows) {
    // One row placed on the target before the page is built; the grid view must count exactly this
    // row.
    Dest("insert into wd_orders (id, code) values (7, N'Z7')");
    TTargetPage target;
    target.ChooseSource(QStringLiteral("wd_orders"));

    int rows = -1;
    {
        // rows stays -1 unless the window shows a grid, so the later check also proves the grid
        // was shown. The query names the table with its schema, both in brackets.
        TModalAnswerer answerer({{QStringLiteral("SqlWindowDlg"), [&](QWidget *w) {
                                      auto *form = w->findChild<TSqlForm *>();
                                      if (form && form->ShowsGrid())
                                          rows = form->Runner()->Model()->rowCount();
                                      EXPECT_EQ(form->SqlText(), "select * from [dbo].[wd_orders]");
                                      TModalAnswerer::Press(QStringLiteral("Close"))(w);
                                  }}});
        target.dest.ViewResult();
        EXPECT_TRUE(answerer.Pending().isEmpty());
    }
    EXPECT_EQ(rows, 1);

    // With chkSaveToSql checked and a file named, the view shows the script in a read-only window
    // titled File instead of the table's rows.
    const QString script = m_dir + QStringLiteral("/wd_orders.sql");
    QFile out(script);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("insert into wd_orders values (1)\n");
    out.close();
    target.Control<QCheckBox>("chkSaveToSql")->setChecked(true);
    target.Control<QLineEdit>("edtSqlFile")->setText(script);
    QString shown, title;
    bool readOnly = false;
    {
        TModalAnswerer answerer({{QStringLiteral("File"), [&](QWidget *w) {
                                      auto *memo = w->findChild<QPlainTextEdit *>("memFile");
                                      shown = memo->toPlainText();
                                      readOnly = memo->isReadOnly();
                                      title = w->windowTitle();
                                      TModalAnswerer::Press(QStringLiteral("Close"))(w);
                                  }}});
        target.dest.ViewResult();
    }
    EXPECT_EQ(title, "File");
    EXPECT_EQ(shown, "insert into wd_orders values (1)\n");
    EXPECT_TRUE(readOnly);
}

} // namespace
