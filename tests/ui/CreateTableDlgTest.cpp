// The create-table dialog's own rules with a SQL Server table creator and no server: names shown
// unique, the checks on OK in order, the not-null rule, type modes, the SQL view and read only.
#include "GuiTestSupport.h"

#include "db/mssql/MsSqlDBClassInit.h"
#include "formats/tablecreate/TableCreator.h"
#include "ui/workspace/CreateTableDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TModalAnswerer;

namespace {

// Google Test builds a new fixture for each test, so every test starts with a fresh creator and
// dialog.
class CreateTableDlgTest : public testing::Test {
protected:
    // Runs once per suite, before any fixture is made.
    static void SetUpTestSuite() { RegisterMsSqlDBClasses(); }
    void SetUp() override {
        m_creator.Initialize();
        m_dialog.SetCreator(&m_creator);
    }
    // Fills the dialog's column grid from name/type pairs, with the dialog's own cleaning of names
    // and types.
    void Load(std::initializer_list<std::pair<const char *, const char *>> columns) {
        TNameValueList list;
        for (const auto &[name, type] : columns)
            list.Append(QString::fromLatin1(name), QString::fromLatin1(type));
        m_dialog.SetColumns(list);
        m_dialog.LoadColumnList();
    }
    QTableWidgetItem *Cell(int row, int column) const {
        return m_dialog.ColumnsGrid()->item(row, column);
    }
    QStringList Names() const {
        QStringList names;
        for (int r = 0; r < m_dialog.ColumnsGrid()->rowCount(); ++r)
            names << Cell(r, TCreateTableDlg::colName)->text();
        return names;
    }

