// Whole conversions of each convert type from a session file: MariaDB through the reader, the
// SQL Server stand-in through the ODBC driver, the bad-row file, the summary lines. Every test
// checks that each source row is either in the target or in the bad-row file.
#include "ConvertFixture.h"

#include "db/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "engine/EngineClassInit.h"
#include "engine/convert/IterativeConverter.h"
#include "engine/convert/SessionExecutor.h"
#include "engine/output/LogConvertOutputer.h"
#include "formats/dates/FormatsClassInit.h"
#include "formats/tablecreate/TableCreator.h"
#include "session/ConvertGlobalStore.h"
#include "session/ConvertSession.h"
#include "session/DBSessionDataAccess.h"
#include "session/SessionClassInit.h"
#include "session/SessionObjectFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TLinesOutputer;

namespace {

using Row = QVector<QVariant>;


// Helpers for writing a session file, running it, and reading back the target table and the
// bad-row file.
class ConvertRun : public test::TConvertFixture {
protected:
    // Selects always go to the destination connection.
    QList<Row> Select(const QString &sql) { return test::selectRows(*m_dest->Connection(), sql); }
    // This reads the first cell of the first row; count(*) always returns exactly one row.
    qint64 Count(const QString &table) {
        return Select(QStringLiteral("select count(*) from dbo.[%1]").arg(table))[0][0].toLongLong();
    }

