// Session files: round trips per convert type against golden files, saving over existing
// files, long values, loading through the factory and damaged files.
#include "SessionTestSupport.h"

#include "base/settings/Registry.h"
#include "session/ConvertTypeOptions.h"
#include "session/dest/ConvertMiscOptions.h"
#include "session/files/SessionManager.h"
#include "session/source/ConvertRowsSelectOptions.h"
#include "session/source/QuerySourceOptions.h"
#include "session/source/SourceSetOptions.h"
#include "session/source/TableSourceOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// One row of the round-trip table: the convert type code passed to FilledSession, the extension
// the file is saved under, and the recent-list key under which that save must appear first.
struct RoundTripCase {
    const char *convertType;
    const char *extension;
    const char *recentKey;
};

// Parameterised fixture: each instantiated case runs the round trip once, in its own temporary
// folder.
class SessionRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Checks in order: the saved text equals the golden file, the path tops the recent list, a reload
// through the factory is equal and unchanged, and one edit makes it unequal and changed.
TEST_P(SessionRoundTrip, SavesInGoldenKeyOrderAndReloadsEqual) {
    const RoundTripCase c = GetParam();
    QTemporaryDir dir;
    // For the TableToTable case this gives "s.uld" inside the temporary folder.
    const QString path = dir.filePath(QStringLiteral("s.") + QLatin1String(c.extension));
    auto session = FilledSession(QLatin1String(c.convertType));
    session->Save(path);

    // The golden path is the compile-time folder plus convertType and extension, for example
    // "<golden>/TableToTable.uld".
    const QString golden = QStringLiteral(VELMORA_SESSION_GOLDEN "/") +
                           QLatin1String(c.convertType) + QStringLiteral(".") +
                           QLatin1String(c.extension);
    // VELMORA_WRITE_GOLDEN=1 rewrites the golden files after an intended format change.
    if (qEnvironmentVariableIsSet("VELMORA_WRITE_GOLDEN")) {
        // QFile::copy does not overwrite an existing file, so the old golden file is removed
        // first.
        QFile::remove(golden);
        QFile::copy(path, golden);
    }
    // ReadText gives an empty string for a file it cannot open, so a missing golden file shows up
    // here as a text mismatch.
    EXPECT_EQ(ReadText(path), ReadText(golden));
    // value(0) yields an empty string on an empty list, so a save that recorded nothing fails as a
    // plain mismatch.
    EXPECT_EQ(TMruList(QStringLiteral("Software\\Halvorn\\Velmora\\") + QLatin1String(c.recentKey))
                  .Items()
                  .value(0),
              path);

    // Loading goes through the factory rather than through session, so the convert type must come
    // from the file itself.
    auto loaded = Factory().LoadSession(path);
    EXPECT_EQ(loaded->ConvertTypeOptions().ConvertType, QLatin1String(c.convertType));
    EXPECT_EQ(loaded->FileName, path);
    // Equals is checked in both directions, once on each object.
    EXPECT_TRUE(loaded->Equals(*session));
    EXPECT_TRUE(session->Equals(*loaded));
    // A session fresh from its file must not count as changed.
    EXPECT_FALSE(TSessionManager::IsChanged(*loaded));

    // 8 differs from the 7 that FilledSession sets, so the loaded session now differs from the
    // original and counts as changed.
    loaded->MiscOptions().ErrorsToAllow = 8;
    EXPECT_FALSE(loaded->Equals(*session));
    EXPECT_TRUE(TSessionManager::IsChanged(*loaded));
}

// The name generator uses the convert type, so each case runs as, for example,
// ConvertTypes/SessionRoundTrip.SavesInGoldenKeyOrderAndReloadsEqual/TableToTable.
INSTANTIATE_TEST_SUITE_P(
    ConvertTypes, SessionRoundTrip,
    ::testing::Values(RoundTripCase{"TableToTable", "uld", "TableSessions"},
                      RoundTripCase{"QueryToTable", "ulq", "QuerySessions"},
                      RoundTripCase{"TableSetToTable", "uls", "SimilarTablesSessions"},
                      RoundTripCase{"TableSetToTableSet", "ula", "AllSessions"}),
    [](const auto &info) { return std::string(info.param.convertType); });

