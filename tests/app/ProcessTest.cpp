// The program as a process: mode choice, exit codes, and the unattended run without a display.
#include "TestServers.h"

#include <QApplication>
#include <QFile>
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
    // Without parameters the windowed run starts; with no display at all Qt refuses to start,
    // which shows that the unattended run above did not depend on one.
    QProcess p;
    p.setProcessEnvironment(headless());
    p.start(VELMORA_EXE, {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_NE(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, true);
}
