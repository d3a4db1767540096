// The SQL Server provider against a server: the stand-in started by the test support, or a real
// SQL Server named by VELMORA_MSSQL_*.
#include "TestServers.h"

#include "db/mssql/MsSqlDBClassInit.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniLoader.h"
#include "db/uni/UniMetaData.h"
#include "db/uni/UniQuery.h"
#include "db/uni/UniScript.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The first column of the first row of a query, as an integer.
int scalarInt(TUniConnection &connection, const QString &sql) {
    // Open is expected to leave the query on its first row; callers use this only with queries
    // that return one row, such as count(*) and @@trancount.
    TUniQuery q(&connection);
    q.SetSQL(sql);
    q.Open();
    return q.Field(0).AsInteger();
}

class MsSqlProvider : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterMsSqlDBClasses(); }

    void SetUp() override {
        const test::ServerAddress a = test::mssql();
        ASSERT_TRUE(a.valid()) << "no SQL Server address (servers fixture not running?)";
        Configure(m_conn, a.password);
        try {
            m_conn.Connect();
        } catch (const EVelmora &e) {
            FAIL() << "connect: " << e.what();
        }
    }

    // Configure is static and takes the password separately, so tests can build a second session
    // or a connection with a wrong password from the same address.
    static void Configure(TUniConnection &c, const QString &password) {
        const test::ServerAddress a = test::mssql();
        c.SetProviderName(QStringLiteral("SQL Server"));
        c.SetServer(a.host);
        c.SetPort(a.port);
        c.SetUsername(a.user);
        c.SetPassword(password);
        c.SetDatabase(a.database);
        c.SpecificOptions().insert(QStringLiteral("Authentication"), QStringLiteral("auServer"));
    }

    // Execute is used rather than Open, for statements that return no rows.
    void Exec(const QString &sql) {
        TUniQuery q(&m_conn);
        q.SetSQL(sql);
        q.Execute();
    }

    // A fresh table of this name.
    void Recreate(const QString &table, const QString &columns) {
        // Only a failed drop is ignored; a failed create still throws and ends the test.
        try {
            Exec(QStringLiteral("drop table ") + table);
        } catch (const EUniError &) {
            // not there yet
        }
        Exec(QStringLiteral("create table %1 (%2)").arg(table, columns));
    }

    qint64 Count(const QString &table) {
        TUniQuery q(&m_conn);
        q.SetSQL(QStringLiteral("select count(*) from ") + table);
        q.Open();
        return q.Field(0).AsLargeInt();
    }

    TUniConnection m_conn;
};

TEST_F(MsSqlProvider, ConnectsAndReportsServerMessages) {
    EXPECT_TRUE(m_conn.Connected());
    EXPECT_TRUE(m_conn.ServerVersionFull().contains(QLatin1String("Microsoft SQL Server")));
    EXPECT_EQ(m_conn.Database().toLower(), test::mssql().database.toLower());

    TUniConnection bad;
    // The wrong password holds ";" and "}", which separate and brace values in ODBC-style
    // connection strings, so the test needs a login failure rather than a parse error, and an
    // error text that does not echo the password.
    Configure(bad, QStringLiteral("wrong;password}"));
    try {
        bad.Connect();
        FAIL() << "a wrong password connected";
    } catch (const EUniError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("Login failed"))) << e.what();
        EXPECT_FALSE(e.message().contains(QLatin1String("wrong;password")));
        // 18456 is SQL Server's error number for a failed login.
        EXPECT_EQ(e.ErrorCode(), 18456);
    }
    EXPECT_FALSE(bad.Connected());
    // On a connection that never connected, asking for the server version throws rather than
    // giving empty text.
    EXPECT_THROW(bad.ServerVersionFull(), EUniError);
}

