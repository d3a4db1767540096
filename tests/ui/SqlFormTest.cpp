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
#include "ui/workspace/PanDBGrid.h"
#include "ui/workspace/SqlForm.h"
#include "ui/workspace/SqlRunner.h"
#include "ui/workspace/TextViewerForm.h"
#include "ui/workspace/ViewDataForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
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

// gtest builds one fixture per test, so each test connects at most once per server and drops its
// connections when it ends; class registration runs once for the whole suite.
class SqlFormTest : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllClasses(); }

    TDBObjectFactory &Side(const QString &dbType) {
        // Any type other than "Mysql" takes the MsSql slot, and the factory is connected only on
        // its first use.
        auto &factory = dbType == QLatin1String("Mysql") ? m_mysql : m_mssql;
        if (!factory)
            factory = connectedFactory(dbType);
        return *factory;
    }

    std::unique_ptr<TDBObjectFactory> m_mysql, m_mssql;
};

// value() returns a default on an empty result, so a missing row reads as 0; the table name is
// appended as given, unquoted.
qint64 CountOf(TUniConnection &connection, const QString &table) {
    return selectRows(connection, QStringLiteral("select count(*) from ") + table)
        .value(0)
        .value(0)
        .toLongLong();
}

// FindMacros returns single-& references outside quotes, brackets, backticks and comments; with
// the mysql flag a backslash escapes a quote and # starts a comment, and a doubled && never counts
// as a single reference.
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
    // ReplaceMacros with the && prefix replaces &&n only outside the literal and the comment, and
    // leaves &&m, which has no value, as it stands.
    EXPECT_EQ(ReplaceMacros(QStringLiteral("select '&&n', &&n, &&m from t -- &&n"),
                            QStringLiteral("&&"), {{QStringLiteral("n"), QStringLiteral("5")}},
                            false),
              "select '&&n', 5, &&m from t -- &&n");
}

