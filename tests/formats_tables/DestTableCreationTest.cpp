// A MySQL table's structure becomes a SQL Server table on the server under test.
#include "TestDatabases.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "db/DBDictionary.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "formats/tablecreate/DestTableCreation.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Creates a connection for the dialect through the factory and logs it on through the test helper.
std::unique_ptr<TUniConnection> connect(const QString &dialect) {
    auto c = TDBObjectFactory::CreateConnection(dialect);
    test::logOn(*c, dialect);
    return c;
}

// Runs a statement that returns no rows.
void exec(TUniConnection &c, const QString &sql) {
    TUniQuery q(&c);
    q.SetSQL(sql);
    q.Execute();
}

// name=type of the SQL Server table as its catalog reports it.
QStringList columnsOf(TUniConnection &c, const QString &table) {
    // SQL Server reports -1 as the length of a MAX column, so nvarchar(MAX) shows as nvarchar(-1).
    TUniQuery q(&c);
    q.SetSQL("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE FROM "
             "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = :t ORDER BY ORDINAL_POSITION");
    // The table name is bound as a parameter instead of being spliced into the SQL.
    q.ParamByName("t").SetValue(table);
    q.Open();
    QStringList result;
    for (; !q.Eof(); q.Next())
        result << q.Field(0).AsString() + "=" + q.Field(1).AsString() +
                      (q.Field(2).IsNull() ? QString() : "(" + q.Field(2).AsString() + ")") +
                      (q.Field(3).AsString() == "NO" ? " not null" : "");
    return result;
}

class DestTableCreation : public testing::Test {
protected:
    // The registrations run once for the suite, before any factory call needs the classes.
    static void SetUpTestSuite() {
        RegisterMysqlDBClasses();
        RegisterMsSqlDBClasses();
        RegisterTableCreatorClasses();
    }
};

} // namespace

TEST_F(DestTableCreation, MysqlTableBecomesSqlServerTableWithIndexesAfterTheRows) {
    auto my = connect("Mysql");
    auto ms = connect("MsSql");
    // Leftover tables are dropped on both servers so a rerun starts from the same state.
    exec(*my, "DROP TABLE IF EXISTS dtc_items");
    // The types and defaults cover unsigned, fractional datetime, bit, text and NULL defaults, and
    // a unique key on a text prefix.
    exec(*my, "CREATE TABLE dtc_items (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
              "code VARCHAR(20) NOT NULL, note TEXT, qty INT DEFAULT NULL, "
              "price DECIMAL(10,2) DEFAULT '0.00', ratio DOUBLE, n INT UNSIGNED DEFAULT 7, "
              "made DATETIME(3) DEFAULT CURRENT_TIMESTAMP(3), flags BIT(1) DEFAULT b'1', "
              "UNIQUE KEY ux_code (code), UNIQUE KEY ux_note (note(20)))");
    exec(*ms, "IF OBJECT_ID('dbo.dtc_items') IS NOT NULL DROP TABLE dbo.dtc_items");

    // The source dictionary reads the MySQL structure, and the mapper turns it into the table
    // description the command uses.
    auto sourceDictionary = TDBObjectFactory::CreateDictionary(my.get());
    TTableInfoMapper mapper(sourceDictionary.get());
    TUniSqlExecutor executor;
    executor.SetConnection(ms.get());
    TCreateDestTableCommand command("MsSql", &executor);
    // The command returns the name of the table it created.
    const QString name = command.CreateFromSourceTable(mapper, "Mysql", my->Database(), "dtc_items",
                                                       "MsSql", "dbo", "dtc_items");
    EXPECT_EQ(name, "dtc_items");
    // The unique index on the text column cannot exist on nvarchar(MAX) and is dropped; the
    // other waits until the rows are in.
    ASSERT_EQ(command.Creator()->IndexSqls().size(), 1);
    // INT UNSIGNED becomes bigint, DOUBLE becomes float, DATETIME(3) becomes datetime2 and TEXT
    // becomes nvarchar(MAX). NOT NULL is kept.
    EXPECT_EQ(columnsOf(*ms, "dtc_items"),
              QStringList({"id=int not null", "code=nvarchar(20) not null", "note=nvarchar(-1)",
                           "qty=int", "price=decimal", "ratio=float", "n=bigint",
                           "made=datetime2", "flags=bit"}));
    // The rows go in before the remaining unique index exists, as a copy would load them.
    exec(*ms, "INSERT INTO dbo.dtc_items (code, note) VALUES (N'a', N'x'), (N'b', N'y')");
    // The held-back index SQL now runs.
    EXPECT_TRUE(command.ExecuteIndexes());
    // A second 'a' now violates the unique index on code.
    EXPECT_THROW(exec(*ms, "INSERT INTO dbo.dtc_items (code) VALUES (N'a')"), EUniError);
    // A NULL default is no default; the others are carried over.
    TUniQuery q(ms.get());
    q.SetSQL("SELECT qty, price, n, made, flags FROM dbo.dtc_items WHERE code = N'a'");
    q.Open();
    EXPECT_TRUE(q.Field(0).IsNull());
    // The price default '0.00' arrives as 0, and n gets its default of 7.
    EXPECT_EQ(q.Field(1).AsFloat(), 0.0);
    EXPECT_EQ(q.Field(2).AsInteger(), 7);
    // The clock default filled made, and b'1' became a true flag.
    EXPECT_FALSE(q.Field(3).IsNull());
    EXPECT_TRUE(q.Field(4).AsBoolean());
}

