/*
 * Keeps the single application object, the explicitly set parameter list and the exit code in
 * file-level variables, so the static accessors work before the object exists and after it is
 * freed. Construct must run before any singleton lookup succeeds; it names the application and
 * registers the object. Run calls Configure and then takes the unattended path when any parameter
 * is present, or the windowed path otherwise. Only the windowed path sets up the error-level
 * exception log and the error memory log, and it tears both down whether RunGUI returns or throws.
 */
#include "App.h"

#include "base/DataFolder.h"
#include "base/log/FileLogAppender.h"
#include "base/log/Log.h"
#include "session/SessionObjectFactory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>

namespace velmora {

namespace {
TApp *g_singleton = nullptr;
std::optional<QStringList> g_params;
int g_exitCode = 0;
} // namespace

int TApp::ExitCode() { return g_exitCode; }

void TApp::SetExitCode(int code) { g_exitCode = code; }

TApp::TApp() = default;

// Clears the registration only when it still points at this object, so freeing an unregistered
// instance leaves another one's registration alone.
TApp::~TApp() {
    if (g_singleton == this)
        g_singleton = nullptr;
}

TApp &TApp::Instance() {
    if (!g_singleton)
        throw EVelmora(QStringLiteral("TApp not create."));
    return *g_singleton;
}

TApp *TApp::Singleton() { return g_singleton; }

bool TApp::IsGUIApp() { return g_singleton && g_singleton->IsGUI(); }

void TApp::SetSingleton() { g_singleton = this; }

void TApp::ClearSingleton() { g_singleton = nullptr; }

// An explicitly set list wins even when it is empty; without one and without a Qt application
// object the result is empty, which makes IsCommandLine false.
QStringList TApp::CommandLineParams() {
    if (g_params)
        return *g_params;
    if (QCoreApplication::instance())
        return QCoreApplication::arguments().mid(1);
    return {};
}

void TApp::SetCommandLineParams(const QStringList &params) { g_params = params; }

// Example: "/opt/tools/convert.exe" gives "convert"; "a.exe.bak" gives "a.bak", since only the
// first match is cut.
QString TApp::AppNameFromPath(const QString &executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    const int ext = name.indexOf(QLatin1String(".exe"));
    if (ext >= 0)
        name.remove(ext, 4);
    return name;
}

// A second construction throws before anything is touched. Without a Qt application object the
// name falls back to "velmora".
void TApp::Construct() {
    if (g_singleton)
        throw EAbort();
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                     : QStringLiteral("velmora");
    m_appName = AppNameFromPath(exe);
    SetSingleton();
}

bool TApp::IsCommandLine() const { return !CommandLineParams().isEmpty(); }

void TApp::Run() {
    TLog::GlobalLogger()->debug(QStringLiteral("Start ") + m_appName);
    Configure();
    if (IsCommandLine()) {
        try {
            // Only std::exception is caught here; anything else escapes Run. The error is recorded
            // and the exit code becomes 1, and then Run returns normally.
            RunCommandLine();
        } catch (const std::exception &e) {
            // The unattended run's log is the "cmdline" logger's file.
            TLog::GetLogger(QStringLiteral("cmdline"))->error(exceptionMessage(e));
            SetExitCode(1);
        }
        return;
    }
    // The windowed run. The update check of the periphery is not started: it may be left out.
    m_isGUI = true;
    SetUpWindowedLogging();
    try {
        RunGUI();
    } catch (...) {
        // The teardown has to run on this path too, or the appender stays registered with the
        // global logger after its owner frees it.
        TearDownWindowedLogging();
        throw;
    }
    TearDownWindowedLogging();
}

void TApp::SetUpWindowedLogging() {
    m_exceptionLogAppender =
        std::make_unique<TFileLogAppender>(DataFolder(m_appName) + QStringLiteral("exception.log"));
    m_exceptionLogAppender->SetErrorLevel();
    TLog::GlobalLogger()->AddAppender(m_exceptionLogAppender.get());
    CreateErrorMemoryLog();
}

void TApp::TearDownWindowedLogging() {
    if (m_exceptionLogAppender) {
        TLog::GlobalLogger()->RemoveAppender(m_exceptionLogAppender.get());
        m_exceptionLogAppender.reset();
    }
    FreeErrorMemoryLog();
}

// Reports go to the global logger in both runs, but the dialog appears only once the windowed path
// has set m_isGUI.
void TApp::HandleException(const QString &message) {
    TLog::GlobalLogger()->error(message);
    if (m_isGUI)
        ShowExceptionReport(message);
    if (ErrorMemoryLog())
        ErrorMemoryLog()->Clear();
}

// Overwrites text rather than appending, e.g. "<OS> <version> (kernel <type> <version>)\r\nSystem
// Language: English\r\nSystem Decimal Separator: .".
void TApp::GetSystemInfo(QString &text) const {
    const QLocale locale = QLocale::system();
    text = QStringLiteral("%1 %2 (kernel %3 %4)")
               .arg(QSysInfo::productType(), QSysInfo::productVersion(), QSysInfo::kernelType(),
                    QSysInfo::kernelVersion());
    text += QStringLiteral("\r\nSystem Language: ") + QLocale::languageToString(locale.language());
    text += QStringLiteral("\r\nSystem Decimal Separator: ") + locale.decimalPoint();
}

} // namespace velmora