// &&n takes its value 5 from DEFINE and '&keep' sits inside quotes, so only &other asks for a
// value through the "Set Value" prompt.
TEST_F(SqlFormTest, DefinedValuesAndPromptsReplaceReferencesAndCancelStopsTheRun) {
    TDBObjectFactory &side = Side(QStringLiteral("Mysql"));
    // The table is emptied each time, so it holds exactly (5, '&keep') and (7, 'seven'); the
    // '&keep' text here is data, not a reference.
    runScript(*side.Connection(), "CREATE TABLE IF NOT EXISTS sqlform_macro (id int, note "
                                  "varchar(20));\nDELETE FROM sqlform_macro;\n"
                                  "INSERT INTO sqlform_macro VALUES (5, '&keep'), (7, 'seven');");
    TSqlForm form(&side);
    form.SetSqlText(QStringLiteral("DEFINE n = 5\nSelect id, note from sqlform_macro where id=&&n "
                                   "or note = '&keep' or id = &other"));
    {
        // The braces end this answerer before the second one exists, so each run meets only its
        // own step.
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
                                // Answering 7 makes the filter id=5 or note='&keep' or id=7, which
                                // matches both rows.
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
    // The table is rebuilt only when it is missing or does not hold exactly 100000 rows, so later
    // runs reuse it.
    const bool ready = !selectRows(shared, QStringLiteral("select 1 from information_schema.tables "
                                                          "where table_schema = database() and "
                                                          "table_name = 'sqlform_big'"))
                            .isEmpty() &&
                       CountOf(shared, QStringLiteral("sqlform_big")) == 100000;
    // Five copies of the digits 0..9 cross-joined give 10^5 rows whose id a+10b+100c+1000e+10000f
    // covers 0..99999 once each; for example digits 3,2,0,0,0 give id 23 labelled "row 23".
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
    // elapsed is in milliseconds: the run must show its first rows in under three seconds.
    EXPECT_LT(clock.elapsed(), 3000);
    ASSERT_TRUE(form.ShowsGrid()) << form.InfoText().toStdString();
    TSqlResultModel *model = form.Runner()->Model();
    // Only the first chunk is loaded and more remain, yet the status already reports the full
    // count.
    EXPECT_EQ(model->rowCount(), TSqlResultModel::kChunk);
    EXPECT_TRUE(model->canFetchMore({}));
    EXPECT_TRUE(form.StatusText().startsWith("100000 record(s)  "))
        << form.StatusText().toStdString();
    EXPECT_TRUE(form.StatusText().endsWith(" second(s)"));

    // Half read: the trees' connection still answers.
    EXPECT_EQ(CountOf(shared, QStringLiteral("sqlform_big")), 100000);

    // Scrolling down reads more, not all.
    form.Grid()->scrollToBottom();
    // Lets the view ask the model for more rows after the scroll.
    QCoreApplication::processEvents();
    EXPECT_GT(model->rowCount(), TSqlResultModel::kChunk);
    EXPECT_LT(model->rowCount(), 100000);
    // Ids start at 0 in order, so the row at index kChunk has id kChunk; the expected "row 200"
    // holds only for a kChunk of 200.
    EXPECT_EQ(model->index(TSqlResultModel::kChunk, 1).data().toString(), "row 200");
    form.Grid()->scrollToTop();
    form.Editor()->setSelection(0, 0, 0, 0);
    SaveScreenshot(&form, QStringLiteral("SqlForm"));

    // A second run releases the half-read result.
    form.SetSqlText(QStringLiteral("select count(*) from sqlform_big"));
    form.RunNow();
    // The model pointer taken before the second run is the same object and now holds its single
    // row.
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

// Parameterised by the server type name passed to Side.
class SqlFormScriptTest : public SqlFormTest, public testing::WithParamInterface<const char *> {};

TEST_P(SqlFormScriptTest, AScriptStopsAtItsFirstErrorAndSaysWhatRanAndWhatDidNot) {
    const QString dbType = QString::fromLatin1(GetParam());
    TDBObjectFactory &side = Side(dbType);
    const bool mysql = dbType == QLatin1String("Mysql");
    // Dropped first so the script's create statement succeeds on reruns.
    runScript(*side.Connection(), mysql ? "DROP TABLE IF EXISTS sqlform_script"
                                        : "if object_id('sqlform_script') is not null drop table "
                                          "sqlform_script");
    TSqlForm form(&side);
    // MySQL scripts split on semicolons, SQL Server scripts on GO lines.
    const QString separator = mysql ? QStringLiteral(";\n") : QStringLiteral("\nGO\n");
    // The fourth insert repeats key 1: the create and two inserts run (3 of 5), the fourth fails,
    // the fifth is not run, and the two inserts give "2 Affected".
    form.SetSqlText(QStringList({"create table sqlform_script (id int primary key)",
                                 "insert into sqlform_script values (1)",
                                 "insert into sqlform_script values (2)",
                                 "insert into sqlform_script values (1)",
                                 "insert into sqlform_script values (3)"})
                        .join(separator));
    form.RunNow();
    const QStringList lines = form.InfoText().split(QLatin1Char('\n'));
    // InfoText lines: the server's error, a blank line, the summary, the affected count and the
    // time.
    ASSERT_GE(lines.size(), 5) << form.InfoText().toStdString();
    EXPECT_TRUE(lines[0].contains(mysql ? "Duplicate entry" : "PRIMARY KEY"))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "3 of 5 statement(s) ran; statement 4 failed, 1 not run.");
    EXPECT_EQ(lines[3], "2 Affected");
    EXPECT_TRUE(lines[4].endsWith(" seconds. "));
    EXPECT_FALSE(form.ShowsGrid());
    if (mysql) {
        form.resize(760, 420);
        SaveScreenshot(&form, QStringLiteral("SqlForm-script"));
    }
    // What ran stays; what followed the error did not run.
    EXPECT_EQ(CountOf(*side.Connection(), QStringLiteral("sqlform_script")), 2);
    // The window goes on working after the error.
    form.SetSqlText(QStringLiteral("insert into sqlform_script values (3)"));
    form.RunNow();
    EXPECT_EQ(form.InfoText().split(QLatin1Char('\n')).value(0), "1 Affected");
}

INSTANTIATE_TEST_SUITE_P(BothServers, SqlFormScriptTest, testing::Values("Mysql", "MsSql"));

// schema and table are compared only for accepted cases; an unqualified table gives an empty
// schema, bracket names turn ]] into ] and backtick names turn `` into `, so [odd]]name] and
// `sh``op` read as odd]name and sh`op.
TEST(SqlSelectSource, OnlyPlainColumnsOfOneTableNameTheirTable) {
    const struct {
        const char *sql;
        bool mysql;
        const char *schema; // nullptr: not a select of one table's plain columns
        const char *table;
    } cases[] = {
        {"select * from t", false, "", "t"},
        {"SELECT id, [odd]]name] FROM [dbo].[my t] WHERE id > 3 ORDER BY id;", false, "dbo",
         "my t"},
        {"select x.id, x.note from `sh``op`.items x where note = 'a, b' limit 5", true, "sh`op",
         "items"},
        {"select t.* from t as t -- comment\n order by 1", false, "", "t"},
        {"select id from t where id in (select id from u union select 1)", false, "", "t"},
        {"select id as key_id from t", false, nullptr, nullptr},
        {"select count(*) from t", false, nullptr, nullptr},
        {"select distinct id from t", false, nullptr, nullptr},
        {"select a.id from a join b on a.id = b.id", false, nullptr, nullptr},
        {"select a.id from a, b", false, nullptr, nullptr},
        {"select id from t union select id from u", false, nullptr, nullptr},
        {"select id from t where id > 0 group by id", true, nullptr, nullptr},
        {"select id from db.dbo.t", false, nullptr, nullptr},
        {"select id, 'x' from t", false, nullptr, nullptr},
        {"select id from t; delete from t", false, nullptr, nullptr},
    };
    // Refused: a column alias, an aggregate, distinct, a join of either form, union, group by, a
    // three-part name, a literal column and a second statement; a table alias and a subquery
    // inside where are accepted.
    for (const auto &c : cases) {
        TSelectSource source;
        const bool ok = ParseSingleTableSelect(QString::fromLatin1(c.sql), c.mysql, source);
        // ASSERT stops the loop at the first case whose acceptance differs.
        ASSERT_EQ(ok, c.schema != nullptr) << c.sql;
        if (ok) {
            EXPECT_EQ(source.schema, c.schema) << c.sql;
            EXPECT_EQ(source.table, c.table) << c.sql;
        }
    }
}

// Editing the grid: rows with a key are written back with a parameterised UPDATE; a value the
// server refuses stays in the cell with its message; rows without a key refuse edits.
class SqlFormEditTest : public SqlFormTest, public testing::WithParamInterface<const char *> {};

TEST_P(SqlFormEditTest, RowsWithAKeyAreWrittenBackAndRefusedValuesStayWithTheMessage) {
    const QString dbType = QString::fromLatin1(GetParam());
    TDBObjectFactory &side = Side(dbType);
    TUniConnection &shared = *side.Connection();
    const bool mysql = dbType == QLatin1String("Mysql");
    // All four tables are dropped first so each run starts from the inserted rows.
    for (const char *table : {"sqlform_edit", "sqlform_ukey", "sqlform_nokey", "sqlform_nullkey"})
        runScript(shared, (mysql ? QStringLiteral("DROP TABLE IF EXISTS %1")
                                 : QStringLiteral("if object_id('%1') is not null drop table %1"))
                              .arg(QString::fromLatin1(table)));
    const QString separator = mysql ? QStringLiteral(";\n") : QStringLiteral("\nGO\n");
    // sqlform_edit has primary key id and a unique not-null code; sqlform_ukey has only a unique
    // not-null code; sqlform_nokey has no key; sqlform_nullkey has a nullable unique code whose
    // one row holds null.
    runScript(shared,
              QStringList(
                  {"create table sqlform_edit (id int primary key, code varchar(10) not null "
                   "unique, note varchar(20), amount int)",
                   "insert into sqlform_edit values (1, 'a', 'one', 10), (2, 'b', 'two', 20)",
                   "create table sqlform_ukey (code varchar(10) not null unique, note varchar(20))",
                   "insert into sqlform_ukey values ('k', 'kept')",
                   "create table sqlform_nokey (id int, note varchar(20))",
                   "insert into sqlform_nokey values (1, 'free')",
                   "create table sqlform_nullkey (code varchar(10) unique, note varchar(20))",
                   "insert into sqlform_nullkey values (null, 'no code')"})
                  .join(separator));
    // Reads through the shared connection, so the checks see what reached the server rather than
    // what the grid shows; the where text is appended as given.
    auto serverRow = [&](const QString &where) {
        return selectRows(shared, QStringLiteral("select id, code, note, amount from "
                                                 "sqlform_edit where ") +
                                      where)
            .value(0);
    };

    TSqlForm form(&side);
    form.resize(760, 420);
    form.show();
    form.SetSqlText(QStringLiteral("select * from sqlform_edit order by id"));
    form.RunNow();
    ASSERT_TRUE(form.ShowsGrid()) << form.InfoText().toStdString();
    TSqlResultModel *model = form.Runner()->Model();
    // select * includes id, so the primary key is the one used to find rows.
    EXPECT_EQ(form.GridModeText(), "Editable, rows by key id");
    EXPECT_TRUE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);

    // A text with a quote goes as a value, not as SQL; empty text in a number column is null.
    ASSERT_TRUE(model->setData(model->index(0, 2), QStringLiteral("it's; --"), Qt::EditRole));
    // Column 3 is the int amount; the empty text is written as null and the grid shows "(null)".
    ASSERT_TRUE(model->setData(model->index(0, 3), QString(), Qt::EditRole));
    QVector<QVariant> row = serverRow(QStringLiteral("id = 1"));
    EXPECT_EQ(row.value(2).toString(), "it's; --");
    EXPECT_TRUE(row.value(3).isNull());
    EXPECT_EQ(model->index(0, 3).data().toString(), "(null)");

    // A changed key is where the next edit of the row looks.
    ASSERT_TRUE(model->setData(model->index(1, 0), QStringLiteral("20"), Qt::EditRole));
    ASSERT_TRUE(model->setData(model->index(1, 2), QStringLiteral("twenty"), Qt::EditRole));
    EXPECT_EQ(serverRow(QStringLiteral("id = 20")).value(2).toString(), "twenty");

    // A value the server refuses (a duplicate of a unique key) stays with the server's message.
    EXPECT_FALSE(model->setData(model->index(0, 1), QStringLiteral("b"), Qt::EditRole));
    EXPECT_EQ(model->index(0, 1).data().toString(), "b");
    const QString error = model->EditError(model->index(0, 1));
    EXPECT_TRUE(error.contains(mysql ? "Duplicate entry" : "duplicate key")) << error.toStdString();
    EXPECT_EQ(form.StatusText(), "Update failed: " + error);
    EXPECT_TRUE(form.InfoText().startsWith(error));
    EXPECT_EQ(serverRow(QStringLiteral("id = 1")).value(1).toString(), "a");
    if (mysql) {
        form.Grid()->resizeColumnsToContents();
        form.Grid()->setCurrentIndex(model->index(1, 3));
        SaveScreenshot(&form, QStringLiteral("SqlForm-edit"));
    }
    // Another value for the same cell is tried again and clears the failure.
    ASSERT_TRUE(model->setData(model->index(0, 1), QStringLiteral("c"), Qt::EditRole));
    EXPECT_TRUE(model->EditError(model->index(0, 1)).isEmpty());
    EXPECT_EQ(form.StatusText(), "Saved.");
    EXPECT_EQ(serverRow(QStringLiteral("id = 1")).value(1).toString(), "c");

    // Paste writes the clipboard's text (without its line end) into the current cell.
    QApplication::clipboard()->setText(QStringLiteral("pasted\r\n"));
    form.Grid()->setCurrentIndex(model->index(0, 2));
    form.findChild<QAction *>(QStringLiteral("actPasteGrid"))->trigger();
    EXPECT_EQ(serverRow(QStringLiteral("id = 1")).value(2).toString(), "pasted");

    // A row that is gone is not reported as saved.
    runScript(shared, "delete from sqlform_edit where id = 20");
    EXPECT_FALSE(model->setData(model->index(1, 2), QStringLiteral("lost"), Qt::EditRole));
    EXPECT_TRUE(model->EditError(model->index(1, 2)).startsWith("No row was updated"));

    // A unique key of NOT NULL columns identifies rows too.
    form.SetSqlText(QStringLiteral("select note, code from sqlform_ukey"));
    form.RunNow();
    EXPECT_EQ(form.GridModeText(), "Editable, rows by key code");
    ASSERT_TRUE(model->setData(model->index(0, 0), QStringLiteral("changed"), Qt::EditRole));
    EXPECT_EQ(selectRows(shared, QStringLiteral("select note from sqlform_ukey")).value(0).value(0),
              "changed");

    // A row whose unique key holds a null is not identified by it.
    form.SetSqlText(QStringLiteral("select * from sqlform_nullkey"));
    form.RunNow();
    EXPECT_EQ(form.GridModeText(), "Editable, rows by key code");
    EXPECT_FALSE(model->setData(model->index(0, 1), QStringLiteral("changed"), Qt::EditRole));
    EXPECT_EQ(model->EditError(model->index(0, 1)),
              "The row cannot be updated: its key column code is null.");
    EXPECT_EQ(
        selectRows(shared, QStringLiteral("select note from sqlform_nullkey")).value(0).value(0),
        "no code");

    // Without a key, or with columns that are not the table's own, the rows are read only.
    const struct {
        const char *sql;
        const char *mode;
    } readOnly[] = {
        {"select * from sqlform_nokey",
         "Read only: table sqlform_nokey has no primary or unique key whose columns are all in "
         "the result"},
        {"select note from sqlform_edit",
         "Read only: table sqlform_edit has no primary or unique key whose columns are all in "
         "the result"},
        {"select id as code, note from sqlform_edit",
         "Read only: the query is not a select of plain columns from one table"},
    };
    for (const auto &c : readOnly) {
        form.SetSqlText(QString::fromLatin1(c.sql));
        form.RunNow();
        ASSERT_TRUE(form.ShowsGrid()) << form.InfoText().toStdString();
        EXPECT_EQ(form.GridModeText(), c.mode) << c.sql;
        // Each read-only case refuses both the edit flag and setData on row 0, column 0;
        // afterwards the server value of sqlform_nokey must still be "free".
        EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable) << c.sql;
        EXPECT_FALSE(model->setData(model->index(0, 0), QStringLiteral("9"), Qt::EditRole));
    }
    EXPECT_EQ(
        selectRows(shared, QStringLiteral("select note from sqlform_nokey")).value(0).value(0),
        "free");
}