// A hand-written file with a comment line, an unknown key "Custom" and sections the session also
// knows; saving over it must keep its sections and foreign keys and move the old bytes to path +
// ".bak".
TEST(SessionFile, SavingOverAFileKeepsItsOtherContentAndBacksItUp) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("foreign.uld"));
    const QByteArray foreign =
        "; written by hand\r\n"
        "[SourceDB]\r\nServer=src\r\n"
        "[Load]\r\nLogFile=old.log\r\nCustom=kept\r\nConvertType=TableToTable\r\n"
        "[TargetDB]\r\nServer=dst\r\n";
    WriteText(path, foreign);

    auto session = FilledSession(QStringLiteral("TableToTable"));
    session->Save(path);
    // The backup holds the original bytes exactly, CRLF line ends included.
    EXPECT_EQ(ReadText(path + QStringLiteral(".bak")).toUtf8(), foreign);

    TIniFile ini(path);
    // Sections stay in the file's own order, SourceDB, Load, TargetDB.
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("SourceDB"), QStringLiteral("Load"),
                                               QStringLiteral("TargetDB")}));
    // The hand-written Server values in both database sections survive the save.
    EXPECT_EQ(ini.ReadString(QStringLiteral("SourceDB"), QStringLiteral("Server"), {}), "src");
    EXPECT_EQ(ini.ReadString(QStringLiteral("TargetDB"), QStringLiteral("Server"), {}), "dst");
    const QStringList keys = ini.ReadSection(QStringLiteral("Load"));
    // Rewritten keys keep their places, unknown ones stay, new ones follow in model order.
    EXPECT_EQ(keys.mid(0, 4), (QStringList{"LogFile", "Custom", "ConvertType", "SourceType"}));
    // LogFile kept its place but now holds the session's value instead of "old.log".
    EXPECT_EQ(ini.ReadString(QStringLiteral("Load"), QStringLiteral("LogFile"), {}),
              session->MiscOptions().LogFile);
    // The count is the golden file's Load keys plus one, the one being the foreign "Custom".
    EXPECT_EQ(keys.size(), KeysOf(QStringLiteral(VELMORA_SESSION_GOLDEN "/TableToTable.uld"),
                                  QStringLiteral("Load"))
                                   .size() +
                               1);

    // A second save backs up the first save's content.
    const QString first = ReadText(path);
    // An edit, so the second save writes different text from the first.
    session->MiscOptions().ErrorsToAllow = 1;
    session->Save(path);
    // The backup now holds the first save's output, not the hand-written file, so each save backs
    // up only the file it replaces.
    EXPECT_EQ(ReadText(path + QStringLiteral(".bak")), first);
}

// Query text with one LF break, one CRLF break and a 100000-character tail; the saved file must
// still hold one line per key.
TEST(SessionFile, LongQuerySurvivesAndLineBreaksStayOnOneLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.ulq"));
    auto session = NewSession(QStringLiteral("QueryToTable"));
    QString sql = QStringLiteral("select 1\nunion all\r\nselect 2 -- ");
    sql += QString(100000, QLatin1Char('x'));
    auto &query = dynamic_cast<TQuerySourceOptions &>(session->SourceSetOptions().SourceOptions());
    query.SetSql(sql);
    session->Save(path);
    // Every line ends in a newline, so the Load keys plus one line for the "[Load]" header means
    // the SQL's own breaks were not written as real line breaks.
    EXPECT_EQ(ReadText(path).count(QLatin1Char('\n')), KeysOf(path, "Load").size() + 1);

    auto loaded = Factory().LoadSession(path);
    auto &back = dynamic_cast<TQuerySourceOptions &>(loaded->SourceSetOptions().SourceOptions());
    // Worked: sql holds one bare "\n" and one "\r\n"; after the round trip both read "\r\n", so
    // the length grows by exactly one.
    EXPECT_EQ(back.Sql().size(), sql.size() + 1); // the "\n" comes back as "\r\n"
    EXPECT_TRUE(back.Sql().endsWith(QString(100000, QLatin1Char('x'))));
    // The test expects Equals to hold even though one line break came back in a different form.
    EXPECT_TRUE(loaded->Equals(*session));
}