    // Writes the session text to a file and loads it as m_session.
    void LoadSession(const QString &fileName, const QString &text) {
        // The session file goes in the fixture's temporary directory, and its extension is kept as
        // given (.uld, .ulq, .ula, .uls).
        const QString path = QDir(m_dir).filePath(fileName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        // Loading replaces m_session, so a session from an earlier Run is freed here.
        m_session = m_factory.LoadSession(path);
    }

    // Loads the session text and runs it; the lines of the run are in m_out.
    std::unique_ptr<TConvertSessionExecutor> Run(const QString &fileName, const QString &text,
                                                 const QString &strategy = {}) {
        // The executor takes a raw pointer to m_session, which stays alive until the next
        // LoadSession.
        LoadSession(fileName, text);
        auto executor = std::make_unique<TConvertSessionExecutor>();
        // Lines are cleared here, so m_out shows only this run.
        m_out.Lines.clear();
        executor->SetOutputer(&m_out);
        executor->SetSession(m_session.get());
        // An empty strategy leaves the choice to the session, or to its WriteStrategy key when it
        // has one.
        executor->SetRequestedStrategy(strategy);
        // Execute is expected to return true even when items end Partly; the item statuses tell
        // success from partial failure.
        EXPECT_TRUE(executor->Execute());
        // The executor is returned so that Results() and Converter() stay readable after the run.
        return executor;
    }

    // A table-to-table session from the source table into dbo's table of the same name.
    QString TableSession(const QString &table, int errorsToAllow, const QString &strategy) const {
        // The first arg fills %1 and %2 with the schema and table, and the next two fill %3 and
        // %4. For example, ("t", 3, "one_by_one") gives ErrorsToAllow=3 and
        // WriteStrategy=one_by_one.
        return QStringLiteral("[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                              "SourceSchema=%1\nSourceTable=%2\nDestSchema=dbo\nDestTable=%2\n"
                              "LoadType=0\nErrorsToAllow=%3\nWriteStrategy=%4\n")
            .arg(m_db, table)
            .arg(errorsToAllow)
            .arg(strategy);
    }

    // The bad-row file sits in the user's documents under Velmora, named after the destination
    // table, so a test has to delete it before a run.
    static QString BadFile(const QString &table) {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(QStringLiteral("Velmora/") + table + QStringLiteral("_bad.csv"));
    }

    static QStringList BadLines(const QString &table) {
        QFile f(BadFile(table));
        // A missing file gives no lines, which is what a run that rejected nothing leaves.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(f.readAll());
        // A leading byte-order mark is dropped, so the first line's text starts with the first
        // field.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        // Lines end in CRLF, and empty parts, such as the one after the last line, are skipped.
        QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return lines;
    }

    TTessaroSessionObjectFactory m_factory;
    std::unique_ptr<TConvertSession> m_session;
    TLinesOutputer m_out;
};

// 2,500 customers with every kind of value; row 1234 has a name too long for the target and
// row 2222 a balance out of its range: both end in the bad-row file, all others in the table.
void fillCustomers(ConvertRun &, const std::function<void(const QString &)> &source) {
    // seq_1_to_2500 from the MariaDB sequence engine gives ids 1 to 2500. Email is NULL when id %
    // 7 = 0, photo is set when id % 5 = 0, note is empty when id % 3 = 0 and otherwise id % 50
    // x's, and big is 9007199254740993 + id.
    source(QStringLiteral(
        "DROP TABLE IF EXISTS e2e_customers;\n"
        "CREATE TABLE e2e_customers (id int unsigned NOT NULL PRIMARY KEY, name varchar(40) "
        "NOT NULL, email varchar(80) NULL, joined date NULL, balance decimal(12,2) NULL, photo "
        "blob NULL, note text NULL, big bigint unsigned NULL) DEFAULT CHARSET=utf8mb4;\n"
        "INSERT INTO e2e_customers SELECT seq, CONCAT('Kundë ', seq, ' 😀'), IF(seq % 7 = 0, "
        "NULL, CONCAT('c', seq, '@example.com')), DATE_ADD('2001-01-01', INTERVAL seq DAY), "
        "seq * 1.25, IF(seq % 5 = 0, UNHEX('00FF10'), NULL), IF(seq % 3 = 0, '', REPEAT('x', "
        "seq % 50)), 9007199254740993 + seq FROM seq_1_to_2500;\n"
        "UPDATE e2e_customers SET name = 'A name much longer than twenty' WHERE id = 1234;\n"
        "UPDATE e2e_customers SET balance = 9999999999.99 WHERE id = 2222;\n"));
}

// Name is nvarchar(20) and balance decimal(8,2), which is what turns rows 1234 and 2222 away. big
// is signed here while the source is unsigned.
const char *kCustomersTarget =
    "create table dbo.e2e_customers (id int not null primary key, name nvarchar(20) not null, "
    "email nvarchar(80) null, joined date null, balance decimal(8,2) null, photo varbinary(max) "
    "null, note nvarchar(max) null, big bigint null)";

TEST_F(ConvertRun, TableToTableWritesEveryGoodRowAndFilesTheRest) {
    fillCustomers(*this, [&](const QString &s) { Source(s); });
    // Both strategies have to give the same split between table and bad-row file.
    for (const QString &strategy : {QStringLiteral("batch_operate"), QStringLiteral("one_by_one")}) {
        SCOPED_TRACE(strategy.toStdString());
        DropDest("e2e_customers");
        Dest(QString::fromLatin1(kCustomersTarget));
        // The file is removed because lines left from the previous strategy's run would otherwise
        // be counted.
        QFile::remove(BadFile("e2e_customers"));
        auto executor = Run("t2t.uld",
                            "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                            "SourceSchema=" + m_db + "\nSourceTable=e2e_customers\nDestSchema=dbo\n"
                            "DestTable=e2e_customers\nLoadType=0\nErrorsToAllow=0\n",
                            strategy);
        ASSERT_EQ(executor->Results().size(), 1);
        const TItemResult &r = executor->Results()[0];
        EXPECT_EQ(r.Status, "Partly") << m_out.Lines.join("\n").toStdString();
        // This is 2500 rows minus the two rejected ones; ErrorsToAllow=0 lets rejections go on
        // without ending the item.
        EXPECT_EQ(r.ConvertedRows, 2498);
        EXPECT_EQ(r.ErrorRows, 2);
        EXPECT_EQ(Count("e2e_customers"), 2498);
        const QStringList bad = BadLines("e2e_customers");
        ASSERT_EQ(bad.size(), 2);
        // Bad rows are written as quoted CSV fields in source-column order, in id order.
        EXPECT_TRUE(bad[0].startsWith("\"1234\",\"A name much longer than twenty\""))
            << bad[0].toStdString();
        EXPECT_TRUE(bad[1].startsWith("\"2222\",")) << bad[1].toStdString();
        EXPECT_EQ(m_out.Lines.first(), "Start Convert");
        // The total counts only the rows written, not the rejected ones.
        EXPECT_TRUE(m_out.Lines.contains("Total Convert Records: 2498"));
        EXPECT_EQ(m_out.Lines.last(), "End Convert");
        // Values arrive whole: Unicode, NULL, empty text, bytes, big integers, dates.
        const QList<Row> back = Select(
            "select name, email, convert(varchar(10), joined, 23), cast(balance as varchar(20)), "
            "photo, note, cast(big as varchar(20)) from dbo.e2e_customers where id in (35, 1000) "
            "order by id");
        ASSERT_EQ(back.size(), 2);
        // For row 35: email is NULL (35 % 7 = 0), joined is 2001-01-01 + 35 days = 2001-02-05,
        // balance is 35 × 1.25 = 43.75, photo is set (35 % 5 = 0), and note is 35 x's (35 % 3 =
        // 2).
        EXPECT_EQ(back[0][0].toString(), QStringLiteral("Kundë 35 😀"));
        EXPECT_TRUE(back[0][1].isNull());
        EXPECT_EQ(back[0][2].toString(), "2001-02-05");
        EXPECT_EQ(back[0][3].toString(), "43.75");
        EXPECT_EQ(back[0][4].toByteArray(), QByteArray::fromHex("00FF10"));
        EXPECT_EQ(back[0][5].toString(), QString(35, QLatin1Char('x')));
        // 9007199254740993 + 35 = 9007199254741028. The integer is above 2^53, so it would change
        // if it passed through a double.
        EXPECT_EQ(back[0][6].toString(), "9007199254741028");
        EXPECT_EQ(back[1][4].toByteArray(), QByteArray::fromHex("00FF10"));
        // For row 1000, 1000 % 3 = 1 and 1000 % 50 = 0, so note is REPEAT('x', 0): empty text that
        // must not turn into NULL.
        EXPECT_EQ(back[1][5].toString(), "");
        EXPECT_FALSE(back[1][5].isNull());
    }
}

TEST_F(ConvertRun, ErrorLimitStopsTheItemAndRowsSelectionReadsARange) {
    fillCustomers(*this, [&](const QString &s) { Source(s); });
    DropDest("e2e_customers");
    // With nvarchar(8), even "Kundë 1 😀" is 10 UTF-16 units, since the emoji takes two, so every
    // row is rejected.
    Dest(QString::fromLatin1(kCustomersTarget).replace("nvarchar(20)", "nvarchar(8)"));
    // Every name is too long now: with 2 errors allowed the item stops after the third.
    auto executor = Run("limit.uld",
                        "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                        "SourceSchema=" + m_db + "\nSourceTable=e2e_customers\nDestSchema=dbo\n"
                        "DestTable=e2e_customers\nLoadType=0\nErrorsToAllow=2\n",
                        "one_by_one");
    // Two errors are allowed, so the third rejection ends the item; with one_by_one no row after
    // it is read.
    EXPECT_EQ(executor->Results()[0].ErrorRows, 3);
    EXPECT_EQ(executor->Converter().Status().TerminateReason, "Maxinum error count (2) exceeded. ");
    // No row fit, so nothing was written before the item stopped.
    EXPECT_EQ(Count("e2e_customers"), 0);

    DropDest("e2e_customers");
    Dest(QString::fromLatin1(kCustomersTarget));
    // No strategy is given, so this run uses the session's default.
    executor = Run("part.uld",
                   "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                   "SourceSchema=" + m_db + "\nSourceTable=e2e_customers\nDestSchema=dbo\n"
                   "DestTable=e2e_customers\nLoadType=0\nLoadRowsType=Part\nLoadRows=5\n"
                   "SkipRows=10\n");
    EXPECT_EQ(executor->Results()[0].Status, "Success");
    // SkipRows=10 passes ids 1 to 10, and LoadRows=5 takes 11 to 15.
    EXPECT_EQ(Select("select min(id), max(id), count(*) from dbo.e2e_customers"),
              (QList<Row>{{11, 15, 5}}));
}

// Batches are sent while the next ones are read: a batch whose rejections pass the limit still
// ends the item with it. Rows after it are neither written nor counted, whether its rejections
// come back while a later batch is read (rows 1-1000) or at the flush (rows 1001-2000).
TEST_F(ConvertRun, ErrorLimitEndsTheItemWithTheBatchThatPassedIt) {
    Source("DROP TABLE IF EXISTS e2e_limit;\n"
           "CREATE TABLE e2e_limit (id int primary key, s varchar(9));\n"
           "INSERT INTO e2e_limit SELECT seq, 'ok' FROM seq_1_to_2500;\n");
    // first = 1 puts the bad rows in the first thousand ids, and first = 1001 puts them in the
    // second thousand.
    for (const int first : {1, 1001}) {
        SCOPED_TRACE(first);
        // For first = 1 the rows are 10, 100, 500 and 999; for first = 1001 they are 1010, 1100,
        // 1500 and 1999. All four fall in one thousand-row block.
        Source(QStringLiteral("UPDATE e2e_limit SET s = IF(id IN (%1, %2, %3, %4), 'too long', "
                              "'ok');\n")
                   .arg(first + 9)
                   .arg(first + 99)
                   .arg(first + 499)
                   .arg(first + 998));
        DropDest("e2e_limit");
        // 'too long' has 8 characters, which nvarchar(5) refuses; 'ok' fits.
        Dest("create table dbo.e2e_limit (id int primary key, s nvarchar(5))");
        QFile::remove(BadFile("e2e_limit"));
        auto executor = Run("limit_batches.uld",
                            "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                            "SourceSchema=" + m_db + "\nSourceTable=e2e_limit\nDestSchema=dbo\n"
                            "DestTable=e2e_limit\nLoadType=0\nErrorsToAllow=3\n",
                            "batch_operate");
        const TItemResult &r = executor->Results()[0];
        EXPECT_EQ(r.ErrorRows, 4);
        // For first = 1, 1000 rows are read and 4 rejected, so 996 are written; for first = 1001
        // it is 1996. Rows past first + 999 are not counted.
        EXPECT_EQ(r.ConvertedRows, first + 999 - 4);
        EXPECT_EQ(Count("e2e_limit"), r.ConvertedRows);
        // The highest id written is the block's last, so the item stopped right after that block.
        EXPECT_EQ(Select("select max(id) from dbo.e2e_limit"), (QList<Row>{{first + 999}}));
        EXPECT_EQ(BadLines("e2e_limit").size(), 4);
        EXPECT_EQ(executor->Converter().Status().TerminateReason,
                  "Maxinum error count (3) exceeded. ");
    }
}

TEST_F(ConvertRun, QueryToTable) {
    fillCustomers(*this, [&](const QString &s) { Source(s); });
    DropDest("e2e_names");
    Dest("create table dbo.e2e_names (nid int primary key, label nvarchar(60))");
    // The query's two columns go to nid and label in order through DestFields; the sequence after
    // each name is left empty.
    auto executor = Run("q2t.ulq",
                        "[Load]\nConvertType=QueryToTable\nSourceType=Query\nDestType=Table\n"
                        "Sql=select id, concat(name, '!') from e2e_customers where id <= 300;\n"
                        "DestSchema=dbo\nDestTable=e2e_names\nLoadType=0\n"
                        "DestFields=nid;;;|label;;;\n");
    EXPECT_EQ(executor->Results()[0].Status, "Success") << m_out.Lines.join("\n").toStdString();
    EXPECT_EQ(Count("e2e_names"), 300);
    // The appended '!' shows that the row came from the query rather than from the table.
    EXPECT_EQ(Select("select label from dbo.e2e_names where nid = 7")[0][0].toString(),
              QStringLiteral("Kundë 7 😀!"));
}

TEST_F(ConvertRun, TableSetToTableSetCreatesTablesWithKeysAndIndexes) {
    // The table with a space and the table with a dot in its name check quoting on both sides; the
    // AUTO_INCREMENT key and the secondary key check what is created.
    Source("DROP TABLE IF EXISTS e2e_orders, `e2e order lines`;\n"
           "CREATE TABLE e2e_orders (id int unsigned NOT NULL AUTO_INCREMENT PRIMARY KEY, "
           "customer int NOT NULL, placed datetime NOT NULL, total decimal(10,2), KEY "
           "ix_customer (customer));\n"
           "INSERT INTO e2e_orders (customer, placed, total) SELECT seq % 50, "
           "DATE_ADD('2020-01-01', INTERVAL seq HOUR), seq / 4 FROM seq_1_to_1200;\n"
           "CREATE TABLE `e2e order lines` (order_id int NOT NULL, line int NOT NULL, sku "
           "varchar(20), PRIMARY KEY (order_id, line));\n"
           "INSERT INTO `e2e order lines` SELECT seq DIV 3, seq % 3, CONCAT('S', seq) FROM "
           "seq_3_to_1000;\n"
           "DROP TABLE IF EXISTS `e2e.dotted`;\n"
           "CREATE TABLE `e2e.dotted` (id int PRIMARY KEY);\n"
           "INSERT INTO `e2e.dotted` SELECT seq FROM seq_1_to_42;\n");
    DropDest("e2e_orders");
    DropDest("e2e order lines");
    DropDest("e2e_renamed");
    // The dotted name is dropped by hand, because DropDest's object_id argument would read the dot
    // as a schema separator.
    Dest("if object_id('dbo.[e2e.dotted]') is not null drop table dbo.[e2e.dotted]");
    // Each TableMaps entry has three parts separated by semicolons. "To Be Created" creates the
    // target under the source name, and a name instead maps the source to that table.
    auto executor = Run("n2n.ula",
                        "[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\n"
                        "DestType=TableSet\nSourceSchema=" + m_db +
                            "\nSelectedItems=e2e_orders,\"e2e order lines\",e2e.dotted\n"
                            "DestSchema=dbo\nLoadType=Append\nTableMaps=-1;e2e_orders;To Be "
                            "Created|-1;e2e order lines;To Be Created|-1;e2e.dotted;"
                            "e2e_renamed\n");
    ASSERT_EQ(executor->Results().size(), 3) << m_out.Lines.join("\n").toStdString();
    for (const TItemResult &r : executor->Results())
        EXPECT_EQ(r.Status, "Success") << r.Name.toStdString() << "\n"
                                       << m_out.Lines.join("\n").toStdString();
    EXPECT_EQ(Count("e2e_orders"), 1200);
    // seq_3_to_1000 gives 998 rows, and (seq DIV 3, seq % 3) never repeats, so none breaks the
    // key.
    EXPECT_EQ(Count("e2e order lines"), 998);
    EXPECT_TRUE(m_out.Lines.contains("Succeeded 3 tables"));
    // A table mapped to another name is created under it and its rows go there.
    EXPECT_EQ(Count("e2e_renamed"), 42);
    // Only the mapped name is created; no table takes the dotted source name.
    EXPECT_TRUE(Select("select name from sys.tables where name = 'e2e.dotted'").isEmpty());
    // The identity values came over as they were, and the secondary index exists.
    EXPECT_EQ(Select("select max(id) from dbo.e2e_orders")[0][0].toInt(), 1200);
    EXPECT_EQ(Select("select count(*) from sys.indexes where object_id = "
                     "object_id('dbo.e2e_orders') and name like '%customer%'")[0][0]
                  .toInt(),
              1);
}

TEST_F(ConvertRun, TableSetToTableWritesEveryTableIntoOne) {
    Source("DROP TABLE IF EXISTS e2e_part_a, e2e_part_b;\n"
           "CREATE TABLE e2e_part_a (id int, v varchar(10));\n"
           "CREATE TABLE e2e_part_b (id int, v varchar(10));\n"
           "INSERT INTO e2e_part_a SELECT seq, CONCAT('a', seq) FROM seq_1_to_1500;\n"
           "INSERT INTO e2e_part_b SELECT seq + 1500, CONCAT('b', seq) FROM seq_1_to_700;\n");
    DropDest("e2e_parts");
    Dest("create table dbo.e2e_parts (id int primary key, v nvarchar(10))");
    // LoadType=1 with DestTable makes both tables' rows go into one target.
    auto executor = Run("n21.uls",
                        "[Load]\nConvertType=TableSetToTable\nSourceType=TableSet\n"
                        "DestType=Table\nSourceSchema=" + m_db +
                            "\nSelectedItems=e2e_part_a,e2e_part_b\nDestSchema=dbo\n"
                            "DestTable=e2e_parts\nLoadType=1\n");
    ASSERT_EQ(executor->Results().size(), 2) << m_out.Lines.join("\n").toStdString();
    EXPECT_EQ(executor->Results()[0].Status, "Success") << m_out.Lines.join("\n").toStdString();
    EXPECT_EQ(executor->Results()[1].Status, "Success");
    // This is 1500 + 700 rows; the ids do not overlap, so the primary key rejects none.
    EXPECT_EQ(Count("e2e_parts"), 2200);
}

// A column selection made for one table of a many-to-many run stays with that table: the next
// table converts its own columns.
TEST_F(ConvertRun, TableSetToTableSetKeepsEachTablesOwnColumns) {
    Source("DROP TABLE IF EXISTS e2e_map_a, e2e_map_b;\n"
           "CREATE TABLE e2e_map_a (id int PRIMARY KEY, a1 varchar(5), a2 varchar(5));\n"
           "CREATE TABLE e2e_map_b (id int PRIMARY KEY, b1 varchar(5), b2 varchar(5), b3 int);\n"
           "INSERT INTO e2e_map_a VALUES (1, 'x', 'y'), (2, 'z', 'w');\n"
           "INSERT INTO e2e_map_b VALUES (1, 'p', 'q', 7);\n");
    DropDest("e2e_map_a");
    DropDest("e2e_map_b");
    Dest("create table dbo.e2e_map_a (id int primary key, a1 nvarchar(5), a2 nvarchar(5))");
    Dest("create table dbo.e2e_map_b (id int primary key, b1 nvarchar(5), b2 nvarchar(5), b3 "
         "int)");
    // The column selection (Columns, SelectedColumnNames, SourceTable) names e2e_map_a only, so it
    // must not change which columns e2e_map_b sends.
    auto executor = Run("cols.ula",
                        "[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\n"
                        "DestType=TableSet\nSourceSchema=" + m_db +
                            "\nSelectedItems=e2e_map_a,e2e_map_b\nColumns=1|2\n"
                            "SelectedColumnNames=id|a1\nMapColumns=1\nSourceTable=e2e_map_a\n"
                            "DestSchema=dbo\nLoadType=Append\nTableMaps=-1;e2e_map_a;e2e_map_a|"
                            "-1;e2e_map_b;e2e_map_b\n");
    ASSERT_EQ(executor->Results().size(), 2) << m_out.Lines.join("\n").toStdString();
    for (const TItemResult &r : executor->Results())
        EXPECT_EQ(r.Status, "Success") << r.Name.toStdString() << "\n"
                                       << m_out.Lines.join("\n").toStdString();
    // a2 was not selected, so it arrives NULL even though the source has values.
    EXPECT_EQ(Select("select id, a1, a2 from dbo.e2e_map_a order by id"),
              (QList<Row>{{1, "x", QVariant()}, {2, "z", QVariant()}}));
    // All of e2e_map_b's columns arrive, unaffected by the selection made for e2e_map_a.
    EXPECT_EQ(Select("select id, b1, b2, b3 from dbo.e2e_map_b"), (QList<Row>{{1, "p", "q", 7}}));
}

// A row range skips its rows whatever the number of rows to load (0: every row after the
// skipped ones), for a table and for a query alike.
TEST_F(ConvertRun, RowRangesSkipInEveryCombination) {
    Source("DROP TABLE IF EXISTS e2e_range;\n"
           "CREATE TABLE e2e_range (id int PRIMARY KEY);\n"
           "INSERT INTO e2e_range SELECT seq FROM seq_1_to_12;\n");
    struct Case {
        const char *type;
        int load, skip;
        int first, last, count;
    };
    // Each case is load type, rows to load, rows to skip, then the expected first id, last id and
    // count. LoadRows 0 means all rows after the skip. A skip of 10 with a load of 20 stops at 12,
    // which gives 2 rows. The lower-case "part" with nothing skipped is expected to give every
    // row.
    const Case cases[] = {
        {"Part", 5, 3, 4, 8, 5},   {"Part", 0, 3, 4, 12, 9}, {"part", 0, 0, 1, 12, 12},
        {"Part", 5, 0, 1, 5, 5},   {"Part", 20, 10, 11, 12, 2}, {"Part", 0, 11, 12, 12, 1},
        {"All", 0, 0, 1, 12, 12},
    };
    for (const bool query : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2 load %3 skip %4")
                             .arg(query ? "query" : "table", c.type)
                             .arg(c.load)
                             .arg(c.skip)
                             .toStdString());
            DropDest("e2e_range");
            Dest("create table dbo.e2e_range (id int primary key)");
            // The query orders by id, so skipping by position removes the same ids as it does for
            // the table.
            const QString source =
                query ? QStringLiteral("ConvertType=QueryToTable\nSourceType=Query\n"
                                       "Sql=select id from e2e_range order by id\n"
                                       "DestFields=id;;;\n")
                      : QStringLiteral("ConvertType=TableToTable\nSourceType=Table\n"
                                       "SourceSchema=") +
                            m_db + QStringLiteral("\nSourceTable=e2e_range\n");
            auto executor = Run(query ? "range.ulq" : "range.uld",
                                "[Load]\n" + source +
                                    QStringLiteral("DestType=Table\nDestSchema=dbo\n"
                                                   "DestTable=e2e_range\nLoadType=0\n"
                                                   "LoadRowsType=%1\nLoadRows=%2\nSkipRows=%3\n")
                                        .arg(c.type)
                                        .arg(c.load)
                                        .arg(c.skip));
            EXPECT_EQ(executor->Results()[0].Status, "Success")
                << m_out.Lines.join("\n").toStdString();
            EXPECT_EQ(executor->Results()[0].ConvertedRows, c.count);
            // min, max and count together show that the rows form one contiguous range with
            // nothing repeated.
            EXPECT_EQ(Select("select min(id), max(id), count(*) from dbo.e2e_range"),
                      (QList<Row>{{c.first, c.last, c.count}}));
        }
    }
}

