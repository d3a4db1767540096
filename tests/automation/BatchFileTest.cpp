// Batch files: the names made from a session file, the checks, the shell script run by /bin/sh
// for an awkwardly named session, and the logons written into an owner-only session file.
#include "AutomationTestSupport.h"
#include "TestServers.h"
#include "automation/BatchOptions.h"
#include "base/settings/IniFile.h"
#include "db/mssql/MsSqlDBLogonOption.h"
#include "db/mysql/MysqlDBLogonOption.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// The nine rwx mode bits. Masking with them drops Qt's extra per-user flags, so permissions
// compare as plain mode bits.
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kAllBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

QFileDevice::Permissions permissionsOf(const QString &file) {
    return QFile::permissions(file) & kAllBits;
}

} // namespace

TEST(BatchFile, NamesComeFromTheSessionFileNameNeverItself) {
    struct Case {
        QString session, log, batch;
    } cases[] = {
        {"/s/orders.uld", "/s/orders.log", "/s/orders.sh"},
        // A folder named like the extension stays as it is.
        {"/s/x.uld/orders.uld", "/s/x.uld/orders.log", "/s/x.uld/orders.sh"},
        {"/s/noext", "/s/noext.log", "/s/noext.sh"},
    };
    for (const Case &c : cases) {
        QString log, batch, message;
        EXPECT_TRUE(TBatchOptions::DeriveNames(c.session, log, batch, message))
            << c.session.toStdString();
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(batch, c.batch);
    }
    // A session saved as *.log or *.sh would be overwritten: refused.
    for (const QString session : {"/s/a.log", "/s/a.sh"}) {
        // Both outputs start as "x" to show that a refusal clears them.
        QString log = "x", batch = "x", message;
        EXPECT_FALSE(TBatchOptions::DeriveNames(session, log, batch, message))
            << session.toStdString();
        EXPECT_TRUE(log.isEmpty() && batch.isEmpty());
        EXPECT_TRUE(message.contains(session)) << message.toStdString();
    }
}

// The destination logon is checked before the file names: only its server is missing, and that is
// what is reported.
TEST(BatchFile, CheckStopsAtTheFirstProblem) {
    TMsSqlDBLogonOption incompleteDest; // no server
    TLogonBatchOptions options;
    options.DestLogonOption = &incompleteDest;
    EXPECT_FALSE(options.Check());
    EXPECT_EQ(options.CheckMessage, "Please choose Server.");

    options.DestLogonOption = nullptr;
    struct Case {
        QString session, log, batch, message;
    } cases[] = {
        {"", "", "", "Please enter sessoin file name."},
        {"/s/a.uld", " ", "", "Please enter log file name."},
        {"/s/a.uld", "/s/a.log", "", "Please enter batch file name."},
        {"/s/a.uld", "/s/a.uld", "/s/a.sh",
         "The log file and the batch file must not be the "
         "session file."},
        {"/s/a.uld", "/s/a.log", "/s/a.log", "The log file and the batch file must differ."},
        {"/s/a.uld", "/s/a.log", "/s/a.sh", ""},
    };
    // The file name checks run in this order: empty session, blank log (a lone space counts as
    // blank), empty batch, log or batch equal to the session, then log equal to batch. Only the
    // last case passes.
    for (const Case &c : cases) {
        options.SessionFileName = c.session;
        options.LogFileName = c.log;
        options.BatchFileName = c.batch;
        EXPECT_EQ(options.Check(), c.message.isEmpty()) << c.message.toStdString();
        EXPECT_EQ(options.CheckMessage, c.message);
    }
}