// Values that start and end with quote characters must keep those quotes after a reload.
TEST(SessionFile, ValuesWithOuterQuotesOrBlanksComeBackUnchanged) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.ulq"));
    auto session = NewSession(QStringLiteral("QueryToTable"));
    // Outer single quotes around a value that also holds a blank.
    session->MiscOptions().LogFile = QStringLiteral("'quoted name'");
    auto &query = dynamic_cast<TQuerySourceOptions &>(session->SourceSetOptions().SourceOptions());
    // Outer double quotes around the query text.
    query.SetSql(QStringLiteral("\"x\""));
    session->Save(path);
    auto loaded = Factory().LoadSession(path);
    EXPECT_EQ(loaded->MiscOptions().LogFile, session->MiscOptions().LogFile);
    EXPECT_TRUE(loaded->Equals(*session));
}

// For a set session the schema of the choice options is what gets saved, even when the per-item
// table source holds another schema and view flag.
TEST(SessionFile, ChosenSchemaHoldsOverThePerItemSchema) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.uls"));
    auto session = FilledSession(QStringLiteral("TableSetToTable"));
    auto &table = dynamic_cast<TTableSourceOptions &>(session->SourceSetOptions().SourceOptions());
    table.SetSchemaName(QStringLiteral("stale"));
    table.SchemaOptions().ShowViews = false;
    session->Save(path);
    TIniFile ini(path);
    // "shop" and "1" come from FilledSession's choice options, not from the "stale" and false set
    // just above.
    EXPECT_EQ(ini.ReadString("Load", "SourceSchema", {}), "shop");
    EXPECT_EQ(ini.ReadString("Load", "ShowViews", {}), "1");
}

TEST(SessionFile, AFileInTheWindowsCodePageIsRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ansi.uld"));
    // The two high bytes are not valid UTF-8; the test expects them to read as the characters of
    // the expected string below.
    WriteText(path, "[Load]\r\nLogFile=C:\\Caf\xe9\\run \x80.log\r\n");
    EXPECT_EQ(Factory().LoadSession(path)->MiscOptions().LogFile,
              QString::fromUtf8("C:\\Caf\u00e9\\run \u20ac.log"));
}

TEST(SessionFile, KindAndConvertTypeFallBackToTheExtension) {
    QTemporaryDir dir;
    // No known section marker: the extension decides.
    const QString plain = dir.filePath(QStringLiteral("old.ulq"));
    // The file has no known section marker, so SessionKind is empty and the ".ulq" extension alone
    // selects QueryToTable.
    WriteText(plain, "[Other]\r\nSql=select 1\r\n");
    EXPECT_EQ(SessionKind(plain), QString());
    EXPECT_EQ(Factory().LoadSession(plain)->ConvertTypeOptions().ConvertType, "QueryToTable");

    // Marker in upper case; "[load]" wins over an earlier "[import]".
    const QString upper = dir.filePath(QStringLiteral("u.uld"));
    // Section markers match without regard to case: "[LOAD]" is reported as "Load" even though
    // "[IMPORT]" comes first.
    WriteText(upper, "[IMPORT]\r\n[LOAD]\r\nErrorsToAllow=3\r\n");
    EXPECT_EQ(SessionKind(upper), "Load");
    auto session = Factory().LoadSession(upper);
    // The file has no ConvertType key, so ".uld" selects TableToTable.
    EXPECT_EQ(session->ConvertTypeOptions().ConvertType, "TableToTable");
    // Keys under the upper-case marker are still read.
    EXPECT_EQ(session->MiscOptions().ErrorsToAllow, 3);
}