// Items of a many-to-one run share one writer whose row numbers go on from item to item: with
// sizes that straddle the batch edges, a keyless target must end with exactly the source rows.
TEST_F(ConvertRun, SimilarTablesIntoOneKeylessTableWriteEachRowOnce) {
    // A has 1001 rows, B 999 and C 1, so the totals 1001, 2000 and 2001 fall on both sides of
    // thousand-row edges.
    Source("DROP TABLE IF EXISTS e2e_sim_a, e2e_sim_b, e2e_sim_c;\n"
           "CREATE TABLE e2e_sim_a (id int, v varchar(12));\n"
           "CREATE TABLE e2e_sim_b (id int, v varchar(12));\n"
           "CREATE TABLE e2e_sim_c (id int, v varchar(12));\n"
           "INSERT INTO e2e_sim_a SELECT seq, CONCAT('a', seq) FROM seq_1_to_1001;\n"
           "INSERT INTO e2e_sim_b SELECT seq + 1001, CONCAT('b', seq) FROM seq_1_to_999;\n"
           "INSERT INTO e2e_sim_c VALUES (2001, 'c1');\n");
    QStringList expected;
    // The expected rows: a1 to a1001 for ids 1 to 1001, b1 to b999 for ids 1002 to 2000, and c1
    // for id 2001.
    for (int id = 1; id <= 2001; ++id)
        expected.append(QStringLiteral("%1 %2").arg(id).arg(
            id <= 1001   ? QStringLiteral("a%1").arg(id)
            : id <= 2000 ? QStringLiteral("b%1").arg(id - 1001)
                         : QStringLiteral("c1")));
    // Every strategy has to carry its row numbering over from item to item without writing a row
    // twice.
    for (const char *strategy : {"one_by_one", "batch_operate", "values_array", "loader"}) {
        SCOPED_TRACE(strategy);
        DropDest("e2e_sim");
        // With no key, a row written twice would stay in the table rather than be turned away.
        Dest("create table dbo.e2e_sim (id int null, v nvarchar(12) null)");
        auto executor = Run("sim.uls",
                            "[Load]\nConvertType=TableSetToTable\nSourceType=TableSet\n"
                            "DestType=Table\nSourceSchema=" + m_db +
                                "\nSelectedItems=e2e_sim_a,e2e_sim_b,e2e_sim_c\nDestSchema=dbo\n"
                                "DestTable=e2e_sim\nLoadType=0\n",
                            QString::fromLatin1(strategy));
        ASSERT_EQ(executor->Results().size(), 3) << m_out.Lines.join("\n").toStdString();
        // Items are named after the connection (user@server:port:database) and the table.
        const test::ServerAddress my = test::mysql();
        const QString logon =
            QStringLiteral("%1@%2:%3:%4").arg(my.user, my.host).arg(my.port).arg(my.database);
        const qint64 sizes[] = {1001, 999, 1};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(executor->Results()[i].Name, QStringLiteral("DB: %1, Table: %2.e2e_sim_%3")
                                                       .arg(logon, m_db, QChar(u'a' + i)));
            EXPECT_EQ(executor->Results()[i].Status, "Success");
            EXPECT_EQ(executor->Results()[i].ConvertedRows, sizes[i]);
        }
        QStringList back;
        // Ordering by id and then v puts any duplicate next to its twin, so the row-by-row
        // comparison points at it.
        for (const Row &r : Select("select id, v from dbo.e2e_sim order by id, v"))
            back.append(r[0].toString() + QLatin1Char(' ') + r[1].toString());
        EXPECT_EQ(back.size(), expected.size());
        // Comparing up to the shorter list still shows the first differing row when the sizes
        // differ.
        for (int n = 0; n < qMin(back.size(), expected.size()); ++n)
            ASSERT_EQ(back[n], expected[n]) << "row " << n;
    }
}

} // namespace

