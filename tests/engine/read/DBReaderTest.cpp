// What a database reader says without a server: its source description, its bad-row file,
// the texts of values and its creation by name.
#include "QtPrinters.h"
#include "engine/EngineClassInit.h"
#include "engine/read/UniDBReader.h"
#include "session/DBConvertObjectFactory.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// A table source is named by its table, with the schema and a dot put in front once a schema is
// set. A query of 256 characters is shown whole. One of 300 characters keeps its first 40
// characters and its last 20 ("from table_twenty_ch"), with a dotted marker between them.
TEST(ReaderDescription, NamesTheTableOrShortensALongQuery) {
    TUniDBReader reader;
    reader.SetTableName("Orders");
    EXPECT_EQ(reader.SourceDescription(), "From Table: Orders");
    reader.SetSchema("shop");
    EXPECT_EQ(reader.SourceDescription(), "From Table: shop.Orders");

    reader.SetSourceKind("Query");
    const QString sql256 = "select " + QString(249, 'x');
    reader.SetSQL(sql256);
    EXPECT_EQ(reader.SourceDescription(), "From Query: " + sql256);
    const QString sql300 = "select a" + QString(272, 'x') + "from table_twenty_ch";
    ASSERT_EQ(sql300.size(), 300);
    reader.SetSQL(sql300);
    EXPECT_EQ(reader.SourceDescription(),
              "From Query: " + sql300.left(40) + "   ......   from table_twenty_ch");
}

// Bad-row files go to Velmora under the documents folder as the lowercased table name plus
// "_bad.csv". An empty name becomes "query". Slashes, backslashes, ':', '*', '?', newlines and
// tabs become '_'. A name made only of dots has each dot replaced, while dots inside a longer name
// stay. Letters outside ASCII are kept. The folder is expected to exist afterwards.
TEST(ReaderBadFile, StaysInsideTheVelmoraFolderWhateverTheName) {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Velmora";
    const struct {
        QString table;
        QString file;
    } cases[] = {
        {"Orders", "orders_bad.csv"},
        {"", "query_bad.csv"},
        {"../../etc/passwd", ".._.._etc_passwd_bad.csv"},
        {"..", "___bad.csv"},
        {".", "__bad.csv"},
        {"a\\b:c*d?", "a_b_c_d__bad.csv"},
        {"line\nbreak\ttab", "line_break_tab_bad.csv"},
        {"Zürich 😀", "zürich 😀_bad.csv"},
    };
    for (const auto &c : cases) {
        TUniDBReader reader;
        reader.SetTableName(c.table);
        const QString path = reader.BadFileName();
        EXPECT_EQ(path, folder + "/" + c.file) << c.table.toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());

    TUniDBReader reader;
    // 300 two-byte characters plus "/x" come to more than 255 bytes in UTF-8. The name must be cut
    // to fit, keep its suffix and stay in the folder.
    reader.SetTableName(QString(300, QChar(0x00e9)) + "/x");
    const QFileInfo file(reader.BadFileName());
    EXPECT_EQ(file.absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_LE(file.fileName().toUtf8().size(), 255);
    EXPECT_TRUE(file.fileName().endsWith("_bad.csv"));
}

// Bytes become uppercase hex, and NULL becomes an empty text. Floats use the shortest text that
// reads back to the same value. A 64-bit integer past a double's exact range keeps every digit.
// Time values drop trailing zeros of the fraction, so 50 ms gives ".05". In TSQLTimeStamp the last
// field counts billionths of a second: 4000 gives ".000004", while a zero fraction still shows
// ".0". Hours may be negative or above 24. An offset shows its sign and its hours and minutes as
// ±HH:MM.
TEST(ReaderValueText, KeepsEveryDigitAndByte) {
    const struct {
        TFieldType type;
        QVariant value;
        QString text;
    } cases[] = {
        {ftBytes, QByteArray("\x0a\xff", 2), "0AFF"},
        {ftBlob, QByteArray("\0\x7f", 2), "007F"},
        {ftVarBytes, QByteArray(""), ""},
        {ftString, QVariant(), ""},
        {ftFloat, 0.1 + 0.2, "0.30000000000000004"},
        {ftFloat, 1e300, "1e+300"},
        {ftLargeint, qlonglong(-9007199254740993), "-9007199254740993"},
        {ftBoolean, true, "True"},
        {ftDate, QDate(1, 1, 1), "0001-01-01"},
        {ftTime, QTime(7, 8, 9), "07:08:09"},
        {ftTime, QTime(7, 8, 9, 50), "07:08:09.05"},
        {ftTime, QVariant::fromValue(TSQLTimeStamp{0, 0, 0, -838, 59, 59, 0}), "-838:59:59"},
        {ftTime, QVariant::fromValue(TSQLTimeStamp{0, 0, 0, 1, 2, 3, 4000}), "01:02:03.000004"},
        {ftDateTime, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC),
         "2024-02-29 23:59:58"},
        {ftTimeStamp, QVariant::fromValue(TSQLTimeStamp{2024, 2, 29, 23, 59, 59, 123000}),
         "2024-02-29 23:59:59.000123"},
        {ftTimeStamp, QVariant::fromValue(TSQLTimeStamp{2024, 1, 2, 3, 4, 5, 0}),
         "2024-01-02 03:04:05.0"},
        {ftTimeStampOffset,
         QVariant::fromValue(TSQLTimeStampOffset{{2024, 1, 2, 3, 4, 5, 500000000}, -5, -30}),
         "2024-01-02 03:04:05.5 -05:30"},
        {ftTimeStampOffset,
         QVariant::fromValue(TSQLTimeStampOffset{{2024, 1, 2, 3, 4, 5, 0}, 1, 0}),
         "2024-01-02 03:04:05.0 +01:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TUniDBReader::FieldText(c.type, c.value), c.text)
            << FieldTypeName(c.type).toStdString();
}

// The engine classes are registered first, and the factory given "Mysql" is expected to create a
// TUniDBReader.
TEST(ReaderFactory, MakesTheUniDBReaderByName) {
    RegisterEngineClasses();
    TDBConvertObjectFactory factory("Mysql");
    std::unique_ptr<TObject> reader = factory.NewReader();
    EXPECT_NE(dynamic_cast<TUniDBReader *>(reader.get()), nullptr);
}

// A reader that was never opened reports no rows. Moving to a row or reading a value throws
// EVelmora, and moving says "Query is not active". Open also throws with nothing set on the
// reader.
TEST(ReaderErrors, AReaderNeverOpenedRefusesToMove) {
    TUniDBReader reader;
    EXPECT_FALSE(reader.HasNext());
    EXPECT_EQ(reader.TotalRows(), 0);
    try {
        reader.GotoIndex(1);
        FAIL() << "no exception";
    } catch (const EVelmora &e) {
        EXPECT_EQ(e.message(), "Query is not active");
    }
    EXPECT_THROW(reader.RawValue(0), EVelmora);
    EXPECT_THROW(reader.Open(), EVelmora);
}

} // namespace
} // namespace velmora::test
