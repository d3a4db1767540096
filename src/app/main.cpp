#include "Startup.h"
#include "QtApplication.h"
#include "Velmora.h"
#include "cmdline/CmdLineHelp.h"
#include "base/log/Log.h"

#include <cstdio>
#include <memory>

int main(int argc, char *argv[]) {
    using namespace velmora;
    if (argc == 2) {
        const QString arg = QString::fromLocal8Bit(argv[1]);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(qPrintable(CmdLineHelpText()), stdout);
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            std::puts(qPrintable(VersionText()));
            return 0;
        }
    }
    // Any parameter selects the unattended run, which must work without a display.
    if (argc <= 1 && !WindowSystemAvailable()) {
        std::fputs("velmora: no display to open the window on; parameters run it unattended "
                   "(see velmora --help)\n",
                   stderr);
        return 2;
    }
    std::unique_ptr<QCoreApplication> qtApp;
    if (argc > 1)
        qtApp = std::make_unique<TConsoleApplication>(argc, argv);
    else
        qtApp = std::make_unique<TGuiApplication>(argc, argv);

    int exitCode = 0;
    // Until the run installs its own, failures of the start are reported here: the application
    // object's construction reports through this before it gives up.
    SetExceptionReporter(ReportStartupFailure);
    if (argc > 1)
        EchoUnattendedErrorsToStderr();
    try {
        InitializeProgram();
        TVelmora::Instance().Run();
        exitCode = TApp::ExitCode();
    } catch (const EAbort &) {
        exitCode = 1;
    } catch (const std::exception &e) {
        ReportStartupFailure(exceptionMessage(e));
        exitCode = 1;
    }
    SetExceptionReporter(nullptr);
    FinalizeProgram();
    return exitCode;
}
