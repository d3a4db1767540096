/*
 * Tests the settings layer against real files. LoadConfigIni reads config.ini from the data folder
 * into static settings such as TDBReadSettings::ReadBuffer, and EffectiveReadBuffer then bounds
 * that value. TMyIniFile and TIniFile read and write ini text: the first returns long values
 * whole, and the second trims and unquotes values, writes keys back in their places and reads
 * files without a BOM as Windows-1252. The registry helpers back TAppSettings and TMruList, and
 * DataFolder creates folders on demand. The config.ini tests delete the file at their end so that
 * later loads fall back to the defaults.
 */
#include "base/DataFolder.h"
#include "base/Exception.h"
#include "base/settings/AppSettings.h"
#include "base/settings/IniFile.h"
#include "base/settings/Registry.h"
#include "TestServers.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Truncates any file of the same name, so a rerun starts from the given content alone. An open
// failure counts as a non-fatal test failure, and the path is still returned.
QString writeFile(const QString &name, const QByteArray &content) {
    const QString path = test::tempDir() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    return path;
}

// The ini text to write as config.ini, where an empty text means no file; the ReadBuffer value
// LoadConfigIni should store; and what EffectiveReadBuffer should make of that value.
struct ReadBufferCase {
    const char *ini;
    int configured;
    int effective;
};

} // namespace

class ReadBufferTest : public testing::TestWithParam<ReadBufferCase> {};

TEST_P(ReadBufferTest, FallbackAndRange) {
    const QString config = DataFolder(QStringLiteral("Velmora")) + QStringLiteral("config.ini");
    QFile::remove(config);
    // Tests the first character, so an empty ini text writes no file and the defaults apply.
    if (*GetParam().ini) {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GetParam().ini);
    }
    // LoadConfigIni reads the ini into process-wide statics, which are checked next.
    LoadConfigIni();
    EXPECT_EQ(TDBReadSettings::ReadBuffer, GetParam().configured) << GetParam().ini;
    EXPECT_EQ(EffectiveReadBuffer(TDBReadSettings::ReadBuffer), GetParam().effective);
    QFile::remove(config);
}

// An [Unload] value is used when [DBRead] is missing or holds the default of 50 (50 and 200 give
// 200), and a different [DBRead] value wins (75 and 200 give 75). Section and key names match in
// any case, and "0x20" with spaces reads as 32. Unparsable text stays at 50. 100000 and -5 are
// stored as written, but EffectiveReadBuffer falls back to 50 for them.
INSTANTIATE_TEST_SUITE_P(
    ConfigIni, ReadBufferTest,
    testing::Values(ReadBufferCase{"", 50, 50},
                    ReadBufferCase{"[DBRead]\nReadBuffer=50\n[Unload]\nReadBuffer=200\n", 200, 200},
                    ReadBufferCase{"[Unload]\nReadBuffer=300\n", 300, 300},
                    ReadBufferCase{"[DBRead]\nReadBuffer=75\n[Unload]\nReadBuffer=200\n", 75, 75},
                    ReadBufferCase{"[DBRead]\nReadBuffer=100000\n", 100000, 50},
                    ReadBufferCase{"[dbread]\nreadbuffer = 0x20 \n", 32, 32},
                    ReadBufferCase{"[DBRead]\nReadBuffer=lots\n", 50, 50},
                    ReadBufferCase{"[DBRead]\nReadBuffer=-5\n", -5, 50}));

// Both files use CRLF line ends. A value of 2 reads as true. Loading again after the file is
// removed puts both settings back to their defaults rather than keeping the earlier values.
TEST(ConfigIni, OtherKeysAndDefaults) {
    const QString config = DataFolder(QStringLiteral("Velmora")) + QStringLiteral("config.ini");
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[DBImport]\r\nDefaultFieldType=nvarchar(400)\r\n[DBExport]\r\nNotCreateEmptyExportFile=2\r\n");
    f.close();
    LoadConfigIni();
    EXPECT_EQ(TDBImportSettings::DefaultFieldType, "nvarchar(400)");
    EXPECT_TRUE(TDBExportSettings::NotCreateEmptyExportFile);
    QFile::remove(config);
    LoadConfigIni();
    EXPECT_TRUE(TDBImportSettings::DefaultFieldType.isEmpty());
    EXPECT_FALSE(TDBExportSettings::NotCreateEmptyExportFile);
}

// A value of exactly MaxLongValue characters is returned whole. One character more throws instead
// of being cut short.
TEST(IniFile, LongValuesAreReadWholeUpToTheLimit) {
    const QString q100k = QStringLiteral("select '") + QString(100000, QLatin1Char('a')) + "'";
    const QString atLimit(TMyIniFile::MaxLongValue, QLatin1Char('b'));
    const QString over(TMyIniFile::MaxLongValue + 1, QLatin1Char('c'));
    const QString path = writeFile(QStringLiteral("long.ini"),
                                   ("[Load]\r\nSQL=" + q100k + "\r\nAtLimit=" + atLimit +
                                    "\r\nOver=" + over + "\r\nAfter=kept\r\n")
                                       .toUtf8());
    TMyIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Load", "SQL", ""), q100k);
    EXPECT_EQ(ini.ReadString("Load", "AtLimit", ""), atLimit);
    try {
        ini.ReadString("Load", "Over", "");
        FAIL() << "an over-long value must not be cut silently";
    } catch (const EVelmora &e) {
        EXPECT_TRUE(e.message().contains("Over")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(path));
    }
    EXPECT_EQ(ini.ReadString("Load", "After", ""), "kept");
    // The standard reader stops at 2,047 characters, as config.ini readers expect.
    EXPECT_EQ(TIniFile(path).ReadString("Load", "SQL", "").size(), 2047);
}

