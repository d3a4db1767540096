// The application object: a singleton that decides once between the unattended run (any
// command-line parameter) and the windowed run, and owns everything the run needs.
#pragma once

#include "engine/output/ProgressMonitor.h"
#include "base/RttiUtil.h"

#include <QStringList>
#include <memory>

namespace velmora {

class TFileLogAppender;
class TSessionObjectFactory;

class TApp : public TObject {
public:
    ~TApp() override;

    // The singleton; throws "TApp not create." when there is none.
    static TApp &Instance();
    static TApp *Singleton();
    // IsGUI of the singleton; false when there is none.
    static bool IsGUIApp();

    // The parameters the process received (without the program itself). Read from the Qt
    // application object unless set explicitly (tests).
    static QStringList CommandLineParams();
    static void SetCommandLineParams(const QStringList &params);

    virtual bool IsCommandLine() const;
    virtual void Configure() {}
    virtual void Run();
    virtual bool RunCommandLine() { return false; }
    virtual void RunGUI() = 0;
    // OS description, "System Language: ..." and "System Decimal Separator: ...", joined by
    // "\r\n"; subclasses append the servers' versions.
    virtual void GetSystemInfo(QString &text) const;

    // Logs an exception that escaped an event handler, shows the report in the windowed run and
    // forgets the pending errors.
    void HandleException(const QString &message);

    bool IsGUI() const { return m_isGUI; }
    // The process exit code of the unattended run (0 for the windowed one). Kept beyond the
    // application object, which is freed when its run ends.
    static int ExitCode();
    static void SetExitCode(int code);
    const QString &AppName() const { return m_appName; }
    TFileLogAppender *ExceptionLogAppender() const { return m_exceptionLogAppender.get(); }
    TSessionObjectFactory *SessionObjectFactory() const { return m_sessionObjectFactory.get(); }

    // The executable's file name with the first ".exe" removed (case-sensitive).
    static QString AppNameFromPath(const QString &executablePath);

protected:
    TApp();
    // Steps of construction that may call virtual operations; throws EAbort when a singleton
    // exists already.
    virtual void Construct();
    void SetSingleton();
    static void ClearSingleton();

    std::unique_ptr<TSessionObjectFactory> m_sessionObjectFactory;

private:
    void SetUpWindowedLogging();
    void TearDownWindowedLogging();

    bool m_isGUI = false;
    std::unique_ptr<TFileLogAppender> m_exceptionLogAppender;
    QString m_appName;
};

class TDataApp : public TApp {
public:
    void Configure() override { ProgressStepCap = 1000; }
};

} // namespace velmora
