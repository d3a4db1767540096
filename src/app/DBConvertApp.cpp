/*
 * Turns the product's source and destination type names, short aliases included, into object
 * factories for each side and wraps each in a conversion object factory. When both sides share a
 * type, a single database factory serves both, so freeing deletes it only once. Global stores
 * receive every factory at creation and are reset at free only when they still hold this app's
 * pointers. The unattended run hands the same factories to the command-line processor and copies
 * its exit code into the application.
 */
#include "DBConvertApp.h"

#include "cmdline/DBConvertCmdLineProcessor.h"
#include "db/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "session/ConvertGlobalStore.h"
#include "session/DBConvertObjectFactory.h"

namespace velmora {

// Only these five exact, case-sensitive aliases are expanded; e.g. "PG" gives "Postgres", while
// "pg" or "Oracle" come back unchanged.
QString ExpandDBTypeAlias(const QString &name) {
    if (name == QLatin1String("My"))
        return QStringLiteral("Mysql");
    if (name == QLatin1String("Ora"))
        return QStringLiteral("Oracle");
    if (name == QLatin1String("PG"))
        return QStringLiteral("Postgres");
    if (name == QLatin1String("Sql"))
        return QStringLiteral("MsSql");
    if (name == QLatin1String("Mdb"))
        return QStringLiteral("Access");
    return name;
}

TDBConvertApp::TDBConvertApp() = default;

// FreeObjects nulls every pointer it frees, so running it here after Destroy has already done so
// deletes nothing twice.
TDBConvertApp::~TDBConvertApp() { TDBConvertApp::FreeObjects(); }

TDBConvertApp &TDBConvertApp::DBConvertInstance() {
    auto *app = dynamic_cast<TDBConvertApp *>(Singleton());
    if (!app)
        throw EVelmora(QStringLiteral("TDBConvertApp not create."));
    return *app;
}

void TDBConvertApp::InitSourceDBType() { m_sourceDBType = ExpandDBTypeAlias(ProductSourceDBType()); }

void TDBConvertApp::InitDestDBType() { m_destDBType = ExpandDBTypeAlias(ProductDestDBType()); }

// The type names are set first because both factory kinds are built from them. An empty source
// type leaves the source database factory null, and an empty destination type of a different kind
// leaves the destination one null, yet both conversion factories are always created.
void TDBConvertApp::CreateObjects() {
    InitSourceDBType();
    InitDestDBType();
    if (!m_sourceDBType.isEmpty())
        m_sourceDBObjectFactory = new TDBObjectFactory(m_sourceDBType);
    // Sharing the pointer is what the check against the source factory at free time depends on:
    // both sides then hold one object.
    if (IsSameDBType())
        m_destDBObjectFactory = m_sourceDBObjectFactory;
    else if (!m_destDBType.isEmpty())
        m_destDBObjectFactory = new TDBObjectFactory(m_destDBType);
    m_sourceConvertObjectFactory = std::make_unique<TDBConvertObjectFactory>(m_sourceDBType);
    m_destConvertObjectFactory = std::make_unique<TDBConvertObjectFactory>(m_destDBType);
    m_sourceConvertObjectFactory->SetDBObjectFactory(m_sourceDBObjectFactory);
    m_destConvertObjectFactory->SetDBObjectFactory(m_destDBObjectFactory);
    DBGlobalStore::SourceDBObjectFactory = m_sourceDBObjectFactory;
    DBGlobalStore::DestDBObjectFactory = m_destDBObjectFactory;
    DBConvertGlobalStore::SourceConvertObjectFactory = m_sourceConvertObjectFactory.get();
    DBConvertGlobalStore::DestConvertObjectFactory = m_destConvertObjectFactory.get();
}

void TDBConvertApp::FreeObjects() {
    if (DBGlobalStore::SourceDBObjectFactory == m_sourceDBObjectFactory)
        DBGlobalStore::SourceDBObjectFactory = nullptr;
    if (DBGlobalStore::DestDBObjectFactory == m_destDBObjectFactory)
        DBGlobalStore::DestDBObjectFactory = nullptr;
    if (DBConvertGlobalStore::SourceConvertObjectFactory == m_sourceConvertObjectFactory.get())
        DBConvertGlobalStore::SourceConvertObjectFactory = nullptr;
    if (DBConvertGlobalStore::DestConvertObjectFactory == m_destConvertObjectFactory.get())
        DBConvertGlobalStore::DestConvertObjectFactory = nullptr;
    // With a shared factory only the source pointer is deleted; a null destination makes this
    // delete do nothing.
    if (m_destDBObjectFactory != m_sourceDBObjectFactory)
        delete m_destDBObjectFactory;
    delete m_sourceDBObjectFactory;
    m_sourceDBObjectFactory = nullptr;
    m_destDBObjectFactory = nullptr;
    m_sourceConvertObjectFactory.reset();
    m_destConvertObjectFactory.reset();
}

namespace {
// Null when the factory or its logon is missing, so the logon batch file creator can receive null
// options.
TDBLogonOption *logonOptionOf(const TDBObjectFactory *factory) {
    return factory && factory->Logon() ? factory->Logon()->LogonOption() : nullptr;
}
} // namespace

TDBLogonOption *TDBConvertApp::GetSourceLogonOption() const {
    return logonOptionOf(m_sourceDBObjectFactory);
}

TDBLogonOption *TDBConvertApp::GetDestLogonOption() const {
    return logonOptionOf(m_destDBObjectFactory);
}

// The exit code is taken from the processor regardless of the returned result.
bool TDBConvertApp::RunCommandLine() {
    TDBConvertCmdLineProcessor processor;
    processor.SetSourceDBObjectFactory(m_sourceDBObjectFactory);
    processor.SetDestDBObjectFactory(m_destDBObjectFactory);
    processor.SetSourceConvertObjectFactory(m_sourceConvertObjectFactory.get());
    processor.SetDestConvertObjectFactory(m_destConvertObjectFactory.get());
    processor.SetSessionObjectFactory(SessionObjectFactory());
    const bool result = processor.Execute();
    SetExitCode(processor.ExitCode());
    return result;
}

namespace {
// Empty unless the factory exists and is connected; otherwise two lines, e.g. "DB Type:
// <name>\r\nVersion: <version>".
QString sideInfo(const TDBObjectFactory *factory) {
    if (!factory || !factory->IsConnected())
        return QString();
    return QStringLiteral("DB Type: ") + factory->DBTypeName() + QStringLiteral("\r\nVersion: ") +
           factory->ServerVersion();
}
} // namespace

QString TDBConvertApp::SourceDBInfo() const { return sideInfo(m_sourceDBObjectFactory); }

QString TDBConvertApp::DestDBInfo() const { return sideInfo(m_destDBObjectFactory); }

// Appends only the connected sides' versions to the base text, each on a new "\r\n" line.
void TDBConvertApp::GetSystemInfo(QString &text) const {
    TConvertApp::GetSystemInfo(text);
    if (m_sourceDBObjectFactory && m_sourceDBObjectFactory->IsConnected())
        text += QStringLiteral("\r\nSource DB Version: ") + m_sourceDBObjectFactory->ServerVersion();
    if (m_destDBObjectFactory && m_destDBObjectFactory->IsConnected())
        text += QStringLiteral("\r\nDest DB Version: ") + m_destDBObjectFactory->ServerVersion();
}

} // namespace velmora