// A list of field kinds becomes a table. The space in "dtc query" and in "Customer Name" becomes
// an underscore, and ftWideString becomes nvarchar(255).
TEST_F(DestTableCreation, QueryFieldKindsBecomeATable) {
    auto ms = connect("MsSql");
    exec(*ms, "IF OBJECT_ID('dbo.dtc_query') IS NOT NULL DROP TABLE dbo.dtc_query");
    TTableCreateHelper helper;
    TNameValueList kinds;
    kinds.Append("id", "ftInteger");
    kinds.Append("Customer Name", "ftWideString");
    helper.MapKinds(kinds, "MsSql");
    TUniSqlExecutor executor;
    executor.SetConnection(ms.get());
    TCreateDestTableCommand command("MsSql", &executor);
    // The returned name is the adjusted one, not the name passed in.
    EXPECT_EQ(command.CreateFromFieldList("dbo", "dtc query", helper.MappedFields()), "dtc_query");
    EXPECT_EQ(columnsOf(*ms, "dtc_query"),
              QStringList({"id=int", "Customer_Name=nvarchar(255)"}));
}

// Clock functions map to kClockDefault, and quoted texts are unquoted with '' unescaped. Other
// expressions and functions give no default. Empty text and NULL both give "NULL".
TEST(TableInfoMapper, MysqlDefaults) {
    const std::pair<const char *, QString> cases[] = {
        {"NULL", "NULL"},          {"", "NULL"},           {"0", "0"},
        {"-1.50", "-1.50"},        {"'abc'", "abc"},       {"'it''s'", "it's"},
        {"current_timestamp()", kClockDefault}, {"CURRENT_TIMESTAMP(3)", kClockDefault},
        {"now()", kClockDefault},  {"b'1'", "1"},          {"b'0'", "0"},
        {"uuid()", ""},            {"(1 + 2)", ""},        {"'hello world'", "hello world"},
        {"'f(x)'", "f(x)"},        {"current_user", ""}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(TTableInfoMapper::MysqlDefault(in, "c"), out) << in;
}

// Outer parentheses and the N prefix are stripped. A sequence call gives no default, while clock
// calls are kept as written.
TEST(TableInfoMapper, DefaultSimplification) {
    const std::pair<const char *, const char *> cases[] = {
        {"((0))", "0"}, {"('abc')", "abc"}, {"N'x'", "x"}, {"'it''s'", "it's"},
        {"getdate()", "getdate()"}, {"", ""}, {"nextval('order_seq'::regclass)", ""},
        {"current_timestamp()", "current_timestamp()"}};
    for (auto [in, out] : cases)
        EXPECT_EQ(TTableInfoMapper::SimplifyDefaultValue(in), QString(out)) << in;
}