TEST_F(MsSqlProvider, WindowsAuthenticationNeverFallsBackToOtherCredentials) {
    TUniConnection c;
    Configure(c, test::mssql().password); // a working password that must not be sent
    c.SpecificOptions().insert(QStringLiteral("Authentication"), QStringLiteral("auWindows"));
    try {
        // Both outcomes pass: where integrated login works, the session must belong to someone
        // other than the SQL login; otherwise the error branch applies.
        c.Connect();
        // Only possible where integrated login works for real; then it is not the SQL login.
        TUniQuery q(&c);
        q.SetSQL(QStringLiteral("select SUSER_SNAME()"));
        q.Open();
        EXPECT_NE(q.Field(0).AsString(), test::mssql().user);
    } catch (const EUniError &e) {
        // The error begins with "Windows Authentication" and the connection stays down, so no
        // second attempt was made with the SQL login's password.
        EXPECT_TRUE(e.message().startsWith(QLatin1String("Windows Authentication"))) << e.what();
        EXPECT_FALSE(c.Connected());
    }
}

TEST_F(MsSqlProvider, ServerErrorsCarryNumberAndState) {
    try {
        Exec(QStringLiteral("select * from no_such_table_x"));
        FAIL();
    } catch (const EUniError &e) {
        // The message is the server's own text with no prefix, while its number 208 and SQLSTATE
        // 42S02 come as separate fields.
        EXPECT_EQ(e.message(), QStringLiteral("Invalid object name 'no_such_table_x'."));
        EXPECT_EQ(e.ErrorCode(), 208);
        EXPECT_EQ(e.SqlState(), QStringLiteral("42S02"));
    }
}

// One column per type: its declaration, the kind it reads as, and a value that must come back
// unchanged when bound as a parameter.
struct TypeCase {
    const char *decl;
    TFieldType kind;
    QVariant value;
};

// The fields go in order year, month, day, hour, minute, second, nanoseconds; 999999900 ns is
// 0.9999999 s, the finest value that datetime2(7) keeps in its 100 ns steps.
QVariant stamp(int y, int mo, int d, int h, int mi, int s, int ns) {
    return QVariant::fromValue(TSQLTimeStamp{y, mo, d, h, mi, s, ns});
}