TEST(SessionFile, WriteStrategyIsKeptOnlyWhenAKnownOneIsAskedFor) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.uld"));
    for (const auto &[text, strategy] :
         {std::pair{"WriteStrategy= Loader \r\n", "loader"}, {"WriteStrategy=fastest\r\n", ""},
          {"", ""}}) {
        WriteText(path, QByteArray("[Load]\r\nConvertType=TableToTable\r\n") + text);
        auto session = Factory().LoadSession(path);
        EXPECT_EQ(session->MiscOptions().WriteStrategy, QString::fromLatin1(strategy)) << text;
        session->SaveToFile(path);
        // After SaveToFile the key is written only when the loaded strategy is non-empty.
        EXPECT_EQ(KeysOf(path, "Load").contains("WriteStrategy"), *strategy != '\0') << text;
    }
}

// One damaged-file case: test name, file name, raw content, and a part of the expected error text.
struct DamagedCase {
    const char *name;
    const char *fileName;
    QByteArray content;
    const char *messagePart; // empty: loads with defaults
};

class DamagedSessionFile : public ::testing::TestWithParam<DamagedCase> {};

// An empty messagePart means the load must succeed with defaults; otherwise it must throw EVelmora
// with both the path and messagePart in its message.
TEST_P(DamagedSessionFile, LoadsWithDefaultsOrFailsNamingTheFile) {
    const DamagedCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(c.fileName));
    // isNull, not isEmpty: the "Missing" case writes no file at all, while "Empty" writes a
    // zero-byte file.
    if (!c.content.isNull())
        WriteText(path, c.content);
    if (QByteArray(c.messagePart).isEmpty()) {
        auto session = Factory().LoadSession(path);
        // The test expects 50 allowed errors and 0 skipped rows when nothing valid was read.
        EXPECT_EQ(session->MiscOptions().ErrorsToAllow, 50);
        EXPECT_EQ(session->RowsSelectOptions().SkipRows, 0);
        return;
    }
    try {
        Factory().LoadSession(path);
        // Reached only when LoadSession returned without throwing.
        FAIL() << "loaded";
    } catch (const EVelmora &e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QLatin1String(c.messagePart)))
            << e.message().toStdString();
    }
}

// Fixed 4096-byte content from a deterministic formula, so every run sees the same bytes.
QByteArray garbage() {
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i)
        bytes.append(char((i * 7919 + 13) % 256));
    return bytes;
}

