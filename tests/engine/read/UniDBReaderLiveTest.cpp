// TUniDBReader against the test MariaDB: exact texts and value kinds of MySQL types, counting,
// sampling, skipping, errors and flat memory while streaming a large table.
#include "MysqlTestSupport.h"

#include "base/log/Log.h"
#include "db/uni/UniQuery.h"
#include "engine/read/UniDBReader.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// Each test starts from a new connection and an unopened reader; tests drop and recreate their own
// tables, so none depends on rows left by another.
class UniDBReaderLive : public ::testing::Test {
protected:
    void SetUp() override {
        m_connection = mysqlConnection();
        m_reader.SetConnection(m_connection.get());
    }
    // Runs setup statements directly on the connection, not through the reader, so they leave the
    // reader's open state alone.
    void Exec(const QString &sql) { exec(*m_connection, sql); }
    // Set both the kind and the SQL before Open or OpenFirst. OpenFirst samples a Table source
    // with a limit but reads a Query source whole, as the sampling test shows.
    void Use(const QString &kind, const QString &sql) {
        m_reader.SetSourceKind(kind);
        m_reader.SetSQL(sql);
    }
    // Every row's column 0 as the converter reads them.
    QStringList ReadAll() {
        QStringList values;
        // Row numbers are 1-based: GotoIndex(1) is the first row, just as GotoIndex(5) later
        // leaves RecNo() at 5.
        m_reader.GotoIndex(1);
        for (; m_reader.HasNext(); m_reader.Next())
            values.append(m_reader.FilteredValue(0));
        return values;
    }
    // Rebuilds rdr_rows with ids 1..n and names n1..nN, one INSERT per row. With n = 12, row 5 is
    // (5, 'n5'), which the skipping test reads back.
    void MakeRows(int n) {
        Exec("DROP TABLE IF EXISTS rdr_rows");
        Exec("CREATE TABLE rdr_rows (id int primary key, name varchar(10))");
        for (int i = 1; i <= n; ++i)
            Exec(QString("INSERT INTO rdr_rows VALUES (%1, 'n%1')").arg(i));
    }

    std::unique_ptr<TUniConnection> m_connection;
    // Declared after m_connection, so it is destroyed first and never outlives the connection it
    // points to.
    TUniDBReader m_reader;
};

