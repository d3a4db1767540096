// The conversion framework's application: session object factory, session manager and the
// logon batch file creator; it frees itself when its run ends.
#pragma once

#include "App.h"

namespace velmora {

class TSessionManager;
class TLogonBatchFileCreator;
class TDBLogonOption;

class TConvertApp : public TDataApp {
public:
    ~TConvertApp() override;

    // The singleton typed as this class; throws "TConvertApp not create.".
    static TConvertApp &ConvertInstance();

    void Run() override;

    virtual void CreateObjects() = 0;
    virtual void FreeObjects() = 0;
    virtual void CreateSessionObjectFactory() = 0;
    virtual bool UseStandardDateTimeText() const { return false; }
    virtual TDBLogonOption *GetSourceLogonOption() const = 0;
    virtual TDBLogonOption *GetDestLogonOption() const = 0;

    TSessionManager *SessionManager() const { return m_sessionManager.get(); }
    TLogonBatchFileCreator *LogonBatchFileCreator() const { return m_logonBatchFileCreator.get(); }

    // Runs the destroy sequence and deletes the singleton.
    static void FreeSingleton();

protected:
    TConvertApp();
    void Construct() override;
    // The destroy sequence; virtual operations still dispatch here, unlike in the destructor.
    virtual void Destroy();

private:
    std::unique_ptr<TSessionManager> m_sessionManager;
    std::unique_ptr<TLogonBatchFileCreator> m_logonBatchFileCreator;
    bool m_destroyed = false;
};

} // namespace velmora