TEST_F(MsSqlProvider, TypesRoundTripThroughParameters) {
    // The offset is -5 hours and -30 minutes, and the fraction 123456700 ns fits seven digits, so
    // it can come back unchanged.
    TSQLTimeStampOffset offset{{2024, 2, 29, 23, 59, 58, 123456700}, -5, -30};
    // The blob is 100000 bytes, each byte set to i*7 cut to a char, large enough to go past any
    // short binary path.
    QByteArray blob(100000, '\0');
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char(i * 7);
    // 5000 copies of one non-ASCII character plus "end" make 5003 characters, more than the 4000
    // an nvarchar(n) column allows, so the text goes through the max path.
    const QString longText = QString(5000, QChar(0x0416)) + QStringLiteral("end");
    // The values sit at edges: 9007199254740993 is 2^53+1, which a double cannot hold, so it must
    // travel as an integer; decimals are given as text to avoid float rounding; the datetime uses
    // .997, a value datetime can store in its 1/300 s steps; and nchar(4) is pre-padded to four
    // characters so the padded readback matches.
    const std::vector<TypeCase> cases = {
        {"int", ftInteger, -2147483647},
        {"bigint", ftLargeint, qlonglong(9007199254740993LL)},
        {"smallint", ftSmallint, -32768},
        {"tinyint", ftByte, 255},
        {"bit", ftBoolean, true},
        {"float", ftFloat, 1.0 / 3.0},
        {"decimal(10,2)", ftBCD, QStringLiteral("-12345678.90")},
        {"decimal(38,10)", ftFMTBcd, QStringLiteral("1234567890123456789012345678.0123456789")},
        {"nvarchar(50)", ftWideString, QStringLiteral("Ωμέγα Жук 漢字 😀 ł")},
        {"nvarchar(max)", ftWideMemo, longText},
        {"varchar(20)", ftString, QStringLiteral("plain")},
        {"nchar(4)", ftFixedWideChar, QStringLiteral("ab  ")},
        {"varbinary(16)", ftVarBytes, QByteArray("\x00\x01\xff", 3)},
        {"varbinary(max)", ftBlob, blob},
        {"date", ftDate, QDate(1, 1, 1)},
        {"datetime", ftDateTime, QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 997), Qt::UTC)},
        {"datetime2(7)", ftTimeStamp, stamp(9999, 12, 31, 23, 59, 59, 999999900)},
        {"datetime2(3)", ftTimeStamp, stamp(1, 1, 1, 0, 0, 0, 5000000)},
        {"datetimeoffset(7)", ftTimeStampOffset, QVariant::fromValue(offset)},
        {"time(3)", ftTime, QTime(13, 14, 15, 16)},
        {"uniqueidentifier", ftGuid, QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")},
    };
    QStringList cols, names;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Case i becomes column c<i> with its declared type, all nullable so the second row can
        // hold nulls; case 0 gives "c0 int null".
        cols << QStringLiteral("c%1 %2 null").arg(i).arg(QLatin1String(cases[i].decl));
        names << QStringLiteral("c%1").arg(i);
    }
    Recreate(QStringLiteral("mt_types"), QStringLiteral("id int not null, ") + cols.join(", "));

    TUniQuery ins(&m_conn);
    // names.join(", :") after a leading ":" gives ":c0, :c1, …", so parameter i lines up with
    // Param(i) by position.
    ins.SetSQL(QStringLiteral("insert into mt_types (id, %1) values (1, :%2)")
                   .arg(names.join(", "), names.join(", :")));
    for (size_t i = 0; i < cases.size(); ++i) {
        // The data type is set before the value, so each parameter is sent as the kind under test
        // and not as one guessed from the QVariant.
        ins.Param(int(i)).SetDataType(cases[i].kind);
        ins.Param(int(i)).SetValue(cases[i].value);
    }
    ins.Execute();
    EXPECT_EQ(ins.RowsAffected(), 1);
    // A row of nulls, typed by the column kinds.
    for (size_t i = 0; i < cases.size(); ++i)
        ins.Param(int(i)).Clear();
    ins.SetSQL(QStringLiteral("insert into mt_types (id, %1) values (2, :%2)")
                   .arg(names.join(", "), names.join(", :")));
    ins.Execute();

    TUniQuery q(&m_conn);
    q.SetSQL(QStringLiteral("select %1 from mt_types order by id").arg(names.join(", ")));
    q.Open();
    ASSERT_FALSE(q.Eof());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].decl);
        // Types are compared through FieldTypeName, so a failure prints readable names; the value
        // text is cut to 80 characters so that the blob and the long text do not flood the output.
        EXPECT_EQ(FieldTypeName(q.Field(int(i)).DataType()), FieldTypeName(cases[i].kind));
        EXPECT_EQ(q.Field(int(i)).Value(), cases[i].value)
            << q.Field(int(i)).AsString().left(80).toStdString();
    }
    q.Next();
    ASSERT_FALSE(q.Eof());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(q.Field(int(i)).IsNull()) << cases[i].decl;
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_F(MsSqlProvider, UnicodeTextSurvivesLiteralsAndParameters) {
    const QString text = QStringLiteral("Ωλ Ж 漢字 😀 ł ő ű");
    Recreate(QStringLiteral("mt_unicode"), QStringLiteral("id int, s nvarchar(40)"));
    // The literal has the N prefix so the server reads it as Unicode; the text holds no quote, so
    // splicing it in with arg leaves the statement intact.
    Exec(QStringLiteral("insert into mt_unicode values (1, N'%1')").arg(text));
    TUniQuery q(&m_conn);
    q.SetSQL(QStringLiteral("insert into mt_unicode values (2, :s)"));
    q.ParamByName(QStringLiteral("s")).SetValue(text);
    q.Execute();
    // Both rows match the same parameter only if the literal and the bound value were stored
    // identically, which is what rows == 2 checks.
    q.SetSQL(QStringLiteral("select s from mt_unicode where s = :s order by id"));
    q.ParamByName(QStringLiteral("s")).SetValue(text);
    q.Open();
    int rows = 0;
    for (; !q.Eof(); q.Next(), ++rows)
        EXPECT_EQ(q.Field(0).AsString(), text);
    EXPECT_EQ(rows, 2);
}

