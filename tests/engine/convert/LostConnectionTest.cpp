// A server that goes away in the middle of a table: the item fails at once with exact counts,
// the next item still gets its turn, and the unattended run exits with a failure. Each test has
// servers of its own (the shared ones must outlive it) and kills one of them with SIGKILL while
// rows stream.
#include "ConvertFixture.h"
#include "TestServers.h"

#include "db/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "db/uni/UniScript.h"
#include "engine/EngineClassInit.h"
#include "engine/convert/ConvertStatus.h"
#include "engine/convert/SessionExecutor.h"
#include "engine/output/LogConvertOutputer.h"
#include "formats/dates/FormatsClassInit.h"
#include "formats/tablecreate/TableCreator.h"
#include "session/ConvertGlobalStore.h"
#include "session/ConvertSession.h"
#include "session/DBSessionDataAccess.h"
#include "session/SessionClassInit.h"
#include "session/SessionObjectFactory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

constexpr int kBigRows = 200000;
// A failed item must end this soon after its server was killed (the later item included).
constexpr qint64 kFailFastMs = 5000;

// The process of pid is gone (or a zombie nobody reaps).
bool processGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// A MariaDB and a stand-in of this test alone, started by the suite's own script in a folder
// of their own; the stand-in keeps its data in a file so that it can be started again on it.
class PrivateServers {
public:
    bool Start() {
        m_dir = std::make_unique<QTemporaryDir>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &key : env.keys())
            if (key.startsWith(QLatin1String("VELMORA_MYSQL_")) ||
                key.startsWith(QLatin1String("VELMORA_MSSQL_")))
                env.remove(key);
        env.insert("VELMORA_SSH_HOST", "none"); // no sshd needed
        env.insert("VELMORA_STANDIN_ARGS", "--data " + DataFile());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("bash", {VELMORA_SERVERS_SH, "start", State(), VELMORA_STANDIN});
        if (!p.waitForFinished(180000) || p.exitCode() != 0) {
            m_error = QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
        QFile f(State() + "/servers.env");
        if (!f.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                m_env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        return m_env.contains("VELMORA_MYSQL_PORT") && m_env.contains("VELMORA_MSSQL_PORT");
    }

    void Stop() {
        if (m_standin) {
            m_standin->kill();
            m_standin->waitForFinished(5000);
            m_standin.reset();
        }
        if (m_dir) {
            QProcess::execute("bash", {VELMORA_SERVERS_SH, "stop", State()});
            m_dir.reset();
        }
    }

    const QString &Error() const { return m_error; }
    QString State() const { return m_dir->path() + "/state"; }
    QString DataFile() const { return m_dir->path() + "/standin.db"; }
    QString Get(const QString &name) const { return m_env.value("VELMORA_" + name); }

    // Points connection at the server of dbType ("Mysql" or "MsSql") and connects it.
    void LogOn(TUniConnection &c, const QString &dbType) const {
        const QString kind = dbType == QLatin1String("MsSql") ? "MSSQL_" : "MYSQL_";
        c.SetServer(Get(kind + "HOST"));
        c.SetPort(Get(kind + "PORT").toInt());
        c.SetUsername(Get(kind + "USER"));
        c.SetPassword(Get(kind + "PASSWORD"));
        c.SetDatabase(Get(kind + "DATABASE"));
        if (dbType == QLatin1String("MsSql"))
            c.SpecificOptions().insert("Authentication", "auServer");
        else
            c.SpecificOptions().insert("UseUnicode", "False");
        c.Connect();
    }

    QStringList LogonParams() const {
        return {"mysql_server=" + Get("MYSQL_HOST"),
                "mysql_port=" + Get("MYSQL_PORT"),
                "mysql_username=" + Get("MYSQL_USER"),
                "mysql_password=" + Get("MYSQL_PASSWORD"),
                "mysql_database=" + Get("MYSQL_DATABASE"),
                "mssql_server=" + Get("MSSQL_HOST"),
                "mssql_port=" + Get("MSSQL_PORT"),
                "mssql_username=" + Get("MSSQL_USER"),
                "mssql_password=" + Get("MSSQL_PASSWORD"),
                "mssql_database=" + Get("MSSQL_DATABASE"),
                "mssql_auth=server"};
    }

    // Kills "mariadb" or "standin" with SIGKILL and waits until the process is gone.
    void Kill(const QString &which) {
        qint64 pid = 0;
        if (which == QLatin1String("standin") && m_standin) {
            pid = m_standin->processId();
        } else {
            QFile f(State() + "/" + which + "/server.pid");
            if (f.open(QIODevice::ReadOnly))
                pid = f.readAll().trimmed().toLongLong();
        }
        ASSERT_GT(pid, 0) << which.toStdString();
        ::kill(pid_t(pid), SIGKILL);
        for (int i = 0; i < 500 && !processGone(pid); ++i)
            QThread::msleep(10);
        ASSERT_TRUE(processGone(pid));
    }

    // Starts the stand-in again on its data file, on a new port.
    bool RestartStandin() {
        m_standin = std::make_unique<QProcess>();
        m_standin->start(VELMORA_STANDIN, {"--port", "0", "--user", Get("MSSQL_USER"), "--password",
                                           Get("MSSQL_PASSWORD"), "--database",
                                           Get("MSSQL_DATABASE"), "--data", DataFile()});
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            m_standin->waitForReadyRead(200);
            out += m_standin->readAllStandardOutput();
            const int at = out.indexOf("listening on 127.0.0.1:");
            const int end = at < 0 ? -1 : out.indexOf('\n', at);
            if (end > 0) {
                m_env["VELMORA_MSSQL_PORT"] =
                    QString::fromLatin1(out.mid(at + 23, end - at - 23)).trimmed();
                return true;
            }
        }
        return false;
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QHash<QString, QString> m_env;
    QString m_error;
    std::unique_ptr<QProcess> m_standin;
};

// Keeps every line of a run and calls OnProgress with the status after every row.
class TWatchingOutputer : public TLogConvertOutputer {
public:
    void Output(const QString &text) override { Lines.append(text); }
    void DoProgress() override {
        if (OnProgress)
            OnProgress(*Status());
    }
    QStringList Lines;
    std::function<void(const TConvertStatus &)> OnProgress;
};

class LostConnection : public testing::Test {
protected:
    static void SetUpTestSuite() { test::RegisterConvertClasses(); }

