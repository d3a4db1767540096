/*
 * Drives the MySQL provider through TUniQuery, TUniLoader and TUniMetaData against a live MariaDB
 * server. It covers connecting, how column types map to field kinds and texts, parameter binding,
 * transactions, array execution, bulk loading, early close of streamed results, memory use while
 * streaming, catalog metadata and script splitting. Tables are dropped and created at the start of
 * each test, so a rerun starts clean.
 */
#include "MysqlTestSupport.h"
#include "db/DBUtils.h"
#include "db/mysql/MysqlProviderConnection.h"

#include <QElapsedTimer>
#include "db/uni/UniLoader.h"
#include "db/uni/UniMetaData.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

// Database() follows a USE statement. Any call on a disconnected connection raises "Connection is
// not connected". A refused connect raises EUniError with server code 1045 and leaves the
// connection disconnected.
TEST(MysqlProvider, ConnectReportsTheServersMessage) {
    auto c = mysqlConnection();
    EXPECT_TRUE(c->Connected());
    EXPECT_TRUE(c->ServerVersionFull().contains("MariaDB")) << c->ServerVersionFull().toStdString();
    EXPECT_EQ(c->Database(), mysql().database);
    exec(*c, "USE mysql");
    EXPECT_EQ(c->Database(), "mysql");
    c->Disconnect();
    EXPECT_EQ(messageOf([&] { c->ServerVersionFull(); }), "Connection is not connected");

    c->SetPassword("wrong");
    try {
        c->Connect();
        ADD_FAILURE() << "connected with a wrong password";
    } catch (const EUniError &e) {
        EXPECT_EQ(e.ErrorCode(), 1045);
        EXPECT_TRUE(e.message().startsWith("Access denied for user 'velmora'"))
            << e.message().toStdString();
    }
    EXPECT_FALSE(c->Connected());
}

namespace {
// type is the column DDL, literal the SQL value inserted, kind the expected TFieldType, and text
// the expected output of FieldValueAsText, or the raw bytes for the byte kinds.
struct KindCase {
    const char *type;
    const char *literal;
    TFieldType kind;
    const char *text;
};

// Unsigned types move to a wider kind: smallint unsigned becomes ftWord, int unsigned ftLargeint
// and bigint unsigned ftBCD. datetime(6) becomes ftTimeStamp, with nanosecond text. A zero date
// reads as empty. bit(1) becomes ftBoolean, while wider bits become integers. A NULL int reads as
// empty text.
const KindCase kindCases[] = {
    {"tinyint", "-128", ftSmallint, "-128"},
    {"tinyint unsigned", "255", ftSmallint, "255"},
    {"smallint", "-32768", ftSmallint, "-32768"},
    {"smallint unsigned", "65535", ftWord, "65535"},
    {"mediumint unsigned", "16777215", ftInteger, "16777215"},
    {"int", "-2147483648", ftInteger, "-2147483648"},
    {"int unsigned", "4294967295", ftLargeint, "4294967295"},
    {"bigint", "-9223372036854775808", ftLargeint, "-9223372036854775808"},
    {"bigint unsigned", "18446744073709551615", ftBCD, "18446744073709551615"},
    {"decimal(20,4)", "-1234567890123456.1234", ftBCD, "-1234567890123456.1234"},
    {"float", "1.5", ftFloat, "1.5"},
    {"double", "0.1", ftFloat, "0.1"},
    {"date", "'2024-02-29'", ftDate, "2024-02-29"},
    {"date", "'0000-00-00'", ftDate, ""},
    {"time", "'13:14:15'", ftTime, "13:14:15"},
    {"time", "'838:59:59'", ftTime, "838:59:59"},
    {"datetime", "'2024-01-02 03:04:05'", ftDateTime, "2024-01-02 03:04:05"},
    {"datetime(6)", "'2024-01-02 03:04:05.123456'", ftTimeStamp, "2024-01-02 03:04:05.123456000"},
    {"timestamp", "'2024-01-02 03:04:05'", ftDateTime, "2024-01-02 03:04:05"},
    {"year", "2024", ftSmallint, "2024"},
    {"char(3)", "'ab'", ftFixedWideChar, "ab"},
    {"varchar(10)", "'h\u00e9llo \U0001F600'", ftWideString, "h\u00e9llo \U0001F600"},
    {"text", "'long \u4e2d'", ftWideMemo, "long \u4e2d"},
    {"enum('a','bb')", "'bb'", ftWideString, "bb"},
    {"set('x','y')", "'x,y'", ftWideString, "x,y"},
    {"bit(1)", "b'1'", ftBoolean, "True"},
    {"bit(8)", "b'10000001'", ftLargeint, "129"},
    {"varbinary(4)", "X'00FF'", ftVarBytes, "\x00\xff"},
    {"binary(2)", "X'4142'", ftBytes, "AB"},
    {"blob", "X'DEAD'", ftBlob, "\xde\xad"},
    {"int", "NULL", ftInteger, ""},
};
} // namespace

