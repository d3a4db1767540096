// The unattended run as a process against the real servers: logons from parameters and from a
// session file's sections, SQL scripts, and the log texts.
#include "TestServers.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using velmora::test::ServerAddress;

namespace {

QString writeFile(const QString &name, const QByteArray &content) {
    const QString path = velmora::test::tempDir() + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    return path;
}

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
QString run(QStringList params, const QString &logName) {
    const QString log = velmora::test::tempDir() + "/" + logName;
    QFile::remove(log);
    params << "logfile=" + log;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(VELMORA_EXE, params);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(log);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

} // namespace

TEST(CommandLine, SqlScriptRunsOnTheSourceUntilItsFirstError) {
    const QString script =
        writeFile("script.sql", "drop table if exists cl_t;\ncreate table cl_t (a int);\n"
                                "insert into cl_t values (1);\ninsert into cl_nosuch values (1);\n"
                                "insert into cl_t values (2);\n");
    QStringList params = logonParams();
    params << "sql=" + script;
    const QString log = run(params, "sql.log");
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
    const QString destLog = run(params, "dest.log");
    EXPECT_FALSE(destLog.contains("[error]")) << destLog.toStdString();
}

TEST(CommandLine, LogonsFromTheSessionFileOrNone) {
    const ServerAddress my = velmora::test::mysql(), ms = velmora::test::mssql();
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
    const QString fromFile = run({"session=" + session}, "session.log");
    EXPECT_FALSE(fromFile.contains("Can not")) << fromFile.toStdString();
    EXPECT_TRUE(fromFile.contains("[info]\t" + session)) << fromFile.toStdString();

    const QString none = run({"workspace=/no/such/workspace.txt"}, "none.log");
    EXPECT_TRUE(none.contains("[error]\tCan not logon Source DB, no cmd params, no ini values."))
        << none.toStdString();

    QStringList params = logonParams();
    params << "session=/no/such/file.uld";
    EXPECT_TRUE(run(params, "missing.log")
                    .contains("[error]\tsession file: /no/such/file.uld not exists."));
}
