// Every value a MariaDB date, datetime(p), timestamp(p) or time(p) column holds reaches the
// SQL Server stand-in unchanged, with the columns' date formats detected from sample rows, on
// every write strategy: into tables the run creates and into tables that exist already.
#include "ConvertFixture.h"

#include "db/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "engine/EngineClassInit.h"
#include "engine/convert/SessionExecutor.h"
#include "engine/output/LogConvertOutputer.h"
#include "formats/dates/FormatsClassInit.h"
#include "formats/tablecreate/TableCreator.h"
#include "session/ConvertGlobalStore.h"
#include "session/ConvertSession.h"
#include "session/DBSessionDataAccess.h"
#include "session/SessionClassInit.h"
#include "session/SessionObjectFactory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TLinesOutputer;

namespace {

using Row = QVector<QVariant>;


// A date/time value as "yyyy-mm-dd hh:mm:ss.nnnnnnnnn" (date or time part alone when the value
// has only one), whichever way the driver delivered it.
QString canonical(const QVariant &v) {
    if (v.isNull())
        return QStringLiteral("NULL");
    auto clock = [](int h, int m, int s, qint64 ns) {
        return QStringLiteral("%1:%2:%3.%4")
            .arg(h, 2, 10, QLatin1Char('0'))
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'))
            .arg(ns, 9, 10, QLatin1Char('0'));
    };
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QTime) {
        const QTime t = v.toTime();
        return clock(t.hour(), t.minute(), t.second(), qint64(t.msec()) * 1000000);
    }
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        const QTime t = dt.time();
        return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
               clock(t.hour(), t.minute(), t.second(), qint64(t.msec()) * 1000000);
    }
    if (v.userType() == qMetaTypeId<TSQLTimeStamp>()) {
        const auto t = v.value<TSQLTimeStamp>();
        const QString time = clock(t.hour, t.minute, t.second, t.fraction);
        if (t.year == 0 && t.month == 0 && t.day == 0)
            return time;
        return QStringLiteral("%1-%2-%3 ")
                   .arg(t.year, 4, 10, QLatin1Char('0'))
                   .arg(t.month, 2, 10, QLatin1Char('0'))
                   .arg(t.day, 2, 10, QLatin1Char('0')) +
               time;
    }
    return v.toString();
}

// The value a datetime column keeps of a canonical date-time: the last 1/300 s tick at or
// before it, in milliseconds.
QString datetimeKept(const QString &text) {
    const qint64 ns = text.mid(20).toLongLong();
    const qint64 ms = (ns * 300 / 1000000000 * 10 + 1) / 3;
    return text.left(20) + QStringLiteral("%1").arg(ms, 3, 10, QLatin1Char('0'));
}

class DateRoundTrip : public test::TConvertFixture {
protected:

