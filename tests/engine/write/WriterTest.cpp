// The SQL Server writer and its executors against a server through the ODBC driver: values
// read back equal, each write mode, identity inserts, rejected rows and their accounting.
#include "TestDatabases.h"

#include "db/DBObjectFactory.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "db/uni/UniConnection.h"
#include "engine/struct/TableStruct.h"
#include "engine/write/MsSqlWriter.h"
#include "formats/dates/FormatsClassInit.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

using Row = QVector<QVariant>;

// What a converter sees of a run: rows written, rows rejected and the error texts.
struct RunResult {
    int written = 0;
    int rejected = 0;
    QStringList errors;
    QString details; // the error lines of rejected batch rows
};

class Writer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterMsSqlDBClasses();
        RegisterFormatsClasses();
    }

    void SetUp() override {
        ASSERT_TRUE(test::mssql().valid());
        m_factory = test::connectedFactory(QStringLiteral("MsSql"));
    }

    TUniConnection &conn() { return *m_factory->Connection(); }

    void Run(const QString &script) { test::runScript(conn(), script); }

    void Recreate(const QString &table, const QString &columns) {
        Run(QStringLiteral("if object_id('dbo.%1') is not null drop table dbo.%1\nGO\n"
                           "create table dbo.%1 (%2)")
                .arg(table, columns));
    }

    // A structure of dbo.table as the destination options fill it.
    std::unique_ptr<TDBTableStruct> Struct(const QString &table, const QString &mode,
                                           const QStringList &columns = {},
                                           const QString &key = QString()) {
        auto s = std::make_unique<TDBTableStruct>();
        s->SetFactory(m_factory.get());
        s->Schema = QStringLiteral("dbo");
        s->TableName = table;
        s->FillStruct();
        s->WriteMode = mode;
        s->UpdateKey = key;
        if (!columns.isEmpty())
            s->SetFieldNames(columns);
        return s;
    }

    // Drives the writer as the converter does.
    RunResult Write(TDBTableStruct &s, const QList<Row> &rows, const QString &strategy = {},
                    QString *chosen = nullptr) {
        TMsSqlWriter w;
        w.SetConnection(&conn());
        w.SetTableStruct(&s);
        w.SetRequestedStrategy(strategy);
        w.BeforeWork();
        if (chosen)
            *chosen = w.Strategy();
        RunResult r;
        auto rejected = [&](const EVelmora &e) {
            r.errors.append(e.message());
            r.details += w.ErrorText();
            const int n = w.IsBatch() ? w.FailedCount() : 1;
            r.rejected += n;
            if (w.IsBatch())
                r.written -= n;
        };
        for (const Row &row : rows) {
            try {
                w.BeginRecord();
                for (int i = 0; i < row.size(); ++i)
                    w.SetValue(i, row[i]);
            } catch (const EVelmora &e) {
                r.errors.append(e.message());
                ++r.rejected; // abandoned before Write
                continue;
            }
            try {
                ++r.written;
                w.Write();
            } catch (const EVelmora &e) {
                if (!w.IsBatch())
                    --r.written;
                rejected(e);
            }
        }
        // A flush stops at each rejected batch and goes on with the next call.
        while (w.IsBatch()) {
            try {
                w.Flush();
                break;
            } catch (const EVelmora &e) {
                rejected(e);
            }
        }
        try {
            w.AfterWork();
        } catch (const EVelmora &e) {
            ADD_FAILURE() << "AfterWork: " << e.what() << "\n" << r.errors.join("\n").toStdString();
        }
        return r;
    }

    QList<Row> Select(const QString &sql) { return test::selectRows(conn(), sql); }

    qint64 Count(const QString &table) {
        return Select(QStringLiteral("select count(*) from dbo.") + table).first()[0].toLongLong();
    }

    std::unique_ptr<TDBObjectFactory> m_factory;
};

const QStringList kStrategies = {"one_by_one", "batch_operate", "values_array", "loader"};