namespace {

TEST_F(ConvertRun, SqlFileDestinationAndAskedExecutor) {
    // The quote in O'Brien and a text that looks like a bound parameter name check that values are
    // written as literals rather than read as markers.
    Source("DROP TABLE IF EXISTS e2e_script;\n"
           "CREATE TABLE e2e_script (id int primary key, name varchar(20), paid decimal(8,2));\n"
           "INSERT INTO e2e_script VALUES (1, 'O''Brien', 1.50), (2, NULL, NULL), (3, "
           "':p_id_0 values', 3);\n");
    DropDest("e2e_script");
    Dest("create table dbo.e2e_script (id int primary key, name nvarchar(20), paid "
         "decimal(8,2))");
    const QString file = QDir(m_dir).filePath("out.sql");
    auto executor = Run("file.uld",
                        "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                        "SourceSchema=" + m_db + "\nSourceTable=e2e_script\nDestSchema=dbo\n"
                        "DestTable=e2e_script\nLoadType=1\nSaveToSql=1\nSaveToSqlFile=" + file +
                            "\nSqlToSqlEncoding=UTF-8\n");
    EXPECT_EQ(executor->Results()[0].Status, "Success") << m_out.Lines.join("\n").toStdString();
    // SaveToSql writes the rows to a file instead of the table.
    EXPECT_EQ(Count("e2e_script"), 0); // the table itself is left alone
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(f.readAll());
    f.close();
    // LoadType=1 makes the script clear the target first.
    EXPECT_TRUE(script.startsWith("delete from [dbo].[e2e_script];")) << script.toStdString();
    // Text is written as N'…' literals with the quotes doubled.
    EXPECT_TRUE(script.contains("N'O''Brien'")) << script.toStdString();
    EXPECT_TRUE(script.contains("N':p_id_0 values'")) << script.toStdString();
    // The script, run on the server, gives the rows.
    Dest(script);
    EXPECT_EQ(Select("select id, name, cast(paid as varchar(10)) from dbo.e2e_script order by id"),
              (QList<Row>{{1, "O'Brien", "1.50"}, {2, QVariant(), QVariant()},
                          {3, ":p_id_0 values", "3.00"}}));

    // A script for a table that is not there yet: the columns and their kinds come from the
    // source, so numbers are numbers.
    DropDest("e2e_script");
    QFile::remove(file);
    // LoadType=0 on a missing target: the script's columns come from the source.
    executor = Run("file2.uld",
                   "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                   "SourceSchema=" + m_db + "\nSourceTable=e2e_script\nDestSchema=dbo\n"
                   "DestTable=e2e_script\nLoadType=0\nSaveToSql=1\nSaveToSqlFile=" + file +
                       "\nSqlToSqlEncoding=UTF-8\n");
    EXPECT_EQ(executor->Results()[0].Status, "Success") << m_out.Lines.join("\n").toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString created = QString::fromUtf8(f.readAll());
    f.close();
    // The id and the decimal appear without quotes, so they are written as numbers.
    EXPECT_TRUE(created.contains("(1,N'O''Brien',1.50)")) << created.toStdString();
    // The table is created by hand before the script runs, since no table-creating statement is
    // assumed in the file.
    Dest("create table dbo.e2e_script (id int primary key, name nvarchar(20), paid "
         "decimal(8,2))");
    Dest(created);
    EXPECT_EQ(Count("e2e_script"), 3);

    // A session may ask for an executor: the bulk load writes the same rows.
    Dest("delete from dbo.e2e_script");
    // WriteStrategy in the session selects the bulk-load executor without a strategy being passed
    // to Run.
    executor = Run("loader.uld",
                   "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                   "SourceSchema=" + m_db + "\nSourceTable=e2e_script\nDestSchema=dbo\n"
                   "DestTable=e2e_script\nLoadType=0\nWriteStrategy=loader\n");
    EXPECT_EQ(executor->Results()[0].Status, "Success") << m_out.Lines.join("\n").toStdString();
    EXPECT_EQ(Count("e2e_script"), 3);
}

} // namespace

