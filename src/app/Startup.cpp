/*
 * Prepares the process before the application object exists and tears down after it is gone.
 * InitializeProgram sets up reporting, logging and configuration, then registers every layer's
 * classes. ReportStartupFailure and EchoUnattendedErrorsToStderr route failures to stderr, to a
 * log file or to a dialog, depending on whether the run is windowed or unattended.
 */
#include "Startup.h"

#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "engine/EngineClassInit.h"
#include "formats/dates/FormatsClassInit.h"
#include "formats/tablecreate/TableCreator.h"
#include "base/log/Log.h"
#include "session/SessionClassInit.h"
#include "ui/wizard/WizardClassInit.h"
#include "ui/workspace/WorkspaceClassInit.h"
#include "base/settings/AppSettings.h"
#include "App.h"
#include "base/log/FileLogAppender.h"
#include "base/log/LogAppender.h"
#include "cmdline/CmdLineHelp.h"
#include "ui/diagnostics/ExceptionReportDlg.h"

#include <QApplication>
#include <cstdio>
#include <utility>

namespace velmora {

void RegisterAllClasses() {
    RegisterMysqlDBClasses();
    RegisterMsSqlDBClasses();
    RegisterFormatsClasses();
    RegisterTableCreatorClasses();
    RegisterSessionClasses();
    RegisterEngineClasses();
    RegisterWorkspaceClasses();
    RegisterWizardClasses();
}

void InitializeProgram() {
    // The exception report says which program and system an error comes from, from the start.
    SetReportSystemInfo(
        [] {
            QString info;
            if (TApp *app = TApp::Singleton())
                app->GetSystemInfo(info);
            return info;
        },
        VersionText());
    TLog::GlobalLogger();
    CreateDebugMemoryLog();
    LoadConfigIni();
    TAppSettings::Load();
    RegisterAllClasses();
}

void FinalizeProgram() { FreeDebugMemoryLog(); }

namespace {

class TStderrLogAppender : public TLogAppender {
public:
    void Append(const QString &text) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
};

} // namespace

void ReportStartupFailure(const QString &message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    const QStringList params = TApp::CommandLineParams();
    // No parameters means the windowed run, but the dialog is shown only when the Qt object really
    // is a QApplication.
    if (params.isEmpty()) {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            ShowExceptionReportDialog(message);
        return;
    }
    // Unlike Param, every "logfile" parameter gets the line. For example, " logfile = run.log" has
    // the name "logfile" after trimming and the file "run.log". A parameter with no '=' or with an
    // empty name is skipped.
    for (const QString &param : params) {
        const int eq = param.indexOf(QLatin1Char('='));
        if (eq <= 0 ||
            param.left(eq).trimmed().compare(QLatin1String("logfile"), Qt::CaseInsensitive) != 0)
            continue;
        try {
            TFileLogAppender(param.mid(eq + 1).trimmed())
                .Append(LogLevelPrefix(llError) + message);
        } catch (const std::exception &) {
            // stderr has it already.
        }
    }
}

void EchoUnattendedErrorsToStderr() {
    static TStderrLogAppender appender;
    static bool added = false;
    // exchange returns the old flag, so only the first call attaches the static appender; later
    // calls would otherwise add it to the logger twice.
    if (std::exchange(added, true))
        return;
    appender.SetErrorLevel();
    TLog::GetLogger(QStringLiteral("cmdline"))->AddAppender(&appender);
}

} // namespace velmora