// One table with a column per case, read back as kinds and as text.
TEST(MysqlProvider, ColumnKindsAndTexts) {
    auto c = mysqlConnection();
    // An empty sql_mode lets the zero date literal be stored.
    exec(*c, "SET SESSION sql_mode = ''");
    exec(*c, "DROP TABLE IF EXISTS dbm_kinds");
    QStringList columns, values;
    for (size_t i = 0; i < std::size(kindCases); ++i) {
        // Columns are named c0, c1 and so on, in table order, so c20, c21 and c22 are the char(3),
        // varchar(10) and text cases.
        columns.append(QStringLiteral("c%1 %2").arg(i).arg(kindCases[i].type));
        values.append(QString::fromUtf8(kindCases[i].literal));
    }
    exec(*c, "CREATE TABLE dbm_kinds (" + columns.join(",") + ") CHARACTER SET utf8mb4");
    exec(*c, "INSERT INTO dbm_kinds VALUES (" + values.join(",") + ")");
    TUniQuery q(c.get());
    q.SetSQL("SELECT * FROM dbm_kinds");
    q.Open();
    ASSERT_FALSE(q.Eof());
    for (size_t i = 0; i < std::size(kindCases); ++i) {
        const KindCase &k = kindCases[i];
        const TField f = q.Field(int(i));
        EXPECT_EQ(FieldTypeName(f.DataType()), FieldTypeName(k.kind)) << k.type;
        // Byte kinds are compared as raw bytes. The varbinary text starts with a NUL, so strlen
        // gives 0 and the length falls back to 2.
        if (f.DataType() == ftVarBytes || f.DataType() == ftBytes || f.DataType() == ftBlob)
            EXPECT_EQ(f.AsBytes(),
                      QByteArray(k.text, qsizetype(strlen(k.text) ? strlen(k.text) : 2)))
                << k.type;
        else
            EXPECT_EQ(FieldValueAsText(f), QString::fromUtf8(k.text)) << k.type << " " << k.literal;
    }
    // The varchar(10) column reports a Size of 10.
    EXPECT_EQ(q.FieldByName("c21").Size(), 10);
    q.Next();
    EXPECT_TRUE(q.Eof());

    // Without UseUnicode the same texts arrive whole, as the narrow kinds.
    auto narrow = mysqlConnection(false);
    TUniQuery n(narrow.get());
    n.SetSQL("SELECT c20, c21, c22 FROM dbm_kinds");
    n.Open();
    EXPECT_EQ(n.Field(0).DataType(), ftFixedChar);
    EXPECT_EQ(n.Field(1).DataType(), ftString);
    EXPECT_EQ(n.Field(2).DataType(), ftMemo);
    EXPECT_EQ(n.Field(1).AsString(), QString::fromUtf8("h\u00e9llo \U0001F600"));
}