INSTANTIATE_TEST_SUITE_P(BothServers, SqlFormEditTest, testing::Values("Mysql", "MsSql"));

// Copy by the selection the clicks made, the navigator, and long values in the text viewer.
TEST_F(SqlFormTest, GridCopiesByColumnRowCellOrAllAndShowsLongValuesInTheViewer) {
    TDBObjectFactory &side = Side(QStringLiteral("Mysql"));
    runScript(*side.Connection(),
              "DROP TABLE IF EXISTS sqlform_long;\n"
              "CREATE TABLE sqlform_long (id int primary key, body text, raw varbinary(8));\n"
              "INSERT INTO sqlform_long VALUES (1, 'first line\\nsecond line', 0x0102FF), "
              "(2, NULL, NULL);");
    TSqlForm form(&side);
    form.resize(760, 420);
    form.show();
    form.SetSqlText(QStringLiteral("select id, body, raw from sqlform_long order by id"));
    form.RunNow();
    ASSERT_TRUE(form.ShowsGrid()) << form.InfoText().toStdString();
    TPanDBGrid *grid = form.Grid();
    TSqlResultModel *model = form.Runner()->Model();

    // A known clipboard text shows whether the copy wrote anything.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    form.findChild<QAction *>(QStringLiteral("actCopyGrid"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "before"); // nothing selected yet

    // Emitting the header signal stands in for a click: the column kind copies its header and each
    // value, with a CRLF after every line.
    emit grid->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(grid->SelectOptions().kind, TPanDBGrid::skColumn);
    EXPECT_EQ(grid->SelectionText(), "id\r\n1\r\n2\r\n");
    // A row click copies the row without header or line end; the null body and raw come out as
    // empty fields.
    emit grid->verticalHeader()->sectionClicked(1);
    EXPECT_EQ(grid->SelectionText(), "2\t\t");
    grid->setCurrentIndex(model->index(0, 2));
    // The varbinary cell 0x0102FF is copied as hex text.
    grid->SelectCellKind(model->index(0, 2));
    EXPECT_EQ(grid->SelectionText(), "0102FF");
    // All cells copy a header line and every row, each ended by CRLF, while the newline inside the
    // body is kept as it is.
    grid->SelectAllKind();
    EXPECT_EQ(grid->SelectionText(),
              "id\tbody\traw\r\n1\tfirst line\nsecond line\t0102FF\r\n2\t\t\r\n");
    form.findChild<QAction *>(QStringLiteral("actCopyGrid"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), grid->SelectionText());

    form.findChild<QAction *>(QStringLiteral("navLast"))->trigger();
    EXPECT_EQ(grid->currentIndex().row(), 1);
    form.findChild<QAction *>(QStringLiteral("navFirst"))->trigger();
    EXPECT_EQ(grid->currentIndex().row(), 0);

    // A number opens no viewer; a text cell opens one titled "Text", and the binary cell then puts
    // its hex form into that same viewer.
    form.ShowCellInViewer(model->index(0, 0));
    EXPECT_EQ(form.TextViewer(), nullptr); // a number is not a long value
    form.ShowCellInViewer(model->index(0, 1));
    ASSERT_NE(form.TextViewer(), nullptr);
    EXPECT_EQ(form.TextViewer()->Text(), "first line\nsecond line");
    EXPECT_EQ(form.TextViewer()->windowTitle(), "Text");
    SaveScreenshot(form.TextViewer());
    form.ShowCellInViewer(model->index(0, 2));
    EXPECT_EQ(form.TextViewer()->Text(), "0102FF");

    // An empty result copies nothing.
    form.SetSqlText(QStringLiteral("select id from sqlform_long where id < 0"));
    form.RunNow();
    // With no rows, selecting all copies nothing, not even the header line.
    grid->SelectAllKind();
    EXPECT_EQ(grid->SelectionText(), "");
}