    void SetUp() override {
        ASSERT_TRUE(m_servers.Start()) << m_servers.Error().toStdString();
        m_started = true;
        m_source = std::make_unique<TDBObjectFactory>("Mysql");
        m_dest = std::make_unique<TDBObjectFactory>("MsSql");
        m_servers.LogOn(*m_source->Connection(), "Mysql");
        m_servers.LogOn(*m_dest->Connection(), "MsSql");
        DBGlobalStore::SourceDBObjectFactory = m_source.get();
        DBGlobalStore::DestDBObjectFactory = m_dest.get();
        ConvertGlobalStore::DataAccess = &m_access;
        // A big table whose result is far larger than what the sockets buffer, and a small one.
        Script(*m_source->Connection(),
               QStringLiteral("CREATE TABLE lc_big (id int NOT NULL PRIMARY KEY, name "
                              "varchar(40) NOT NULL, amount decimal(10,2), filler varchar(120));\n"
                              "INSERT INTO lc_big SELECT seq, CONCAT('name ', seq), seq / 4, "
                              "REPEAT('f', 100) FROM seq_1_to_%1;\n"
                              "CREATE TABLE lc_small (id int NOT NULL PRIMARY KEY);\n"
                              "INSERT INTO lc_small SELECT seq FROM seq_1_to_10;\n")
                   .arg(kBigRows));
        CreateTargets(*m_dest->Connection());
        for (const char *table : {"lc_big", "lc_small"})
            QFile::remove(BadFile(table));
    }

