// The unattended run as a process against the real servers: logons from parameters and from a
// session file's sections, SQL scripts, and the log texts.
#include "TestServers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using velmora::test::ServerAddress;

namespace {

// Writes content into the shared temporary folder, replacing any earlier file, and returns the
// full path; a failed open is only reported, and the write then does nothing.
QString writeFile(const QString &name, const QByteArray &content) {
    const QString path = velmora::test::tempDir() + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    return path;
}

// Logon parameters for both sides, built from the test server addresses; the last entry sets the
// SQL Server side's authentication mode.
QStringList logonParams() {
    const ServerAddress my = velmora::test::mysql(), ms = velmora::test::mssql();
    return {"mysql_server=" + my.host,      "mysql_port=" + QString::number(my.port),
            "mysql_username=" + my.user,    "mysql_password=" + my.password,
            "mysql_database=" + my.database, "mssql_server=" + ms.host,
            "mssql_port=" + QString::number(ms.port), "mssql_username=" + ms.user,
            "mssql_password=" + ms.password, "mssql_database=" + ms.database,
            "mssql_auth=server"};
}

// Runs velmora with the parameters; returns the command-line log.
QString run(QStringList params, const QString &logName, int exitCode = 0) {
    // Any old log is removed first, so a log left by an earlier run cannot satisfy the checks.
    const QString log = velmora::test::tempDir() + "/" + logName;
    QFile::remove(log);
    params << "logfile=" + log;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing DISPLAY keeps the process from reaching an X display.
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(VELMORA_EXE, params);
    // Waits up to 60 seconds; a wrong exit code is reported together with the process's stderr.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), exitCode) << p.readAllStandardError().toStdString();
    QFile f(log);
    // Returns empty when the run wrote no log.
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

} // namespace

TEST(CommandLine, SqlScriptRunsOnTheSourceUntilItsFirstError) {
    // The fourth statement names a missing table, so the run stops there and exits with 1.
    const QString script =
        writeFile("script.sql", "drop table if exists cl_t;\ncreate table cl_t (a int);\n"
                                "insert into cl_t values (1);\ninsert into cl_nosuch values (1);\n"
                                "insert into cl_t values (2);\n");
    QStringList params = logonParams();
    params << "sql=" + script;
    const QString log = run(params, "sql.log", 1);
    EXPECT_TRUE(log.contains("[info]\tstart execute sql.")) << log.toStdString();
    EXPECT_TRUE(log.contains("[error]\texception: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("cl_nosuch")) << log.toStdString();
    EXPECT_TRUE(log.contains("[info]\tend execute sql."));
    EXPECT_FALSE(log.contains(velmora::test::mysql().password)) << "a password reached the log";

    // dest_sql runs on SQL Server.
    const QString dest = writeFile("dest.sql", "IF OBJECT_ID('dbo.cl_dest') IS NULL "
                                               "CREATE TABLE dbo.cl_dest (a int)\n");
    params = logonParams();
    params << "dest_sql=" + dest;
    // Default exit code 0: this script succeeds and logs no error.
    const QString destLog = run(params, "dest.log");
    EXPECT_FALSE(destLog.contains("[error]")) << destLog.toStdString();
}

TEST(CommandLine, LogonsFromTheSessionFileOrNone) {
    const ServerAddress my = velmora::test::mysql(), ms = velmora::test::mssql();
    // A session with logon sections only: both sides' logons are read from [SourceDB] and
    // [TargetDB], with passwords stored unencrypted (PasswordEncrypted=0).
    const QString session = writeFile(
        "logon.uld",
        QString("[Load]\r\nConvertType=TableToTable\r\n[SourceDB]\r\nServer=%1\r\nPort=%2\r\n"
                "Username=%3\r\nPassword=%4\r\nPasswordEncrypted=0\r\nDatabase=%5\r\n"
                "[TargetDB]\r\nServer=%6\r\nPort=%7\r\nUsername=%8\r\nPassword=%9\r\n"
                "PasswordEncrypted=0\r\nAuthentication=SQL Server Authentication\r\n"
                "Database=%10\r\n")
            .arg(my.host).arg(my.port).arg(my.user, my.password, my.database, ms.host)
            .arg(ms.port).arg(ms.user, ms.password, ms.database)
            .toUtf8());
    // Both logons come from the file; the session itself names no table and fails.
    const QString fromFile = run({"session=" + session}, "session.log", 1);
    // No logon failure, and the session path is logged as an info line.
    EXPECT_FALSE(fromFile.contains("Can not logon")) << fromFile.toStdString();
    EXPECT_TRUE(fromFile.contains("[info]\t" + session)) << fromFile.toStdString();

    // With neither parameters nor file logons, the source logon fails first.
    const QString none = run({"workspace=/no/such/workspace.txt"}, "none.log", 1);
    EXPECT_TRUE(none.contains("[error]\tCan not logon Source DB, no cmd params, no ini values."))
        << none.toStdString();

    // With logons present, a missing session file is reported by its path.
    QStringList params = logonParams();
    params << "session=/no/such/file.uld";
    EXPECT_TRUE(run(params, "missing.log", 1)
                    .contains("[error]\tsession file: /no/such/file.uld not exists."));
}

TEST(CommandLine, WorkspaceRunsEverySessionAndTheExitCodeTellsTheOutcome) {
    const ServerAddress my = velmora::test::mysql();
    QStringList params = logonParams();
    // Seeds cl_ws on the source with the 300 rows that the later checks count.
    params << "source_sql=" + writeFile("ws-src.sql",
                                        "drop table if exists cl_ws;\n"
                                        "create table cl_ws (id int primary key, v varchar(9));\n"
                                        "insert into cl_ws select seq, concat('v', seq) from "
                                        "seq_1_to_300;\n");
    run(params, "ws-src.log");
    params = logonParams();
    // Recreates the target table empty; GO separates the two batches.
    params << "dest_sql=" + writeFile("ws-dest.sql",
                                      "IF OBJECT_ID('dbo.cl_ws') IS NOT NULL DROP TABLE dbo.cl_ws\n"
                                      "GO\nCREATE TABLE dbo.cl_ws (id int primary key, v "
                                      "nvarchar(9))\n");
    run(params, "ws-dest.log");
    // One table pair with LoadType=1; the same text serves two session files.
    const QByteArray session = QString("[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\n"
                                       "DestType=Table\r\nSourceSchema=%1\r\nSourceTable=cl_ws\r\n"
                                       "DestSchema=dbo\r\nDestTable=cl_ws\r\nLoadType=1\r\n")
                                   .arg(my.database)
                                   .toUtf8();
    writeFile("ws.uld", session);
    // Relative entries are found next to the workspace file.
    const QString good = writeFile("ws-good.txt", "ws.uld\n");
    params = logonParams();
    params << "workspace=" + good;
    const QString log = run(params, "ws.log");
    // The single session converts all 300 rows and exits with 0.
    EXPECT_TRUE(log.contains("Total Convert Records: 300")) << log.toStdString();

    // The second of three is missing: the first and third still run.
    writeFile("ws2.uld", session);
    const QString mixed = writeFile("ws-mixed.txt", "ws.uld\nmissing.uld\nws2.uld\n");
    params = logonParams();
    params << "workspace=" + mixed;
    // Exit code 1 because one entry failed, though the other two each convert 300 rows.
    const QString mixedLog = run(params, "ws-mixed.log", 1);
    EXPECT_TRUE(mixedLog.contains("missing.uld not exists.")) << mixedLog.toStdString();
    EXPECT_EQ(mixedLog.count("Total Convert Records: 300"), 2) << mixedLog.toStdString();

    // An extension in upper case is not a session file.
    const QString upper = writeFile("WS.ULD", session);
    params = logonParams();
    params << "session=" + upper;
    // The same content under "WS.ULD" is refused by its extension alone.
    EXPECT_TRUE(run(params, "ws-upper.log", 1).contains("[error]\tinvalid session file: " + upper));

    // Without "logfile" the run writes no log file (the run is in the working folder).
    {
        QProcess p;
        const QString folder = velmora::test::tempDir() + "/nolog";
        QDir().mkpath(folder);
        p.setWorkingDirectory(folder);
        p.start(VELMORA_EXE, logonParams() << "session=" + upper);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        // The working folder stays empty.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    // Both options exit with 0 and print text containing "elmora", which matches the product name
    // whatever the case of its first letter.
    for (const char *option : {"--help", "--version"}) {
        QProcess p;
        p.start(VELMORA_EXE, {QString::fromLatin1(option)});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << option;
        EXPECT_TRUE(p.readAllStandardOutput().contains("elmora")) << option;
    }
}