TEST_F(Writer, EveryKindReadsBackEqualWithEachExecutor) {
    QByteArray all256;
    for (int b = 0; b < 256; ++b)
        all256.append(char(b));
    const QString longText = QString(100000, QLatin1Char('x')) + QStringLiteral("😀é");
    // id, big, dec, flt, flag, name, memo, bytes, day, moment
    const QList<Row> rows = {
        {"1", "9007199254740993", "1234567890123456789012345678.0123456789", "0.1", "1",
         QStringLiteral("Größe 😀 𝄞"), longText, all256, "0001-01-01", "9999-12-31 23:59:59"},
        {"2", "-9223372036854775808", "-0.0000000001", "-1.5e-7", "0", QString(""), QString(""),
         QByteArray(), "9999-12-31", "1753-01-01 00:00:00"},
        {"3", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant()},
        {"4", "null", "(null)", "", "", "O'Brien; drop table x --", "a\r\nb\tc",
         QByteArray("\0", 1), "2024-02-29", "2024-02-29 13:14:15"},
    };
    for (const QString &strategy : kStrategies) {
        SCOPED_TRACE(strategy.toStdString());
        Recreate("w_kinds", "id int primary key, big bigint, dec decimal(38,10), flt float, "
                            "flag bit, name nvarchar(50), memo nvarchar(max), bytes "
                            "varbinary(max), day date, moment datetime2(7)");
        auto s = Struct("w_kinds", "Append");
        QString chosen;
        const RunResult r = Write(*s, rows, strategy, &chosen);
        EXPECT_EQ(chosen, strategy);
        EXPECT_EQ(r.rejected, 0) << (r.errors.join("\n") + r.details).left(3000).toStdString();
        const QList<Row> back = Select(
            "select id, cast(big as varchar(30)), cast(dec as varchar(50)), flt, flag, name, memo,"
            " bytes, convert(varchar(10), day, 23), convert(varchar(19), moment, 120) "
            "from dbo.w_kinds order by id");
        ASSERT_EQ(back.size(), 4);
        EXPECT_EQ(back[0][1].toString(), "9007199254740993");
        EXPECT_EQ(back[0][2].toString(), "1234567890123456789012345678.0123456789");
        EXPECT_DOUBLE_EQ(back[0][3].toDouble(), 0.1);
        EXPECT_EQ(back[0][4].toBool(), true);
        EXPECT_EQ(back[0][5].toString(), QStringLiteral("Größe 😀 𝄞"));
        EXPECT_EQ(back[0][6].toString(), longText);
        EXPECT_EQ(back[0][7].toByteArray(), all256);
        EXPECT_EQ(back[0][8].toString(), "0001-01-01");
        EXPECT_EQ(back[0][9].toString(), "9999-12-31 23:59:59");
        EXPECT_EQ(back[1][1].toString(), "-9223372036854775808");
        EXPECT_EQ(back[1][2].toString(), "-0.0000000001");
        EXPECT_EQ(back[1][5].toString(), "");
        EXPECT_FALSE(back[1][5].isNull());
        EXPECT_FALSE(back[1][6].isNull());
        EXPECT_EQ(back[1][7].toByteArray(), QByteArray());
        EXPECT_FALSE(back[1][7].isNull());
        EXPECT_EQ(back[1][9].toString(), "1753-01-01 00:00:00");
        for (int i = 1; i < 10; ++i)
            EXPECT_TRUE(back[2][i].isNull()) << i;
        for (int i = 1; i < 5; ++i)
            EXPECT_TRUE(back[3][i].isNull()) << i;
        EXPECT_EQ(back[3][5].toString(), "O'Brien; drop table x --");
        EXPECT_EQ(back[3][6].toString(), "a\r\nb\tc");
        EXPECT_EQ(back[3][7].toByteArray(), QByteArray("\0", 1));
    }
}

