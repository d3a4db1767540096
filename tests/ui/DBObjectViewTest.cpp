// The database tree of each side and the database-information dialog, on the test servers:
// what the tree lists, how selection and schema changes reach the dictionary, refresh, and
// dropping tables whose names need quoting.
#include "GuiTestSupport.h"
#include "TestDatabases.h"

#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniError.h"
#include "formats/tablecreate/TableCreator.h"
#include "ui/workspace/CreateTableDlg.h"
#include "ui/workspace/DBInfoDlg.h"
#include "ui/workspace/DBObjectView.h"
#include "ui/workspace/SqlMessageForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TModalAnswerer;

namespace {

// Runs each test twice, once for a MySQL side with the prefix "Source" and once for an SQL Server
// side with the prefix "Target", and checks how TDBObjectView fills a host's schema combo, object
// tree and popup menu from a connected factory. It also checks how the view keeps the dictionary's
// current schema and table in step with what is selected. SetUp drops and re-creates two tables
// and a view in the default schema, then builds a fresh TTreeHost, so each test starts from the
// same objects. Modal windows that the view opens are answered through TModalAnswerer, whose
// Pending() list must be empty afterwards. A second fixture checks TDBInfoDlg's text for two, one
// or no logged-on sides.
struct TSide {
    const char *dbType;
    const char *prefix; // "Source" or "Target", for control names and the picture
};

// The controls the main window gives one side's view.
struct TTreeHost {
    // Object names follow the prefix: "Source" gives "SourceDBTree", "lblSourceSchema",
    // "cbbSourceSchema" and "pmSourceDBTree". Every widget is parented to window, so the raw
    // pointers stay valid as long as the host lives.
    explicit TTreeHost(const QString &prefix) {
        window.setObjectName(prefix + QStringLiteral("DBTree"));
        window.resize(320, 420);
        auto *layout = new QVBoxLayout(&window);
        auto *row = new QHBoxLayout;
        label = new QLabel(QStringLiteral("Schema:"), &window);
        label->setObjectName(QStringLiteral("lbl") + prefix + QStringLiteral("Schema"));
        combo = new QComboBox(&window);
        combo->setObjectName(QStringLiteral("cbb") + prefix + QStringLiteral("Schema"));
        row->addWidget(label);
        row->addWidget(combo, 1);
        layout->addLayout(row);
        tree = new QTreeWidget(&window);
        layout->addWidget(tree);
        menu = new QMenu(&window);
        // The menu holds one entry before the view exists, so tests can check that the view puts
        // its own items ahead of it.
        menu->setObjectName(QStringLiteral("pm") + prefix + QStringLiteral("DBTree"));
        // The main window's own items sit below the view's five.
        menu->addAction(QStringLiteral("Table To Table"));
        // The callback only counts its calls, so a test can tell which tree actions reach it.
        view =
            std::make_unique<TDBObjectView>(tree, label, combo, menu, [this] { ++viewDataCalls; });
    }

    // Searches only below the first top-level item, the database or schema root. Returns null when
    // the tree is empty, as after Clear(), or when no folder has that caption.
    QTreeWidgetItem *Folder(const QString &name) const {
        QTreeWidgetItem *root = tree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == name)
                return root->child(i);
        return nullptr;
    }
    // Returns the captions in tree order. A missing folder gives an empty list, so it reads the
    // same as an empty folder.
    QStringList Names(const QString &folder) const {
        QStringList names;
        if (QTreeWidgetItem *f = Folder(folder))
            for (int i = 0; i < f->childCount(); ++i)
                names.append(f->child(i)->text(0));
        return names;
    }
    // Returns the first child whose caption matches exactly, or null; tests pass the result
    // straight to setCurrentItem.
    QTreeWidgetItem *Node(const QString &folder, const QString &name) const {
        if (QTreeWidgetItem *f = Folder(folder))
            for (int i = 0; i < f->childCount(); ++i)
                if (f->child(i)->text(0) == name)
                    return f->child(i);
        return nullptr;
    }