namespace {

// Asks the run to stop once the item has converted a number of rows.
class TStoppingOutputer : public TLinesOutputer {
public:
    // Progress calls carry the item's current status, which lets the stop depend on how many rows
    // have been written so far.
    void DoProgress() override {
        // std::exchange sets Stopped and returns its old value, so Stop is asked for at most once
        // even though progress keeps being reported.
        if (Executor && Status()->ConvertedRows >= StopAt && !std::exchange(Stopped, true))
            Executor->Stop();
    }
    TConvertSessionExecutor *Executor = nullptr;
    qint64 StopAt = 0;
    bool Stopped = false;
};

TEST_F(ConvertRun, StopInTheMiddleKeepsEveryCountedRow) {
    fillCustomers(*this, [&](const QString &s) { Source(s); });
    for (const QString &strategy : {QStringLiteral("batch_operate"), QStringLiteral("one_by_one")}) {
        SCOPED_TRACE(strategy.toStdString());
        DropDest("e2e_customers");
        // The wider decimal and nvarchar let rows 1234 and 2222 fit, so the only thing that ends
        // the run early is the stop.
        Dest(QString::fromLatin1(kCustomersTarget).replace("decimal(8,2)", "decimal(14,2)")
                 .replace("nvarchar(20)", "nvarchar(40)"));
        LoadSession("stop.uld",
                    "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                    "SourceSchema=" + m_db + "\nSourceTable=e2e_customers\nDestSchema=dbo\n"
                    "DestTable=e2e_customers\nLoadType=0\nWriteStrategy=" + strategy + "\n");
        TConvertSessionExecutor executor;
        TStoppingOutputer out;
        out.Executor = &executor;
        // The stop is asked for at the first progress report at or above 1234 rows.
        out.StopAt = 1234;
        executor.SetOutputer(&out);
        executor.SetSession(m_session.get());
        EXPECT_TRUE(executor.Execute());
        ASSERT_EQ(executor.Results().size(), 1);
        const TItemResult &r = executor.Results()[0];
        EXPECT_EQ(r.Status, "Partly");
        EXPECT_TRUE(out.Lines.contains("Stopped"));
        // The count is at least 1234, because the stop comes only after that many; the upper bound
        // shows the stop took effect before the end.
        EXPECT_GE(r.ConvertedRows, 1234);
        EXPECT_LT(r.ConvertedRows, 2500);
        EXPECT_EQ(r.ErrorRows, 0);
        // Every row counted as converted is in the table, and no other.
        EXPECT_EQ(Count("e2e_customers"), r.ConvertedRows);
    }
}

TEST_F(ConvertRun, AnIndexThatCannotBeBuiltMakesTheItemPartly) {
    // MySQL lets a unique index hold the same key with NULLs many times; SQL Server does not,
    // so the index built after the rows fails.
    Source("DROP TABLE IF EXISTS e2e_codes;\n"
           "CREATE TABLE e2e_codes (id int PRIMARY KEY, a int NOT NULL, b int NULL, UNIQUE KEY "
           "ux_ab (a, b));\n"
           "INSERT INTO e2e_codes VALUES (1, 1, NULL), (2, 1, NULL), (3, 2, 2);\n");
    DropDest("e2e_codes");
    auto executor = Run("idx.ula",
                        "[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\n"
                        "DestType=TableSet\nSourceSchema=" + m_db +
                            "\nSelectedItems=e2e_codes\nDestSchema=dbo\nLoadType=Append\n"
                            "TableMaps=-1;e2e_codes;To Be Created\n");
    ASSERT_EQ(executor->Results().size(), 1);
    EXPECT_EQ(executor->Results()[0].Status, "Partly") << m_out.Lines.join("\n").toStdString();
    // All three rows are in the table, so the failure came after the data, when the index was
    // built.
    EXPECT_EQ(Count("e2e_codes"), 3);
    // The failed step shows in the run's lines under this heading.
    EXPECT_TRUE(m_out.Lines.join("\n").contains("Creating the indexes of"))
        << m_out.Lines.join("\n").toStdString();
}

} // namespace