TEST_F(Writer, StrategyFollowsModeAndColumns) {
    Recreate("w_mode", "id int primary key, name nvarchar(20)");
    Recreate("w_blob", "id int primary key, data varbinary(max)");
    const struct {
        const char *table, *mode, *requested, *chosen;
    } cases[] = {
        {"w_mode", "Append", "", "batch_operate"},    {"w_mode", "Replace", "", "batch_operate"},
        {"w_mode", "Update", "loader", "one_by_one"}, {"w_mode", "Upsert", "", "one_by_one"},
        {"w_blob", "Append", "", "one_by_one"},       {"w_mode", "Append", "loader", "loader"}};
    for (const auto &k : cases) {
        auto s = Struct(k.table, k.mode, {}, "id");
        QString chosen;
        Write(*s, {}, k.requested, &chosen);
        EXPECT_EQ(chosen, k.chosen) << k.table << " " << k.mode;
    }
}

TEST_F(Writer, WriteModesAppendReplaceUpdateUpsert) {
    Recreate("w_modes", "id int identity(1,1) primary key, name nvarchar(20), n int");
    Run("insert into dbo.w_modes (name, n) values ('old', 1)");
    auto s = Struct("w_modes", "Replace");
    Write(*s, {{"10", "a", "1"}, {"11", "b", "2"}});
    EXPECT_EQ(Select("select id, name from dbo.w_modes order by id"),
              (QList<Row>{{10, "a"}, {11, "b"}}));

    s = Struct("w_modes", "Update", {"id", "n"}, "id");
    Write(*s, {{"11", "20"}, {"99", "30"}});
    s = Struct("w_modes", "Upsert", {"id", "name"}, "ID");
    Write(*s, {{"10", "a2"}, {"12", "c"}});
    EXPECT_EQ(Select("select id, name, n from dbo.w_modes order by id"),
              (QList<Row>{{10, "a2", 1}, {11, "b", 20}, {12, "c", QVariant()}}));

    // The literal upsert: UPDATE first, INSERT when no row changed.
    s = Struct("w_modes", "Upsert", {"id", "name"}, "id");
    QString chosen;
    EXPECT_EQ(Write(*s, {{"11", "b2"}, {"13", "O'Neil"}}, "simple_upsert", &chosen).rejected, 0);
    EXPECT_EQ(chosen, "simple_upsert");
    EXPECT_EQ(Select("select id, name from dbo.w_modes where id in (11, 13) order by id"),
              (QList<Row>{{11, "b2"}, {13, "O'Neil"}}));
    Run("delete from dbo.w_modes where id = 13");

    // The bulk load keeps written identity values as the other executors do.
    s = Struct("w_modes", "Append");
    EXPECT_EQ(Write(*s, {{"40", "bulk", "4"}}, "loader", &chosen).rejected, 0);
    EXPECT_EQ(chosen, "loader");
    EXPECT_EQ(Select("select id from dbo.w_modes where name = 'bulk'"), QList<Row>{{40}});
    Run("delete from dbo.w_modes where id = 40");

    // Identity not written: no identity insert, the server numbers the rows.
    s = Struct("w_modes", "Append", {"name"});
    Write(*s, {{"d"}});
    EXPECT_EQ(Count("w_modes"), 4);
    // Identity insert is off again after a run that wrote identity values.
    EXPECT_THROW(Run("insert into dbo.w_modes (id, name) values (50, 'x')"), EVelmora);
}

// SQL Server refuses to truncate a table a foreign key refers to; replacing deletes instead.
TEST_F(Writer, ReplaceDeletesWhereAForeignKeyForbidsTruncate) {
    Run("if object_id('dbo.w_ref_child') is not null drop table dbo.w_ref_child");
    Recreate("w_ref", "id int primary key, name nvarchar(20)");
    Run("insert into dbo.w_ref values (1, 'old')");
    Run("create table dbo.w_ref_child (pid int references dbo.w_ref (id))");
    EXPECT_THROW(Run("truncate table dbo.w_ref"), EVelmora);
    auto s = Struct("w_ref", "Replace");
    EXPECT_EQ(Write(*s, {{"2", "new"}}).rejected, 0);
    EXPECT_EQ(Select("select id, name from dbo.w_ref"), (QList<Row>{{2, "new"}}));
    Run("drop table dbo.w_ref_child");
}