TEST_F(MsSqlProvider, RepeatedParameterNamesShareOneValue) {
    TUniQuery q(&m_conn);
    // :a appears twice and :A differs only in case, while ':a' sits inside a string literal; x=21
    // and z=40 show that :A is the same parameter as :a, and lit shows the literal is left alone.
    q.SetSQL(QStringLiteral("select :a + 1 as x, ':a' as lit, :b as y, :A * 2 as z"));
    q.ParamByName(QStringLiteral("a")).SetValue(20);
    // The value contains a quote and comes back intact, so it is bound and not spliced into the
    // text.
    q.ParamByName(QStringLiteral("b")).SetValue(QStringLiteral("it's"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("x")).AsInteger(), 21);
    EXPECT_EQ(q.FieldByName(QStringLiteral("lit")).AsString(), QStringLiteral(":a"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("y")).AsString(), QStringLiteral("it's"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("z")).AsInteger(), 40);
}

TEST_F(MsSqlProvider, ArrayExecutionWritesAllBatches) {
    Recreate(QStringLiteral("mt_array"),
             QStringLiteral("id int not null primary key, name nvarchar(30) not null"));
    TUniQuery q(&m_conn);
    q.SetSQL(QStringLiteral("insert into mt_array (id, name) values (:id, :name)"));
    // The array length is set again for each of the 10 batches, ids run from batch*1000 upward,
    // and RowsAffected counts all 1000 value sets of one Execute.
    for (int batch = 0; batch < 10; ++batch) {
        q.ParamByName(QStringLiteral("id")).SetArrayLength(1000);
        q.ParamByName(QStringLiteral("name")).SetArrayLength(1000);
        for (int i = 0; i < 1000; ++i) {
            q.ParamByName(QStringLiteral("id")).SetValue(batch * 1000 + i, i);
            q.ParamByName(QStringLiteral("name")).SetValue(QStringLiteral("n%1 ż").arg(i), i);
        }
        q.Execute(1000);
        EXPECT_EQ(q.RowsAffected(), 1000);
    }
    EXPECT_EQ(Count(QStringLiteral("mt_array")), 10000);
    // Once the batches are done, no transaction is left open for the caller.
    EXPECT_FALSE(m_conn.InTransaction());
}

// A rejected value set leaves none of its batch written, for an INSERT (sent as multi-row
// statements) and for any other statement (run per set), inside or outside a transaction.
TEST_F(MsSqlProvider, ArrayExecutionIsAllOrNothing) {
    Recreate(QStringLiteral("mt_atomic"),
             QStringLiteral("id int not null primary key, name nvarchar(30) not null"));
    Exec(QStringLiteral("insert into mt_atomic values (1, N'keep')"));
    // One value set breaks NOT NULL (515), or carries text where a number belongs (245).
    auto run = [&](const QString &sql, int bad, bool badNumber = false) {
        TUniQuery q(&m_conn);
        q.SetSQL(sql);
        TParam &id = q.ParamByName(QStringLiteral("id"));
        TParam &name = q.ParamByName(QStringLiteral("name"));
        id.SetArrayLength(1500);
        name.SetArrayLength(1500);
        for (int i = 0; i < 1500; ++i) {
            id.SetValue(100 + i, i);
            name.SetValue(QStringLiteral("r%1").arg(i), i);
        }
        if (badNumber)
            id.SetValue(QStringLiteral("12x"), bad);
        else
            name.Clear(bad);
        q.Execute(1500);
    };
    const QString insert = QStringLiteral("insert into mt_atomic (id, name) values (:id, :name)");
    const QString perSet = QStringLiteral(
        "if not exists (select 1 from mt_atomic where id = :id) insert into mt_atomic (id, name) "
        "values (:id, :name)");
    // Two statements times two positions times two kinds of error make 8 runs, each of which must
    // leave only the 'keep' row and no open transaction.
    for (const QString &sql : {insert, perSet}) {
        for (int bad : {0, 1499}) {
            for (bool badNumber : {false, true}) {
                SCOPED_TRACE(sql.toStdString() + " row " + std::to_string(bad) +
                             (badNumber ? " number" : " null"));
                try {
                    run(sql, bad, badNumber);
                    FAIL() << "a rejected value set was accepted";
                } catch (const EUniError &e) {
                    EXPECT_EQ(e.ErrorCode(), badNumber ? 245 : 515) << e.what();
                }
                EXPECT_EQ(Count(QStringLiteral("mt_atomic")), 1);
                EXPECT_FALSE(m_conn.InTransaction());
            }
        }
    }
    // Inside the caller's transaction only the failed array is undone.
    m_conn.StartTransaction();
    // Row 2 belongs to the caller's transaction; the array failing at set 700 must not undo it,
    // and the transaction must still be open, so the commit leaves 2 rows.
    Exec(QStringLiteral("insert into mt_atomic values (2, N'mine')"));
    EXPECT_THROW(run(insert, 700), EUniError);
    EXPECT_TRUE(m_conn.InTransaction());
    m_conn.Commit();
    EXPECT_EQ(Count(QStringLiteral("mt_atomic")), 2);
    // Row 2 is deleted so that the next case starts from the single 'keep' row again.
    Exec(QStringLiteral("delete from mt_atomic where id = 2"));
    // A failed conversion makes the server roll back the whole transaction: the error says so
    // and the caller's COMMIT fails instead of reporting its lost rows as written.
    m_conn.StartTransaction();
    Exec(QStringLiteral("insert into mt_atomic values (2, N'mine')"));
    try {
        run(insert, 700, true);
        FAIL();
    } catch (const EUniError &e) {
        EXPECT_EQ(e.ErrorCode(), 245);
        // The server may or may not abort the whole transaction on a conversion error; when its
        // text says it did, COMMIT must throw and only row 1 remains, otherwise the caller's row 2
        // is kept.
        if (e.message().endsWith(QLatin1String("The server rolled back the transaction."))) {
            EXPECT_THROW(m_conn.Commit(), EUniError);
            EXPECT_EQ(Count(QStringLiteral("mt_atomic")), 1);
        } else {
            m_conn.Commit();
            EXPECT_EQ(Count(QStringLiteral("mt_atomic")), 2);
        }
    }
    // In both branches the caller's transaction has ended, whether by the failed commit or by the
    // successful one.
    EXPECT_FALSE(m_conn.InTransaction());
}

