// The windowed run in-process on the offscreen platform.
#include "app/QtApplication.h"
#include "app/Startup.h"
#include "app/Velmora.h"
#include "TestEnvironment.h"

#include <QMainWindow>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velmora;

TEST(Gui, WindowedRunShowsTheMainWindowAndEnds) {
    TApp::SetCommandLineParams({});
    InitializeProgram();
    QString title;
    bool wasGui = false;
    QTimer::singleShot(50, [&] {
        wasGui = TApp::IsGUIApp();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *main = qobject_cast<QMainWindow *>(w)) {
                title = main->windowTitle();
                main->close();
            }
    });
    TVelmora::Instance().Run();
    EXPECT_TRUE(wasGui);
    EXPECT_EQ(title, "Velmora");
    EXPECT_EQ(TApp::Singleton(), nullptr); // the run frees the application object
    FinalizeProgram();
}

int main(int argc, char **argv) {
    velmora::test::PrepareTestEnvironment();
    testing::InitGoogleTest(&argc, argv);
    TGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