TEST_F(Writer, RejectedBatchRowsAreTheOnlyRowsLost) {
    Recreate("w_batch", "id int primary key, name nvarchar(5) not null");
    QList<Row> rows;
    for (int i = 1; i <= 2500; ++i)
        rows.append({QString::number(i), QStringLiteral("r%1").arg(i % 1000)});
    rows[1004][0] = "1";        // run row 1005: duplicate key
    rows[1016][1] = "toolong";  // run row 1017: longer than the column, never cut
    rows[2400][1] = QVariant(); // run row 2401: NULL into NOT NULL
    auto s = Struct("w_batch", "Append");
    QString chosen;
    const RunResult r = Write(*s, rows, {}, &chosen);
    EXPECT_EQ(chosen, "batch_operate");
    EXPECT_EQ(r.rejected, 3);
    ASSERT_EQ(r.errors.size(), 2);
    EXPECT_EQ(r.errors[0], "Write error at index:  1005 1017");
    EXPECT_EQ(r.errors[1], "Write error at index:  2401");
    EXPECT_EQ(Count("w_batch"), 2497);
    EXPECT_EQ(Select("select count(*) from dbo.w_batch where len(name) > 4").first()[0], 0);
}

// Bulk loads of 2000 rows: a rejected load is written again row by row, a row that must go
// alone is written after the rows before it (the first load is still on its way then, so its
// rejection is reported with that row's), and the last load is sent by the flush.
TEST_F(Writer, RejectedLoadRowsAreTheOnlyRowsLost) {
    Recreate("w_load", "id int primary key, name nvarchar(5) not null");
    QList<Row> rows;
    for (int i = 1; i <= 5000; ++i)
        rows.append({QString::number(i), QStringLiteral("r%1").arg(i % 1000)});
    rows[1004][0] = "1";        // first load: duplicate key
    rows[2016][1] = "toolong";  // goes alone, after the rows of the second load before it
    rows[4400][1] = QVariant(); // last load: NULL into NOT NULL
    auto s = Struct("w_load", "Append");
    const RunResult r = Write(*s, rows, "loader");
    EXPECT_EQ(r.rejected, 3);
    EXPECT_EQ(r.errors,
              (QStringList{"Write error at index:  1005 2017", "Write error at index:  4401"}));
    EXPECT_EQ(Count("w_load"), 4997);
    EXPECT_EQ(Select("select count(*) from dbo.w_load where id in (1005, 2017, 4401)").first()[0],
              0);
}

// A number outside its column's range is a rejected row on every path; the bulk copy sends
// such a row alone, since the driver gives up the connection on it in the middle of a load.
TEST_F(Writer, NumbersOutOfTheirColumnsRangeAreRejectedRows) {
    for (const QString &strategy : kStrategies) {
        SCOPED_TRACE(strategy.toStdString());
        Recreate("w_range", "id int primary key, t tinyint null, s smallint null, i int null, "
                            "d decimal(5,2) null, b bigint null");
        QList<Row> rows;
        for (int k = 1; k <= 40; ++k)
            rows.append({k, k % 200, -k, k * 1000, QStringLiteral("%1.25").arg(k), qlonglong(k)});
        rows[2][1] = -5;
        rows[6][1] = 256;
        rows[10][2] = 40000;
        rows[14][3] = qlonglong(3000000000);
        rows[18][4] = QStringLiteral("1000.5");
        rows[22][4] = QStringLiteral("-123456");
        rows[26][5] = QStringLiteral("9223372036854775808");
        auto s = Struct("w_range", "Append");
        const RunResult r = Write(*s, rows, strategy);
        EXPECT_EQ(r.rejected, 7) << r.errors.join("\n").toStdString();
        EXPECT_EQ(Count("w_range"), 33);
        EXPECT_EQ(Select("select count(*) from dbo.w_range where id in (3, 7, 11, 15, 19, 23, 27)")
                      .first()[0],
                  0);
    }
}