    // Runs the session text with the strategy; returns the item's status.
    QString Run(const QString &text, const QString &strategy) {
        const QString path = QDir(m_dir).filePath(QStringLiteral("dates.ula"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        m_session = m_factory.LoadSession(path);
        TConvertSessionExecutor executor;
        m_out.Lines.clear();
        executor.SetOutputer(&m_out);
        executor.SetSession(m_session.get());
        executor.SetRequestedStrategy(strategy);
        EXPECT_TRUE(executor.Execute());
        return executor.Results().size() == 1 ? executor.Results()[0].Status : QString();
    }

    // Every row of a table, ordered by id, each value in canonical form.
    QList<QStringList> SourceRows(const QString &table) {
        TUniQuery q(m_source->Connection());
        q.SetSQL(QStringLiteral("SELECT * FROM `%1` ORDER BY id").arg(table));
        q.Open();
        QList<QStringList> rows;
        for (; !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row.append(canonical(q.Field(i).Value()));
            rows.append(row);
        }
        q.Close();
        return rows;
    }
    QList<QStringList> DestRows(const QString &table) {
        QList<QStringList> rows;
        for (const Row &r :
             test::selectRows(*m_dest->Connection(),
                              QStringLiteral("select * from dbo.[%1] order by id").arg(table))) {
            QStringList row;
            for (const QVariant &v : r)
                row.append(canonical(v));
            rows.append(row);
        }
        return rows;
    }

    TTessaroSessionObjectFactory m_factory;
    std::unique_ptr<TConvertSession> m_session;
    TLinesOutputer m_out;
};

const char *const kStrategies[] = {"one_by_one", "batch_operate", "values_array", "loader"};

// Tables the run creates: date, datetime(0..6), timestamp(0..6), time(0..6) with the ends of
// their ranges, a leap day and fractions of every width.
TEST_F(DateRoundTrip, EveryDateAndTimeArrivesUnchangedOnEveryStrategy) {
    QStringList columns, values[6];
    auto fraction = [](const char *digits, int p) {
        return p == 0 ? QString() : QLatin1Char('.') + QString::fromLatin1(digits).left(p);
    };
    for (int p = 0; p <= 6; ++p)
        columns << QStringLiteral("dt%1 datetime(%1) NULL").arg(p)
                << QStringLiteral("ts%1 timestamp(%1) NULL").arg(p)
                << QStringLiteral("t%1 time(%1) NULL").arg(p);
    // Row by row: d, then dt, ts, t per precision.
    const struct {
        const char *date, *datetime, *timestamp, *time, *digits;
    } rows[] = {
        {"1000-01-01", "1000-01-01 00:00:00", "1970-01-01 00:00:01", "00:00:00", "000000"},
        {"9999-12-31", "9999-12-31 23:59:59", "2038-01-19 03:14:07", "23:59:59", "999999"},
        {"2024-02-29", "2024-02-29 12:34:56", "2024-02-29 12:34:56", "12:34:56", "000001"},
        {"2024-02-29", "2024-02-29 00:00:00", "2024-02-29 23:59:59", "00:00:00", "100000"},
        {"2000-02-29", "2000-02-29 01:02:03", "2000-02-29 01:02:03", "01:02:03", "123456"},
        // Before 1900 and in whole seconds: days before the epoch of a driver's binary form.
        {"1800-05-06", "1753-01-01 12:34:56", "1999-12-31 23:59:59", "12:00:00", "000000"},
    };
    QStringList inserts;
    for (int r = 0; r < int(std::size(rows)); ++r) {
        QStringList v{QString::number(r + 1), QStringLiteral("'%1'").arg(rows[r].date)};
        for (int p = 0; p <= 6; ++p) {
            const QString f = fraction(rows[r].digits, p);
            v << QStringLiteral("'%1%2'").arg(rows[r].datetime, f)
              << QStringLiteral("'%1%2'").arg(rows[r].timestamp, f)
              << QStringLiteral("'%1%2'").arg(rows[r].time, f);
        }
        inserts << QLatin1Char('(') + v.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    Source("SET time_zone = '+00:00';\n"
           "DROP TABLE IF EXISTS e2e_dates;\n"
           "CREATE TABLE e2e_dates (id int PRIMARY KEY, d date NULL, " +
           columns.join(", ") +
           ");\n"
           "INSERT INTO e2e_dates VALUES " +
           inserts.join(",\n") +
           ";\n"
           "INSERT INTO e2e_dates (id) VALUES (7);\n");
    const QList<QStringList> expected = SourceRows("e2e_dates");
    ASSERT_EQ(expected.size(), 7);
    // MariaDB keeps what was written: the last second of its range, to the microsecond.
    ASSERT_EQ(expected[1][2 + 18], "9999-12-31 23:59:59.999999000");

    for (const char *strategy : kStrategies) {
        SCOPED_TRACE(strategy);
        DropDest("e2e_dates");
        const QString status =
            Run("[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\nDestType=TableSet\n"
                "SourceSchema=" +
                    m_db +
                    "\nSelectedItems=e2e_dates\nDestSchema=dbo\nLoadType=Append\n"
                    "TableMaps=-1;e2e_dates;To Be Created\n",
                QString::fromLatin1(strategy));
        EXPECT_EQ(status, "Success") << m_out.Lines.join("\n").toStdString();
        const QList<QStringList> back = DestRows("e2e_dates");
        ASSERT_EQ(back.size(), expected.size()) << m_out.Lines.join("\n").toStdString();
        for (int r = 0; r < expected.size(); ++r)
            for (int c = 0; c < expected[r].size(); ++c)
                EXPECT_EQ(back[r][c], expected[r][c]) << "row " << r + 1 << " column " << c;
    }
}

// Tables that exist already: datetime2(7), datetime, date and time columns. datetime keeps
// 1/300 s (the last tick at or before the value, so the last second of 9999 stays in range).
// Times beyond a day cannot be held by time, nor years before 1753 by datetime: those rows are
// rejected (never stored as another date), the others arrive.
TEST_F(DateRoundTrip, IntoExistingDateColumns) {
    Source("DROP TABLE IF EXISTS e2e_dates_into;\n"
           "CREATE TABLE e2e_dates_into (id int PRIMARY KEY, a datetime(6) NULL, b datetime(6) "
           "NULL, c date NULL, d time(6) NULL);\n"
           "INSERT INTO e2e_dates_into VALUES "
           "(1, '1753-01-01 00:00:00', '1753-01-01 00:00:00', '1000-01-01', '00:00:00'),\n"
           "(2, '9999-12-31 23:59:59.999999', '9999-12-31 23:59:59.999999', '9999-12-31', "
           "'23:59:59.999999'),\n"
           "(3, '2024-02-29 12:34:56.000001', '2024-02-29 12:34:56.001', '2024-02-29', "
           "'12:34:56.000001'),\n"
           "(4, '2024-02-29 12:34:56.5', '2024-02-29 12:34:56.005', NULL, '00:00:00.5'),\n"
           "(5, NULL, NULL, NULL, NULL),\n"
           "(6, '2024-01-01 00:00:00', '2024-01-01 00:00:00.123456', '2024-01-01', "
           "'838:59:59'),\n"
           "(7, '2024-01-01 00:00:00', '2024-01-01 00:00:00', '2024-01-01', '-00:00:01'),\n"
           "(8, '1000-01-01 00:00:00', '1000-01-01 00:00:00', '1000-01-01', '00:00:00');\n");
    const QList<QStringList> source = SourceRows("e2e_dates_into");
    QList<QStringList> expected;
    for (const QStringList &row : source) {
        if (row[0] == "6" || row[0] == "7" || row[0] == "8")
            continue; // the durations beyond a day, a datetime before 1753
        QStringList e = row;
        if (e[2] != "NULL")
            e[2] = datetimeKept(e[2]);
        expected.append(e);
    }
    const QString dest =
        "create table dbo.e2e_dates_into (id int primary key, a datetime2(7) null, b datetime "
        "null, c date null, d time null)";
    const QString session =
        "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
        "Columns=1|2|3|4|5\nSelectedColumnNames=id|a|b|c|d\nMapColumns=1\nSourceSchema=" +
        m_db +
        "\nSourceTable=e2e_dates_into\nDestSchema=dbo\nDestTable=e2e_dates_into\n"
        "DestFields=id;;;|a;;Auto Detect;|b;;Auto Detect;|c;;Auto Detect;|d;;Auto Detect;\n";
    auto check = [&](const QString &strategy, const QString &loadType) {
        SCOPED_TRACE(strategy.toStdString());
        const QString status = Run(session + loadType, strategy);
        EXPECT_EQ(status, "Partly") << m_out.Lines.join("\n").toStdString();
        QList<QStringList> back = DestRows("e2e_dates_into");
        // datetime comes back in whole milliseconds.
        for (QStringList &row : back)
            if (row[2] != "NULL")
                row[2] = row[2].left(23);
        ASSERT_EQ(back.size(), expected.size()) << m_out.Lines.join("\n").toStdString();
        for (int r = 0; r < expected.size(); ++r)
            for (int c = 0; c < expected[r].size(); ++c)
                EXPECT_EQ(back[r][c], expected[r][c])
                    << "row " << back[r][0].toStdString() << " column " << c;
    };
    for (const char *strategy : kStrategies) {
        DropDest("e2e_dates_into");
        Dest(dest);
        check(QString::fromLatin1(strategy), "LoadType=0\n");
    }
    // Writing by key: the rows exist once with other values and are replaced.
    DropDest("e2e_dates_into");
    Dest(dest);
    Dest("insert into dbo.e2e_dates_into (id, a) values (1, '2000-01-01'), (3, '2000-01-01')");
    check(QStringLiteral("simple_upsert"), "LoadType=3\nUpdateKey=id\n");
}

// 1900-01-01, 1899-12-31 and 1899-12-30 are dates like any other and arrive as they are; the
// zero date, which SQL Server cannot hold, reads as NULL from MySQL and is stored as NULL.
TEST_F(DateRoundTrip, PlaceholderDatesArriveAndZeroDatesAreNull) {
    Source("SET SESSION sql_mode = '';\n"
           "DROP TABLE IF EXISTS e2e_dates_zero;\n"
           "CREATE TABLE e2e_dates_zero (id int PRIMARY KEY, d date NULL, dt datetime NULL, "
           "dt6 datetime(6) NULL, ts timestamp NULL DEFAULT NULL);\n"
           "INSERT INTO e2e_dates_zero VALUES "
           "(1, '1900-01-01', '1900-01-01 00:00:00', '1900-01-01 00:00:00', "
           "'2000-01-01 00:00:00'),\n"
           "(2, '1899-12-31', '1899-12-31 00:00:00', '1899-12-31 00:00:00.000000', NULL),\n"
           "(3, '1899-12-30', '1899-12-30 00:00:00', '1899-12-30 00:00:00', NULL),\n"
           "(4, '0000-00-00', '0000-00-00 00:00:00', '0000-00-00 00:00:00.000000', "
           "'0000-00-00 00:00:00');\n");
    const QString zero = QStringLiteral("00:00:00.000000000");
    const QList<QStringList> expected = {
        {"1", "1900-01-01", "1900-01-01 " + zero, "1900-01-01 " + zero, "2000-01-01 " + zero},
        {"2", "1899-12-31", "1899-12-31 " + zero, "1899-12-31 " + zero, "NULL"},
        {"3", "1899-12-30", "1899-12-30 " + zero, "1899-12-30 " + zero, "NULL"},
        {"4", "NULL", "NULL", "NULL", "NULL"}};
    ASSERT_EQ(SourceRows("e2e_dates_zero"), expected);
    for (const char *strategy : kStrategies) {
        SCOPED_TRACE(strategy);
        DropDest("e2e_dates_zero");
        const QString status =
            Run("[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\nDestType=TableSet\n"
                "SourceSchema=" +
                    m_db +
                    "\nSelectedItems=e2e_dates_zero\nDestSchema=dbo\nLoadType=Append\n"
                    "TableMaps=-1;e2e_dates_zero;To Be Created\n",
                QString::fromLatin1(strategy));
        EXPECT_EQ(status, "Success") << m_out.Lines.join("\n").toStdString();
        EXPECT_EQ(DestRows("e2e_dates_zero"), expected) << m_out.Lines.join("\n").toStdString();
    }
}

// A date with only some parts zero is no date SQL Server can hold, but it is not empty either:
// its row is rejected into the bad-row file and counted, the other rows arrive.
TEST_F(DateRoundTrip, PartlyZeroDatesAreRejectedNotEmptied) {
    Source("SET SESSION sql_mode = '';\n"
           "DROP TABLE IF EXISTS e2e_dates_part;\n"
           "CREATE TABLE e2e_dates_part (id int PRIMARY KEY, d date NULL, dt datetime NULL);\n"
           "INSERT INTO e2e_dates_part VALUES (1, '2024-01-15', '2024-01-15 10:00:00'),\n"
           "(2, '2024-00-15', '2024-01-15 10:00:00'), (3, '2024-01-15', '2024-02-00 10:00:00'),\n"
           "(4, '0000-00-00', '0000-00-00 00:00:00');\n");
    const QString bad = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                            .filePath(QStringLiteral("Velmora/e2e_dates_part_bad.csv"));
    for (const char *strategy : kStrategies) {
        SCOPED_TRACE(strategy);
        DropDest("e2e_dates_part");
        Dest("create table dbo.e2e_dates_part (id int primary key, d date null, dt datetime2(0) "
             "null)");
        QFile::remove(bad);
        const QString status =
            Run("[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\nDestType=TableSet\n"
                "SourceSchema=" +
                    m_db +
                    "\nSelectedItems=e2e_dates_part\nDestSchema=dbo\nLoadType=Append\n"
                    "TableMaps=-1;e2e_dates_part;e2e_dates_part\n",
                QString::fromLatin1(strategy));
        EXPECT_EQ(status, "Partly") << m_out.Lines.join("\n").toStdString();
        const QList<Row> ids = test::selectRows(*m_dest->Connection(),
                                                "select id from dbo.e2e_dates_part order by id");
        EXPECT_EQ(ids, (QList<Row>{{1}, {4}}));
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray lines = f.readAll();
        EXPECT_TRUE(lines.contains("2024-00-15")) << lines.toStdString();
        EXPECT_TRUE(lines.contains("2024-02-00")) << lines.toStdString();
    }
}

} // namespace