namespace {

TEST_F(ConvertRun, FloatsArriveWithEveryDigit) {
    // 0.1234567 and 16777215 test the float column, which becomes real; 0.1 and 1e300 test the
    // double, which becomes float.
    Source("DROP TABLE IF EXISTS e2e_floats;\n"
           "CREATE TABLE e2e_floats (id int PRIMARY KEY, f float, d double);\n"
           "INSERT INTO e2e_floats VALUES (1, 0.1234567, 0.1), (2, 16777215, 1e300), (3, NULL, "
           "NULL);\n");
    DropDest("e2e_floats");
    Dest("create table dbo.e2e_floats (id int primary key, f real, d float)");
    auto executor = Run("floats.uld",
                        "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                        "SourceSchema=" + m_db + "\nSourceTable=e2e_floats\nDestSchema=dbo\n"
                        "DestTable=e2e_floats\nLoadType=0\n");
    EXPECT_EQ(executor->Results()[0].Status, "Success") << m_out.Lines.join("\n").toStdString();
    const QList<Row> back = Select("select f, d from dbo.e2e_floats order by id");
    ASSERT_EQ(back.size(), 3);
    // Cast back to float, the value equals the float literal only if no precision was lost on the
    // way.
    EXPECT_EQ(float(back[0][0].toDouble()), 0.1234567f);
    EXPECT_EQ(back[0][1].toDouble(), 0.1);
    // 16777215 is 2^24 − 1, the largest integer whose every neighbour a float still holds exactly.
    EXPECT_EQ(float(back[1][0].toDouble()), 16777215.0f);
    EXPECT_EQ(back[1][1].toDouble(), 1e300);
    EXPECT_TRUE(back[2][0].isNull());
}

} // namespace

namespace {

// One row for each way the server rejects a row, between good rows; both executors, with no
// error limit and with a limit of 3. Rows read = rows in the table + rows in the bad-row file.
TEST_F(ConvertRun, EveryRejectionIsCountedAndFiled) {
    // Ten rows, of which rows 1 and 10 are good and each of the others breaks one constraint of
    // the target.
    Source("DROP TABLE IF EXISTS e2e_reasons;\n"
           "CREATE TABLE e2e_reasons (id int, u int, n int, c int, s varchar(9), d decimal(8,1), "
           "t int, dt datetime);\n"
           "INSERT INTO e2e_reasons VALUES\n"
           "(1, 1, 1, 1, 'ok', 1.5, 1, '2020-01-01'),\n"
           "(1, 2, 1, 1, 'dup id', 1, 1, '2020-01-01'),\n"         // 2627 primary key
           "(3, 1, 1, 1, 'dup u', 1, 1, '2020-01-01'),\n"           // 2601 unique index
           "(4, 4, NULL, 1, 'null', 1, 1, '2020-01-01'),\n"         // 515 NOT NULL
           "(5, 5, 1, -1, 'check', 1, 1, '2020-01-01'),\n"          // 547 CHECK
           "(6, 6, 1, 1, 'too long', 1, 1, '2020-01-01'),\n"        // 2628 length
           "(7, 7, 1, 1, 'decimal', 12345.6, 1, '2020-01-01'),\n"   // 8115 decimal overflow
           "(8, 8, 1, 1, 'tinyint', 1, 300, '2020-01-01'),\n"       // 220 tinyint overflow
           "(9, 9, 1, 1, 'datetime', 1, 1, '1600-01-01'),\n"        // 242 datetime range
           "(10, 10, 1, 1, 'ok', 2.5, 2, '2021-01-01');\n");
    const QString target =
        "create table dbo.e2e_reasons (id int primary key, u int, n int not null, c int check "
        "(c >= 0), s nvarchar(7), d decimal(4,1), t tinyint, dt datetime)\n"
        "GO\ncreate unique index ux_reasons_u on dbo.e2e_reasons (u)";
    // Each case gives the strategy, the error limit, and the expected converted and rejected
    // counts.
    struct Case {
        const char *strategy;
        int errorsToAllow;
        qint64 converted, errors;
    } cases[] = {{"batch_operate", 0, 2, 8},
                 {"one_by_one", 0, 2, 8},
                 // All ten rows are one batch: its eight rejections arrive together.
                 {"batch_operate", 3, 2, 8},
                 // Row by row the fourth rejection stops the item: rows 6 to 10 are not read.
                 {"one_by_one", 3, 1, 4}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.strategy) + " " + std::to_string(k.errorsToAllow));
        DropDest("e2e_reasons");
        Dest(target);
        QFile::remove(BadFile("e2e_reasons"));
        // TableSession fills the error limit and the strategy into a plain table-to-table session.
        auto executor = Run("reasons.uld", TableSession("e2e_reasons", k.errorsToAllow,
                                                        QLatin1String(k.strategy)));
        ASSERT_EQ(executor->Results().size(), 1);
        const TItemResult &r = executor->Results()[0];
        EXPECT_EQ(r.Status, "Partly");
        EXPECT_EQ(r.ConvertedRows, k.converted) << m_out.Lines.join("\n").toStdString();
        EXPECT_EQ(r.ErrorRows, k.errors);
        // The table and the bad-row file together hold every row read, with none in both.
        EXPECT_EQ(Count("e2e_reasons"), r.ConvertedRows);
        EXPECT_EQ(BadLines("e2e_reasons").size(), r.ErrorRows);
    }
}