// One batch of 12 columns goes out in several multi-row statements on one statement handle:
// each row keeps its own values though a marker changes between NULL, short and long text.
TEST_F(Writer, EveryStatementOfABatchCarriesItsOwnRows) {
    QString columns = "id int primary key, t nvarchar(max) null, n bigint null, f float null";
    for (int c = 1; c <= 8; ++c)
        columns += QStringLiteral(", c%1 int null").arg(c);
    Recreate("w_chunks", columns);
    QList<Row> rows;
    QStringList expected;
    for (int i = 1; i <= 400; ++i) {
        const QVariant t = i % 3 == 0   ? QVariant()
                           : i % 3 == 1 ? QVariant(QString(4000 + i, QLatin1Char('a')))
                                        : QVariant(QStringLiteral("s%1").arg(i));
        const QVariant n = i % 2 ? QVariant() : QVariant(QString::number(qint64(i) * 1000003));
        const QVariant f = i % 5 ? QVariant(QString::number(i / 4.0)) : QVariant();
        Row row{QString::number(i), t, n, f};
        for (int c = 1; c <= 8; ++c)
            row.append((i + c) % 7 ? QVariant(QString::number(i * c)) : QVariant());
        rows.append(row);
        QStringList cells{QString::number(i),
                          t.isNull() ? QString() : QString::number(t.toString().size())};
        for (int k = 2; k < row.size(); ++k)
            cells.append(row[k].toString());
        expected.append(cells.join('|'));
    }
    auto s = Struct("w_chunks", "Append");
    EXPECT_EQ(Write(*s, rows, "batch_operate").rejected, 0);
    QStringList got;
    for (const Row &r : Select("select id, len(t), n, f, c1, c2, c3, c4, c5, c6, c7, c8 "
                               "from dbo.w_chunks order by id")) {
        QStringList cells;
        for (const QVariant &v : r)
            cells.append(v.toString());
        got.append(cells.join('|'));
    }
    EXPECT_EQ(got, expected);
}

TEST_F(Writer, NullStaysNullWhereTheColumnHasADefault) {
    for (const QString &strategy : kStrategies) {
        Recreate("w_default", "id int primary key, v int null default 7, s nvarchar(5) "
                              "default 'x'");
        auto s = Struct("w_default", "Append");
        EXPECT_EQ(Write(*s, {{"1", QVariant(), QVariant()}}, strategy).rejected, 0);
        EXPECT_EQ(Select("select v, s from dbo.w_default"), (QList<Row>{{QVariant(), QVariant()}}))
            << strategy.toStdString();
    }
}

// A retried row is stored as its batch would have stored it: the batch binds "1900-01-01" as a
// date, so its literal retry must not turn it into NULL.
TEST_F(Writer, RetriedRowsAreStoredAsTheirBatchWouldStoreThem) {
    Recreate("w_retry", "id int primary key, d date");
    auto s = Struct("w_retry", "Append");
    const RunResult r = Write(*s, {{"1", "1900-01-01"}, {"1", "2020-01-01"}}, "batch_operate");
    EXPECT_EQ(r.rejected, 1);
    EXPECT_EQ(Select("select convert(varchar(10), d, 23) from dbo.w_retry"),
              QList<Row>{{"1900-01-01"}});
}

TEST_F(Writer, OverlongValueIsRejectedByEveryExecutor) {
    for (const QString &strategy : kStrategies) {
        Recreate("w_long", "id int, name nvarchar(3), code varbinary(2)");
        auto s = Struct("w_long", "Append");
        const RunResult r = Write(*s,
                                  {{"1", "abc", QByteArray("\1\2", 2)},
                                   {"2", "abcd", QVariant()},
                                   {"3", "x", QByteArray("\1\2\3", 3)}},
                                  strategy);
        EXPECT_EQ(r.rejected, 2) << strategy.toStdString();
        EXPECT_EQ(Select("select id from dbo.w_long"), QList<Row>{{1}}) << strategy.toStdString();
    }
}