    void TearDown() override {
        ConvertGlobalStore::DataAccess = nullptr;
        DBGlobalStore::SourceDBObjectFactory = nullptr;
        DBGlobalStore::DestDBObjectFactory = nullptr;
        m_session.reset();
        m_source.reset();
        m_dest.reset();
        if (m_started)
            m_servers.Stop();
    }

    static void Script(TUniConnection &c, const QString &sql) {
        TUniScript s(&c);
        s.SetSQL(sql);
        s.Execute();
    }

    static void CreateTargets(TUniConnection &c) {
        Script(c, "if object_id('dbo.lc_big') is not null drop table dbo.lc_big\nGO\n"
                  "create table dbo.lc_big (id int not null primary key, name nvarchar(40) not "
                  "null, amount decimal(10,2) null, filler nvarchar(120) null)\nGO\n"
                  "if object_id('dbo.lc_small') is not null drop table dbo.lc_small\nGO\n"
                  "create table dbo.lc_small (id int not null primary key)\n");
    }

    static qint64 Count(TUniConnection &c, const QString &table) {
        TUniQuery q(&c);
        q.SetSQL("select count(*) from dbo." + table);
        q.Open();
        return q.Field(0).AsLargeInt();
    }

    static QString BadFile(const QString &table) {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath("Velmora/" + table + "_bad.csv");
    }

    // Runs both tables in one "Tables To Tables" session; kills `which` once the big table has
    // converted killAfter rows. Returns the milliseconds from the kill to the end of the run.
    qint64 RunAndKill(const QString &which, qint64 killAfter, const QString &strategy) {
        const QString path = QDir(m_dir.path()).filePath("lost.ula");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\nDestType=TableSet\n"
                 "SourceSchema=" +
                 m_servers.Get("MYSQL_DATABASE") +
                 "\nSelectedItems=lc_big,lc_small\nDestSchema=dbo\nLoadType=Append\n"
                 "ErrorsToAllow=0\nTableMaps=-1;lc_big;lc_big|-1;lc_small;lc_small\n")
                    .toUtf8());
        f.close();
        m_session = m_factory.LoadSession(path);
        m_executor = std::make_unique<TConvertSessionExecutor>();
        m_out.Lines.clear();
        QElapsedTimer sinceKill;
        m_out.OnProgress = [&](const TConvertStatus &status) {
            if (!sinceKill.isValid() && status.ConvertedRows >= killAfter) {
                m_servers.Kill(which);
                sinceKill.start();
            }
        };
        m_executor->SetOutputer(&m_out);
        m_executor->SetSession(m_session.get());
        m_executor->SetRequestedStrategy(strategy);
        EXPECT_TRUE(m_executor->Execute());
        m_out.OnProgress = nullptr;
        EXPECT_TRUE(sinceKill.isValid()) << "the run ended before the kill";
        return sinceKill.isValid() ? sinceKill.elapsed() : -1;
    }

    // Both items failed with the failure lines, none of the rows counted as rejected.
    void ExpectBothItemsFailed() {
        const QString lines = m_out.Lines.join("\n");
        ASSERT_EQ(m_executor->Results().size(), 2) << lines.toStdString();
        for (const TItemResult &r : m_executor->Results()) {
            EXPECT_EQ(r.Status, "Failed") << r.Name.toStdString() << "\n" << lines.toStdString();
            EXPECT_EQ(r.ErrorRows, 0) << r.Name.toStdString();
        }
        EXPECT_EQ(m_out.Lines.count("Convert Failed"), 2) << lines.toStdString();
        EXPECT_TRUE(m_out.Lines.contains("Failed (partly) 2 tables")) << lines.toStdString();
        EXPECT_FALSE(QFile::exists(BadFile("lc_big")) && QFile(BadFile("lc_big")).size() > 3);
    }

    PrivateServers m_servers;
    bool m_started = false;
    QTemporaryDir m_dir;
    std::unique_ptr<TDBObjectFactory> m_source, m_dest;
    TDBSessionDataAccess m_access;
    TTessaroSessionObjectFactory m_factory;
    std::unique_ptr<TConvertSession> m_session;
    std::unique_ptr<TConvertSessionExecutor> m_executor;
    TWatchingOutputer m_out;
};