// The default strategy and the bulk load take most values from the bytes MySQL sends and bind
// them as they are; every value whose outcome is not plain goes the way of all values. Both ways
// give the same rows and the same bad-row file as the row-by-row strategy, which reads every
// value first.
TEST_F(ConvertRun, ValuesFromTheSourceBytesArriveAsTheirValuesWould) {
    // An empty sql_mode lets MySQL store zero dates and a zero month, which rows 5 and 6 need.
    Source("DROP TABLE IF EXISTS e2e_bytes;\n"
           "SET SESSION sql_mode = '';\n"
           "CREATE TABLE e2e_bytes (id int PRIMARY KEY, i int, b bigint, f int, m int, "
           "r double, d decimal(12,2), dt date, ts datetime, t varchar(30), tl text) "
           "DEFAULT CHARSET=utf8mb4;\n"
           "INSERT INTO e2e_bytes VALUES\n"
           "(1, -2147483648, -9223372036854775808, 7, -12, 1e-300, -0.50, '0001-01-01', "
           "'1753-01-01 00:00:00', 'plain', 'é'),\n"
           "(2, 2147483647, 9223372036854775807, 0, 0, -1.5, 9999999999.99, '9999-12-31', "
           "'9999-12-31 23:59:59', 'null', '(null)'),\n"
           "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),\n"
           "(4, 0, 0, 1, 1, 0.1, 0.00, '2024-02-29', '2024-02-29 13:14:15', 'NULL', ''),\n"
           "(5, 1, 1, 1, 1, 2, 1, '0000-00-00', '0000-00-00 00:00:00', "
           "CONCAT(UNHEX('EFBBBF'), 'bom'), CONCAT('x', UNHEX('EFBBBF'))),\n"
           "(6, 1, 1, 1, 1, 2, 1, '2024-00-15', '2020-01-01 00:00:00', '😀 Größe 李', "
           "REPEAT('long ', 1000)),\n"
           "(7, 5, 5, 5, 5, 5.5, 5.55, '2020-05-05', '2020-05-05 05:05:05', "
           "'a text too long for twenty', 'é'),\n"
           "(8, 8, 8, 8, 8, 8.25, 8.88, '1800-05-06', '1899-12-31 23:59:59', '(null', 'null');\n");
    // f becomes a float and m a decimal(12,0) from ints, ts is datetime2(0), t is nvarchar(20) and
    // tl nvarchar(max), so most values must be converted.
    const QString target =
        "create table dbo.e2e_bytes (id int primary key, i int, b bigint, f float, "
        "m decimal(12,0), r float, d decimal(12,2), dt date, ts datetime2(0), "
        "t nvarchar(20), tl nvarchar(max))";
    // Each strategy's rows, as text, and bad-row lines.
    auto runBoth = [&](QMap<QString, QStringList> &rows, QMap<QString, QStringList> &bad) {
        // one_by_one runs last, and the other two are compared with it.
        for (const char *strategy : {"batch_operate", "loader", "one_by_one"}) {
            SCOPED_TRACE(strategy);
            DropDest("e2e_bytes");
            Dest(target);
            QFile::remove(BadFile("e2e_bytes"));
            auto executor =
                Run("bytes.uld", TableSession("e2e_bytes", 0, QLatin1String(strategy)));
            ASSERT_EQ(executor->Results().size(), 1);
            for (const Row &row : Select(
                     "select id, i, b, convert(varchar(40), f, 3), m, convert(varchar(40), r, 3), "
                     "d, convert(varchar(10), dt, 23), convert(varchar(30), ts, 121), t, tl "
                     "from dbo.e2e_bytes order by id")) {
                QStringList texts;
                for (const QVariant &v : row)
                    texts.append(v.isNull() ? QStringLiteral("NULL") : v.toString().left(30));
                rows[strategy].append(texts.join(QLatin1String(" | ")));
            }
            // Each strategy gets its own bad-row file, because the file was removed before its
            // run.
            bad[strategy] = BadLines("e2e_bytes");
        }
    };
    // Row 7 is too long for the target: its batch is written again row by row from the values
    // it was given.
    QMap<QString, QStringList> rows, bad;
    runBoth(rows, bad);
    const QStringList &expected = rows["one_by_one"];
    // Eight source rows, of which rows 6 and 7 are rejected, leave six.
    ASSERT_EQ(expected.size(), 6);
    EXPECT_TRUE(expected[1].endsWith(" | NULL | NULL")) << "'null' and '(null)' stand for NULL";
    // 1e-300 has to come through as a double, not be rounded to zero.
    EXPECT_TRUE(expected[0].contains(" | 1e-300 | ")) << expected[0].toStdString();
    ASSERT_EQ(bad["one_by_one"].size(), 2); // the text too long and the date with a zero month
    // Bad rows are filed in id order, so row 7's text is the second line.
    EXPECT_TRUE(bad["one_by_one"][1].contains("a text too long for twenty"));
    for (const char *strategy : {"batch_operate", "loader"}) {
        SCOPED_TRACE(strategy);
        // Both the rows and the bad-row file must match the row-by-row run exactly.
        EXPECT_EQ(rows[strategy].join('\n').toStdString(), expected.join('\n').toStdString());
        EXPECT_EQ(bad[strategy].join('\n').toStdString(),
                  bad["one_by_one"].join('\n').toStdString());
    }
    // Without it the batch goes whole, with the values bound as they came.
    Source("DELETE FROM e2e_bytes WHERE id IN (6, 7);\n");
    QMap<QString, QStringList> whole, noBad;
    runBoth(whole, noBad);
    EXPECT_EQ(whole["one_by_one"].size(), 6);
    for (const char *strategy : {"batch_operate", "loader"}) {
        SCOPED_TRACE(strategy);
        EXPECT_EQ(whole[strategy].join('\n').toStdString(),
                  whole["one_by_one"].join('\n').toStdString());
        // A batch that is written whole leaves no bad-row file, so BadLines returns nothing.
        EXPECT_TRUE(noBad[strategy].isEmpty());
    }
}

} // namespace

