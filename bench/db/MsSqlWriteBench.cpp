// Rows per second written into a 10-column SQL Server table by the three write paths of the
// provider: array execution of an INSERT (multi-row statements in one transaction), array
// execution of a statement run once per value set (the same transaction), and the bcp loader;
// then the rate of a streamed read of that table.
// usage: mssql_write_bench --host H --port P --user U --password PW --database D [--rows N]
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniLoader.h"
#include "db/uni/UniQuery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <cstdio>

using namespace velmora;

namespace {

// The order matters: an index here is the same column in value(), kKinds and the table created by
// recreate, and each name is also the parameter name looked up in arrayRun.
const QStringList kColumns = {"id", "big",   "name", "note", "amount",
                              "at", "ratio", "flag", "code", "qty"};

// The same row and column always give the same value, so every write path loads identical data.
// Row 3 gives id 3, big 3000009, flag false, code "C3" and qty 3.
QVariant value(int row, int col) {
    switch (col) {
    case 0:
        return row;
    case 1:
        return qlonglong(row) * 1000003;
    case 2:
        return QStringLiteral("name %1 żółw").arg(row);
    case 3:
        return QStringLiteral("a somewhat longer note for row %1 with text").arg(row);
    case 4:
        // The decimal amount as text with two fraction digits: row 123456 gives "23456.56", and
        // row 5 gives "5.05".
        return QStringLiteral("%1.%2").arg(row % 100000).arg(row % 100, 2, 10, QLatin1Char('0'));
    case 5:
        // Each row is one more second after a fixed UTC midnight, which stays within the
        // millisecond precision of the datetime2(3) column.
        return QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(row);
    case 6:
        return row / 7.0;
    case 7:
        return row % 2 == 0;
    case 8:
        return QStringLiteral("C%1").arg(row % 1000);
    default:
        return row % 50;
    }
}

// Parameter types kept parallel to kColumns; arrayRun sets them for every batch before filling the
// values.
constexpr TFieldType kKinds[] = {ftInteger,  ftLargeint, ftWideString, ftWideString, ftBCD,
                                 ftDateTime, ftFloat,    ftBoolean,    ftString,     ftInteger};

// A failed drop, as when the table does not exist yet, is ignored, but a failed create propagates
// to main's handler.
void recreate(TUniConnection &c) {
    TUniQuery q(&c);
    try {
        q.SetSQL(QStringLiteral("drop table bench_write"));
        q.Execute();
    } catch (const EUniError &) {
    }
    q.SetSQL(QStringLiteral(
        "create table bench_write (id int not null primary key, big bigint, name nvarchar(50), "
        "note nvarchar(100), amount decimal(12,2), at datetime2(3), ratio float, flag bit, "
        "code varchar(20), qty int)"));
    q.Execute();
}

// The table is recreated before timing starts. The timed loop includes filling the parameter
// arrays from value() as well as each Execute. With 2500 rows and batches of 1000 it runs three
// executions of 1000, 1000 and 500 value sets.
double arrayRun(TUniConnection &c, const QString &sql, int rows, int batch) {
    recreate(c);
    TUniQuery q(&c);
    q.SetSQL(sql);
    QElapsedTimer timer;
    timer.start();
    for (int start = 0; start < rows; start += batch) {
        const int n = qMin(batch, rows - start);
        for (int col = 0; col < kColumns.size(); ++col) {
            TParam &p = q.ParamByName(kColumns[col]);
            p.SetDataType(kKinds[col]);
            p.SetArrayLength(n);
            for (int i = 0; i < n; ++i)
                p.SetValue(value(start + i, col), i);
        }
        q.Execute(n);
    }
    // Rows per second from elapsed milliseconds; the floor of 1 ms avoids dividing by zero on a
    // very fast run.
    return rows * 1000.0 / qMax<qint64>(1, timer.elapsed());
}

double loaderRun(TUniConnection &c, int rows) {
    recreate(c);
    TUniLoader loader(&c);
    loader.SetTableName(QStringLiteral("bench_write"));
    QElapsedTimer timer;
    timer.start();
    // One row buffer is overwritten for every row, so PutRow receives the same object each time.
    TRow row(kColumns.size());
    for (int r = 0; r < rows; ++r) {
        for (int col = 0; col < kColumns.size(); ++col)
            row[col] = value(r, col);
        loader.PutRow(row);
    }
    // Finish is inside the timed span, so whatever it flushes counts toward the rate.
    loader.Finish();
    return rows * 1000.0 / qMax<qint64>(1, timer.elapsed());
}

// Reads the table back forward-only, 50 rows per round of the reader.
double readRun(TUniConnection &c, qint64 &count) {
    TUniQuery q(&c);
    q.SetFetchRows(50);
    q.SetSQL(QStringLiteral("select * from bench_write"));
    QElapsedTimer timer;
    timer.start();
    q.Open();
    count = 0;
    // The count is whatever the table holds after the last write path, the loader, ran.
    for (; !q.Eof(); q.Next())
        ++count;
    return count * 1000.0 / qMax<qint64>(1, timer.elapsed());
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString host = QStringLiteral("127.0.0.1"), user, password, database;
    int port = 1433, rows = 20000;
    const QStringList args = app.arguments();
    // Arguments are read as key and value pairs: unknown keys are skipped, a trailing key with no
    // value is ignored, and a non-numeric port or row count becomes 0.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &k = args[i], &v = args[i + 1];
        if (k == QLatin1String("--host"))
            host = v;
        else if (k == QLatin1String("--port"))
            port = v.toInt();
        else if (k == QLatin1String("--user"))
            user = v;
        else if (k == QLatin1String("--password"))
            password = v;
        else if (k == QLatin1String("--database"))
            database = v;
        else if (k == QLatin1String("--rows"))
            rows = v.toInt();
    }
    RegisterMsSqlDBClasses();
    TUniConnection c;
    c.SetProviderName(QStringLiteral("SQL Server"));
    c.SetServer(host);
    c.SetPort(port);
    c.SetUsername(user);
    c.SetPassword(password);
    c.SetDatabase(database);
    c.SpecificOptions().insert(QStringLiteral("Authentication"), QStringLiteral("auServer"));
    try {
        c.Connect();
        const QString values = QStringLiteral(":id, :big, :name, :note, :amount, :at, :ratio, "
                                              ":flag, :code, :qty");
        const QString insert = QStringLiteral("insert into bench_write (%1) values (%2)")
                                   .arg(kColumns.join(QStringLiteral(", ")), values);
        // Not a plain INSERT ... VALUES, so it runs once per value set.
        const QString perSet = QStringLiteral("if 1=1 ") + insert;
        std::printf("rows: %d, 10 columns\n", rows);
        std::printf("array execution, multi-row INSERT, batches of 1000: %10.0f rows/s\n",
                    arrayRun(c, insert, rows, 1000));
        std::printf("array execution, one statement per set, batches of 1000: %10.0f rows/s\n",
                    arrayRun(c, perSet, rows, 1000));
        std::printf("bulk loader (bcp): %10.0f rows/s\n", loaderRun(c, rows));
        qint64 count = 0;
        const double read = readRun(c, count);
        std::printf("streamed read of the %lld rows: %10.0f rows/s\n", count, read);
    } catch (const EVelmora &e) {
        std::fprintf(stderr, "mssql_write_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