// Reading matches section and key names in any case, trims spaces around a value and drops one
// pair of surrounding double or single quotes. The file is checked after UpdateFile: lines that
// were not written to, including the comment and B's quoted value, come back unchanged.
TEST(IniFile, ReadingTrimsAndWritingKeepsOrder) {
    const QString path = writeFile(QStringLiteral("order.ini"),
                                   "; comment\r\n[Load]\r\nB = \" spaced \" \r\nA='q'\r\nKeep=1\r\n"
                                   "\r\n[SourceDB]\r\nServer=h\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("load", "b", ""), " spaced ");
    EXPECT_EQ(ini.ReadString("Load", "A", ""), "q");
    EXPECT_EQ(ini.ReadString("Load", "Missing", "dflt"), "dflt");
    // An existing key is rewritten on its own line.
    ini.WriteString("Load", "A", "new");
    // A new key goes after the section's last key and before the blank line.
    ini.WriteString("Load", "C", "added");
    // A new section is appended at the end of the file.
    ini.WriteString("TargetDB", "Server", "t");
    // A value with a line break is refused with EVelmora.
    EXPECT_THROW(ini.WriteString("Load", "Q", "two\nlines"), EVelmora);
    ini.UpdateFile();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              "; comment\r\n[Load]\r\nB = \" spaced \" \r\nA=new\r\nKeep=1\r\nC=added\r\n\r\n"
              "[SourceDB]\r\nServer=h\r\n[TargetDB]\r\nServer=t\r\n");
    // ReadSection lists the key names in file order, with C last.
    EXPECT_EQ(TIniFile(path).ReadSection("Load"), QStringList({"B", "A", "Keep", "C"}));
}

// A file without a BOM that is not valid UTF-8 is decoded as Windows-1252. A file with a UTF-8 BOM
// is read as UTF-8, and both give the same text.
TEST(IniFile, NonUtf8FilesAreReadAsWindows1252) {
    const QString path = writeFile(QStringLiteral("ansi.ini"), "[Load]\r\nName=Caf\xe9 \x80\r\n");
    EXPECT_EQ(TIniFile(path).ReadString("Load", "Name", ""), QString::fromUtf8("Café €"));
    const QString utf8 = writeFile(QStringLiteral("utf8.ini"), "\xEF\xBB\xBF[Load]\r\nName=Café €\r\n");
    EXPECT_EQ(TIniFile(utf8).ReadString("Load", "Name", ""), QString::fromUtf8("Café €"));
}

// The backslash registry path maps to the QSettings store checked on the next line. Reading a
// value that is missing returns an empty string and creates the value.
TEST(Registry, ValuesLaunchSwitchAndRecentLists) {
    const QString key = QStringLiteral("Software\\Halvorn\\VelmoraTest");
    // A fresh profile: the value is created empty, and the launch dialog is shown.
    EXPECT_EQ(ReadRegString(key, "NotShowLaunch"), "");
    EXPECT_TRUE(QSettings("Halvorn", "VelmoraTest").contains("NotShowLaunch"));

    // Cleared first, so a value left by an earlier run does not decide the next Load.
    WriteRegString(kVelmoraRegKey, "NotShowLaunch", "");
    TAppSettings::Load();
    EXPECT_TRUE(TAppSettings::ShowLaunch);
    TAppSettings::ShowLaunch = false;
    TAppSettings::Save();
    // ShowLaunch false is stored as "-1" and true as "0". Loading "-1" gives false.
    EXPECT_EQ(ReadRegString(kVelmoraRegKey, "NotShowLaunch"), "-1");
    TAppSettings::ShowLaunch = true;
    TAppSettings::Load();
    EXPECT_FALSE(TAppSettings::ShowLaunch);
    TAppSettings::ShowLaunch = true;
    TAppSettings::Save();
    EXPECT_EQ(ReadRegString(kVelmoraRegKey, "NotShowLaunch"), "0");

    // The list holds at most 3 names, newest first, and a name added again moves to the front.
    // Adding a, b and c gives c,b,a. Adding a again gives a,c,b, and adding d gives d,a,c, which
    // drops b.
    TMruList mru(QStringLiteral("Software\\Halvorn\\VelmoraTest\\TableSessions"), 3);
    for (const char *f : {"a.uld", "b.uld", "c.uld", "a.uld", "d.uld"})
        mru.Add(f);
    EXPECT_EQ(mru.Items(), QStringList({"d.uld", "a.uld", "c.uld"}));
}

// DataFolder returns the folder path with a trailing slash and creates the folder if needed.
TEST(DataFolder, CreatedOnDemandOrFailsWithItsName) {
    const QString folder = DataFolder(QStringLiteral("VelmoraFolderTest"));
    EXPECT_TRUE(folder.endsWith("/VelmoraFolderTest/"));
    EXPECT_TRUE(QDir(folder).exists());

    // A file where the folder should be: it cannot be created.
    const QString blocker = DataFolder(QStringLiteral("VelmoraFolderTest")) + "blocker";
    // A file named "blocker" takes the place of the folder, so creating it must fail. The file is
    // truncated on each run.
    QFile(blocker).open(QIODevice::WriteOnly);
    try {
        DataFolder(QStringLiteral("VelmoraFolderTest/blocker"));
        FAIL();
    } catch (const EVelmora &e) {
        // The message quotes the full path that could not be created.
        EXPECT_EQ(e.message(), "Cannot create \"" + blocker + "\"");
    }
}