    QWidget window;
    QLabel *label;
    QComboBox *combo;
    QTreeWidget *tree;
    QMenu *menu;
    // Declared after the widgets, so it is destroyed before the widgets it was given.
    std::unique_ptr<TDBObjectView> view;
    int viewDataCalls = 0;
};

// SchemaChangeRefillsTheTree creates this schema (a database on MySQL) when it is absent and
// leaves it in place afterwards; only its table is dropped.
const QString kOtherSchema = QStringLiteral("vt_tree_other");

class DBObjectViewTest : public testing::TestWithParam<TSide> {
protected:
    // Registers both dialects and the table creators once per suite, ahead of every SetUp and
    // every CreateTable dialog.
    static void SetUpTestSuite() {
        RegisterMysqlDBClasses();
        RegisterMsSqlDBClasses();
        RegisterTableCreatorClasses();
    }

    // The factory connects fresh for each test, and the dictionary pointer is taken from it.
    void SetUp() override {
        m_factory = test::connectedFactory(GetParam().dbType);
        m_dict = m_factory->Dictionary();
        // The view is dropped before the tables, in reverse order of creation, because it selects
        // from vt_tree_a.
        TryExec(QStringLiteral("drop view ") + Name(QStringLiteral("vt_tree_v")));
        for (const char *t : {"vt_tree_a", "vt_tree_b", "vt_tree_new"})
            TryExec(QStringLiteral("drop table ") + Name(QString::fromLatin1(t)));
        Exec(QStringLiteral("create table ") + Name(QStringLiteral("vt_tree_a")) +
             QStringLiteral(" (id int)"));
        Exec(QStringLiteral("create table ") + Name(QStringLiteral("vt_tree_b")) +
             QStringLiteral(" (id int)"));
        Exec(QStringLiteral("create view ") + Name(QStringLiteral("vt_tree_v")) +
             QStringLiteral(" as select id from ") + Name(QStringLiteral("vt_tree_a")));
        // The host is built only after the objects exist, so a test's first Bind lists them.
        m_host = std::make_unique<TTreeHost>(QString::fromLatin1(GetParam().prefix));
    }

