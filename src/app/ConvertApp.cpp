/*
 * Builds the conversion objects in a fixed order on top of the base construction and publishes
 * them through ConvertGlobalStore. During Construct, the subclass's factory and object hooks run
 * first, because the logon batch file creator is given the logon options they produce, and the
 * session manager is handed that creator. Run wraps the base run and frees the singleton whether
 * it ends normally or throws. Destroy releases the objects in one sequence and clears each global
 * pointer only while it still refers to this object's instance.
 */
#include "ConvertApp.h"

#include "automation/LogonBatchFileCreator.h"
#include "base/log/Log.h"
#include "session/ConvertGlobalStore.h"
#include "session/SessionObjectFactory.h"
#include "session/files/SessionManager.h"

namespace velmora {

TConvertApp::TConvertApp() = default;

// Without an explicit Destroy the members still go, in member order; the singleton is cleared.
TConvertApp::~TConvertApp() = default;

TConvertApp &TConvertApp::ConvertInstance() {
    auto *app = dynamic_cast<TConvertApp *>(Singleton());
    if (!app)
        throw EVelmora(QStringLiteral("TConvertApp not create."));
    return *app;
}

void TConvertApp::Construct() {
    TApp::Construct();
    try {
        // The session object factory is created before the objects and read after them; any
        // std::exception in these steps is shown and turned into EAbort.
        CreateSessionObjectFactory();
        CreateObjects();
        ConvertGlobalStore::SessionObjectFactory = m_sessionObjectFactory.get();
        ConvertGlobalStore::StandardDateTimeText = UseStandardDateTimeText();
        m_logonBatchFileCreator = std::make_unique<TLogonBatchFileCreator>();
        m_logonBatchFileCreator->SetSourceLogonOption(GetSourceLogonOption());
        m_logonBatchFileCreator->SetDestLogonOption(GetDestLogonOption());
        m_sessionManager = std::make_unique<TSessionManager>();
        m_sessionManager->SetLogonBatchFileCreator(m_logonBatchFileCreator.get());
        ConvertGlobalStore::SessionManager = m_sessionManager.get();
    } catch (const std::exception &e) {
        ShowExceptionReport(exceptionMessage(e));
        throw EAbort();
    }
}

void TConvertApp::Run() {
    try {
        TApp::Run();
    } catch (...) {
        // FreeSingleton may delete the object executing Run, so nothing after it may use members.
        FreeSingleton();
        throw;
    }
    FreeSingleton();
}

void TConvertApp::Destroy() {
    // The flag makes a second call a no-op, e.g. when Destroy runs again through FreeSingleton.
    if (m_destroyed)
        return;
    m_destroyed = true;
    // The session object factory goes before FreeObjects, and the session manager before the batch
    // file creator it was given.
    m_sessionObjectFactory.reset();
    FreeObjects();
    if (ConvertGlobalStore::SessionManager == m_sessionManager.get())
        ConvertGlobalStore::SessionManager = nullptr;
    m_sessionManager.reset();
    m_logonBatchFileCreator.reset();
    if (ConvertGlobalStore::SessionObjectFactory && Singleton() == this)
        ConvertGlobalStore::SessionObjectFactory = nullptr;
    if (Singleton() == this)
        ClearSingleton();
}

// Does nothing when the registered singleton is not a TConvertApp; otherwise the object is deleted
// right after its Destroy.
void TConvertApp::FreeSingleton() {
    auto *app = dynamic_cast<TConvertApp *>(Singleton());
    if (!app)
        return;
    app->Destroy();
    delete app;
}

} // namespace velmora