TEST_F(MsSqlProvider, TransactionsCommitAndRollBack) {
    Recreate(QStringLiteral("mt_tx"), QStringLiteral("id int"));
    m_conn.StartTransaction();
    EXPECT_TRUE(m_conn.InTransaction());
    EXPECT_EQ(m_conn.TransactionCount(), 1);
    Exec(QStringLiteral("insert into mt_tx values (1)"));
    m_conn.Rollback();
    EXPECT_FALSE(m_conn.InTransaction());
    EXPECT_EQ(Count(QStringLiteral("mt_tx")), 0);

    m_conn.StartTransaction();
    Exec(QStringLiteral("insert into mt_tx values (2)"));
    m_conn.Commit();
    // Row 1 was rolled back, row 2 was committed, and row 3 runs in autocommit once Commit has
    // ended the transaction.
    Exec(QStringLiteral("insert into mt_tx values (3)")); // autocommit again
    TUniConnection other;
    Configure(other, test::mssql().password);
    other.Connect();
    // A separate session counts only committed rows, so the 2 here (rows 2 and 3) shows that row 3
    // was not left in an open transaction.
    EXPECT_EQ(scalarInt(other, QStringLiteral("select count(*) from mt_tx")), 2);
}

// Array batches and bulk loads commit their own transaction and begin the next one in the same
// round trip. That one only ever holds the next batch: any other statement, a caller's
// transaction and the end of the connection find the server as if it had never been begun.
TEST_F(MsSqlProvider, OwnTransactionsOfBatchesEndCleanly) {
    Recreate(QStringLiteral("mt_held"), QStringLiteral("id int not null primary key"));
    TUniConnection other;
    Configure(other, test::mssql().password);
    other.Connect();
    // Counts go through the second session, so they include only committed rows.
    auto countElsewhere = [&] {
        return scalarInt(other, QStringLiteral("select count(*) from mt_held"));
    };
    auto batch = [&](int first) {
        TUniQuery q(&m_conn);
        q.SetSQL(QStringLiteral("insert into mt_held (id) values (:id)"));
        q.ParamByName(QStringLiteral("id")).SetArrayLength(3);
        for (int i = 0; i < 3; ++i)
            q.ParamByName(QStringLiteral("id")).SetValue(first + i, i);
        q.Execute(3);
    };
    auto load = [&](int first) {
        TUniLoader loader(&m_conn);
        loader.SetTableName(QStringLiteral("mt_held"));
        for (int i = 0; i < 3; ++i)
            loader.PutRow({first + i});
        loader.Finish();
    };
    // @@trancount on this connection shows whether the server holds a transaction open, including
    // the one begun ahead for a next batch.
    auto trancount = [&] { return scalarInt(m_conn, QStringLiteral("select @@trancount")); };

    batch(0);
    load(10);
    batch(20);
    // Three runs of 3 rows each give 9, and all of them are visible to the other session.
    EXPECT_EQ(countElsewhere(), 9); // each batch committed as it ended
    EXPECT_FALSE(m_conn.InTransaction());
    EXPECT_EQ(trancount(), 0);
    Exec(QStringLiteral("insert into mt_held values (30)")); // autocommit, as ever
    EXPECT_EQ(countElsewhere(), 10);

    // A caller's transaction after a batch is its own: its rollback leaves the batch written.
    load(40);
    m_conn.StartTransaction();
    Exec(QStringLiteral("insert into mt_held values (50)"));
    // The rollback removes only row 50; 13 is the earlier 10 plus the 3 from load(40).
    m_conn.Rollback();
    EXPECT_EQ(trancount(), 0);
    EXPECT_EQ(countElsewhere(), 13);

    // A rejected batch after a committed one undoes only itself.
    batch(60);
    // batch(61) collides with id 61 written by batch(60), so the whole batch fails, and 16 = 13 +
    // 3 from batch(60) alone.
    EXPECT_THROW(batch(61), EUniError);
    EXPECT_EQ(trancount(), 0);
    EXPECT_EQ(countElsewhere(), 16);

    batch(70);
    // batch(70) is visible after the disconnect, giving 19, so the transaction begun ahead held
    // nothing to lose.
    m_conn.Disconnect();
    EXPECT_EQ(countElsewhere(), 19);
}

