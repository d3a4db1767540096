// The session object factory: class tables, error texts, extensions and the per-side
// convert object factory.
#include "SessionTestSupport.h"

#include "session/DBConvertObjectFactory.h"
#include "session/dest/DestSetOptions.h"
#include "session/dest/TableDestOptions.h"
#include "session/map/NToNItemMapOptions.h"
#include "session/source/QuerySourceOptions.h"
#include "session/source/SourceSetOptions.h"
#include "session/source/TableSourceOptions.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// Runs the call and returns the message of the EVelmora it throws. If the call returns normally,
// it returns "<no error>", so a comparison against an expected message fails visibly. Exceptions
// of other types are not caught here.
QString errorOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const EVelmora &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

TEST(Factory, ErrorTexts) {
    auto &f = Factory();
    // TableToTableSet classifies as TConvertClass::None (see the ConvertTypes test). Each
    // per-convert-type factory method below rejects it with this options description, whose
    // SourceStoreType part is empty.
    const auto single = TConvertTypeOptions::FromCode(QStringLiteral("TableToTableSet"));
    const QString singleDesc =
        QStringLiteral("ConvertType: TableToTableSet, SourceType: Table, DestType: TableSet, "
                       "SourceStoreType: ");
    // Each case pairs a call with its exact expected message. An unknown class slot fails with
    // "TryGetValue False". A known slot with no class registered for that item type fails with
    // "Result Empty".
    const struct {
        std::function<void()> call;
        QString message;
    } cases[] = {
        {[&] { f.GetSourceTypeClass("Table", "NoSuchPart"); },
         "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error "
         "SourceType/ClassType: Table/NoSuchPart"},
        {[&] { f.GetSourceTypeClass("Excel", "SourceOptions"); },
         "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error "
         "SourceType/ClassType: Excel/SourceOptions"},
        {[&] { f.GetDestTypeClass("Table", "NoSuchPart"); },
         "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error "
         "DestType/ClassType: Table/NoSuchPart"},
        {[&] { f.GetDestTypeClass("Csv", "DestOptions"); },
         "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error "
         "DestType/ClassType: Csv/DestOptions"},
        {[&] { f.NewSourceSetOptions(*single); },
         "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: " +
             singleDesc},
        {[&] { f.NewDestSetOptions(*single); },
         "TConvertSessionObjectFactory.NewDestSetOptions Error ConvertTypeOptions: " + singleDesc},
        {[&] { f.NewItemMapOptions(*single); },
         "TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: " + singleDesc},
        {[&] { f.NewConvertUIPackage(*single); },
         "TConvertSessionObjectFactory.NewConvertUIPackage Error ConvertTypeOptions: " +
             singleDesc},
        {[&] { f.NewFieldMapController(*TConvertTypeOptions::FromCode("TableToQuery")); },
         "TConvertSessionObjectFactory.NewFieldMapController Error ConvertTypeOptions: "
         "ConvertType: TableToQuery, SourceType: Table, DestType: Query, SourceStoreType: "},
        {[&] { f.NewItemMapSourceColumnOptions("Table"); },
         "TTessaroSessionObjectFactory.NewItemMapSourceColumnOptions Error SourceType: Table"},
        {[&] { f.NewItemMapDestColumnOptions("Table"); },
         "TTessaroSessionObjectFactory.NewItemMapDestColumnOptions Error DestType: Table"},
        {[&] { f.NewItemMapFiledsConfigColumnController("Query"); },
         "TTessaroSessionObjectFactory.NewItemMapFiledsConfigColumnController Error DestType: "
         "Query"},
        {[&] { f.DialogClass("Query", "Dest"); }, "Error ItemType/DlgType: Query/Dest"},
        // Wizard and engine classes that are not registered fail in the class lookup.
        {[&] { f.NewSourceUIPackage("Table_Origin"); },
         "Can not find class type: UTableSourceUIPackage.TTableSourceUIPackage"},
        {[&] { f.NewDialog("Table", "Source", nullptr); },
         "Can not find class type: UOpenTableDlg.TOpenTableDlg"},
        {[&] { f.NewExecutor(); },
         "Can not find class type: UConvertSessionExecutor.TConvertSessionExecutor"},
        {[&] { TDBConvertObjectFactory("MsSql").NewWriter(); },
         "Can not find class type: UMsSqlWriter.TMsSqlWriter"},
        {[&] { TDBConvertObjectFactory("Mysql").NewReader(); },
         "Can not find class type: UUniDBReader.TUniDBReader"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(c.call), c.message);

    // A separate factory registers TableDestOptions in the SourceOptions slot. NewSourceOptions
    // then fails at the downcast, and the cast error names both the wanted type and the real one.
    TTessaroSessionObjectFactory odd;
    odd.RegisterSourceClass("Odd", "SourceOptions", "TableDestOptions");
    EXPECT_EQ(errorOf([&] { odd.NewSourceOptions("Odd"); }),
              "Cast Error: TObject to TSourceOptions, Real type: TTableDestOptions");
    // For the same unsupported convert type, NewItemMapController returns null instead of
    // throwing.
    EXPECT_EQ(f.NewItemMapController(*single), nullptr);
}

TEST(Factory, CreatesTheOptionsOfEachConvertType) {
    // A one-to-one session combines single-item source set options holding a query source, a table
    // destination, and a 1-to-1 item map.
    auto one = NewSession(QStringLiteral("QueryToTable"));
    EXPECT_NE(dynamic_cast<T1ItemSourceSetOptions *>(&one->SourceSetOptions()), nullptr);
    EXPECT_NE(dynamic_cast<TQuerySourceOptions *>(&one->SourceSetOptions().SourceOptions()),
              nullptr);
    EXPECT_NE(dynamic_cast<TTableDestOptions *>(&one->DestSetOptions().DestOptions()), nullptr);
    EXPECT_NE(dynamic_cast<T1To1ItemMapOptions *>(&one->ItemMapOptions()), nullptr);

    // A many-to-one session gets many-item source set options with SetType "SetTypeNTo1", which is
    // not N-to-N. Its destination set stays single-item.
    auto many = NewSession(QStringLiteral("TableSetToTable"));
    auto *set = dynamic_cast<TNItemSourceSetOptions *>(&many->SourceSetOptions());
    ASSERT_NE(set, nullptr);
    EXPECT_FALSE(set->IsNToN());
    EXPECT_EQ(set->SourceOptions().SetType, "SetTypeNTo1");
    EXPECT_NE(dynamic_cast<TTableSourceOptions *>(&set->SourceOptions()), nullptr);
    EXPECT_NE(dynamic_cast<T1ItemDestSetOptions *>(&many->DestSetOptions()), nullptr);
    EXPECT_NE(dynamic_cast<TNTo1ItemMapOptions *>(&many->ItemMapOptions()), nullptr);

    auto all = NewSession(QStringLiteral("TableSetToTableSet"));
    EXPECT_EQ(all->SourceSetOptions().SourceOptions().SetType, "SetTypeNToN");
    EXPECT_NE(dynamic_cast<TNItemDestSetOptions *>(&all->DestSetOptions()), nullptr);
    EXPECT_NE(dynamic_cast<TNToNItemMapOptions *>(&all->ItemMapOptions()), nullptr);
    // The session holds six model objects, and the first one is the very convert-type options
    // object, as the pointer comparison checks.
    EXPECT_EQ(all->Models().size(), 6u);
    EXPECT_EQ(all->Models()[0].get(), &all->ConvertTypeOptions());
    EXPECT_EQ(all->SectionName, "Load");
    EXPECT_EQ(all->DefaultExt, "ula");
}

TEST(Factory, ExtensionsSettingsAndDialogs) {
    auto &f = Factory();
    // IsSessionFile compares the extension case-sensitively and needs a real extension: "a.ULD"
    // and a file named "uld" are both rejected. ConvertTypeOfExtension accepts ".ULD" and maps it
    // to TableToTable.
    EXPECT_TRUE(f.IsSessionFile("/x/a.uld"));
    EXPECT_FALSE(f.IsSessionFile("/x/a.ULD"));
    EXPECT_FALSE(f.IsSessionFile("/x/uld"));
    EXPECT_EQ(f.ConvertTypeOfExtension(".ULD"), "TableToTable");
    // An unknown extension gives an empty convert type, and an unknown convert type gives a
    // setting with an empty Section.
    EXPECT_EQ(f.ConvertTypeOfExtension(".txt"), QString());
    EXPECT_EQ(f.GetSessionFileSetting("TableSetToTable").Filter,
              "Similar Tables To 1 Table Import Session(*.uls)|*.uls");
    EXPECT_EQ(f.GetSessionFileSetting("Nothing").Section, QString());
    EXPECT_EQ(f.GetSourceTypeClass("Table", "SourceUIPackage"), "ShowDataSourceUIPackage");
    // The "_Origin" item type "Query_Origin" resolves to its own registered class.
    EXPECT_EQ(f.GetSourceTypeClass("Query_Origin", "SourceOptions"), "QuerySourceOptions");
    EXPECT_FALSE(f.FieldMapExtraColumn());

    // Each row holds an item type, a dialog type and the expected dialog class name.
    const char *const dialogs[][3] = {{"Query", "Summary", "SimpleSummaryDlg"},
                                      {"Table", "Summary", "PreviewSummaryDlg"},
                                      {"Table", "Convert", "OutputDlg"},
                                      {"TableSet", "Convert", "OutputAllDlg"},
                                      {"TableSet", "SourceSet", "SelectSourceDBSchemaDlg"}};
    for (const auto &d : dialogs)
        EXPECT_EQ(f.DialogClass(d[0], d[1]), QLatin1String(d[2])) << d[0] << "/" << d[1];
}

TEST(ConvertTypes, ClassificationAndNames) {
    const struct {
        const char *code;
        TConvertClass cls;
        const char *source, *dest;
    } cases[] = {{"TableToTable", TConvertClass::OneToOne, "Table", "Table"},
                 {"TableSetToTable", TConvertClass::NToOne, "TableSet", "Table"},
                 {"TableSetToTableSet", TConvertClass::NToN, "TableSet", "TableSet"},
                 {"TableToTableSet", TConvertClass::None, "Table", "TableSet"},
                 {"Nothing", TConvertClass::OneToOne, "", ""}};
    for (const auto &c : cases) {
        auto options = TConvertTypeOptions::FromCode(c.code);
        EXPECT_EQ(options->Classify(), c.cls) << c.code;
        EXPECT_EQ(options->SourceType, QLatin1String(c.source));
        EXPECT_EQ(options->DestType, QLatin1String(c.dest));
    }
    // ItemType gives "Table" for "TableSet". ItemsWord gives "tables" and "collections" for the
    // set types and "files" for a plain "Table".
    EXPECT_EQ(ItemType("TableSet"), "Table");
    EXPECT_EQ(ItemsWord("TableSet"), "tables");
    EXPECT_EQ(ItemsWord("MongoCollectionSet"), "collections");
    EXPECT_EQ(ItemsWord("Table"), "files");
}

TEST(DBConvertObjectFactory, FetchSizeAndDBType) {
    // Configured sizes from 1 to 65535 pass through unchanged. Zero, negative values and 65536
    // fall back to 50.
    for (auto [configured, expected] :
         {std::pair{0, 50}, {-1, 50}, {1, 1}, {200, 200}, {65535, 65535}, {65536, 50}})
        EXPECT_EQ(TDBConvertObjectFactory::ReaderFetchSize(configured), expected);
    EXPECT_EQ(TDBConvertObjectFactory("MsSql").GetDBType(), "MsSql");
}

} // namespace
} // namespace velmora::test
