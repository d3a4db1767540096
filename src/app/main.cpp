#include "Startup.h"
#include "QtApplication.h"
#include "Velmora.h"
#include "log/Log.h"

#include <cstdio>
#include <memory>

int main(int argc, char *argv[]) {
    using namespace velmora;
    // Any parameter selects the unattended run, which must work without a display.
    std::unique_ptr<QCoreApplication> qtApp;
    if (argc > 1)
        qtApp = std::make_unique<TConsoleApplication>(argc, argv);
    else
        qtApp = std::make_unique<TGuiApplication>(argc, argv);

    int exitCode = 0;
    try {
        InitializeProgram();
        TVelmora::Instance().Run();
    } catch (const EAbort &) {
        exitCode = 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(exceptionMessage(e)));
        exitCode = 1;
    }
    FinalizeProgram();
    return exitCode;
}