    TMsSqlTableCreator m_creator;
    TCreateTableDlg m_dialog;
};

// Trace: "t.code" loses its prefix and becomes "code". The next two "code" entries get "_001" and
// "_002". "Unit Price" has its space turned into '_'. The empty type of row 1 gets the creator's
// default.
TEST_F(CreateTableDlgTest, ColumnNamesAreCleanedAndMadeUnique) {
    Load({{"t.code", "int"}, {"code", ""}, {"code", "bit"}, {"Unit Price", "money"}});
    EXPECT_EQ(Names(), QStringList({"code", "code_001", "code_002", "Unit_Price"}));
    EXPECT_EQ(Cell(1, TCreateTableDlg::colType)->text(), m_creator.DefaultFieldType());
    auto *mode = m_dialog.findChild<QComboBox *>(QStringLiteral("cbbFieldTypeMode"));
    EXPECT_EQ(mode->currentText(), "Auto Detect");
    // Another mode sets every type; "Auto Detect" brings back each proposed one.
    m_dialog.SetFieldTypeMode(mode->itemText(1));
    EXPECT_EQ(Cell(0, TCreateTableDlg::colType)->text(), mode->itemText(1));
    m_dialog.SetFieldTypeMode(QStringLiteral("Auto Detect"));
    EXPECT_EQ(Cell(0, TCreateTableDlg::colType)->text(), "int");
    EXPECT_EQ(Cell(3, TCreateTableDlg::colType)->text(), "money");
}

// The messages come in the dialog's order: table name, then fields, primary-key types, column
// names, duplicates, types and index columns. An empty string means every check passed.
TEST_F(CreateTableDlgTest, OkChecksTheInputInOrderAndSaysWhatIsWrong) {
    auto *name = m_dialog.findChild<QLineEdit *>(QStringLiteral("edtTableName"));
    EXPECT_EQ(m_dialog.CheckInput(), "Please input Table Name");
    name->setText(QStringLiteral("a(b"));
    EXPECT_EQ(m_dialog.CheckInput(), "Table Name can not contain char \" (  \".");
    // A name that looks quoted would be created as another name.
    name->setText(QStringLiteral("[orders]"));
    EXPECT_EQ(m_dialog.CheckInput(), "The name [orders] can not be used as written.");
    name->setText(QStringLiteral("orders"));
    EXPECT_EQ(m_dialog.CheckInput(), "No Field, Please add");
    Load({{"id", "int"}, {"body", "ntext"}});
    // The ntext key check also unchecks the box and selects the row. Rows in messages count from
    // 1, so grid row 1 is "Row: 2".
    Cell(1, TCreateTableDlg::colPrimaryKey)->setCheckState(Qt::Checked);
    EXPECT_EQ(m_dialog.CheckInput(), "can not set primary key to data type ntext");
    EXPECT_EQ(Cell(1, TCreateTableDlg::colPrimaryKey)->checkState(), Qt::Unchecked);
    EXPECT_EQ(m_dialog.ColumnsGrid()->currentRow(), 1);
    Cell(1, TCreateTableDlg::colName)->setText(QStringLiteral("[id]"));
    EXPECT_EQ(m_dialog.CheckInput(), "The name [id] can not be used as written. Row: 2");
    Cell(1, TCreateTableDlg::colName)->setText(QStringLiteral("id"));
    EXPECT_EQ(m_dialog.CheckInput(), "Duplicate column name \"id\" at row 1 and row 2");
    Cell(1, TCreateTableDlg::colName)->setText(QStringLiteral("body"));
    Cell(1, TCreateTableDlg::colType)->setText(QString());
    EXPECT_EQ(m_dialog.CheckInput(), "Please select Data Type, Row: 2");
    Cell(1, TCreateTableDlg::colType)->setText(QStringLiteral("ntext"));
    // Adds an empty index row 0, whose missing columns then fail the check.
    m_dialog.InsertRow(m_dialog.IndexesGrid());
    m_dialog.IndexesGrid()->item(0, TCreateTableDlg::idxName)->setText(QStringLiteral("ix_id"));
    EXPECT_EQ(m_dialog.CheckInput(), "Please input Columns, Row: 1");
    m_dialog.IndexesGrid()->item(0, TCreateTableDlg::idxColumns)->setText(QStringLiteral("id"));
    EXPECT_EQ(m_dialog.CheckInput(), "");

    // OK with a failing check says so and stays open.
    name->clear();
    // Built before accept, because the message box runs modally inside accept. The box is matched
    // by its window title.
    TModalAnswerer answer(
        {{QStringLiteral("Velmora"), TModalAnswerer::Press(QStringLiteral("OK"))}});
    m_dialog.accept();
    EXPECT_EQ(answer.Messages(), QStringList({"Please input Table Name"}));
    // 0 is QDialog::Rejected, meaning the failing check kept the dialog from being accepted.
    EXPECT_EQ(m_dialog.result(), 0);
    EXPECT_FALSE(m_dialog.Created());
}

TEST_F(CreateTableDlgTest, ClearingNotNullClearsKeyAndAutoIncrementAndRowsInsertAndDelete) {
    Load({{"id", "int"}, {"name", "nvarchar(50)"}});
    for (int c : {TCreateTableDlg::colNotNull, TCreateTableDlg::colPrimaryKey,
                  TCreateTableDlg::colAutoIncrement})
        Cell(0, c)->setCheckState(Qt::Checked);
    // Unchecking not-null also clears primary key and auto increment on that row.
    Cell(0, TCreateTableDlg::colNotNull)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(Cell(0, TCreateTableDlg::colPrimaryKey)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Cell(0, TCreateTableDlg::colAutoIncrement)->checkState(), Qt::Unchecked);

    QTableWidget *grid = m_dialog.ColumnsGrid();
    grid->setCurrentCell(0, 0);
    // The new row goes after the current row 0 and becomes current, so DeleteRow then removes it.
    m_dialog.InsertRow(grid);
    EXPECT_EQ(Names(), QStringList({"id", "", "name"}));
    EXPECT_TRUE(m_dialog.DeleteRow(grid));
    EXPECT_EQ(Names(), QStringList({"id", "name"}));
    // With no current cell, each DeleteRow shows a message box and returns false, so the script
    // has one step per box.
    grid->setCurrentCell(-1, -1);
    TModalAnswerer answer(
        {{QStringLiteral("Velmora"), TModalAnswerer::Press(QStringLiteral("OK"))},
         {QStringLiteral("Velmora"), TModalAnswerer::Press(QStringLiteral("OK"))}});
    EXPECT_FALSE(m_dialog.DeleteRow(grid));
    EXPECT_FALSE(m_dialog.DeleteRow(m_dialog.IndexesGrid()));
    EXPECT_EQ(answer.Messages(), QStringList({"Please select the COLUMN you want to delete.",
                                              "Please select the INDEX you want to delete."}));
}

TEST_F(CreateTableDlgTest, SqlViewShowsTheCreatorsStatementAndReadOnlyOkOnlyCloses) {
    m_dialog.SetSchema(QStringLiteral("dbo"));
    m_dialog.findChild<QLineEdit *>(QStringLiteral("edtTableName"))
        ->setText(QStringLiteral("Order Items"));
    Load({{"id", "int"}});
    for (int c : {TCreateTableDlg::colNotNull, TCreateTableDlg::colPrimaryKey})
        Cell(0, c)->setCheckState(Qt::Checked);
    auto *change = m_dialog.findChild<QToolButton *>(QStringLiteral("btnChangeView"));
    EXPECT_EQ(change->text(), "View Form");
    m_dialog.ShowSqlView(true);
    EXPECT_TRUE(m_dialog.ShowsSqlView());
    EXPECT_EQ(change->text(), "View SQL");
    const QString sql = m_dialog.SqlViewText();
    // The creator brackets the schema and table names, keeping the space in "Order Items".
    EXPECT_TRUE(sql.startsWith("create table [dbo].[Order Items] (")) << sql.toStdString();
    EXPECT_TRUE(sql.contains("PRIMARY KEY([id])")) << sql.toStdString();
    m_dialog.ShowSqlView(false);
    EXPECT_FALSE(m_dialog.ShowsSqlView());

    // Read only: no checks (the name is blank), nothing created.
    m_dialog.SetReadOnly(true);
    m_dialog.findChild<QLineEdit *>(QStringLiteral("edtTableName"))->clear();
    m_dialog.accept();
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(m_dialog.Created());
}

} // namespace
