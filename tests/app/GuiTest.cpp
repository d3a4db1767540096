// The windowed run in-process on the offscreen platform.
#include "app/QtApplication.h"
#include "app/Startup.h"
#include "app/Velmora.h"
#include "base/DataFolder.h"
#include "base/log/Log.h"
#include "base/log/MemoryLogAppender.h"
#include "engine/convert/SessionExecutor.h"
#include "engine/output/ConvertOutputer.h"
#include "session/ConvertSession.h"
#include "session/SessionObjectFactory.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velmora;

TEST(Gui, WindowedRunShowsTheMainWindowAndEnds) {
    // Empty parameters select the windowed run.
    TApp::SetCommandLineParams({});
    InitializeProgram();
    QString title;
    bool wasGui = false;
    // Fires once the event loop is running inside Run: it records the GUI flag and closes the main
    // window, which ends the run.
    QTimer::singleShot(50, [&] {
        wasGui = TApp::IsGUIApp();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *main = qobject_cast<QMainWindow *>(w)) {
                title = main->windowTitle();
                main->close();
            }
    });
    // Blocks until the main window is closed.
    TVelmora::Instance().Run();
    EXPECT_TRUE(wasGui);
    EXPECT_EQ(title, "Velmora");
    EXPECT_EQ(TApp::Singleton(), nullptr); // the run frees the application object
    FinalizeProgram();
}

// A run in the windowed program replaces the recent dump of its session type with the whole
// session and logs it; keys of an earlier dump do not survive.
TEST(Gui, ARunDumpsItsSessionAsTheRecentOne) {
    // Classes must be registered before the session factory can load the file.
    RegisterAllClasses();
    // The recent dump is prefilled with a stale key that must not survive the run.
    const QString recent = DataFolder(QStringLiteral("Velmora")) + QStringLiteral("recent.uld");
    QFile old(recent);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[Load]\r\nStaleKey=1\r\n");
    old.close();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.uld"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A table-to-table session naming a probe table, which is then searched for in the dump and
    // the log.
    file.write("[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
               "SourceSchema=shop\nSourceTable=dump_probe\nDestSchema=dbo\n"
               "DestTable=dump_probe\nLoadType=0\n");
    file.close();
    TTessaroSessionObjectFactory factory;
    auto session = factory.LoadSession(path);
    TMemoryLogAppender log;
    TLog::GlobalLogger()->AddAppender(&log);
    TConvertOutputer out;
    TConvertSessionExecutor executor;
    executor.SetOutputer(&out);
    executor.SetSession(session.get());
    executor.Execute(); // no servers: the item fails, the dump is made before
    TLog::GlobalLogger()->RemoveAppender(&log);
    QFile dump(recent);
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("SourceTable=dump_probe"))) << text.toStdString();
    // The dump replaces the file instead of merging its keys.
    EXPECT_FALSE(text.contains(QStringLiteral("StaleKey"))) << text.toStdString();
    EXPECT_TRUE(log.Text().contains(QStringLiteral("SourceTable=dump_probe")));
}

// The test environment is prepared before gtest parses the arguments, and one application object
// serves every test in the process.
int main(int argc, char **argv) {
    velmora::test::PrepareTestEnvironment();
    testing::InitGoogleTest(&argc, argv);
    TGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