// ShowData opens "View Data" as a window the answerer meets, so the count and rows are read by the
// step while it is open; OpenData later loads into the same form with no step.
TEST_F(SqlFormTest, ViewDataShowsTheRowsAndTheirCountOrRowsWithoutACount) {
    TDBObjectFactory &side = Side(QStringLiteral("Mysql"));
    runScript(*side.Connection(),
              "DROP TABLE IF EXISTS sqlform_view;\n"
              "CREATE TABLE sqlform_view (id int primary key, city varchar(30), amount "
              "decimal(10,2));\n"
              "INSERT INTO sqlform_view VALUES (1, 'Oslo', 12.50), (2, 'Lisboa', 7.25), "
              "(3, 'Tallinn', 100.00);");
    TViewDataForm view;
    view.BindFactory(&side);
    QString count;
    int rows = 0;
    TModalAnswerer answer({{QStringLiteral("View Data"), [&](QWidget *w) {
                                count = view.CountText();
                                rows = view.Grid()->model()->rowCount();
                                SaveScreenshot(w);
                                TModalAnswerer::Press(QStringLiteral("Close"))(w);
                            }}});
    view.ShowData(QStringLiteral("select * from sqlform_view order by id"));
    EXPECT_TRUE(answer.Pending().isEmpty());
    EXPECT_EQ(count, "3 Records");
    EXPECT_EQ(rows, 3);

    // Counting fails on duplicate column names; the rows still show.
    view.OpenData(QStringLiteral("select id as a, city as a from sqlform_view"));
    EXPECT_EQ(view.ErrorText(), "");
    EXPECT_EQ(view.CountText(), "");
    EXPECT_EQ(view.Grid()->model()->rowCount(), 3);
    // Nothing but a select is run.
    view.OpenData(QStringLiteral("delete from sqlform_view"));
    EXPECT_EQ(view.ErrorText(), "Only a select statement can be viewed.");
    // The refused delete left all three rows in place.
    EXPECT_EQ(CountOf(*side.Connection(), QStringLiteral("sqlform_view")), 3);
}

