/*
 * Tests the class lookup and the application object's life cycle. A TTestApp subclass picks the
 * two DB types by alias and a session factory. Construct then builds the factories, global stores
 * and logon wiring that the tests check, and FreeSingleton tears them down. A global environment
 * registers all classes before the tests run, because construction builds factories from
 * registered classes. Each test that makes an application frees it before it ends, since the next
 * test expects no singleton.
 */
#include "app/DBConvertApp.h"
#include "base/RttiUtil.h"
#include "app/Startup.h"
#include "app/Velmora.h"
#include "base/log/Log.h"
#include "automation/LogonBatchFileCreator.h"
#include "session/files/SessionManager.h"
#include "db/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "session/ConvertGlobalStore.h"
#include "session/SessionObjectFactory.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Runs f and returns the message of the EVelmora it throws, or a marker text when nothing is
// thrown; other exception types pass through to the test.
QString messageOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const EVelmora &e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

// A framework application as a product other than ours might configure it.
class TTestApp : public TDBConvertApp {
public:
    using TDBConvertApp::Construct;
    // Short aliases expanded by construction: the test below expects "My" to become "Mysql" and
    // "Sql" to become "MsSql".
    QString source = QStringLiteral("My"), dest = QStringLiteral("Sql");
    bool same = false;
    QString ProductSourceDBType() const override { return source; }
    QString ProductDestDBType() const override { return dest; }
    bool IsSameDBType() const override { return same; }
    void CreateSessionObjectFactory() override {
        m_sessionObjectFactory = std::make_unique<TTessaroSessionObjectFactory>();
    }
    void RunGUI() override {}
    // The fields must be set before Construct, hence the configure callback; afterwards the object
    // is reached through the singleton and freed with FreeSingleton.
    static TTestApp *Make(const std::function<void(TTestApp &)> &configure = {}) {
        auto *app = new TTestApp;
        if (configure)
            configure(*app);
        app->Construct();
        return app;
    }
};

class Widget : public TObject {};

// The application object builds each side's factory from the registered dialect classes.
class AppEnvironment : public testing::Environment {
public:
    void SetUp() override { RegisterAllClasses(); }
};
// Registering with gtest makes SetUp run once before the tests.
const auto *const kAppEnvironment = testing::AddGlobalTestEnvironment(new AppEnvironment);
class Gadget : public TObject {};

} // namespace

TEST(Rtti, LookupByQualifiedNameAndItsErrors) {
    // The checks after registering show that lookup ignores case ("utestwidget.ttestwidget") and
    // that ClassName reports the C++ class, Widget.
    TRttiUtil::RegisterClass<Widget>(QualifiedClassName("TestWidget"));
    EXPECT_EQ(QualifiedClassName("MsSqlWriter"), "UMsSqlWriter.TMsSqlWriter");
    EXPECT_EQ(TRttiUtil::CreateObject("utestwidget.ttestwidget")->ClassName(), "Widget");
    EXPECT_NE(TRttiUtil::CreateObjectAs<Widget>("UTestWidget.TTestWidget", "TWidget"), nullptr);

    // The global log is captured to show that a failed lookup is logged as an error as well as
    // thrown.
    TMemoryLogAppender log;
    TLog::GlobalLogger()->AddAppender(&log);
    EXPECT_EQ(messageOf([] { TRttiUtil::CreateObject("UOracleDBHelper.TOracleDBHelper"); }),
              "Can not find class type: UOracleDBHelper.TOracleDBHelper");
    TLog::GlobalLogger()->RemoveAppender(&log);
    EXPECT_TRUE(log.Text().contains("[error]\tCan not find class type: UOracleDBHelper.TOracleDBHelper"));

    // Asking for the wrong type throws a message naming both the requested type and the real one.
    EXPECT_EQ(messageOf([] { TRttiUtil::CreateObjectAs<Gadget>("UTestWidget.TTestWidget", "TGadget"); }),
              "Cast Error: TObject to TGadget, Real type: Widget");
}

TEST(App, AccessorsBeforeConstructionAndAliases) {
    // Must run while no application exists: each accessor throws its own not-created message.
    ASSERT_EQ(TApp::Singleton(), nullptr);
    EXPECT_EQ(messageOf([] { TApp::Instance(); }), "TApp not create.");
    EXPECT_EQ(messageOf([] { TConvertApp::ConvertInstance(); }), "TConvertApp not create.");
    EXPECT_EQ(messageOf([] { TDBConvertApp::DBConvertInstance(); }), "TDBConvertApp not create.");
    EXPECT_FALSE(TApp::IsGUIApp());

    // Only exact-case aliases expand; lower- or upper-case variants and full names pass through
    // unchanged, and empty stays empty.
    const std::pair<const char *, const char *> aliases[] = {
        {"My", "Mysql"}, {"Ora", "Oracle"}, {"PG", "Postgres"}, {"Sql", "MsSql"},
        {"Mdb", "Access"}, {"my", "my"}, {"SQL", "SQL"}, {"MsSql", "MsSql"}, {"", ""}};
    for (auto [in, out] : aliases)
        EXPECT_EQ(ExpandDBTypeAlias(in), out) << in;

    // A trailing ".exe" is dropped only in the exact case shown: "VELMORA.EXE" keeps it, and
    // "a.exe.exe" loses just one.
    const std::pair<const char *, const char *> names[] = {
        {"/opt/velmora/velmora", "velmora"}, {"C:/x/Velmora.exe", "Velmora"},
        {"C:/x/VELMORA.EXE", "VELMORA.EXE"}, {"a.exe.exe", "a.exe"}};
    for (auto [in, out] : names)
        EXPECT_EQ(TApp::AppNameFromPath(in), out) << in;
}