TEST(MysqlProvider, ParametersCannotChangeTheStatement) {
    auto c = mysqlConnection();
    exec(*c, "DROP TABLE IF EXISTS dbm_params");
    exec(*c, "CREATE TABLE dbm_params (id int primary key, s varchar(200), b varbinary(10), "
             "d datetime(3), n decimal(10,2)) CHARACTER SET utf8mb4");
    // Quotes, backslashes, SQL-looking text, non-BMP characters, an empty string, an embedded NUL
    // and a colon word. Each one must be stored and matched exactly as given.
    const QString nasty[] = {"O'Brien",
                             "back\\slash\\",
                             "'; DROP TABLE dbm_params; --",
                             QString::fromUtf8("\u00e9\u4e2d\U0001F600"),
                             "a\\'b",
                             "",
                             QString("nul") + QChar(0) + "inside",
                             ":notaparam"};
    TUniQuery ins(c.get());
    ins.SetSQL("INSERT INTO dbm_params (id, s, b, d, n) VALUES (:id, :s, :b, :d, :n)");
    int id = 0;
    for (const QString &s : nasty) {
        ins.ParamByName("id").SetValue(++id);
        ins.ParamByName("s").SetValue(s);
        // The binary value holds a NUL, a quote and a backslash, and it must come back byte for
        // byte.
        ins.ParamByName("b").SetValue(QByteArray("\x00'\\", 3));
        // Milliseconds survive the round trip in datetime(3) and read back as .123000000.
        ins.ParamByName("d").SetValue(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::UTC));
        ins.ParamByName("n").SetValue(QStringLiteral("-12.50"));
        ins.Execute();
        EXPECT_EQ(ins.RowsAffected(), 1);
    }
    TUniQuery sel(c.get());
    // :s appears twice and both places take the same value. A row is found only if the stored text
    // equals exactly what was sent.
    sel.SetSQL("SELECT id, b, d, n FROM dbm_params WHERE s = :s AND id = :id AND :s = s");
    id = 0;
    for (const QString &s : nasty) {
        sel.ParamByName("s").SetValue(s);
        sel.ParamByName("id").SetValue(++id);
        sel.Open();
        ASSERT_FALSE(sel.Eof()) << s.toStdString();
        EXPECT_EQ(sel.Field(1).AsBytes(), QByteArray("\x00'\\", 3));
        EXPECT_EQ(FieldValueAsText(sel.Field(2)), "2024-05-06 07:08:09.123000000");
        EXPECT_EQ(sel.Field(3).AsString(), "-12.50");
    }
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM dbm_params"), QString::number(std::size(nasty)));

    // A null parameter is SQL NULL; a name without a value is refused.
    TUniQuery nul(c.get());
    nul.SetSQL("SELECT :v IS NULL");
    nul.Open();
    EXPECT_EQ(nul.Field(0).AsString(), "1");
    TMysqlProviderConnection &backend = dynamic_cast<TMysqlProviderConnection &>(c->Backend());
    // BindParams writes values into the text. Only the bare :a outside quotes, comments and
    // backticks is replaced. a::b collapses to a:b, and @x:=1 is kept as it is.
    EXPECT_EQ(backend.BindParams("select ':a' -- :a\n, `:a`, :a, a::b, @x:=1",
                                 {{"a", ftUnknown, {7}, {}}}, 0),
              "select ':a' -- :a\n, `:a`, 7, a:b, @x:=1");
    // A marker with no matching entry in the list raises an error that names it.
    EXPECT_EQ(messageOf([&] {
                  backend.BindParams("select :missing", {{"a", ftUnknown, {1}, {}}}, 0);
              }),
              "No value for parameter 'missing'");
}

