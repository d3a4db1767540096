// The flat-file writers (CSV and SQL files, encodings, file name placeholders), the bad-row
// file and the write check of files.
#include "TestServers.h"

#include "base/DataFolder.h"
#include "base/Exception.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "engine/files/BadFileCreator.h"
#include "engine/files/CanWriteFile.h"
#include "engine/files/SqlWriter.h"
#include "engine/files/TxtWriter.h"
#include "engine/read/DataReader.h"
#include "engine/struct/TableStruct.h"
#include "formats/dates/FormatsClassInit.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file shows up as a mismatch
// in the comparison that reads it rather than as a failure of its own.
QByteArray readAll(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The ASSERT only returns from this helper, not from the calling test, so a failed open leaves the
// file missing and the test still runs its later checks.
void writeFile(const QString &fileName, const QByteArray &bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The UTF-8 byte order mark. The "UTF-8 + BOM" encoding case expects it at the start of the file,
// and so does every bad-row file.
const QByteArray kBom("\xEF\xBB\xBF");

// A reader over fixed rows of text; rows[r][c] is the raw value of column c.
class RowsReader : public TDataReader {
public:
    // Record numbers are 1-based. Open sets m_recNo to 1, HasNext holds while m_recNo is at most
    // the row count, and RawValue reads row m_recNo - 1. With four rows the records are 1 to 4,
    // and HasNext turns false at 5.
    RowsReader(QString badFile, QStringList columns, QList<QStringList> rows)
        : m_badFile(std::move(badFile)), m_columns(std::move(columns)), m_rows(std::move(rows)) {}
    void Open() override { m_recNo = 1; }
    void Close() override {}
    void GotoIndex(qint64 n) override { m_recNo = n; }
    bool HasNext() const override { return m_recNo <= m_rows.size(); }
    void Next() override { ++m_recNo; }
    QString ColumnName(int i) const override { return m_columns[i]; }
    QString RawValue(int i) const override { return m_rows[m_recNo - 1][i]; }
    qint64 TotalRows() const override { return m_rows.size(); }
    int ColumnCount() const override { return int(m_columns.size()); }
    QString SourceDescription() const override { return QStringLiteral("rows"); }
    // The path the bad-row creator is given for this reader. The fallback test passes one whose
    // folder cannot be made.
    QString BadFileName() const override { return m_badFile; }

private:
    QString m_badFile;
    QStringList m_columns;
    QList<QStringList> m_rows;
};

// One item of the converter's use of the bad-row file: rows listed by number are rejected.
void runItem(TBadFileCreator &creator, RowsReader &reader, const QList<int> &rejected) {
    // Calls come in the converter's order: reader first, then StartCreate, the rows, and Close.
    // The tests look at the file only after Close. rejected holds 1-based record numbers, so {2,
    // 4} over four rows writes the second and fourth rows.
    creator.SetReader(&reader);
    creator.StartCreate();
    for (reader.Open(); reader.HasNext(); reader.Next())
        if (rejected.contains(int(reader.RecNo())))
            creator.WriteCurrentRow();
    creator.Close();
}

} // namespace

// One writer with default settings serves every case. The expectations show that by default each
// field is quoted, inner quotes are doubled, CR becomes a blank, LF is dropped, null is empty and
// bytes are written as hex.
TEST(TxtWriter, ValuesAreQuotedEscapedAndKeptOnOneLine) {
    const struct {
        const char *name;
        QVariant value;
        const char *field;
    } cases[] = {
        {"plain", QStringLiteral("abc"), "\"abc\""},
        {"quotes doubled", QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
        {"CR becomes blank, LF goes", QStringLiteral("a\r\nb\nc\rd"), "\"a bc d\""},
        {"null is empty", QVariant(), "\"\""},
        {"bytes as hex", QByteArray("\x01\xAB", 2), "\"01AB\""},
        {"delimiter inside", QStringLiteral("1,5"), "\"1,5\""},
    };
    TTxtWriter w;
    for (const auto &c : cases) {
        // Each case's Line holds only column 0, so BeginRecord must leave no value from the case
        // before it.
        w.BeginRecord();
        w.SetValue(0, c.value);
        EXPECT_EQ(w.Line(), QString::fromUtf8(c.field)) << c.name;
    }

    // Number columns go bare unless everything is quoted; no stripping keeps the line breaks.
    w.SetSourceFieldNames({"id", "name"});
    // The type is registered under "ID" while the field is "id". The bare 42 expected below
    // therefore needs the type lookup to ignore case.
    w.SetSourceFieldType(QStringLiteral("ID"), ftInteger);
    w.SetSourceFieldType(QStringLiteral("name"), ftString);
    w.SetQuoteAll(false);
    w.SetStripLineBreaks(false);
    w.SetTrailingDelimiter(true);
    w.SetDelimiter(QStringLiteral(";"));
    w.BeginRecord();
    w.SetValue(0, QStringLiteral("42"));
    w.SetValue(1, QStringLiteral("x\r\ny"));
    // The number goes unquoted. The text keeps its CR LF because stripping is off. The trailing
    // delimiter adds the final ';'.
    EXPECT_EQ(w.Line(), "42;\"x\r\ny\";");
}

// A fresh writer for each encoding runs the whole sequence: BeforeWork opens the file, one record
// is written with its CR LF ending, and AfterWork closes it. Comparing hex with spaces makes any
// mismatch readable byte by byte.
TEST(TxtWriter, EncodingsAndByteOrderMarks) {
    // 'A', e acute, the euro sign (0x80 in Windows-1252), a character outside the BMP.
    const QString text = QStringLiteral("A\u00E9\u20AC") + QString::fromUcs4(U"\U0001F600");
    const struct {
        const char *encoding;
        QByteArray bytes;
    } cases[] = {
        {"ANSI", QByteArray("\"A\xE9\x80?\"\r\n")},
        {"UTF-8", ("\"" + text + "\"\r\n").toUtf8()},
        {"UTF-8 + BOM", kBom + ("\"" + text + "\"\r\n").toUtf8()},
        {"Unicode", QByteArray("\xFF\xFE\"\0A\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE\"\0\r\0\n\0", 20)},
        {"Unicode Big Endian",
         QByteArray("\xFE\xFF\0\"\0A\0\xE9\x20\xAC\xD8\x3D\xDE\x00\0\"\0\r\0\n", 20)},
    };
    for (const auto &c : cases) {
        TTxtWriter w;
        w.SetEncoding(QString::fromLatin1(c.encoding));
        w.SetFileName(test::tempDir() + QStringLiteral("/enc.csv"));
        w.BeforeWork();
        w.BeginRecord();
        w.SetValue(0, text);
        w.Write();
        w.AfterWork();
        EXPECT_EQ(readAll(w.FileName()).toHex(' '), c.bytes.toHex(' ')) << c.encoding;
    }
    // Characters that have no Windows-1252 code become '?', as the last one here does.
    EXPECT_EQ(TFlatFileWriter::ToWindows1252(QStringLiteral("\u0160\u2122\u0100")), "\x8A\x99?");
}

TEST(TxtWriter, HeaderLineAndAFolderInTheWay) {
    TTxtWriter w;
    w.SetFileName(test::tempDir() + QStringLiteral("/header.csv"));
    w.SetFieldNames({"id", "name"});
    w.SetWriteHeader(true);
    // With the header on, BeforeWork writes the quoted field names even though no record follows.
    w.BeforeWork();
    w.AfterWork();
    EXPECT_EQ(readAll(w.FileName()), "\"id\",\"name\"\r\n");

    // A folder in the file's place is an error, never moved aside as a backup.
    w.SetFileName(test::tempDir());
    // The throw has to come before anything is done to the path, since the next line checks that
    // the folder is still there.
    EXPECT_THROW(w.BeforeWork(), EInOutError);
    EXPECT_TRUE(QDir(test::tempDir()).exists());
}

// A fixed moment keeps the expansion the same on every run. Placeholders between '#' signs match
// in any letter case. For example, #mm# is the month (03) and #Mi# the minute (08), so 5 March
// 2024 07:08:09 turns out_#yyyy##mm##dd#.sql into out_20240305.sql. An unknown token such as
// #name# is left as written.
TEST(FileWriter, DatePlaceholdersInFileNames) {
    const QDateTime at(QDate(2024, 3, 5), QTime(7, 8, 9));
    const struct {
        const char *name;
        const char *expanded;
    } cases[] = {
        {"out_#yyyy##mm##dd#.sql", "out_20240305.sql"},
        {"/data/#YYYY#/log_#HH#-#Mi#-#sS#.txt", "/data/2024/log_07-08-09.txt"},
        {"plain.sql", "plain.sql"},
        {"odd#name#.sql", "odd#name#.sql"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFileWriter::ExpandFileName(QString::fromUtf8(c.name), at), c.expanded) << c.name;
    TTxtWriter w;
    // Given a moment, the writer keeps the template for FileNameTemplate and shows the expanded
    // name in Description.
    w.SetFileName(QStringLiteral("out_#yyyy#.csv"), at);
    EXPECT_EQ(w.FileNameTemplate(), "out_#yyyy#.csv");
    EXPECT_EQ(w.Description(), "To File: out_2024.csv");
}

class SqlWriterTest : public testing::Test {
protected:
    // Runs once for the suite, before any SetUp, so the MsSql type names and formats are
    // registered when the table struct is built.
    static void SetUpTestSuite() {
        RegisterMsSqlDBClasses();
        RegisterFormatsClasses();
    }

    // dbo.orders with id int, name nvarchar(50), pic varbinary(max).
    void SetUp() override {
        s.SetDBType(QStringLiteral("MsSql"));
        s.Schema = QStringLiteral("dbo");
        s.TableName = QStringLiteral("orders");
        const std::tuple<const char *, const char *, TFieldType> columns[] = {
            {"id", "int", ftInteger},
            {"name", "nvarchar(50)", ftWideString},
            {"pic", "varbinary(max)", ftBlob}};
        for (const auto &[name, type, kind] : columns) {
            s.FieldNames.append(QString::fromLatin1(name));
            s.DBTypes.Append(QString::fromLatin1(name), QString::fromLatin1(type));
            s.SetFieldType(QString::fromLatin1(name), kind);
        }
        w.SetTableStruct(&s);
        w.SetFileName(test::tempDir() + QStringLiteral("/orders.sql"));
    }

    // Writes every row between one BeforeWork and one AfterWork, then reads the file back. The
    // Unicode encoding must begin with the FF FE mark, and the rest is decoded as UTF-16. Other
    // encodings are read as UTF-8. A second call on the same writer starts the file anew, as the
    // Upsert check shows by expecting the text to begin with its own statement.
    QString run(const QList<QVector<QVariant>> &rows) {
        w.BeforeWork();
        for (const auto &row : rows) {
            w.BeginRecord();
            for (int i = 0; i < row.size(); ++i)
                w.SetValue(i, row[i]);
            w.Write();
        }
        w.AfterWork();
        const QByteArray bytes = readAll(w.FileName());
        if (w.Encoding() == QLatin1String("Unicode")) {
            EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
            return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                      (bytes.size() - 2) / 2);
        }
        return QString::fromUtf8(bytes);
    }

    // s is declared before w, so the writer, which holds a pointer to s, is destroyed first.
    TTableStruct s;
    TSqlWriter w;
};

// Replace mode begins with a delete of the whole table. Ints are wrapped in convert(int, ...),
// strings become N'' literals with the quote doubled, nulls are written as null and bytes as 0x
// hex.
TEST_F(SqlWriterTest, ReplaceModeInUnicodeStartsWithTheDelete) {
    s.WriteMode = QStringLiteral("Replace");
    w.SetEncoding(QStringLiteral("Unicode"));
    const QString text = run({{QStringLiteral("1"), QStringLiteral("Zoë's"), QVariant()},
                              {QStringLiteral("2"), QVariant(), QByteArray("\x0A\xFF", 2)}});
    EXPECT_EQ(text, "delete from [dbo].[orders];\r\n"
                    "insert into [dbo].[orders] ([id],[name],[pic]) values "
                    "(convert(int,1),N'Zoë''s',null);\r\n"
                    "insert into [dbo].[orders] ([id],[name],[pic]) values "
                    "(convert(int,2),null,0x0AFF);\r\n");
}

// Text shaped like the writer's own parameter names must come out as a literal, not be
// substituted. In Update mode the key column moves out of the set list and into the where clause.
TEST_F(SqlWriterTest, ValuesThatLookLikeParametersStayLiterals) {
    s.WriteMode = QStringLiteral("Update");
    s.UpdateKey = QStringLiteral("id");
    const QString text =
        run({{QStringLiteral("7"), QStringLiteral(":p_id_0 :p_pic_0"), QByteArray("\x01", 1)}});
    EXPECT_EQ(text, "update [dbo].[orders] set [name]=N':p_id_0 :p_pic_0',[pic]=0x01 "
                    "where [id]=convert(int,7);\r\n");

    s.WriteMode = QStringLiteral("Upsert");
    const QString upsert = run({{QStringLiteral("8"), QStringLiteral("x"), QVariant()}});
    EXPECT_TRUE(upsert.startsWith(
        QStringLiteral("if not exists (select 1 from [dbo].[orders] where [id]=convert(int,8))")))
        << upsert.toStdString();
    EXPECT_TRUE(upsert.endsWith(QStringLiteral(";\r\n")));
    EXPECT_FALSE(upsert.contains(QStringLiteral("delete")));

    // A key that is not written fails before the file is touched.
    s.UpdateKey = QStringLiteral("missing");
    EXPECT_ANY_THROW(w.BeforeWork());
}

TEST(BadFileCreator, CreatedRotatedAndDeleted) {
    const QString folder = test::tempDir() + QStringLiteral("/Velmora");
    const QString bad = folder + QStringLiteral("/orders_bad.csv");
    const QString bak = bad + QStringLiteral(".bak");
    RowsReader first(bad, {"id", "note"},
                     {{"1", "fine"}, {"2", "say \"hi\"\r\nthere"}, {"3", "x"}, {"4", ""}});
    TBadFileCreator creator;

    // Records 2 and 4 are rejected. The CR LF inside record 2 ends up as one blank, as in the flat
    // writer, and the file starts with the byte order mark.
    runItem(creator, first, {2, 4});
    EXPECT_TRUE(creator.HasRows());
    EXPECT_EQ(creator.FileName(), bad);
    const QByteArray firstFile = readAll(bad);
    EXPECT_EQ(firstFile, kBom + "\"2\",\"say \"\"hi\"\" there\"\r\n\"4\",\"\"\r\n");

    // A later run with bad rows keeps the earlier file as .bak, whole.
    RowsReader second(bad, {"id", "note"}, {{"5", "y"}});
    runItem(creator, second, {1});
    EXPECT_EQ(readAll(bak), firstFile);
    EXPECT_EQ(readAll(bad), kBom + "\"5\",\"y\"\r\n");

    // A run without bad rows deletes the file of that name and leaves the .bak alone.
    runItem(creator, second, {});
    EXPECT_FALSE(creator.HasRows());
    EXPECT_FALSE(QFile::exists(bad));
    EXPECT_EQ(readAll(bak), firstFile);

    // With no current file the next bad rows do not push the .bak out.
    runItem(creator, second, {1});
    EXPECT_EQ(readAll(bak), firstFile);
    EXPECT_EQ(readAll(bad), kBom + "\"5\",\"y\"\r\n");
}

// WriteRows takes value arrays from a rejected batch, whatever the reader's position, and writes
// them in the same CSV form as WriteCurrentRow. Lines follow the order of the calls, and an empty
// list adds nothing.
TEST(BadFileCreator, RejectedBatchRowsAreCsvLikeSingleRows) {
    const QString bad = test::tempDir() + QStringLiteral("/Velmora/items_bad.csv");
    RowsReader reader(bad, {"id", "name", "pic"}, {{"9", "nine", "0A"}});
    TBadFileCreator creator;
    creator.SetReader(&reader);
    creator.StartCreate();
    creator.WriteRows({{QStringLiteral("1"), QVariant(), QByteArray("\x0A\x0B", 2)},
                       {QStringLiteral("2"), QStringLiteral("a\"b\nc"), QVariant()}});
    reader.Open();
    creator.WriteCurrentRow();
    creator.WriteRows({});
    creator.Close();
    EXPECT_TRUE(creator.HasRows());
    EXPECT_EQ(readAll(bad), kBom + "\"1\",\"\",\"0A0B\"\r\n"
                                   "\"2\",\"a\"\"bc\",\"\"\r\n"
                                   "\"9\",\"nine\",\"0A\"\r\n");
}

// When the reader's folder cannot be created, the file goes to the documents folder under a
// cleaned name. DocumentsFolder() is joined without a separator, so it must end in one.
TEST(BadFileCreator, FallsBackToOneSafeNameInTheDocumentsFolder) {
    // The reader's folder cannot exist: its parent is a file.
    const QString blocker = test::tempDir() + QStringLiteral("/blocker");
    writeFile(blocker, "x");
    RowsReader reader(blocker + QStringLiteral("/sub/fallback_bad.csv"), {"id"}, {{"1"}});
    TBadFileCreator creator;
    runItem(creator, reader, {1});
    EXPECT_EQ(creator.FileName(), DocumentsFolder() + QStringLiteral("fallback_bad.csv"));
    EXPECT_EQ(readAll(creator.FileName()), kBom + "\"1\"\r\n");
    // The documents folder lies outside the temporary folder, so the file is removed here.
    QFile::remove(creator.FileName());

    // SafeFileName keeps the last path part and turns ':', '*', '?' and tab into '_'. So
    // "a:b*c?_bad.csv" gives "a_b_c__bad.csv", where the '?' plus the existing '_' make two. A
    // name that is empty or only "..", as in "../..", gives query_bad.csv.
    const struct {
        const char *in;
        const char *out;
    } names[] = {{"/a/b/orders_bad.csv", "orders_bad.csv"},
                 {"../..", "query_bad.csv"},
                 {"", "query_bad.csv"},
                 {"/x/a:b*c?_bad.csv", "a_b_c__bad.csv"},
                 {"/x/tab\tname_bad.csv", "tab_name_bad.csv"}};
    for (const auto &c : names)
        EXPECT_EQ(TBadFileCreator::SafeFileName(QString::fromUtf8(c.in)), c.out) << c.in;
}

// An existing file keeps its content. For a new path, the missing folders are made but the file
// itself is not. A folder or an empty name fails, and for the folder an error text is set.
TEST(CanWriteFile, ChecksWithoutTouchingContent) {
    const QString dir = test::tempDir();
    const QString existing = dir + QStringLiteral("/run.log");
    writeFile(existing, "keep me\r\n");
    QString error;
    EXPECT_TRUE(CanWriteFile(existing, &error)) << error.toStdString();
    EXPECT_EQ(readAll(existing), "keep me\r\n");

    const QString fresh = dir + QStringLiteral("/new/folder/run.log");
    EXPECT_TRUE(CanWriteFile(fresh, &error)) << error.toStdString();
    EXPECT_TRUE(QDir(dir + QStringLiteral("/new/folder")).exists());
    EXPECT_FALSE(QFile::exists(fresh));

    EXPECT_FALSE(CanWriteFile(dir, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(CanWriteFile(QString(), &error));
}