    // Any dbType other than "Mysql" is treated as SQL Server.
    bool IsMySql() const { return QLatin1String(GetParam().dbType) == QLatin1String("Mysql"); }
    QString DefaultSchema() const {
        // On MySQL a schema is a database, so the default is the connected database's name; on SQL
        // Server it is always "dbo".
        return IsMySql() ? m_factory->Connection()->Database() : QStringLiteral("dbo");
    }
    // A table name in the default schema, quoted for the side's dialect.
    QString Name(const QString &table, const QString &schema = QString()) const {
        // An empty schema means the default one. Odd table names go through here too, so the same
        // quoting is used to create and to drop them.
        return m_dict->Helper()->GetExactQualifiedName(schema.isEmpty() ? DefaultSchema() : schema,
                                                       table);
    }
    void Exec(const QString &sql) { test::runScript(*m_factory->Connection(), sql); }
    // Only EUniError is swallowed; any other exception still fails the test.
    void TryExec(const QString &sql) {
        try {
            Exec(sql);
        } catch (const EUniError &) {
            // not there
        }
    }
    // The popup menu's item with this caption.
    QAction *MenuItem(const QString &caption) const {
        for (QAction *a : m_host->menu->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    }

    std::unique_ptr<TDBObjectFactory> m_factory;
    TDBDictionary *m_dict = nullptr;
    // Declared after m_factory, so the host and its view are destroyed before the factory they
    // were bound to.
    std::unique_ptr<TTreeHost> m_host;
};

TEST_P(DBObjectViewTest, TreeShowsTheSchemasTablesAndViewsOfItsSide) {
    TTreeHost &h = *m_host;
    h.view->Bind(m_factory.get());

    EXPECT_TRUE(h.combo->isVisibleTo(&h.window));
    EXPECT_TRUE(h.label->isVisibleTo(&h.window));
    EXPECT_GE(h.combo->findText(DefaultSchema()), 0);
    EXPECT_EQ(h.view->CurrentSchema(), DefaultSchema());
    EXPECT_EQ(m_dict->CurrentSchema(), DefaultSchema());
    // SQL Server's built-in db_ role schemas must not be offered in the combo.
    if (!IsMySql()) {
        for (int i = 0; i < h.combo->count(); ++i)
            EXPECT_FALSE(h.combo->itemText(i).startsWith(QLatin1String("db_")));
    }

    ASSERT_EQ(h.tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = h.tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), m_factory->Connection()->Database());
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "Tables");
    EXPECT_EQ(root->child(1)->text(0), "Views");
    // Both folders show an expand indicator whether or not they already have children.
    for (QTreeWidgetItem *folder : {root->child(0), root->child(1)})
        EXPECT_EQ(folder->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    const QStringList tables = h.Names(QStringLiteral("Tables"));
    EXPECT_TRUE(tables.contains("vt_tree_a") && tables.contains("vt_tree_b"))
        << tables.join(',').toStdString();
    EXPECT_FALSE(tables.contains("vt_tree_v"));
    EXPECT_TRUE(h.Names(QStringLiteral("Views")).contains("vt_tree_v"));

    // The five items come first, with their hints, above the main window's own items.
    const QList<QAction *> actions = h.menu->actions();
    // Six means the view's five items plus the host's "Table To Table", which ends up last.
    ASSERT_EQ(actions.size(), 6);
    const std::pair<const char *, const char *> items[] = {
        {"Refresh", "Refresh Object Tree"},
        {"Create Table", "Create New Table"},
        {"Drop Table", "Drop Table"},
        {"View Table Struct", "View Table Struct"},
        {"View Table Data", "View Table Data"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(actions[i]->text(), items[i].first);
        EXPECT_EQ(actions[i]->statusTip(), items[i].second);
        EXPECT_TRUE(actions[i]->isEnabled()) << items[i].first;
    }
    EXPECT_EQ(actions[5]->text(), "Table To Table");

    // Binding again (a new logon) keeps one set of items.
    h.view->Bind(m_factory.get());
    EXPECT_EQ(h.menu->actions().size(), 6);
    root = h.tree->topLevelItem(0);

    // Expands the folders and selects a table so that the screenshot shows an open tree.
    for (int i = 0; i < root->childCount(); ++i)
        root->child(i)->setExpanded(true);
    h.tree->setCurrentItem(h.Node(QStringLiteral("Tables"), QStringLiteral("vt_tree_a")));
    h.window.show();
    test::SaveScreenshot(&h.window, QString::fromLatin1(GetParam().prefix) + "DBTree");

    // After Clear the combo and tree are empty and the view's five items are disabled.
    h.view->Clear();
    EXPECT_EQ(h.combo->count(), 0);
    EXPECT_EQ(h.tree->topLevelItemCount(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(h.menu->actions()[i]->isEnabled());
}

TEST_P(DBObjectViewTest, SelectionSetsCurrentTableMenuStateAndViewData) {
    TTreeHost &h = *m_host;
    h.view->Bind(m_factory.get());
    QAction *drop = MenuItem(QStringLiteral("Drop Table"));
    QAction *structure = MenuItem(QStringLiteral("View Table Struct"));

    // Selecting a table sets the view's selection and the dictionary's CurrentTable together, and
    // enables the table-only items.
    h.tree->setCurrentItem(h.Node(QStringLiteral("Tables"), QStringLiteral("vt_tree_b")));
    EXPECT_EQ(h.view->SelectedTable(), "vt_tree_b");
    EXPECT_EQ(h.view->SelectedObject(), "vt_tree_b");
    EXPECT_EQ(m_dict->CurrentTable(), "vt_tree_b");
    EXPECT_TRUE(drop->isEnabled());
    EXPECT_TRUE(structure->isEnabled());

    // A view counts as the selected object but not as a table, so the dictionary's table is blank
    // and drop and struct are disabled. Double-click and "View Table Data" still reach the
    // callback, which makes the count 2.
    h.tree->setCurrentItem(h.Node(QStringLiteral("Views"), QStringLiteral("vt_tree_v")));
    EXPECT_EQ(h.view->SelectedTable(), "");
    EXPECT_EQ(h.view->SelectedObject(), "vt_tree_v");
    EXPECT_EQ(m_dict->CurrentTable(), "");
    EXPECT_FALSE(drop->isEnabled());
    EXPECT_FALSE(structure->isEnabled());
    emit h.tree->itemDoubleClicked(h.tree->currentItem(), 0);
    MenuItem(QStringLiteral("View Table Data"))->trigger();
    EXPECT_EQ(h.viewDataCalls, 2);

    // Neither a folder nor the root counts as an object, so both clear the selection.
    for (QTreeWidgetItem *item : {h.Folder(QStringLiteral("Tables")), h.tree->topLevelItem(0)}) {
        h.tree->setCurrentItem(item);
        EXPECT_EQ(h.view->SelectedObject(), "");
        EXPECT_EQ(m_dict->CurrentTable(), "");
        EXPECT_FALSE(drop->isEnabled());
    }

    // Without a selected table the handlers only say so.
    const auto message = [](const std::function<void()> &run) {
        // The answerer lives only while run() executes, so each call checks its own box; an empty
        // Pending() proves the box appeared.
        TModalAnswerer answerer({{"Velmora", TModalAnswerer::Press("OK")}});
        run();
        EXPECT_TRUE(answerer.Pending().isEmpty());
        return answerer.Messages().value(0);
    };
    EXPECT_EQ(message([&] { h.view->DropTable(); }), "Please select a table.");
    EXPECT_EQ(message([&] { h.view->ViewTableStruct(); }), "Please select a table.");
}

// Presses a button once the answerer's step has returned, so that a modal window the button
// opens is answered too.
void PressLater(QWidget *w, const QString &button) {
    // Passing w as the context object drops the timer if w is destroyed before the event loop runs
    // again.
    QTimer::singleShot(0, w, [w, button] { TModalAnswerer::Press(button)(w); });
}

// Fills a column row of the create-table dialog.
void SetColumn(TCreateTableDlg *dialog, int row, const QString &name, const QString &type,
               bool primaryKey) {
    // A row past the end is appended with InsertRow while the last row is current. Only one row is
    // added per call, so rows must be filled in order, for example row 2 on a two-row grid.
    QTableWidget *grid = dialog->ColumnsGrid();
    if (row >= grid->rowCount()) {
        grid->setCurrentCell(grid->rowCount() - 1, 0);
        dialog->InsertRow(grid);
    }
    grid->item(row, TCreateTableDlg::colName)->setText(name);
    grid->item(row, TCreateTableDlg::colType)->setText(type);
    // A primary-key column is also marked not null; any other column is neither.
    const Qt::CheckState check = primaryKey ? Qt::Checked : Qt::Unchecked;
    grid->item(row, TCreateTableDlg::colNotNull)->setCheckState(check);
    grid->item(row, TCreateTableDlg::colPrimaryKey)->setCheckState(check);
}

TEST_P(DBObjectViewTest, CreateTableKeepsTheInputWithTheServersErrorThenCreatesAndRefreshes) {
    TTreeHost &h = *m_host;
    h.view->Bind(m_factory.get());
    const bool mysql = IsMySql();
    QString firstMessage, secondMessage, keptName, createSql;
    int keptRows = 0;
    // Returns an answer step that copies the SqlMessageForm's text into the given string and
    // closes the form. Only MySQL errors are pictured, so each run saves one error screenshot.
    auto message = [&](QString &into) {
        return [&into, mysql](QWidget *w) {
            auto *form = qobject_cast<TSqlMessageForm *>(w);
            ASSERT_NE(form, nullptr);
            into = form->Message();
            if (mysql && form->IsError())
                test::SaveScreenshot(form);
            TModalAnswerer::Press(QStringLiteral("Close"))(w);
        };
    };
    // The first dialog submits a name that is already taken and the server's error appears. The
    // dialog then opens again with that input, is renamed, and succeeds with a second message.
    TModalAnswerer answer({
        {QStringLiteral("CreateTableDlg"),
         [&](QWidget *w) {
             auto *dialog = qobject_cast<TCreateTableDlg *>(w);
             ASSERT_NE(dialog, nullptr);
             EXPECT_EQ(dialog->findChild<QComboBox *>("cbbSchema")->currentText(), DefaultSchema());
             // A name taken already: the server refuses it.
             dialog->findChild<QLineEdit *>("edtTableName")->setText(QStringLiteral("vt_tree_a"));
             dialog->InsertRow(dialog->ColumnsGrid());
             SetColumn(dialog, 0, QStringLiteral("id"), QStringLiteral("int"), true);
             SetColumn(dialog, 1, QStringLiteral("label"), QStringLiteral("varchar(40)"), false);
             SetColumn(dialog, 2, QStringLiteral("Price"), QStringLiteral("decimal(18, 2)"), false);
             dialog->InsertRow(dialog->IndexesGrid());
             QTableWidget *indexes = dialog->IndexesGrid();
             indexes->item(0, TCreateTableDlg::idxName)->setText(QStringLiteral("ix_vt_label"));
             indexes->item(0, TCreateTableDlg::idxColumns)->setText(QStringLiteral("label"));
             indexes->item(0, TCreateTableDlg::idxType)->setText(QStringLiteral("UNIQUE"));
             // An empty string means the input passes. On a problem the dialog is rejected, so the
             // test fails on pending steps instead of waiting on a dialog nobody answers.
             const QString problem = dialog->CheckInput();
             EXPECT_EQ(problem, "");
             if (!problem.isEmpty())
                 return dialog->reject();
             PressLater(w, QStringLiteral("OK"));
         }},
        {QStringLiteral("SqlMessageForm"), message(firstMessage)},
        {QStringLiteral("CreateTableDlg"),
         [&](QWidget *w) {
             auto *dialog = qobject_cast<TCreateTableDlg *>(w);
             // This is the same input that was refused: the table name and the three column rows.
             keptName = dialog->GetTableName();
             keptRows = dialog->ColumnsGrid()->rowCount();
             dialog->findChild<QLineEdit *>("edtTableName")->setText(QStringLiteral("vt_tree_new"));
             dialog->ColumnsGrid()->setCurrentCell(1, 0);
             if (mysql)
                 test::SaveScreenshot(dialog);
             // Turns the SQL view on only to read the generated statement, then back off before
             // OK.
             dialog->ShowSqlView(true);
             createSql = dialog->SqlViewText();
             dialog->ShowSqlView(false);
             PressLater(w, QStringLiteral("OK"));
         }},
        {QStringLiteral("SqlMessageForm"), message(secondMessage)},
    });
    h.view->CreateTable();
    ASSERT_TRUE(answer.Pending().isEmpty()) << answer.Pending().join(',').toStdString();
    EXPECT_TRUE(firstMessage.startsWith("Table create failed.\n")) << firstMessage.toStdString();
    // Each server words its "already exists" error differently.
    EXPECT_TRUE(firstMessage.contains(mysql ? "already exists" : "already an object named"))
        << firstMessage.toStdString();
    EXPECT_EQ(keptName, "vt_tree_a");
    EXPECT_EQ(keptRows, 3);
    EXPECT_EQ(secondMessage, "Table created.");
    // The generated statement uses the same qualified, quoted name that the fixture builds.
    EXPECT_TRUE(createSql.startsWith("create table " + Name(QStringLiteral("vt_tree_new"))))
        << createSql.toStdString();

    // After a successful create the tree lists the new table without a manual refresh.
    EXPECT_TRUE(h.Names(QStringLiteral("Tables")).contains("vt_tree_new"));
    // Reading the table back proves the column order, the single key and the index type all
    // reached the server.
    const auto info = m_dict->GetTableInfo(DefaultSchema(), QStringLiteral("vt_tree_new"));
    EXPECT_EQ(info->FieldNames, QStringList({"id", "label", "Price"}));
    EXPECT_EQ(info->PrimaryKeys.Names(), QStringList({"id"}));
    EXPECT_EQ(info->IndexKinds.Value(QStringLiteral("ix_vt_label")), "UNIQUE");
}

TEST_P(DBObjectViewTest, ViewTableStructShowsTheTableReadOnly) {
    // This test makes its own table with a NOT NULL key and a unique index, so there is something
    // to show in each grid.
    TryExec(QStringLiteral("drop table ") + Name(QStringLiteral("vt_tree_new")));
    Exec(QStringLiteral("create table ") + Name(QStringLiteral("vt_tree_new")) +
         QStringLiteral(" (id int not null primary key, code varchar(20) not null, note "
                        "varchar(50))"));
    Exec(QStringLiteral("create unique index ix_vt_code on ") +
         Name(QStringLiteral("vt_tree_new")) + QStringLiteral(" (code)"));
    TTreeHost &h = *m_host;
    h.view->Bind(m_factory.get());
    h.tree->setCurrentItem(h.Node(QStringLiteral("Tables"), QStringLiteral("vt_tree_new")));
    QStringList rows, indexes;
    bool buttonsHidden = false;
    // The dialog is matched by the title "View Table Struct", not by the create dialog's name.
    TModalAnswerer answer(
        {{QStringLiteral("View Table Struct"), [&](QWidget *w) {
              auto *dialog = qobject_cast<TCreateTableDlg *>(w);
              QTableWidget *grid = dialog->ColumnsGrid();
              for (int r = 0; r < grid->rowCount(); ++r)
                  rows << grid->item(r, 0)->text() + ' ' + grid->item(r, 1)->text() + ' ' +
                              QString::number(grid->item(r, 4)->checkState());
              for (int r = 0; r < dialog->IndexesGrid()->rowCount(); ++r)
                  indexes << dialog->IndexesGrid()->item(r, 0)->text() + ' ' +
                                 dialog->IndexesGrid()->item(r, 1)->text() + ' ' +
                                 dialog->IndexesGrid()->item(r, 2)->text();
              // A hidden insert-column button shows that the dialog opened read-only.
              buttonsHidden = !dialog->findChild<QPushButton *>("btnInsertColumn")->isVisible();
              if (GetParam().prefix == QLatin1String("Target"))
                  test::SaveScreenshot(dialog, QStringLiteral("TableStruct"));
              TModalAnswerer::Press(QStringLiteral("OK"))(w);
          }}});
    MenuItem(QStringLiteral("View Table Struct"))->trigger();
    ASSERT_TRUE(answer.Pending().isEmpty());
    EXPECT_EQ(rows,
              QStringList({"id int 2", IsMySql() ? "code varchar(20) 0" : "code varchar(20) 0",
                           "note varchar(50) 0"}));
    EXPECT_EQ(indexes, QStringList({"ix_vt_code code UNIQUE"}));
    EXPECT_TRUE(buttonsHidden);
    // Nothing was created or changed.
    EXPECT_TRUE(h.Names(QStringLiteral("Tables")).contains("vt_tree_new"));
}

TEST_P(DBObjectViewTest, RefreshShowsTablesMadeElsewhere) {
    TTreeHost &h = *m_host;
    h.view->Bind(m_factory.get());
    EXPECT_FALSE(h.Names(QStringLiteral("Tables")).contains("vt_tree_new"));

    // A second factory has its own connection, so the view can learn of this table only through
    // Refresh.
    auto other = test::connectedFactory(GetParam().dbType);
    test::runScript(*other->Connection(), QStringLiteral("create table ") +
                                              Name(QStringLiteral("vt_tree_new")) +
                                              QStringLiteral(" (id int)"));
    MenuItem(QStringLiteral("Refresh"))->trigger();
    EXPECT_TRUE(h.Names(QStringLiteral("Tables")).contains("vt_tree_new"));
    // Refresh keeps the database as the root caption.
    EXPECT_EQ(h.tree->topLevelItem(0)->text(0), m_factory->Connection()->Database());
}

TEST_P(DBObjectViewTest, SchemaChangeRefillsTheTree) {
    TTreeHost &h = *m_host;
    // MySQL creates the database only if it is missing. SQL Server's create schema raises an error
    // when the schema exists, and TryExec ignores that error.
    if (IsMySql())
        Exec(QStringLiteral("create database if not exists ") + kOtherSchema);
    else
        TryExec(QStringLiteral("create schema ") + kOtherSchema);
    TryExec(QStringLiteral("drop table ") + Name(QStringLiteral("vt_other_t"), kOtherSchema));
    Exec(QStringLiteral("create table ") + Name(QStringLiteral("vt_other_t"), kOtherSchema) +
         QStringLiteral(" (id int)"));
    const QString database = m_factory->Connection()->Database();
    h.view->Bind(m_factory.get());

    // Choosing a schema in the combo rebuilds the root and folders from that schema and moves the
    // dictionary to it.
    h.combo->setCurrentIndex(h.combo->findText(kOtherSchema));
    EXPECT_EQ(h.tree->topLevelItem(0)->text(0), kOtherSchema);
    EXPECT_EQ(h.Names(QStringLiteral("Tables")), QStringList({"vt_other_t"}));
    EXPECT_EQ(h.Names(QStringLiteral("Views")), QStringList());
    EXPECT_EQ(m_dict->CurrentSchema(), kOtherSchema);
    // A MySQL schema is the connection's database; SQL Server keeps its database.
    const auto rows =
        test::selectRows(*m_factory->Connection(),
                         QStringLiteral("select ") + (IsMySql() ? "database()" : "db_name()"));
    // On MySQL the switch also changes the connection's database; SQL Server stays in the database
    // it logged on to.
    EXPECT_EQ(rows.value(0).value(0).toString(), IsMySql() ? kOtherSchema : database);
    EXPECT_EQ(m_factory->Connection()->Database(), IsMySql() ? kOtherSchema : database);

    // Switches back to the default schema before the other schema's table is dropped.
    h.combo->setCurrentIndex(h.combo->findText(IsMySql() ? database : QStringLiteral("dbo")));
    EXPECT_TRUE(h.Names(QStringLiteral("Tables")).contains("vt_tree_a"));
    Exec(QStringLiteral("drop table ") + Name(QStringLiteral("vt_other_t"), kOtherSchema));
}

// Names that end a naive quoting, look quoted already, or hold blanks, dots and letters
// outside Latin-1. The look-alike's plain twin must survive the drop.
TEST_P(DBObjectViewTest, DropAsksAndDropsExactlyTheSelectedTable) {
    TTreeHost &h = *m_host;
    const QStringList names = {QStringLiteral("vt odd]name"),   QStringLiteral("vt`tick"),
                               QStringLiteral("vt'quote\"dq"),  QStringLiteral("vt.dot; x"),
                               QString::fromUtf8("vt Żółw 表"), QStringLiteral("[vt_twin]"),
                               QStringLiteral("`vt_twin`")};
    const QString twin = QStringLiteral("vt_twin");
    // Each odd name and the plain twin are dropped first if left over, then created.
    for (const QString &name : names + QStringList{twin}) {
        TryExec(QStringLiteral("drop table ") + Name(name));
        Exec(QStringLiteral("create table ") + Name(name) + QStringLiteral(" (id int)"));
    }
    h.view->Bind(m_factory.get());

    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(h.Names(QStringLiteral("Tables")).contains(name));
        // Each name goes through the drop twice: Cancel must leave the table, OK must remove it.
        h.tree->setCurrentItem(h.Node(QStringLiteral("Tables"), name));
        // The question shows the name as listed, without quoting.
        const QString question = QStringLiteral("Drop table ") + name + QLatin1Char('?');
        TModalAnswerer cancel({{"Confirm", TModalAnswerer::Press("Cancel")}});
        MenuItem(QStringLiteral("Drop Table"))->trigger();
        EXPECT_EQ(cancel.Messages(), QStringList({question}));
        EXPECT_TRUE(h.Names(QStringLiteral("Tables")).contains(name));

        h.tree->setCurrentItem(h.Node(QStringLiteral("Tables"), name));
        TModalAnswerer ok({{"Confirm", TModalAnswerer::Press("OK")}});
        MenuItem(QStringLiteral("Drop Table"))->trigger();
        EXPECT_EQ(ok.Messages(), QStringList({question}));
        EXPECT_FALSE(h.Names(QStringLiteral("Tables")).contains(name));
        // The dictionary's table list must lose the name too, not just the tree.
        EXPECT_FALSE(m_dict->GetTables(DefaultSchema()).contains(name));
    }
    // The twin survives only if each drop used the exact quoted name, so "[vt_twin]" and
    // "`vt_twin`" were never taken as vt_twin.
    EXPECT_TRUE(m_dict->GetTables(DefaultSchema()).contains(twin));
    EXPECT_TRUE(h.Names(QStringLiteral("Tables")).contains(twin));
    Exec(QStringLiteral("drop table ") + Name(twin));

    // A table dropped elsewhere since the last refresh: the server's error reaches the caller.
    h.tree->setCurrentItem(h.Node(QStringLiteral("Tables"), QStringLiteral("vt_tree_b")));
    Exec(QStringLiteral("drop table ") + Name(QStringLiteral("vt_tree_b")));
    // OK lets the confirmation pass, so the drop reaches the server and its EUniError propagates
    // out of trigger().
    TModalAnswerer ok({{"Confirm", TModalAnswerer::Press("OK")}});
    EXPECT_THROW(MenuItem(QStringLiteral("Drop Table"))->trigger(), EUniError);
}

INSTANTIATE_TEST_SUITE_P(Sides, DBObjectViewTest,
                         testing::Values(TSide{"Mysql", "Source"}, TSide{"MsSql", "Target"}),
                         [](const testing::TestParamInfo<TSide> &info) {
                             // Names each instance by its prefix, as in
                             // Sides/DBObjectViewTest.RefreshShowsTablesMadeElsewhere/Source.
                             return std::string(info.param.prefix);
                         });

class DBInfoDlgTest : public testing::Test {
protected:
    // Registers only the two dialects; this dialog needs no table creators.
    static void SetUpTestSuite() {
        RegisterMysqlDBClasses();
        RegisterMsSqlDBClasses();
    }
};

TEST_F(DBInfoDlgTest, ShowsEachConnectedSideAndCopiesTheText) {
    auto source = test::connectedFactory(QStringLiteral("Mysql"));
    auto target = test::connectedFactory(QStringLiteral("MsSql"));
    const QString sourceVersion = source->ServerVersion();
    const QString targetVersion = target->ServerVersion();
    ASSERT_FALSE(sourceVersion.isEmpty());
    ASSERT_FALSE(targetVersion.isEmpty());

    TDBInfoDlg dialog(source.get(), target.get());
    EXPECT_EQ(dialog.windowTitle(), "Database Information");
    EXPECT_EQ(dialog.size(), QSize(658, 348));
    dialog.show();
    auto *memo = dialog.findChild<QPlainTextEdit *>(QStringLiteral("memInfo"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    // Each side is a header line, then type and version lines, with a blank line between sides.
    const QString both = "[Source DB]\nDB Type: Mysql\nVersion: " + sourceVersion +
                         "\n\n[Target DB]\nDB Type: MsSql\nVersion: " + targetVersion + "\n";
    EXPECT_EQ(memo->toPlainText(), both);
    test::SaveScreenshot(&dialog, QStringLiteral("DBInfoDlg"));
    // The clipboard is cleared first, so the text checked afterwards can only come from btnCopy.
    QApplication::clipboard()->clear();
    dialog.findChild<QPushButton *>(QStringLiteral("btnCopy"))->click();
    EXPECT_EQ(QApplication::clipboard()->text(), both);
    dialog.hide();

    // A side that is not logged on, or has no factory, is left out.
    TDBObjectFactory loggedOff(QStringLiteral("MsSql"));
    TDBInfoDlg sourceOnly(source.get(), &loggedOff);
    sourceOnly.show();
    EXPECT_EQ(sourceOnly.findChild<QPlainTextEdit *>(QStringLiteral("memInfo"))->toPlainText(),
              "[Source DB]\nDB Type: Mysql\nVersion: " + sourceVersion + "\n");
    // With a null source and a logged-off target, the memo stays empty.
    TDBInfoDlg none(nullptr, &loggedOff);
    none.show();
    EXPECT_EQ(none.findChild<QPlainTextEdit *>(QStringLiteral("memInfo"))->toPlainText(), "");
}

} // namespace