// The form sits in an MDI subwindow deleted on close; the timer fires 120 ms into the first run,
// from inside it, to try a second run and a close while the first is busy.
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
    // Starts true so the false below proves the timer ran and the close returned false.
    bool closedDuringRun = true;
    QTimer::singleShot(120, form, [&] {
        form->RunNow();
        statusDuringRun = form->StatusText();
        closedDuringRun = window->close();
    });
    // QPointer turns null once the form is deleted.
    QPointer<TSqlForm> alive(form);
    QElapsedTimer clock;
    clock.start();
    form->RunNow();
    EXPECT_LT(clock.elapsed(), 800); // 20 x 50 ms would be a second
    EXPECT_EQ(statusDuringRun, "A run is in progress.");
    EXPECT_FALSE(closedDuringRun);
    // The close returned false during the run, yet once deferred deletes are processed the form is
    // gone, so the close was carried out after the run stopped.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// Table data from the main window's trees: names that hold quote characters are shown and read
// as themselves, and three windows share the tab strip.
TEST_F(SqlFormTest, TableDataOfQuotedNamesFromTheTreesAndThreeTabs) {
    // Two fresh factories, MySQL as source and SQL Server as target, both logged on before the
    // main window takes them.
    auto source = std::make_unique<TDBObjectFactory>(QStringLiteral("Mysql"));
    auto target = std::make_unique<TDBObjectFactory>(QStringLiteral("MsSql"));
    logOn(*source->Connection(), QStringLiteral("Mysql"));
    logOn(*target->Connection(), QStringLiteral("MsSql"));
    // `a``b` names the table a`b and [[t]]] names the table [t]; each holds one row the tabs must
    // read back.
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

    // Finds exactly one item by its shown name anywhere in the named tree and makes it current; a
    // failed ASSERT here leaves only the lambda.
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
    // MySQL quoting puts database and table in backticks and doubles the inner backtick, so table
    // a`b becomes `a``b`; the tab shows the statement after "Source MySQL: ".
    const QString mysqlStatement =
        QStringLiteral("select * from `") + mysql().database + QStringLiteral("`.`a``b`");
    EXPECT_EQ(tabs->tabText(1), "Source MySQL: " + mysqlStatement);
    auto *sourceForm = static_cast<TSqlForm *>(forms->Pager()->ChildOfTab(1));
    EXPECT_EQ(sourceForm->SqlText(), mysqlStatement);
    ASSERT_TRUE(sourceForm->ShowsGrid()) << sourceForm->InfoText().toStdString();
    EXPECT_EQ(sourceForm->Runner()->Model()->index(0, 1).data().toString(), "back tick");

    // Page 1 of pgDBs is made current before [t] is selected in the target tree.
    main.findChild<QTabWidget *>(QStringLiteral("pgDBs"))->setCurrentIndex(1);
    select("tvTargetDB", QStringLiteral("[t]"));
    main.ViewTableData(false);
    ASSERT_EQ(forms->PageCount(), 3);
    auto *targetForm = static_cast<TSqlForm *>(forms->Pager()->ChildOfTab(2));
    // SQL Server quoting doubles the closing bracket, so [t] ends the statement as [[t]]]; the new
    // page also becomes the current tab.
    EXPECT_TRUE(targetForm->SqlText().endsWith(".[[t]]]")) << targetForm->SqlText().toStdString();
    ASSERT_TRUE(targetForm->ShowsGrid()) << targetForm->InfoText().toStdString();
    EXPECT_EQ(targetForm->Runner()->Model()->index(0, 1).data().toString(), "brackets");
    EXPECT_EQ(tabs->currentIndex(), 2);
    SaveScreenshot(&main, QStringLiteral("MainForm-tabs"));

    // Logging off closes every SQL window.
    main.Logoff();
    // Logoff closes the windows with deferred deletes, which are processed here before the pages
    // are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(forms->PageCount(), 0);
}

} // namespace