// TransactionCount is 1 after one StartTransaction, and Rollback discards the three inserted rows.
TEST(MysqlProvider, TransactionsAndRowsAffected) {
    auto c = mysqlConnection();
    exec(*c, "DROP TABLE IF EXISTS dbm_tx");
    exec(*c, "CREATE TABLE dbm_tx (id int primary key, v int) ENGINE=InnoDB");
    EXPECT_FALSE(c->InTransaction());
    c->StartTransaction();
    EXPECT_TRUE(c->InTransaction());
    EXPECT_EQ(c->TransactionCount(), 1);
    exec(*c, "INSERT INTO dbm_tx VALUES (1, 1), (2, 2), (3, 3)");
    c->Rollback();
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM dbm_tx"), "0");
    c->StartTransaction();
    exec(*c, "INSERT INTO dbm_tx VALUES (1, 1), (2, 2), (3, 3)");
    c->Commit();
    TUniQuery upd(c.get());
    upd.SetSQL("UPDATE dbm_tx SET v = 5 WHERE id >= 2");
    upd.Execute();
    // RowsAffected counts matched rows, so repeating the same update still reports 2.
    EXPECT_EQ(upd.RowsAffected(), 2);
    upd.Execute(); // unchanged rows still count as matched
    EXPECT_EQ(upd.RowsAffected(), 2);
}

TEST(MysqlProvider, ArrayExecutionIsAllOrNothing) {
    auto c = mysqlConnection();
    exec(*c, "DROP TABLE IF EXISTS dbm_array");
    exec(*c, "CREATE TABLE dbm_array (id int primary key, s varchar(20)) ENGINE=InnoDB");
    TUniQuery q(c.get());
    q.SetSQL("INSERT INTO dbm_array VALUES (:id, :s)");
    // Both parameters hold 1000 slots, filled by index, and then run as one batch by
    // Execute(1000).
    q.ParamByName("id").SetArrayLength(1000);
    q.ParamByName("s").SetArrayLength(1000);
    for (int i = 0; i < 1000; ++i) {
        q.ParamByName("id").SetValue(i, i);
        q.ParamByName("s").SetValue(QStringLiteral("row %1").arg(i), i);
    }
    q.Execute(1000);
    EXPECT_EQ(q.RowsAffected(), 1000);
    // A batch with one duplicate key leaves none of its rows behind.
    for (int i = 0; i < 1000; ++i)
        q.ParamByName("id").SetValue(i == 500 ? 3 : 5000 + i, i);
    try {
        q.Execute(1000);
        ADD_FAILURE() << "duplicate accepted";
    } catch (const EUniError &e) {
        EXPECT_EQ(e.ErrorCode(), 1062);
        EXPECT_TRUE(e.message().startsWith("Duplicate entry '3'")) << e.message().toStdString();
    }
    // The count stays at 1000 and no transaction is left open, so the failed batch was rolled back
    // as a whole.
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM dbm_array"), "1000");
    EXPECT_FALSE(c->InTransaction());
    // Inside the caller's transaction the failed batch is undone and the transaction goes on.
    c->StartTransaction();
    exec(*c, "INSERT INTO dbm_array VALUES (-1, 'before')");
    EXPECT_THROW(q.Execute(1000), EUniError);
    // Inside the caller's transaction the failed batch is undone, but the -1 row remains and
    // commits: 1000 + 1 = 1001.
    EXPECT_TRUE(c->InTransaction());
    c->Commit();
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM dbm_array"), "1001");
}

TEST(MysqlProvider, LoaderWritesEverythingOrNothing) {
    auto c = mysqlConnection();
    exec(*c, "DROP TABLE IF EXISTS dbm_load");
    exec(*c, "CREATE TABLE dbm_load (id int primary key, s text, d date) CHARACTER SET utf8mb4");
    TUniLoader loader(c.get());
    loader.SetTableName("dbm_load");
    // Each column definition sets only a name and a kind, in the same order as the values in each
    // row.
    for (auto [name, kind] : {std::pair{"id", ftInteger}, {"s", ftWideMemo}, {"d", ftDate}}) {
        TFieldDef def;
        def.name = name;
        def.dataType = kind;
        loader.Columns().append(def);
    }
    QVector<TRow> rows;
    for (int i = 0; i < 20000; ++i)
        rows.append({i, QStringLiteral("it's row \\ %1 \u00e9").arg(i),
                     QDate(2024, 1, 1).addDays(i % 300)});
    EXPECT_EQ(loader.Load(rows), 20000);
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM dbm_load"), "20000");
    EXPECT_EQ(scalar(*c, "SELECT s FROM dbm_load WHERE id = 7"), QString("it's row \\ 7 \u00e9"));

    exec(*c, "DELETE FROM dbm_load");
    // The table is empty after the DELETE, so a count of 0 after the failure means Load left no
    // rows from its earlier batches either.
    rows[19999][0] = 5; // duplicate key in the last batch
    EXPECT_THROW(loader.Load(rows), EUniError);
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM dbm_load"), "0");
}