namespace {

// Every MySQL type through the type map into a table the run creates, read back equal.
TEST_F(ConvertRun, EveryMysqlTypeArrivesEqual) {
    struct Case {
        const char *type;
        const char *value;    // MySQL literal
        const char *expected; // the value read back from SQL Server, as text
    };
    // Each case holds a column type, its literal, and the text it is expected to read back as. A
    // null expected value means the read-back value is compared with what the source itself
    // returns.
    const Case cases[] = {
        {"tinyint", "-128", "-128"},
        {"tinyint unsigned", "255", "255"},
        {"smallint", "-32768", "-32768"},
        {"smallint unsigned", "65535", "65535"},
        {"mediumint", "-8388608", "-8388608"},
        {"mediumint unsigned", "16777215", "16777215"},
        {"int", "-2147483648", "-2147483648"},
        {"int unsigned", "4294967295", "4294967295"},
        {"bigint", "-9223372036854775808", "-9223372036854775808"},
        {"bigint unsigned", "18446744073709551615", "18446744073709551615"},
        {"decimal(38,10)", "-1234567890123456789012345678.0123456789",
         "-1234567890123456789012345678.0123456789"},
        {"double", "-1.7976931348623157e308", "-1.7976931348623157e+308"},
        {"bit(1)", "b'1'", "true"},
        {"bit(12)", "b'101010101010'", nullptr}, // binary(2): the bytes 0A AA
        {"tinyint(1)", "1", "1"},
        {"char(10)", "'Zoë'", "Zoë       "}, // SQL Server pads fixed-length text
        {"varchar(50)", "'😀 Größe 李'", "😀 Größe 李"},
        {"text", "REPEAT('é', 5000)", nullptr},
        {"longtext", "REPEAT('x', 100000)", nullptr},
        {"binary(4)", "UNHEX('00FF7F80')", nullptr},
        {"varbinary(10)", "UNHEX('DEADBEEF')", nullptr},
        {"blob", "UNHEX(REPEAT('00FF', 3000))", nullptr},
        {"enum('red','green')", "'green'", "green"},
        {"set('a','b','c')", "'a,c'", "a,c"},
        {"date", "'1000-01-01'", "1000-01-01"},
        {"datetime", "'9999-12-31 23:59:59'", "9999-12-31 23:59:59"},
        {"datetime(6)", "'2024-02-29 13:14:15.123456'", "2024-02-29 13:14:15.123456"},
        {"timestamp", "'2038-01-19 03:14:07'", "2038-01-19 03:14:07"},
        {"time", "'23:59:59'", "23:59:59"},
        {"year", "2155", "2155"},
    };
    // Column c<i> holds case i, which puts it at index i + 1 of a row, after id.
    QStringList columns, values;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        columns.append(QStringLiteral("c%1 %2 NULL").arg(i).arg(QLatin1String(cases[i].type)));
        values.append(QString::fromUtf8(cases[i].value));
    }
    // Row 2 has only its id, so every typed column must arrive as NULL.
    Source("DROP TABLE IF EXISTS e2e_types;\n"
           "CREATE TABLE e2e_types (id int PRIMARY KEY, " + columns.join(", ") +
           ") DEFAULT CHARSET=utf8mb4;\n"
           "INSERT INTO e2e_types VALUES (1, " + values.join(", ") + ");\n"
           "INSERT INTO e2e_types (id) VALUES (2);\n");
    DropDest("e2e_types");
    auto executor = Run("types.ula",
                        "[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\n"
                        "DestType=TableSet\nSourceSchema=" + m_db +
                            "\nSelectedItems=e2e_types\nDestSchema=dbo\nLoadType=Append\n"
                            "TableMaps=-1;e2e_types;To Be Created\n");
    ASSERT_EQ(executor->Results().size(), 1);
    EXPECT_EQ(executor->Results()[0].Status, "Success") << m_out.Lines.join("\n").toStdString();
    // The table was created by the run itself, so this checks the type map as well as the values.
    const QList<Row> back = Select("select * from dbo.e2e_types order by id");
    ASSERT_EQ(back.size(), 2);
    // The source's own values for the columns compared as a whole.
    TUniQuery source(m_source->Connection());
    source.SetSQL("SELECT * FROM e2e_types WHERE id = 1");
    source.Open();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QVariant v = back[0][i + 1];
        SCOPED_TRACE(cases[i].type);
        if (cases[i].expected) {
            QString text = v.toString();
            // Timestamps are formatted by hand as yyyy-MM-dd HH:mm:ss, with a fraction only when
            // there is one.
            if (v.userType() == qMetaTypeId<TSQLTimeStamp>()) {
                const auto t = v.value<TSQLTimeStamp>();
                text = QStringLiteral("%1-%2-%3 %4:%5:%6")
                           .arg(t.year, 4, 10, QLatin1Char('0'))
                           .arg(t.month, 2, 10, QLatin1Char('0'))
                           .arg(t.day, 2, 10, QLatin1Char('0'))
                           .arg(t.hour, 2, 10, QLatin1Char('0'))
                           .arg(t.minute, 2, 10, QLatin1Char('0'))
                           .arg(t.second, 2, 10, QLatin1Char('0'));
                if (t.fraction)
                    text += QStringLiteral(".%1").arg(t.fraction / 1000, 6, 10, QLatin1Char('0'));
            } else if (v.typeId() == QMetaType::QDateTime) {
                text = v.toDateTime().toString("yyyy-MM-dd HH:mm:ss");
            } else if (v.typeId() == QMetaType::QDate) {
                text = v.toDate().toString("yyyy-MM-dd");
            } else if (v.typeId() == QMetaType::QTime) {
                text = v.toTime().toString("HH:mm:ss");
            } else if (v.typeId() == QMetaType::Double) {
                // 17 significant digits are enough to print a double back exactly, as in
                // -1.7976931348623157e+308.
                text = QString::number(v.toDouble(), 'g', 17);
            }
            EXPECT_EQ(text, QString::fromUtf8(cases[i].expected)) << v.typeName();
        } else {
            // Long texts and bytes: equal to what MySQL holds.
            const QVariant s = source.Field(i + 1).Value();
            if (QByteArray(cases[i].type) == "bit(12)")
                EXPECT_EQ(v.toByteArray(), QByteArray::fromHex("0AAA"));
            else if (s.typeId() == QMetaType::QByteArray)
                EXPECT_EQ(v.toByteArray(), s.toByteArray());
            else
                EXPECT_EQ(v.toString(), s.toString());
        }
        // Row 2 must be NULL in every typed column.
        EXPECT_TRUE(back[1][i + 1].isNull());
    }
    source.Close();
}

} // namespace

namespace {

// A stop asked for from the event loop (a button in the windowed run) reaches the row loop,
// which hands pending events on now and then.
TEST_F(ConvertRun, StopArrivesThroughTheEventLoop) {
    int argc = 1;
    char name[] = "engine_convert_tests";
    char *argv[] = {name, nullptr};
    // A QCoreApplication must exist for the timer below to fire while Execute runs.
    QCoreApplication app(argc, argv);
    fillCustomers(*this, [&](const QString &s) { Source(s); });
    DropDest("e2e_customers");
    Dest(QString::fromLatin1(kCustomersTarget).replace("decimal(8,2)", "decimal(14,2)")
             .replace("nvarchar(20)", "nvarchar(40)"));
    LoadSession("timer.uld",
                "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceSchema=" +
                    m_db + "\nSourceTable=e2e_customers\nDestSchema=dbo\nDestTable=e2e_customers\n"
                           "LoadType=0\nWriteStrategy=one_by_one\n");
    TConvertSessionExecutor executor;
    executor.SetOutputer(&m_out);
    executor.SetSession(m_session.get());
    // The stop is asked for 50 ms in, from the event loop; it reaches the run only if the row loop
    // processes pending events.
    QTimer::singleShot(50, [&] { executor.Stop(); });
    EXPECT_TRUE(executor.Execute());
    const TItemResult &r = executor.Results().at(0);
    EXPECT_EQ(r.Status, "Partly");
    // Fewer than 2500 rows means the stop arrived while rows were still being read.
    EXPECT_LT(r.ConvertedRows, 2500);
    // As with the outputer's stop, every row counted is in the table.
    EXPECT_EQ(Count("e2e_customers"), r.ConvertedRows);
}

} // namespace