// Garbage under ".uld" loads with defaults, but the same bytes under ".dat" fail; truncation fails
// only where the cut leaves an unknown dest type.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSessionFile,
    ::testing::Values(
        DamagedCase{"Missing", "none.uld", QByteArray(), "does not exist"},
        DamagedCase{"Empty", "empty.uld", QByteArray(""), ""},
        DamagedCase{"Truncated", "cut.uld",
                    "[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Tab",
                    "DestType/ClassType: Tab/DestOptions"},
        DamagedCase{"TruncatedAfterTypes", "cut1.uld",
                    "[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\n"
                    "DestType=Table\r\nErrorsTo",
                    ""},
        DamagedCase{"TruncatedInsideSectionName", "cut2.uld", "[Lo", ""},
        DamagedCase{"BinaryGarbage", "bin.uld", garbage(), ""},
        DamagedCase{"GarbageUnknownExtension", "bin.dat", garbage(), "is not a session file"},
        DamagedCase{"NotANumber", "nan.uld",
                    "[Load]\r\nErrorsToAllow=lots\r\nSkipRows=-4\r\nLoadType=x\r\nColumns=a|2\r\n",
                    ""},
        DamagedCase{"UnknownConvertType", "unknown.uld",
                    "[Load]\r\nConvertType=FooToBar\r\nSourceType=Foo\r\nDestType=Bar\r\n",
                    "unknown convert type \"FooToBar\""},
        DamagedCase{"KnownCodeUnknownTypes", "types.uld",
                    "[Load]\r\nConvertType=TableToTable\r\nSourceType=Foo\r\nDestType=Bar\r\n",
                    "SourceType/ClassType: Foo/SourceOptions"},
        // Found by the fuzzer: a garbled code whose types still parse.
        DamagedCase{"GarbledCodeWithoutTypes", "garbled.ulq",
                    "[Load]\r\nConvertType=QueryToTac\r\nDestType=Table\r\n",
                    "holds another convert type"},
        DamagedCase{"BadFieldList", "fields.uld", "[Load]\r\nDestFields=a;b\r\n",
                    "TTableDestOptions.LoadFromFile, Parse Fields Error."},
        DamagedCase{"BadTableMapFlag", "maps.ula", "[Load]\r\nTableMaps=maybe;t1;t1\r\n",
                    "'maybe' is not a valid boolean value"},
        DamagedCase{"MissingSection", "nosection.uls", "[SourceDB]\r\nServer=x\r\n", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A QueryToTable file loaded into a TableToTable session must throw with the path in the message
// and leave the session's convert type as it was.
TEST(SessionFile, LoadingAnotherConvertTypeIntoASessionIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.ulq"));
    FilledSession(QStringLiteral("QueryToTable"))->Save(path);
    auto session = NewSession(QStringLiteral("TableToTable"));
    try {
        session->Load(path);
        FAIL() << "loaded";
    } catch (const EVelmora &e) {
        EXPECT_TRUE(e.message().contains(path));
    }
    EXPECT_EQ(session->ConvertTypeOptions().ConvertType, "TableToTable");
}

// RecentDump writes a "recent.uls" file that holds the same Load keys as the golden file, with no
// ".bak" beside it and without giving the session a FileName.
TEST(SessionFile, RecentDumpWritesTheKeysWithoutBackupOrRecentEntry) {
    auto session = FilledSession(QStringLiteral("TableSetToTable"));
    const QString path = TSessionManager::RecentDump(*session);
    // ASSERT stops the test here, before the file checks that rely on this path.
    ASSERT_TRUE(path.endsWith(QStringLiteral("/recent.uls")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bak")));
    EXPECT_TRUE(session->FileName.isEmpty());
    EXPECT_EQ(KeysOf(path, "Load"),
              KeysOf(QStringLiteral(VELMORA_SESSION_GOLDEN "/TableSetToTable.uls"), "Load"));
}

TEST(Session, BlankAndDescription) {
    // A single-table session names its database, so it is never blank; a set session is
    // blank until a table is chosen.
    EXPECT_FALSE(NewSession(QStringLiteral("TableToTable"))->IsBlank());
    auto set = NewSession(QStringLiteral("TableSetToTableSet"));
    EXPECT_TRUE(set->IsBlank());
    auto filled = FilledSession(QStringLiteral("TableSetToTableSet"));
    EXPECT_FALSE(filled->IsBlank());
    // The description joins "shop" from the choice options and "dbo" from the contain options,
    // with CRLF between them.
    EXPECT_EQ(filled->GetDescription(), QStringLiteral("From : shop\r\nTo : dbo"));

    // The test expects a clone to keep the convert type, have no FileName, and compare unequal to
    // its source.
    auto clone = filled->Clone();
    EXPECT_TRUE(clone->FileName.isEmpty());
    EXPECT_EQ(dynamic_cast<TConvertSession &>(*clone).ConvertTypeOptions().ConvertType,
              "TableSetToTableSet");
    EXPECT_FALSE(clone->Equals(*filled));
}

} // namespace
} // namespace velmora::test