// A large result closed early is stopped on the server instead of being read to its end, and
// the connection goes on working; so does one whose rows had all been sent already.
TEST(MysqlProvider, ClosingALargeResultEarlyIsQuick) {
    auto c = mysqlConnection();
    // seq_1_to_N are MariaDB sequence tables. Each query reads 1200 rows before Close: the first
    // is stopped far from its end, and the second is the case where all rows were already sent.
    for (const char *sql : {"SELECT seq, REPEAT('y', 100) FROM seq_1_to_200000000",
                            "SELECT seq FROM seq_1_to_1500"}) {
        TUniQuery q(c.get());
        q.SetSQL(QString::fromLatin1(sql));
        q.Open();
        for (int i = 0; i < 1200; ++i)
            q.Next();
        QElapsedTimer t;
        t.start();
        q.Close();
        EXPECT_LT(t.elapsed(), 5000) << sql; // reading 200,000,000 rows takes minutes
        // Two statements after Close show that no leftover rows from the closed result get in the
        // way.
        EXPECT_EQ(scalar(*c, "SELECT 1 + 1"), "2") << sql;
        EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM seq_1_to_10"), "10") << sql;
    }
}

// Reading a million rows holds only the fetched rows: memory stays flat.
TEST(MysqlProvider, StreamingKeepsMemoryFlat) {
    auto c = mysqlConnection();
    exec(*c, "DROP TABLE IF EXISTS dbm_big");
    exec(*c, "CREATE TABLE dbm_big (id int primary key, s varchar(200)) ENGINE=InnoDB");
    exec(*c, "INSERT INTO dbm_big SELECT seq, REPEAT('x', 200) FROM seq_1_to_1000000");
    TUniQuery q(c.get());
    // Rows are fetched 50 at a time, so the client holds only a small window of the result.
    q.SetFetchRows(50);
    q.SetSQL("SELECT id, s FROM dbm_big ORDER BY id");
    q.Open();
    qint64 rows = 0, sum = 0;
    long rssAfterWarmup = 0, rssPeak = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        sum += q.Field(0).AsInteger();
        // The baseline is taken after 20000 rows to leave out warm-up allocations. The peak is
        // sampled every 100000 rows.
        if (rows == 20000)
            rssAfterWarmup = rssKb();
        if (rows % 100000 == 0)
            rssPeak = std::max(rssPeak, rssKb());
    }
    EXPECT_GT(rssAfterWarmup, 0);
    EXPECT_EQ(rows, 1000000);
    // The sum of 1..1000000 is 1000000 × 1000001 / 2 = 500000500000.
    EXPECT_EQ(sum, 500000500000LL);
    // The whole result is over 200 MB; what is held must not grow with it.
    EXPECT_LT(rssPeak - rssAfterWarmup, 20 * 1024) << rssAfterWarmup << " -> " << rssPeak;

    // Closing a half-read result and disconnecting under an open one both leave a usable state.
    q.Open();
    // With a streamed result still open, a second statement on the same connection is refused with
    // error 2014 rather than draining the result first.
    q.Next();
    try {
        scalar(*c, "SELECT 1");
        ADD_FAILURE() << "second statement ran under an open streamed result";
    } catch (const EUniError &e) {
        EXPECT_EQ(e.ErrorCode(), 2014);
    }
    q.Close();
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM dbm_big WHERE id <= 10"), "10");
    q.Open();
    // Disconnecting under an open result, then closing it and connecting again, must all succeed
    // without an error.
    c->Disconnect();
    q.Close();
    c->Connect();
    exec(*c, "DROP TABLE dbm_big");
}