TEST(App, ConstructionPublishesAndDestructionClearsTheStores) {
    TTestApp *app = TTestApp::Make();
    ASSERT_EQ(TApp::Singleton(), app);
    EXPECT_EQ(&TDBConvertApp::DBConvertInstance(), app);
    EXPECT_EQ(app->SourceDBType(), "Mysql");
    EXPECT_EQ(app->DestDBType(), "MsSql");
    ASSERT_NE(DBGlobalStore::SourceDBObjectFactory, nullptr);
    EXPECT_EQ(DBGlobalStore::SourceDBObjectFactory->DBTypeName(), "Mysql");
    EXPECT_EQ(DBGlobalStore::DestDBObjectFactory->DBTypeName(), "MsSql");
    EXPECT_NE(DBConvertGlobalStore::SourceConvertObjectFactory, nullptr);
    EXPECT_EQ(ConvertGlobalStore::SessionObjectFactory, app->SessionObjectFactory());
    EXPECT_FALSE(ConvertGlobalStore::StandardDateTimeText);
    ASSERT_NE(app->SessionManager(), nullptr);
    EXPECT_EQ(app->SessionManager()->LogonBatchFileCreator(), app->LogonBatchFileCreator());
    // The batch file creator gets each side's logon option.
    ASSERT_NE(app->GetSourceLogonOption(), nullptr);
    EXPECT_EQ(app->GetSourceLogonOption(),
              DBGlobalStore::SourceDBObjectFactory->Logon()->LogonOption());
    EXPECT_EQ(app->LogonBatchFileCreator()->SourceLogonOption(), app->GetSourceLogonOption());
    EXPECT_EQ(app->LogonBatchFileCreator()->DestLogonOption(),
              DBGlobalStore::DestDBObjectFactory->Logon()->LogonOption());

    // A second application object is refused silently; the first stays the singleton.
    auto *second = new TTestApp;
    EXPECT_THROW(second->Construct(), EAbort);
    delete second;
    EXPECT_EQ(TApp::Singleton(), app);

    // Closed connections: the system information has exactly three lines.
    QString info;
    app->GetSystemInfo(info);
    // Lines are split on CRLF; only the prefixes of the second and third lines are checked.
    EXPECT_EQ(info.split("\r\n").size(), 3) << info.toStdString();
    EXPECT_TRUE(info.split("\r\n")[1].startsWith("System Language: "));
    EXPECT_TRUE(info.split("\r\n")[2].startsWith("System Decimal Separator: "));
    EXPECT_TRUE(app->SourceDBInfo().isEmpty());

    // Freeing clears the singleton and the global stores that construction filled.
    TConvertApp::FreeSingleton();
    EXPECT_EQ(TApp::Singleton(), nullptr);
    EXPECT_EQ(DBGlobalStore::SourceDBObjectFactory, nullptr);
    EXPECT_EQ(ConvertGlobalStore::SessionObjectFactory, nullptr);
}

TEST(App, SameOrNoDBTypes) {
    // One factory for both sides is freed once.
    TTestApp *same = TTestApp::Make([](TTestApp &a) {
        a.dest = a.source;
        a.same = true;
    });
    // With the same type on both sides, the two sides share one factory object.
    EXPECT_EQ(same->SourceDBObjectFactory(), same->DestDBObjectFactory());
    TConvertApp::FreeSingleton();

    // Without DB type names there are no factories and no logon options.
    TTestApp *none = TTestApp::Make([](TTestApp &a) { a.source = a.dest = QString(); });
    EXPECT_EQ(none->SourceDBObjectFactory(), nullptr);
    EXPECT_EQ(none->DestDBObjectFactory(), nullptr);
    // The batch file creator exists even when there is no logon option to give it.
    EXPECT_EQ(none->LogonBatchFileCreator()->SourceLogonOption(), nullptr);
    TConvertApp::FreeSingleton();
}

TEST(App, ProductSingletonAndItsSwitches) {
    // The product singleton is made on first use and reused afterwards; it turns on standard
    // date-time text and uses the Tessaro session factory.
    TApp &app = TVelmora::Instance();
    EXPECT_EQ(&TVelmora::Instance(), &app);
    EXPECT_TRUE(ConvertGlobalStore::StandardDateTimeText);
    EXPECT_NE(dynamic_cast<TTessaroSessionObjectFactory *>(app.SessionObjectFactory()), nullptr);
    TConvertApp::FreeSingleton();
    EXPECT_EQ(TApp::Singleton(), nullptr);
}