// Bytes 0..255 as 512 uppercase hex digits, two per byte: b = 10 gives "0A". The same text is
// inserted as an X'' literal and expected back from RawValue, so binary columns must read as
// uppercase hex.
QString allBytesHex() {
    QString hex;
    for (int b = 0; b < 256; ++b)
        hex += QString("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return hex;
}

TEST_F(UniDBReaderLive, ReadsMysqlTypesAsExactTextsAndValues) {
    // An empty sql_mode lets the server store the zero dates of row 3, which strict modes can
    // refuse.
    Exec("SET SESSION sql_mode = ''");
    Exec("DROP TABLE IF EXISTS rdr_types");
    Exec("CREATE TABLE rdr_types (id int primary key, vc varchar(50), ch char(5), txt text, "
         "bin varbinary(256), bl blob, bu bigint unsigned, bi bigint, dc decimal(38,10), "
         "fl float, db double, d date, dt datetime, dt6 datetime(6), ts timestamp NULL, "
         "tm time, tm3 time(3), bt bit(1)) CHARACTER SET utf8mb4");
    const QString hex = allBytesHex();
    Exec("INSERT INTO rdr_types VALUES (1, 'h\u00e9llo \U0001F600 \U0001D11E', 'ab', "
         "'line1\nline2', X'" +
         hex + "', X'" + hex +
         "', 18446744073709551615, "
         "-9223372036854775808, 1234567890123456789012345678.0123456789, 1.1, "
         "0.30000000000000004, '2024-02-29', '2024-02-29 23:59:58', "
         "'2024-02-29 23:59:59.000123', '2024-01-02 03:04:05', '12:34:56', '01:02:03.040', b'1')");
    // Only the key is given, so every other column of row 2 is NULL.
    Exec("INSERT INTO rdr_types (id) VALUES (2)");
    // Row 3 holds empty texts and bytes, zero dates, the smallest fractions and both ends of the
    // time range.
    Exec("INSERT INTO rdr_types VALUES (3, '', '', '', '', '', 0, 9007199254740993, -0.0000000001, "
         "-3.4e38, 1e-300, '0000-00-00', '0000-00-00 00:00:00', '1000-01-01 00:00:00.500000', "
         "NULL, '-838:59:59', '838:59:59.999', b'0')");

    Use("Table", "select * from `rdr_types` order by id");
    m_reader.Open();
    EXPECT_EQ(m_reader.TotalRows(), 3);
    ASSERT_EQ(m_reader.ColumnCount(), 18);
    EXPECT_EQ(m_reader.ColumnNames().first(), "id");
    // Column indexes are 0-based: 17 is the last of 18.
    EXPECT_EQ(m_reader.ColumnName(17), "bt");

    // RawValue texts: time(3) '01:02:03.040' loses its trailing zero and bit(1) reads as True. The
    // unsigned maximum and the 38-digit decimal keep every digit.
    const QStringList row1 = {"1",
                              "h\u00e9llo \U0001F600 \U0001D11E",
                              "ab",
                              "line1\nline2",
                              hex,
                              hex,
                              "18446744073709551615",
                              "-9223372036854775808",
                              "1234567890123456789012345678.0123456789",
                              "1.1",
                              "0.30000000000000004",
                              "2024-02-29",
                              "2024-02-29 23:59:58",
                              "2024-02-29 23:59:59.000123",
                              "2024-01-02 03:04:05",
                              "12:34:56",
                              "01:02:03.04",
                              "True"};
    // FilteredValue texts: float -3.4e38 prints as -3.4e+38, and the .500000 fraction of
    // datetime(6) prints as .5.
    const QStringList row3 = {
        "3", "", "", "", "", "", "0", "9007199254740993", "-0.0000000001", "-3.4e+38", "1e-300",
        // The zero date has no value: it reads as NULL.
        "", "", "1000-01-01 00:00:00.5", "", "-838:59:59", "838:59:59.999", "False"};
    m_reader.GotoIndex(1);
    for (int i = 0; i < row1.size(); ++i)
        EXPECT_EQ(m_reader.RawValue(i), row1[i]) << m_reader.ColumnName(i).toStdString();
    // Value gives typed values. Binary columns come as QByteArray holding the raw bytes. Bigint
    // unsigned comes as QString, so 18446744073709551615, above the qint64 maximum, stays exact.
    const QVariant bytes = m_reader.Value(4);
    EXPECT_EQ(bytes.typeId(), QMetaType::QByteArray);
    EXPECT_EQ(bytes.toByteArray(), QByteArray::fromHex(hex.toLatin1()));
    EXPECT_EQ(m_reader.Value(5).toByteArray().size(), 256);
    EXPECT_EQ(m_reader.Value(6).typeId(), QMetaType::QString);
    EXPECT_EQ(m_reader.Value(6).toString(), "18446744073709551615");
    EXPECT_EQ(m_reader.Value(13).toString(), "2024-02-29 23:59:59.000123");

    m_reader.Next();
    // Starts at 1 because id is never NULL. RawValue gives "" for NULL, so only Value tells NULL
    // from an empty text, as row 3 checks.
    for (int i = 1; i < row1.size(); ++i) {
        EXPECT_EQ(m_reader.RawValue(i), "") << m_reader.ColumnName(i).toStdString();
        EXPECT_TRUE(m_reader.Value(i).isNull()) << m_reader.ColumnName(i).toStdString();
    }

    m_reader.Next();
    for (int i = 0; i < row3.size(); ++i)
        EXPECT_EQ(m_reader.FilteredValue(i), row3[i]) << m_reader.ColumnName(i).toStdString();
    // Empty texts and empty bytes are values, not NULL.
    EXPECT_FALSE(m_reader.Value(1).isNull());
    EXPECT_EQ(m_reader.Value(1).typeId(), QMetaType::QString);
    EXPECT_FALSE(m_reader.Value(4).isNull());
    EXPECT_EQ(m_reader.Value(4).typeId(), QMetaType::QByteArray);
    EXPECT_TRUE(m_reader.Value(11).isNull());

    m_reader.Next();
    // Next past the last row leaves HasNext false; Close then resets the row total and column
    // count to 0.
    EXPECT_FALSE(m_reader.HasNext());
    m_reader.Close();
    EXPECT_EQ(m_reader.TotalRows(), 0);
    EXPECT_EQ(m_reader.ColumnCount(), 0);
}

TEST_F(UniDBReaderLive, CountsTablesAndQueriesOrReportsUnknown) {
    MakeRows(12);
    const struct {
        QString sql;
        qint64 total;
        int rows;
    } cases[] = {
        {"select * from `rdr_rows`", 12, 12},
        // Two selects: counted by the wrapping count statement.
        {"select * from rdr_rows where id in (select id from rdr_rows where id > 2)", 10, 10},
        // The count wrapper fails on duplicate column names: unknown, yet every row is read.
        {"select id, id from rdr_rows", -1, 12},
        // A script: the leading statements run first, the last one gives the rows.
        {"set @lim := 4; select id from rdr_rows where id <= @lim", 4, 4},
        {"select id from rdr_rows where id > 100", 0, 0},
    };
    // The one reader is reopened per case, so Close must leave it ready for the next SQL.
    // TotalRows is read before any fetch, while ReadAll counts what is streamed, so a total of -1
    // still yields every row.
    for (const auto &c : cases) {
        Use("Query", c.sql);
        m_reader.Open();
        EXPECT_EQ(m_reader.TotalRows(), c.total) << c.sql.toStdString();
        EXPECT_EQ(ReadAll().size(), c.rows) << c.sql.toStdString();
        m_reader.Close();
    }
}

TEST_F(UniDBReaderLive, SamplesTheFirstRowsOfATable) {
    MakeRows(12);
    // A fetch size of 3, below the sample limit of 5, must not cut the sample short.
    m_reader.SetFetchRows(3);
    Use("Table", "select * from `rdr_rows`");
    // OpenFirst on a Table source appends " limit 5" to the SQL, and SQL() reports the changed
    // text.
    m_reader.OpenFirst(5);
    EXPECT_EQ(m_reader.SQL(), "select * from `rdr_rows` limit 5");
    EXPECT_EQ(m_reader.TotalRows(), 5);
    EXPECT_EQ(m_reader.ColumnNames(), QStringList({"id", "name"}));
    EXPECT_EQ(ReadAll(), QStringList({"1", "2", "3", "4", "5"}));
    m_reader.Close();

    // The fetch size given to the reader is for sampling; the full read fetches 50 at a time.
    Use("Table", "select * from `rdr_rows`");
    m_reader.Open();
    EXPECT_EQ(m_reader.Query()->FetchRows(), 50);
    m_reader.Close();

    // A query source is read whole.
    Use("Query", "select id from rdr_rows");
    m_reader.OpenFirst(5);
    // The limit of 5 does not apply here: all 12 rows are counted and read.
    EXPECT_EQ(m_reader.TotalRows(), 12);
    EXPECT_EQ(ReadAll().size(), 12);
    m_reader.Close();

    // A failing sample is empty instead of an error.
    Use("Table", "select * from `rdr_missing`");
    EXPECT_NO_THROW(m_reader.OpenFirst(5));
    EXPECT_FALSE(m_reader.HasNext());
    // -1 marks an unknown total, as for the duplicate-column query above.
    EXPECT_EQ(m_reader.TotalRows(), -1);
}

TEST_F(UniDBReaderLive, SkipsRowsAndRefusesToStartOverWhenClosedOrAtTheEnd) {
    MakeRows(12);
    Use("Table", "select * from `rdr_rows`");
    m_reader.Open();
    m_reader.GotoIndex(5);
    // GotoIndex skips forward; PositionText reports the current row with a leading space.
    EXPECT_EQ(m_reader.RecNo(), 5);
    EXPECT_EQ(m_reader.RawValue(1), "n5");
    EXPECT_EQ(m_reader.PositionText(), " Row 5");
    // Row 30 lies beyond the 12 rows, so the query ends. After that even GotoIndex(1) raises
    // "Query is end", and reading a value raises EVelmora.
    m_reader.GotoIndex(30);
    EXPECT_FALSE(m_reader.HasNext());
    EXPECT_EQ(messageOf([&] { m_reader.GotoIndex(1); }), "Query is end");
    EXPECT_THROW(m_reader.RawValue(0), EVelmora);

    // Reopening starts from the first row again.
    m_reader.Open();
    EXPECT_EQ(ReadAll().first(), "1");
    m_reader.Close();
    // After Close any GotoIndex raises "Query is not active", whatever the target row.
    EXPECT_EQ(messageOf([&] { m_reader.GotoIndex(1); }), "Query is not active");
    EXPECT_EQ(messageOf([&] { m_reader.GotoIndex(3); }), "Query is not active");
}

TEST_F(UniDBReaderLive, OpenRaisesAndLogsTheServerError) {
    // The appender is a local, so it is removed right after Open fails and the logger keeps no
    // pointer to it once the test returns.
    TMemoryLogAppender cmdline;
    TLog::GetLogger("cmdline")->AddAppender(&cmdline);
    Use("Query", "select * from rdr_missing");
    const QString message = messageOf([&] { m_reader.Open(); });
    TLog::GetLogger("cmdline")->RemoveAppender(&cmdline);
    EXPECT_TRUE(message.contains("rdr_missing' doesn't exist")) << message.toStdString();
    // The log line is "Run sql error: ", the SQL, a CRLF and then the very message Open raised.
    EXPECT_TRUE(cmdline.Text().contains("Run sql error: select * from rdr_missing\r\n" + message))
        << cmdline.Text().toStdString();

    // A failing leading statement stops the script.
    Use("Query", "select nope from dual_missing; select 1");
    EXPECT_THROW(m_reader.Open(), EVelmora);
}

TEST_F(UniDBReaderLive, StreamsALargeTableInFlatMemory) {
    Exec("DROP TABLE IF EXISTS rdr_big");
    Exec("CREATE TABLE rdr_big (id int primary key, pad varchar(2000))");
    // seq_1_to_60000 is the MariaDB sequence table of 1..60000; each row pads 2000 characters,
    // 120,000,000 in all.
    Exec("INSERT INTO rdr_big SELECT seq, repeat('x', 2000) FROM seq_1_to_60000");
    Use("Table", "select * from `rdr_big`");
    // Taken before Open, so anything Open buffers counts toward the growth.
    const long before = rssKb();
    m_reader.Open();
    EXPECT_EQ(m_reader.TotalRows(), 60000);
    qint64 rows = 0, chars = 0;
    long peak = before;
    m_reader.GotoIndex(1);
    for (; m_reader.HasNext(); m_reader.Next()) {
        chars += m_reader.FilteredValue(1).size();
        // RSS is sampled every 5000 rows, 12 times in all, rather than on every row.
        if (++rows % 5000 == 0)
            peak = qMax(peak, rssKb());
    }
    m_reader.Close();
    EXPECT_EQ(rows, 60000);
    EXPECT_EQ(chars, 60000LL * 2000);
    // 120 MB pass through; a reader that kept them would grow by that much.
    EXPECT_LT(peak - before, 30 * 1024) << "before " << before << " kB, peak " << peak << " kB";
    Exec("DROP TABLE rdr_big");
}

} // namespace
} // namespace velmora::test