TEST_F(Writer, RowByRowLosesNoRowWhenTheServerRollsBackItsTransaction) {
    // An out-of-range datetime makes the server end the batch and roll back the open
    // transaction; the rows written since the last commit must be written again.
    Recreate("w_tx", "id int primary key, moment datetime");
    QList<Row> rows;
    for (int i = 1; i <= 150; ++i)
        rows.append({QString::number(i), i == 130 ? "1600-01-01" : "2020-05-06 07:08:09"});
    auto s = Struct("w_tx", "Append");
    const RunResult r = Write(*s, rows, "one_by_one");
    EXPECT_EQ(r.rejected, 1) << r.errors.join("\n").toStdString();
    EXPECT_EQ(r.written, 149);
    EXPECT_EQ(Count("w_tx"), 149);
}

TEST_F(Writer, DestinationChecks) {
    Recreate("w_rv", "id int, rv rowversion");
    auto s = Struct("w_rv", "Append");
    try {
        Write(*s, {{"1", QVariant()}});
        FAIL();
    } catch (const EVelmora &e) {
        EXPECT_EQ(e.message(), "Cannot insert an explicit value into a timestamp column.");
    }
    s = Struct("w_rv", "Append", {"id"}); // the unwritten row version is filled by the server
    EXPECT_EQ(Write(*s, {{"1"}}).rejected, 0);

    s = Struct("w_rv", "Append");
    s->FieldNames.clear();
    try {
        Write(*s, {});
        FAIL();
    } catch (const EVelmora &e) {
        EXPECT_EQ(e.message(), "FieldNames is not init.");
    }
}

} // namespace

namespace {

// The MySQL writer shares the strategy rule; rows written into MariaDB read back equal.
TEST(MysqlWriter, WritesRowsIntoMariaDB) {
    RegisterMysqlDBClasses();
    RegisterFormatsClasses();
    auto factory = test::connectedFactory(QStringLiteral("Mysql"));
    TUniConnection &c = *factory->Connection();
    test::runScript(c, "DROP TABLE IF EXISTS w_my;\n"
                       "CREATE TABLE w_my (id int primary key, name varchar(20), amount "
                       "decimal(12,2), at datetime, data blob) DEFAULT CHARSET=utf8mb4;\n");
    for (const QString &strategy :
         {QStringLiteral("batch_operate"), QStringLiteral("one_by_one")}) {
        SCOPED_TRACE(strategy.toStdString());
        TDBTableStruct s;
        s.SetFactory(factory.get());
        s.Schema = test::mysql().database;
        s.TableName = QStringLiteral("w_my");
        s.FillStruct();
        s.WriteMode = QStringLiteral("Replace");
        TMysqlWriter w;
        w.SetConnection(&c);
        w.SetTableStruct(&s);
        w.SetRequestedStrategy(strategy);
        w.BeforeWork();
        const QList<Row> rows = {
            {"1", QStringLiteral("Größe 😀"), "12.50", "2024-02-29 13:14:15",
             QByteArray("\0\xff", 2)},
            {"2", QVariant(), QVariant(), QVariant(), QVariant()},
            {"3", "O'Brien \\ x", "-0.01", "1000-01-01 00:00:00", QByteArray()}};
        for (const Row &row : rows) {
            w.BeginRecord();
            for (int i = 0; i < row.size(); ++i)
                w.SetValue(i, row[i]);
            w.Write();
        }
        if (w.IsBatch())
            w.Flush();
        w.AfterWork();
        EXPECT_EQ(w.Strategy(), strategy);
        const QList<Row> back = test::selectRows(
            c, "SELECT id, name, CAST(amount AS CHAR), CAST(at AS CHAR), HEX(data) FROM w_my "
               "ORDER BY id");
        ASSERT_EQ(back.size(), 3);
        EXPECT_EQ(back[0][1].toString(), QStringLiteral("Größe 😀"));
        EXPECT_EQ(back[0][2].toString(), "12.50");
        EXPECT_EQ(back[0][3].toString(), "2024-02-29 13:14:15");
        EXPECT_EQ(back[0][4].toString(), "00FF");
        for (int i = 1; i < 5; ++i)
            EXPECT_TRUE(back[1][i].isNull()) << i;
        EXPECT_EQ(back[2][1].toString(), "O'Brien \\ x");
        EXPECT_EQ(back[2][2].toString(), "-0.01");
        EXPECT_EQ(back[2][4].toString(), "");
    }
}

} // namespace