TEST_F(MsSqlProvider, ScriptStopsAtFirstFailingStatement) {
    Recreate(QStringLiteral("mt_script"), QStringLiteral("id int"));
    TUniScript script(&m_conn);
    // The first two statements share a batch before GO; the first runs, the second fails, and the
    // batch after GO never runs, so only id 1 is left.
    script.SetSQL(QStringLiteral("insert into mt_script values (1);\n"
                                 "insert into mt_script_missing values (2);\n"
                                 "GO\n"
                                 "insert into mt_script values (3)\n"));
    try {
        script.Execute();
        FAIL();
    } catch (const EUniError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid object name 'mt_script_missing'."));
    }
    TUniQuery q(&m_conn);
    q.SetSQL(QStringLiteral("select id from mt_script"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(0).AsInteger(), 1);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// Reading streams in round trips of FetchRows, and a statement run while a result is still
// open reads nothing wrong from either.
TEST_F(MsSqlProvider, ResultsStreamAndSurviveAnotherStatement) {
    Recreate(QStringLiteral("mt_stream"), QStringLiteral("id int not null primary key"));
    TUniQuery ins(&m_conn);
    ins.SetSQL(QStringLiteral("insert into mt_stream (id) values (:id)"));
    ins.ParamByName(QStringLiteral("id")).SetArrayLength(3000);
    for (int i = 0; i < 3000; ++i)
        ins.ParamByName(QStringLiteral("id")).SetValue(i, i);
    ins.Execute(3000);

    TUniQuery reader(&m_conn);
    // With 50 rows per round trip, the first 100 rows take two fetches, and the result is still
    // open when Count runs on the same connection.
    reader.SetFetchRows(50);
    reader.SetSQL(QStringLiteral("select id from mt_stream order by id"));
    reader.Open();
    int expected = 0;
    // The loop stops with the reader on row 100, so the second loop carries on from there up to
    // 2999.
    for (; !reader.Eof() && expected < 100; reader.Next(), ++expected)
        ASSERT_EQ(reader.Field(0).AsInteger(), expected);
    EXPECT_EQ(Count(QStringLiteral("mt_stream")), 3000); // a second statement mid-read
    for (; !reader.Eof(); reader.Next(), ++expected)
        ASSERT_EQ(reader.Field(0).AsInteger(), expected);
    EXPECT_EQ(expected, 3000);
}

TEST_F(MsSqlProvider, RowsAffectedPerStatement) {
    Recreate(QStringLiteral("mt_affected"), QStringLiteral("id int"));
    Exec(QStringLiteral("insert into mt_affected values (1),(2),(3)"));
    TUniQuery q(&m_conn);
    q.SetSQL(QStringLiteral("update mt_affected set id = id + 10 where id >= :min"));
    q.ParamByName(QStringLiteral("min")).SetValue(2);
    q.Execute();
    // Ids 2 and 3 satisfy id >= 2, so 2 rows are affected; they become 12 and 13, so the next run
    // with 100 matches none.
    EXPECT_EQ(q.RowsAffected(), 2);
    q.ParamByName(QStringLiteral("min")).SetValue(100);
    q.Execute();
    EXPECT_EQ(q.RowsAffected(), 0);
}

TEST_F(MsSqlProvider, LoaderCopiesRowsInBulk) {
    Recreate(QStringLiteral("mt_bulk"),
             QStringLiteral("id int not null, name nvarchar(40) null, amount decimal(12,2) null, "
                            "at datetime2(3) null, flag bit null, data varbinary(20) null"));
    TUniLoader loader(&m_conn);
    loader.SetTableName(QStringLiteral("mt_bulk"));
    const QDateTime at(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::UTC);
    // Values go in column order: amount as text such as "7.25", flag true for even i, and the same
    // two bytes for each row.
    for (int i = 0; i < 2000; ++i)
        loader.PutRow({i, QStringLiteral("ż%1漢").arg(i), QStringLiteral("%1.25").arg(i), at,
                       i % 2 == 0, QByteArray("\x01\x02", 2)});
    // A row of id -1 with all other fields null checks that nulls are loaded as nulls; Finish
    // returns the number of rows written, 2001.
    loader.PutRow({-1, QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    EXPECT_EQ(loader.Finish(), 2001);
    EXPECT_FALSE(m_conn.InTransaction());

    TUniQuery q(&m_conn);
    q.SetSQL(QStringLiteral("select id, name, amount, at, flag, data from mt_bulk where id in "
                            "(-1, 7) order by id"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(q.Field(i).IsNull());
    q.Next();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(1).AsString(), QStringLiteral("ż7漢"));
    EXPECT_EQ(q.Field(2).AsString(), QStringLiteral("7.25"));
    EXPECT_EQ(q.Field(3).AsDateTime(), at);
    // Id 7 is odd, so its flag was loaded as false.
    EXPECT_FALSE(q.Field(4).AsBoolean());
    EXPECT_EQ(q.Field(5).AsBytes(), QByteArray("\x01\x02", 2));
    EXPECT_EQ(Count(QStringLiteral("mt_bulk")), 2001);
}

// A rejected row fails the whole load and nothing of it stays written.
void loadWithBadRow(TUniConnection &conn, const QString &table, const TRow &bad) {
    // Rows 1 to 4 are put before the bad row, so the failure comes after good rows were already
    // sent.
    TUniLoader loader(&conn);
    loader.SetTableName(table);
    for (int i = 1; i < 5; ++i)
        loader.PutRow({i, i});
    loader.PutRow(bad);
    loader.Finish();
}

TEST_F(MsSqlProvider, LoaderRejectsRowsAndKeepsNone) {
    Recreate(QStringLiteral("mt_bulk_bad"),
             QStringLiteral("id int not null primary key, qty int not null"));
    // A null qty breaks NOT NULL, and {1, 1} repeats key 1 from the same load; both must leave the
    // table empty.
    for (const TRow &bad : {TRow{5, QVariant()}, TRow{1, 1}}) {
        EXPECT_THROW(loadWithBadRow(m_conn, QStringLiteral("mt_bulk_bad"), bad), EUniError)
            << bad[0].toInt();
        EXPECT_EQ(Count(QStringLiteral("mt_bulk_bad")), 0);
        EXPECT_FALSE(m_conn.InTransaction());
    }
}

// The loader asks for CHECK constraints, so a row is judged as an INSERT would judge it.
TEST_F(MsSqlProvider, LoaderChecksConstraints) {
    Recreate(QStringLiteral("mt_bulk_check"),
             QStringLiteral("id int not null primary key, qty int not null check (qty >= 0)"));
    try {
        loadWithBadRow(m_conn, QStringLiteral("mt_bulk_check"), {5, -1});
        FAIL() << "a row breaking a CHECK constraint was loaded";
    } catch (const EUniError &e) {
        // 547 is the server's number for a row that conflicts with a constraint, here the CHECK on
        // qty.
        EXPECT_EQ(e.ErrorCode(), 547);
    }
    EXPECT_EQ(Count(QStringLiteral("mt_bulk_check")), 0);
}

TEST_F(MsSqlProvider, MetaDataListsTablesColumnsAndIndexes) {
    Recreate(QStringLiteral("mt_meta"),
             QStringLiteral("a int not null, b nvarchar(10) not null, c int null default 5, "
                            "constraint pk_mt_meta primary key (a, b)"));
    Exec(QStringLiteral("create unique index ux_mt_meta_c on mt_meta (c)"));
    TUniMetaData md(&m_conn);
    md.SetMetaDataKind(QStringLiteral("Tables"));
    // Restrictions are kept between kinds, so each later kind removes or adds entries to fit what
    // it is asked.
    md.Restrictions().insert(QStringLiteral("TABLE_SCHEMA"), QStringLiteral("dbo"));
    md.Restrictions().insert(QStringLiteral("TABLE_TYPE"), QStringLiteral("TABLE"));
    QStringList tables;
    for (const auto &row : md.Rows())
        tables << row.value(QStringLiteral("TABLE_NAME")).toString();
    EXPECT_TRUE(tables.contains(QStringLiteral("mt_meta"))) << tables.join(",").toStdString();

    md.SetMetaDataKind(QStringLiteral("Columns"));
    md.Restrictions().remove(QStringLiteral("TABLE_TYPE"));
    md.Restrictions().insert(QStringLiteral("TABLE_NAME"), QStringLiteral("mt_meta"));
    const auto columns = md.Rows();
    // Columns come in position order, so index 1 is b, whose DATA_LENGTH of 10 is counted in
    // characters for nvarchar(10).
    ASSERT_EQ(columns.size(), 3);
    EXPECT_EQ(columns[1].value(QStringLiteral("COLUMN_NAME")).toString(), QStringLiteral("b"));
    EXPECT_EQ(columns[1].value(QStringLiteral("DATA_LENGTH")).toInt(), 10);
    EXPECT_EQ(columns[2].value(QStringLiteral("NULLABLE")).toInt(), 1);
    // The default is given as the server's stored text "((5))", as in the dictionary test.
    EXPECT_EQ(columns[2].value(QStringLiteral("DEFAULT_VALUE")).toString(),
              QStringLiteral("((5))"));

    md.SetMetaDataKind(QStringLiteral("IndexColumns"));
    QStringList indexColumns;
    for (const auto &row : md.Rows())
        indexColumns << row.value(QStringLiteral("INDEX_NAME")).toString() + "." +
                            row.value(QStringLiteral("COLUMN_NAME")).toString();
    // The restrictions still hold schema dbo and table mt_meta; primary key columns come first in
    // key order, then the unique index.
    EXPECT_EQ(indexColumns, (QStringList{"pk_mt_meta.a", "pk_mt_meta.b", "ux_mt_meta_c.c"}));
    md.SetMetaDataKind(QStringLiteral("Indexes"));
    const auto indexes = md.Rows();
    ASSERT_EQ(indexes.size(), 2);
    // There are two indexes, the primary key and ux_mt_meta_c; the second, ux_mt_meta_c, is
    // reported as unique.
    EXPECT_TRUE(indexes[1].value(QStringLiteral("UNIQUE")).toBool());
}

} // namespace