TEST(MysqlProvider, MetaDataKinds) {
    auto c = mysqlConnection();
    exec(*c, "DROP VIEW IF EXISTS dbm_meta_v");
    exec(*c, "DROP TABLE IF EXISTS dbm_meta");
    exec(*c, "CREATE TABLE dbm_meta (a int NOT NULL, b varchar(30) DEFAULT 'x', "
             "c decimal(8,3), PRIMARY KEY (a), UNIQUE KEY ub (b))");
    exec(*c, "CREATE VIEW dbm_meta_v AS SELECT a FROM dbm_meta");
    TUniMetaData meta(c.get());
    meta.SetMetaDataKind("Tables");
    // Restrictions are column/value pairs. TABLE_TYPE VIEW keeps the base table out of the list.
    meta.Restrictions() = {{"TABLE_SCHEMA", mysql().database}, {"TABLE_TYPE", "VIEW"}};
    QStringList views;
    for (const auto &row : meta.Rows())
        views.append(row.value("TABLE_NAME").toString());
    EXPECT_TRUE(views.contains("dbm_meta_v"));
    EXPECT_FALSE(views.contains("dbm_meta"));

    meta.SetMetaDataKind("Columns");
    meta.Restrictions() = {{"TABLE_SCHEMA", mysql().database}, {"TABLE_NAME", "dbm_meta"}};
    const auto cols = meta.Rows();
    // Columns come back in table order. NULLABLE is 0 for NOT NULL, DATA_LENGTH is the varchar
    // length, and the decimal gives precision 8 and scale 3.
    ASSERT_EQ(cols.size(), 3);
    EXPECT_EQ(cols[0].value("COLUMN_NAME").toString(), "a");
    EXPECT_EQ(cols[0].value("NULLABLE").toInt(), 0);
    EXPECT_EQ(cols[1].value("DATA_LENGTH").toInt(), 30);
    EXPECT_EQ(cols[2].value("DATA_PRECISION").toInt(), 8);
    EXPECT_EQ(cols[2].value("DATA_SCALE").toInt(), 3);

    // The Columns restrictions are still set, so the index rows are those of dbm_meta. PRIMARY and
    // ub must both be flagged unique.
    meta.SetMetaDataKind("Indexes");
    QMap<QString, bool> unique;
    for (const auto &row : meta.Rows())
        unique[row.value("INDEX_NAME").toString()] = row.value("UNIQUE").toInt() != 0;
    EXPECT_TRUE(unique.value("PRIMARY"));
    EXPECT_TRUE(unique.value("ub"));
}

// Unlike the MS SQL splitter, the terminator is dropped from each statement. Backslash escapes and
// doubled quotes keep a quote open. -- and # comments stay at the head of the next statement. In
// "1--2" the dashes are not a comment. DELIMITER lines are removed and change the terminator.
// Input that holds only blanks or comments gives no statements.
TEST(MysqlScriptSplit, StatementsDelimitersQuotesAndComments) {
    const struct {
        const char *script;
        QStringList statements;
    } cases[] = {
        {"select 1; select 2;", {"select 1", "select 2"}},
        {"select ';' ; select \"a;b\"; select `c;d`",
         {"select ';'", "select \"a;b\"", "select `c;d`"}},
        {"select 'it\\'s;'; select 'x''y;'", {"select 'it\\'s;'", "select 'x''y;'"}},
        {"-- a; comment\nselect 1; # other; comment\nselect /* ; */ 2",
         {"-- a; comment\nselect 1", "# other; comment\nselect /* ; */ 2"}},
        {"  ;; \n -- only a comment\n", {}},
        {"select 1--2;\nselect 3", {"select 1--2", "select 3"}},
        {"DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END//\nDELIMITER ;\n"
         "CALL p();",
         {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "CALL p()"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitMysqlScript(QString::fromUtf8(c.script)), c.statements) << c.script;
}