TEST_F(LostConnection, SourceGoneFailsTheItemAndKeepsEveryRowReadSoFar) {
    const qint64 afterKill = RunAndKill("mariadb", 20000, {});
    ExpectBothItemsFailed();
    EXPECT_LT(afterKill, kFailFastMs);
    // The rows read before the loss are all in the target and counted; the unread ones are
    // neither.
    const TItemResult &big = m_executor->Results()[0];
    const qint64 inTarget = Count(*m_dest->Connection(), "lc_big");
    EXPECT_GE(big.ConvertedRows, 20000);
    EXPECT_LT(big.ConvertedRows, kBigRows);
    EXPECT_EQ(big.ConvertedRows, inTarget);
    EXPECT_TRUE(m_out.Lines.join("\n").contains("Lost connection"))
        << m_out.Lines.join("\n").toStdString();
}

TEST_F(LostConnection, TargetGoneFailsTheItemAndCountsOnlyConfirmedRows) {
    // Arrays of rows in autocommit, and single rows in transactions committed every 100.
    for (const QString &strategy :
         {QStringLiteral("batch_operate"), QStringLiteral("one_by_one")}) {
        SCOPED_TRACE(strategy.toStdString());
        const qint64 afterKill = RunAndKill("standin", 5050, strategy);
        ExpectBothItemsFailed();
        EXPECT_LT(afterKill, kFailFastMs);
        const qint64 converted = m_executor->Results()[0].ConvertedRows;
        // Batches are sent while the next is read: the one before the batch being read (rows
        // 4001-5000) may still have been on its way when the stand-in died.
        EXPECT_GE(converted, strategy == QLatin1String("batch_operate") ? 4000 : 5000);
        // What the run counts is what the stand-in had committed when it died.
        ASSERT_TRUE(m_servers.RestartStandin());
        m_dest = std::make_unique<TDBObjectFactory>("MsSql");
        m_servers.LogOn(*m_dest->Connection(), "MsSql");
        DBGlobalStore::DestDBObjectFactory = m_dest.get();
        EXPECT_EQ(Count(*m_dest->Connection(), "lc_big"), converted);
        CreateTargets(*m_dest->Connection());
    }
}

TEST_F(LostConnection, UnattendedRunExitsWithAFailure) {
    const QString session = QDir(m_dir.path()).filePath("lost.uld");
    QFile f(session);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceSchema=" +
             m_servers.Get("MYSQL_DATABASE") +
             "\nSourceTable=lc_big\nDestSchema=dbo\nDestTable=lc_big\nLoadType=0\n")
                .toUtf8());
    f.close();
    const QString log = QDir(m_dir.path()).filePath("lost.log");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(VELMORA_EXE, m_servers.LogonParams() << "session=" + session << "logfile=" + log);
    ASSERT_TRUE(p.waitForStarted());
    // The source goes away once rows arrive in the target.
    QElapsedTimer wait;
    wait.start();
    while (Count(*m_dest->Connection(), "lc_big") == 0 && wait.elapsed() < 60000 &&
           p.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before the kill";
    m_servers.Kill("mariadb");
    QElapsedTimer sinceKill;
    sinceKill.start();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_LT(sinceKill.elapsed(), kFailFastMs);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p.exitCode(), 0);
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(logFile.readAll());
    EXPECT_TRUE(text.contains("Convert Failed")) << text.toStdString();
}

} // namespace
