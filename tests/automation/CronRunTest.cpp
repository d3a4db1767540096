// A saved session scheduled in a private crontab really runs: busybox's crond starts the batch
// file at the task's minute, the unattended run logs on from the session file's sections, copies
// the rows into SQL Server and writes its log.
#include "AutomationTestSupport.h"
#include "TestDatabases.h"
#include "automation/BatchOptions.h"
#include "automation/TaskScheduler.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mssql/MsSqlDBLogonOption.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "db/mysql/MysqlDBLogonOption.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

// Needs running MySQL and SQL Server test databases, busybox, and up to about two minutes of wall
// time.
TEST(CronRun, AScheduledSessionRunsAtItsMinuteAndWritesItsLog) {
    RegisterMysqlDBClasses();
    RegisterMsSqlDBClasses();
    const ServerAddress my = mysql(), ms = mssql();
    auto source = connectedFactory("Mysql");
    auto target = connectedFactory("MsSql");
    // The sequence table seq_1_to_50 supplies ids 1 to 50, so a complete copy has 50 rows.
    runScript(*source->Connection(),
              "drop table if exists cron_src;\n"
              "create table cron_src (id int primary key, v varchar(9));\n"
              "insert into cron_src select seq, concat('v', seq) from seq_1_to_50;\n");
    runScript(*target->Connection(),
              "IF OBJECT_ID('dbo.cron_dst') IS NOT NULL DROP TABLE dbo.cron_dst\nGO\n"
              "CREATE TABLE dbo.cron_dst (id int primary key, v nvarchar(9))\n");

    // The apostrophe in the folder name and the $ in the session name test the script's quoting
    // under cron.
    const QString dir = tempDir() + "/cron run's folder";
    ASSERT_TRUE(QDir().mkpath(dir));
    TLogonBatchOptions batch;
    batch.SessionFileName = dir + "/nightly $load.uld";
    {
        QFile f(batch.SessionFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            QString("[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\n"
                    "SourceSchema=%1\r\nSourceTable=cron_src\r\nDestSchema=dbo\r\n"
                    "DestTable=cron_dst\r\nLoadType=1\r\n")
                .arg(my.database)
                .toUtf8());
    }
    TMysqlDBLogonOption sourceLogon;
    sourceLogon.LoadFromParams({"mysql_server=" + my.host, "mysql_port=" + QString::number(my.port),
                                "mysql_username=" + my.user, "mysql_password=" + my.password,
                                "mysql_database=" + my.database});
    TMsSqlDBLogonOption destLogon;
    destLogon.LoadFromParams({"mssql_server=" + ms.host, "mssql_port=" + QString::number(ms.port),
                              "mssql_username=" + ms.user, "mssql_password=" + ms.password,
                              "mssql_database=" + ms.database, "mssql_auth=server"});
    batch.SourceLogonOption = &sourceLogon;
    batch.DestLogonOption = &destLogon;
    batch.Executable = VELMORA_EXE;
    QString message;
    ASSERT_TRUE(TBatchOptions::DeriveNames(batch.SessionFileName, batch.LogFileName,
                                           batch.BatchFileName, message));
    ASSERT_TRUE(batch.Check()) << batch.CheckMessage.toStdString();
    batch.Write();

    // The next minute, or the one after when this one is nearly over.
    QDateTime at = QDateTime::currentDateTime().addSecs(60);
    if (at.time().second() >= 55)
        at = at.addSecs(60);
    at.setTime(QTime(at.time().hour(), at.time().minute()));
    TScheduledTask task;
    task.Name = "cron run test";
    task.Application = batch.BatchFileName;
    task.WorkingDirectory = dir;
    task.Creator = CurrentUserName();
    task.Trigger.Kind = TTriggerKind::OneTime;
    task.Trigger.Start = at;
    // The run stamp lives in the user's data folder: an earlier run of this test leaves one.
    struct Stamp : TCronTaskScheduler {
        using TTaskScheduler::RunStampFile;
    };
    QFile::remove(Stamp::RunStampFile(task.Name));
    const QString spool = tempDir() + "/spool-run";
    ASSERT_TRUE(QDir().mkpath(spool));
    TCronTaskScheduler cron({"busybox", "crontab", "-c", spool});
    cron.Save(task);
    ASSERT_EQ(cron.Tasks().size(), 1);
    EXPECT_FALSE(cron.Tasks().constFirst().LastRun.isValid());

    QProcess crond;
    crond.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps crond in the foreground as a child of this test, -l sets its log level and -c reads
    // the private spool.
    crond.start("busybox", {"crond", "-f", "-l", "8", "-c", spool});
    ASSERT_TRUE(crond.waitForStarted(5000));
    // crond fires at the start of the minute; the run itself takes a few seconds.
    const QDeadlineTimer deadline(
        std::chrono::seconds(QDateTime::currentDateTime().secsTo(at) + 25));
    qint64 rows = 0;
    // Polls once a second. Rows are counted only once the log exists, and the loop stops when all
    // 50 rows are in and the log has an info line.
    while (!deadline.hasExpired()) {
        QThread::msleep(1000);
        if (!QFile::exists(batch.LogFileName))
            continue;
        rows = selectRows(*target->Connection(), "select count(*) from dbo.cron_dst")
                   .value(0)
                   .value(0)
                   .toLongLong();
        if (rows == 50 && readAll(batch.LogFileName).contains("[info]\t"))
            break;
    }
    // Killing crond keeps it from outliving the test.
    crond.kill();
    crond.waitForFinished(5000);

    // The run must not have happened before its scheduled minute.
    EXPECT_GE(QDateTime::currentDateTime(), at);
    EXPECT_EQ(rows, 50) << crond.readAll().toStdString();
    const QString log = QString::fromUtf8(readAll(batch.LogFileName));
    EXPECT_TRUE(log.contains("[info]\t" + batch.SessionFileName)) << log.toStdString();
    EXPECT_FALSE(log.contains("[error]")) << log.toStdString();
    // LastRun becomes valid only through the stamp written by the run.
    EXPECT_TRUE(cron.Tasks().constFirst().LastRun.isValid());
}