// The folder and session names hold quotes, $, backticks, $(...), ; and &. The recorder must get
// exactly two arguments, each the literal name. The script runs in tempDir, so any part of the
// name that ran as a command would create "pwned" there.
TEST(BatchFile, ScriptRunsAnAwkwardlyNamedSessionAsItself) {
    const QString dir = tempDir() + "/it's a $HOME `dir`";
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString out = tempDir() + "/args.txt";
    TBatchOptions options;
    options.SessionFileName = dir + "/it's \"my\" $(touch pwned) `touch pwned` ;orders & co.uld";
    QString message;
    ASSERT_TRUE(TBatchOptions::DeriveNames(options.SessionFileName, options.LogFileName,
                                           options.BatchFileName, message));
    options.Executable = argumentRecorder(tempDir(), out);
    ASSERT_TRUE(options.Check()) << options.CheckMessage.toStdString();
    options.Write();

    EXPECT_TRUE(readAll(options.BatchFileName).startsWith("#!/bin/sh\n"));
    // Only the owner may read, write and run the script.
    EXPECT_EQ(permissionsOf(options.BatchFileName), kOwnerOnly | QFileDevice::ExeOwner);
    QProcess sh;
    sh.setWorkingDirectory(tempDir());
    sh.start("/bin/sh", {options.BatchFileName});
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    EXPECT_EQ(readLines(out), QStringList({"session=" + options.SessionFileName,
                                           "logfile=" + options.LogFileName}));
    EXPECT_FALSE(QFile::exists(tempDir() + "/pwned")) << "a part of the name ran as a command";
}

// The password holds a double quote, a space, "=" and a single quote to test masking and storage.
TEST(BatchFile, LogonsGoIntoAnOwnerOnlySessionFileAndThePasswordIsMasked) {
    const QString session = tempDir() + "/logons.uld";
    {
        QFile f(session);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Load]\r\nConvertType=TableToTable\r\nSourceTable=t1\r\n[Other]\r\nKey=v\r\n");
        f.close();
        f.setPermissions(kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    const QString password = "pa\"ss word=\" x'y";
    TMysqlDBLogonOption source;
    source.LoadFromParams({"mysql_username=u1", "mysql_password=" + password,
                           "mysql_server=db.example", "mysql_port=3306", "mysql_database=shop"});
    TMsSqlDBLogonOption dest;
    dest.LoadFromParams({"mssql_server=ms.example", "mssql_port=1433", "mssql_database=dw",
                         "mssql_username=sa", "mssql_password=other", "mssql_auth=server"});

    // The whole quoted password is replaced by asterisks, so no fragment of it survives.
    const QString shown = MaskPassword(source.GetCmdLineParams(), source.Password());
    EXPECT_TRUE(shown.contains("mysql_password=\"******\"")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("ss word")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("x'y")) << shown.toStdString();

    TLogonBatchOptions options;
    options.SourceLogonOption = &source;
    options.DestLogonOption = &dest;
    options.SessionFileName = session;
    options.LogFileName = tempDir() + "/logons.log";
    options.BatchFileName = tempDir() + "/logons.sh";
    ASSERT_TRUE(options.Check()) << options.CheckMessage.toStdString();
    options.Write();

    // Write tightens the existing session file from readable by all to owner-only. It keeps the
    // [Load] and [Other] sections and adds the [SourceDB] and [TargetDB] logons.
    EXPECT_EQ(permissionsOf(session), kOwnerOnly);
    TMyIniFile ini(session);
    EXPECT_EQ(ini.ReadString("Load", "SourceTable", ""), "t1");
    EXPECT_EQ(ini.ReadString("Other", "Key", ""), "v");
    EXPECT_EQ(ini.ReadString("SourceDB", "Username", ""), "u1");
    EXPECT_EQ(ini.ReadString("TargetDB", "Database", ""), "dw");
    // The password is not stored as plain text, yet LoadFromIni recovers it exactly.
    EXPECT_FALSE(readAll(session).contains("ss word")) << "the password is stored readable";
    TMysqlDBLogonOption back;
    back.LoadFromIni(session, "SourceDB");
    EXPECT_EQ(back.Password(), password);

    // A new session file is created owner-only too.
    options.SessionFileName = tempDir() + "/new.uld";
    options.Write();
    EXPECT_EQ(permissionsOf(options.SessionFileName), kOwnerOnly);
}
