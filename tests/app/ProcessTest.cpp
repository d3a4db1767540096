// The program as a process: mode choice, exit codes, and the unattended run without a display.
#include "TestServers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QProcessEnvironment headless() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    return env;
}

} // namespace

TEST(Process, AnyParameterRunsUnattendedWithoutADisplay) {
    const QString log = velmora::test::tempDir() + "/unattended.log";
    QProcess p;
    p.setProcessEnvironment(headless());
    p.start(VELMORA_EXE, {"whatever=1", "logfile=" + log});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << p.readAllStandardError().toStdString();
    // The parameters name nothing to run.
    EXPECT_EQ(p.exitCode(), 2) << p.readAllStandardError().toStdString();
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the command-line log was not written";
    EXPECT_TRUE(f.readAll().contains("[error]\t"));
}

TEST(Process, WindowedRunNeedsADisplay) {
    // Without parameters the windowed run starts; with no display at all it says so in one line
    // and points at the unattended run, which shows that the run above did not need one.
    QProcess p;
    p.setProcessEnvironment(headless());
    p.start(VELMORA_EXE, {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2);
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("no display")) << err.toStdString();
    EXPECT_TRUE(err.contains("velmora --help")) << err.toStdString();
}

// A failure before the unattended run starts is shown on stderr and in the run's log, and the
// exit code says so.
TEST(Process, StartupFailuresReachStderrAndTheLog) {
    struct Case {
        const char *name;
        std::function<void(const QString &home)> breakIt;
        const char *message;
    };
    const Case cases[] = {
        {"SettingsFileIsAFolder",
         [](const QString &home) { QDir().mkpath(home + "/.config/Velmora/config.ini"); },
         "Cannot read settings file"},
        {"UserSettingsUnreadable",
         [](const QString &home) { QDir().mkpath(home + "/.config/Halvorn/Velmora.conf"); },
         "Cannot read settings file"},
        {"DataFolderCannotBeMade",
         [](const QString &home) {
             QDir().mkpath(home + "/.config");
             QFile f(home + "/.config/Velmora");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         "Cannot create"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        c.breakIt(home.path());
        const QString log = home.filePath("run.log");
        QProcessEnvironment env = headless();
        env.insert("HOME", home.path());
        env.remove("XDG_CONFIG_HOME");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(VELMORA_EXE, {"sql=" + home.filePath("none.sql"), "logfile=" + log});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(p.readAllStandardError().contains(c.message));
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the log was not written";
        EXPECT_TRUE(f.readAll().contains(QByteArray("[error]\t") + c.message));
    }
}
