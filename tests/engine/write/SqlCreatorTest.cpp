// Statement texts and literal values of the SQL creator for SQL Server, without a server.
#include "TestServers.h"

#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mssql/MsSqlDBHelper.h"
#include "db/uni/FieldTypes.h"
#include "engine/sql/SqlCreator.h"
#include "engine/struct/TableStruct.h"
#include "engine/write/BatchOperateExecutor.h"
#include "engine/write/LoaderExecutor.h"
#include "formats/dates/FormatsClassInit.h"
#include "formats/dates/MsSqlDateFormatParser.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

namespace {

// The creator holds a pointer to s. Each test changes s (key, mode, NULL texts, columns), and the
// next statement reflects it without linking again.
class SqlCreator : public testing::Test {
protected:
    // Registers the SQL Server and date format classes once for the suite, before any SetUp builds
    // a structure.
    static void SetUpTestSuite() {
        RegisterMsSqlDBClasses();
        RegisterFormatsClasses();
    }

    // dbo.T with id int, name nvarchar(50), amount decimal(18,2), born datetime2(7).
    void SetUp() override {
        s.SetDBType(QStringLiteral("MsSql"));
        s.Schema = QStringLiteral("dbo");
        s.TableName = QStringLiteral("T");
        s.WriteMode = QStringLiteral("Append");
        // Paired by index with types: types[k] is the field type of columns[k], so both arrays
        // keep the same length and order.
        const std::pair<const char *, const char *> columns[] = {{"id", "int"},
                                                                 {"name", "nvarchar(50)"},
                                                                 {"amount", "decimal(18,2)"},
                                                                 {"born", "datetime2(7)"}};
        const TFieldType types[] = {ftInteger, ftWideString, ftBCD, ftTimeStamp};
        int k = 0;
        for (const auto &[name, type] : columns) {
            s.FieldNames.append(QString::fromLatin1(name));
            s.DBTypes.Append(QString::fromLatin1(name), QString::fromLatin1(type));
            s.SetFieldType(QString::fromLatin1(name), types[k++]);
        }
        c.SetTableStruct(&s);
    }

    TTableStruct s;
    // Declared after s, so it is built after and destroyed before the structure it points to.
    TSqlCreator c;
};

// Each name gets p_ and its separators become _; text after a slash is dropped. A repeated result
// gains _001, as a.b does after a b. Names stop at 30 characters: 40 x's keep 26, giving p_ + 26 +
// _0.
TEST(ParamNames, CleanedUniqueAndShort) {
    const QString forty(40, QLatin1Char('x'));
    EXPECT_EQ(MakeParamNames({"Order Id", "order/id", "a b", "a.b", "a,b;c", forty}),
              (QStringList{"p_Order_Id_0", "p_order_0", "p_a_b_0", "p_a_b_0_001", "p_a_b_c_0",
                           "p_" + forty.left(26) + "_0"}));
    // With a suffix of 4 characters the kept part shrinks to 24, so p_ + 24 + _001 is again 30
    // characters.
    const QStringList twice = MakeParamNames({forty, forty, forty});
    EXPECT_EQ(twice[1], "p_" + forty.left(24) + "_001");
    EXPECT_EQ(twice[2], "p_" + forty.left(24) + "_002");
}

// Row inserts wrap every non-text parameter in convert with the column's declared type and bind
// nvarchar bare; the batch insert binds all of them bare.
TEST_F(SqlCreator, RowStatementsBindStringsBareAndOthersConverted) {
    EXPECT_EQ(c.InsertStatement(),
              "insert into [dbo].[T] ([id],[name],[amount],[born]) \r\n  values "
              "(convert(int,:p_id_0),:p_name_0,convert(decimal(18,2),:p_amount_0),"
              "convert(datetime2(7),:p_born_0)) ");
    EXPECT_EQ(c.BatchInsertStatement(),
              "insert into [dbo].[T] ([id],[name],[amount],[born]) \r\n  values "
              "(:p_id_0,:p_name_0,:p_amount_0,:p_born_0) ");
    // The key matches id whatever its case; the key column moves to the where clause and leaves
    // the set list.
    s.UpdateKey = QStringLiteral("ID");
    EXPECT_EQ(c.UpdateStatement(),
              "update [dbo].[T] set [name]=:p_name_0,[amount]=convert(decimal(18,2),:p_amount_0),"
              "[born]=convert(datetime2(7),:p_born_0)\r\nwhere [id]=convert(int,:p_id_0) ");
    s.WriteMode = QStringLiteral("Upsert");
    // Upsert tests existence by the key before writing.
    EXPECT_TRUE(c.RowStatement().startsWith(
        "if not exists (select 1 from [dbo].[T] where [id]=convert(int,:p_id_0))"));
    EXPECT_FALSE(c.RowStatement().contains("set [id]"));
    EXPECT_EQ(c.TruncateStatement(), "truncate table [dbo].[T]");
}

// Update and Upsert both raise when the key is empty or names no column.
TEST_F(SqlCreator, WritingByKeyWithoutTheKeyColumnIsRefused) {
    for (const QString &key : {QString(), QStringLiteral("missing")}) {
        s.UpdateKey = key;
        s.WriteMode = QStringLiteral("Update");
        EXPECT_THROW(c.RowStatement(), EVelmora) << key.toStdString();
        s.WriteMode = QStringLiteral("Upsert");
        EXPECT_THROW(c.RowStatement(), EVelmora) << key.toStdString();
    }
}

TEST_F(SqlCreator, LiteralTokens) {
    // PrepareColumns runs again after the NULL text for name is added; the cases below depend on
    // that text.
    c.PrepareColumns();
    s.NullTexts.Append(QStringLiteral("name"), QStringLiteral("n.a."));
    c.PrepareColumns();
    // Texts become N'...' with quotes doubled: O'Brien gives N'O''Brien'. Parameter-like text
    // inside a value stays literal. An empty QString is N'', but an invalid QVariant is null, and
    // so are (null) and the NULL text in any case. Numbers lose their parentheses: (123) gives
    // convert(int,123). n/a and the zero date give null. Dates go as ISO text with a T.
    struct Case {
        int column;
        QVariant value;
        QString token;
    } cases[] = {
        {1, QStringLiteral("O'Brien"), QStringLiteral("N'O''Brien'")},
        {1, QStringLiteral("Größe 😀 :p_id_0 values"), QStringLiteral("N'Größe 😀 :p_id_0 values'")},
        {1, QStringLiteral("'&x"), QStringLiteral("N'''&x'")},
        {1, QString(), QStringLiteral("N''")},
        {1, QVariant(), QStringLiteral("null")},
        {1, QStringLiteral("(null)"), QStringLiteral("null")},
        {1, QStringLiteral("N.A."), QStringLiteral("null")},
        {0, QStringLiteral("(123)"), QStringLiteral("convert(int,123)")},
        {0, QStringLiteral("n/a"), QStringLiteral("null")},
        {2, QStringLiteral("9999999999999999.99"),
         QStringLiteral("convert(decimal(18,2),9999999999999999.99)")},
        {3, QStringLiteral("0000-00-00 00:00:00.0"), QStringLiteral("null")},
        {3, QStringLiteral("2024-02-29 13:14:15"),
         QStringLiteral("convert(datetime2(7),N'2024-02-29T13:14:15')")},
    };
    for (const Case &k : cases)
        EXPECT_EQ(c.LiteralToken(k.column, k.value), k.token) << k.value.toString().toStdString();
    // Tokens are joined by commas in parentheses, with no spaces added.
    EXPECT_EQ(c.LiteralRow({"1", "N'a'"}), "(1,N'a')");
    // Text that is no number in an int column raises instead of going out as is.
    EXPECT_THROW(c.LiteralToken(0, QStringLiteral("abc")), EVelmora);
}

TEST_F(SqlCreator, SubstituteValueLeavesLongerParameterNamesAlone) {
    s.FieldNames = {"a", "a_0"}; // parameters p_a_0 and p_a_0_0
    s.DBTypes.Append("a", "nvarchar(10)");
    s.DBTypes.Append("a_0", "nvarchar(10)");
    // Drops the types the fixture set, before the two new columns are prepared.
    s.ClearFieldTypes();
    c.PrepareColumns();
    EXPECT_EQ(c.ParamName(1), "p_a_0_0");
    // Only the exact name is replaced: :p_a_0 is also the start of :p_a_0_0, which stays
    // untouched.
    EXPECT_EQ(c.SubstituteValue(":p_a_0,:p_a_0_0", 0, "x"), "N'x',:p_a_0_0");
}

// A date text's fraction is cut to what the column's type keeps, never rounded up.
TEST(DateFraction, CutToWhatTheColumnKeeps) {
    // datetime2 keeps 7 digits by default and datetime2(n) keeps n; .999999 cut to 3 stays .999
    // and never becomes the next second. For datetime, .999999 gives .997, .0034 gives .003,
    // .000001 drops the fraction and .5 is padded to .500. Texts with no fraction, and date and
    // nvarchar columns, are left as they are.
    const struct {
        const char *type;
        const char *text;
        const char *cut;
    } cases[] = {
        {"datetime2(7)", "2024-02-29T12:34:56.000001", "2024-02-29T12:34:56.000001"},
        {"datetime2", "2020-12-31T10:20:30.123456789", "2020-12-31T10:20:30.1234567"},
        {"datetime2(3)", "9999-12-31T23:59:59.999999", "9999-12-31T23:59:59.999"},
        {"datetime2(0)", "9999-12-31T23:59:59.999999", "9999-12-31T23:59:59"},
        {"time(2)", "23:59:59.999", "23:59:59.99"},
        {"DATETIME", "9999-12-31T23:59:59.999999", "9999-12-31T23:59:59.997"},
        {"datetime", "2024-02-29T12:34:56.000001", "2024-02-29T12:34:56"},
        {"datetime", "2024-02-29T12:34:56.0034", "2024-02-29T12:34:56.003"},
        {"datetime", "2024-02-29T12:34:56.5", "2024-02-29T12:34:56.500"},
        {"datetime", "20240229", "20240229"},
        {"date", "2024-02-29T12:34:56.123", "2024-02-29T12:34:56.123"},
        {"nvarchar(50)", "12:34:56.123456789", "12:34:56.123456789"},
    };
    for (const auto &c : cases) {
        QString text = QString::fromLatin1(c.text);
        TSqlCreator::CutFraction(text,
                                 TMsSqlDBHelper().DateFractionLimit(QString::fromLatin1(c.type)));
        EXPECT_EQ(text, QString::fromLatin1(c.cut)) << c.type << " " << c.text;
    }
}

// Plain columns: up to 19 give 1000 rows, 20 give 800, 44 give 300, 49 give 200 and 50 give 100.
// Dates and text LOBs weigh more: 5 plain with 10 dates give 600, and 6 LOBs give 500.
TEST(BatchSize, FromColumnWeights) {
    using C = TColumnClass;
    const struct {
        int plain, dates, lobs, size;
    } cases[] = {{10, 0, 0, 1000}, {19, 0, 0, 1000}, {20, 0, 0, 800}, {5, 10, 0, 600},
                 {0, 0, 6, 500},   {44, 0, 0, 300},  {49, 0, 0, 200}, {50, 0, 0, 100}};
    for (const auto &k : cases) {
        QList<C> classes;
        classes.append(QList<C>(k.plain, C::String));
        classes.append(QList<C>(k.dates, C::Date));
        classes.append(QList<C>(k.lobs, C::TextLob));
        EXPECT_EQ(TBatchOperateExecutor::BatchSize(classes), k.size)
            << k.plain << "/" << k.dates << "/" << k.lobs;
    }
}

// A number or date handed over in its own type binds exactly as its text does, before and
// after a column's first value has fixed its format, with and without a NULL text.
TEST_F(SqlCreator, TypedValuesBindAsTheirText) {
    // Derives from the batch executor only to make the protected BindValue public.
    struct Binder : TBatchOperateExecutor {
        using TDBWriteExecutor::BindValue;
    };
    // Columns 4 to 7 are added after the fixture's four: ratio float, at datetime, day date, code
    // int.
    const std::pair<const char *, const char *> more[] = {
        {"ratio", "float"}, {"at", "datetime"}, {"day", "date"}, {"code", "int"}};
    const TFieldType moreTypes[] = {ftFloat, ftDateTime, ftDate, ftInteger};
    for (int k = 0; k < 4; ++k) {
        s.FieldNames.append(QString::fromLatin1(more[k].first));
        s.DBTypes.Append(QString::fromLatin1(more[k].first), QString::fromLatin1(more[k].second));
        s.SetFieldType(QString::fromLatin1(more[k].first), moreTypes[k]);
    }
    // With "0" as code's NULL text, the number 0 must bind as NULL just as the text does.
    s.NullTexts.Append(QStringLiteral("code"), QStringLiteral("0"));
    c.PrepareColumns();
    Binder b;
    b.SetSqlCreator(&c);
    const QDateTime utc = QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56, 999), Qt::UTC);
    const struct {
        int column;
        QVariant value;
    } cases[] = {
        {0, 42},
        {0, -5},
        {0, std::numeric_limits<int>::min()},
        {0, std::numeric_limits<qlonglong>::min()},
        {0, std::numeric_limits<qlonglong>::max()},
        {2, 12},
        {2, qlonglong(-700000000000)},
        {4, qlonglong(9007199254740993)}, // rounds to a double
        {4, -3},
        {4, 10.0},
        {4, 100.0},
        {4, 1e20},
        {4, 1e-5},
        {4, -2.5e-300},
        {4, 0.1},
        {4, 142857.14285714287},
        {4, -0.0},
        {0, 2.5},
        {2, 1e20},
        {2, 12.5},
        {3, utc},
        {3, QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 100), Qt::UTC)},
        {3, QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)},
        {3, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 990), Qt::UTC)},
        {3, QDateTime(QDate(1600, 2, 29), QTime(1, 2, 3, 450), Qt::UTC)},
        {3, QDateTime(QDate(2020, 6, 1), QTime(8, 0), Qt::LocalTime)},
        {3, QDate(2020, 1, 5)},
        {5, utc}, // datetime keeps ticks of 1/300 s: .997
        {5, QDateTime(QDate(1753, 1, 1), QTime(0, 0, 0, 2), Qt::UTC)},
        {6, QDate(1, 1, 1)},
        {6, QDate(9999, 12, 31)},
        {6, QDate(1752, 9, 14)},
        {6, QDate()},
        {7, 0}, // its NULL text
        {7, 7},
    };
    // The one binder b serves both rounds, so formats fixed in round 0 are still in effect in
    // round 1.
    for (int round = 0; round < 2; ++round) {
        // In round 0 the typed value comes first at each column, in round 1 its text did.
        for (const auto &k : cases) {
            // The text a typed value stands for; binding it gives the reference the typed value
            // must equal.
            const QString text = FieldValueText(ftUnknown, k.value);
            SCOPED_TRACE(QStringLiteral("column %1, %2, round %3")
                             .arg(k.column)
                             .arg(text)
                             .arg(round)
                             .toStdString());
            QVariant typed, plain;
            QString typedError, plainError;
            // Failures compare by message too: a typed value may only fail where its text fails,
            // and with the same words.
            try {
                typed = b.BindValue(k.column, k.value, false);
            } catch (const EVelmora &e) {
                typedError = e.message();
            }
            try {
                plain = b.BindValue(k.column, text, false);
            } catch (const EVelmora &e) {
                plainError = e.message();
            }
            EXPECT_EQ(typedError, plainError);
            // Equal values are not enough: both must also bind as the same type.
            EXPECT_EQ(typed.typeId(), plain.typeId());
            EXPECT_EQ(typed, plain);
        }
    }
}

// The loader's bulk copy takes only date texts the driver converts faithfully; the others go
// through a literal INSERT.
TEST(LoaderDates, OnlyTextsTheDriverReadsFaithfullyAreBulkCopied) {
    using T = TLoaderExecutor::TDateTarget;
    // Date takes only yyyy-MM-dd days that exist, from 1753-01-01 on. DateTime2 takes a date, or a
    // date, a space and a time of up to 7 fraction digits; it refuses a T, hour 24, a bare dot and
    // an offset. SmallDateTime runs from 1900-01-01 to 2079-06-05, Time refuses hours past 23, and
    // Other refuses 1000-01-01.
    const struct {
        T target;
        const char *text;
        bool bulk;
    } cases[] = {
        {T::Date, "2024-02-29", true},
        {T::Date, "1753-01-01", true},
        {T::Date, "1752-12-31", false}, // the driver would store 1900-12-31
        {T::Date, "1000-01-01", false},
        {T::Date, "20240229", false},
        {T::Date, "2023-02-29", false},
        {T::Date, "2024-02-29 12:00:00", false},
        {T::DateTime2, "9999-12-31 23:59:59.9999999", true},
        {T::DateTime2, "2024-02-29", true},
        {T::DateTime2, "2024-02-29T12:00:00", false},
        {T::DateTime2, "2024-02-29 24:00:00", false},
        {T::DateTime2, "2024-02-29 12:00:00.", false},
        {T::DateTime2, "2024-02-29 12:00:00.12345678", false},
        {T::DateTime2, "2024-02-29 12:00:00+01:00", false},
        {T::DateTime, "1753-01-01 00:00:00", true},
        {T::DateTime, "1752-12-31 23:59:59.997", false},
        {T::SmallDateTime, "1900-01-01 00:00:00", true},
        {T::SmallDateTime, "1899-12-31", false},
        {T::SmallDateTime, "2079-06-05 23:59:00", true},
        {T::SmallDateTime, "2079-06-06", false},
        {T::Time, "23:59:59.9999999", true},
        {T::Time, "00:00:00", true},
        {T::Time, "838:59:59", false},
        {T::Time, "2024-02-29 12:00:00", false},
        {T::Other, "2024-02-29 12:00:00", true},
        {T::Other, "1000-01-01", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TLoaderExecutor::BulkReadable(QString::fromLatin1(c.text), c.target), c.bulk)
            << int(c.target) << " " << c.text;
}

// The bulk copy takes only numbers inside their column's range; the others go alone.
TEST(LoaderNumbers, OnlyNumbersInsideTheColumnsRangeAreBulkCopied) {
    // Integer limits follow the type name in any case. For decimal(5,2), 999.999 rounds to
    // 1000.00, six digits, and fails; leading zeros do not count, and 0.001 fits. Plain numeric
    // admits 18 integer digits but not 19. Exponent text fails, while bigint text past its maximum
    // and a NULL pass.
    const struct {
        const char *type;
        QVariant bound;
        bool fits;
    } cases[] = {
        {"tinyint", qlonglong(255), true},
        {"tinyint", qlonglong(256), false},
        {"TINYINT", qlonglong(-1), false},
        {"smallint", qlonglong(-32768), true},
        {"smallint", qlonglong(32768), false},
        {"int", qlonglong(2147483647), true},
        {"int", qlonglong(-2147483649), false},
        {"bigint", QStringLiteral("9223372036854775808"), true}, // not the driver's to judge
        {"decimal(5,2)", QStringLiteral("999.99"), true},
        {"decimal(5,2)", QStringLiteral("-00999.9"), true},
        {"decimal(5,2)", QStringLiteral("0.001"), true},
        {"decimal(5,2)", QStringLiteral("999.999"), false}, // rounds to 1000.00
        {"decimal(5,2)", QStringLiteral("1000"), false},
        {"numeric(5, 5)", QStringLiteral("0.12345"), true},
        {"numeric(5,5)", QStringLiteral("1.0"), false},
        {"numeric", QStringLiteral("123456789012345678"), true},
        {"numeric", QStringLiteral("1234567890123456789"), false},
        {"decimal(5,2)", QStringLiteral("1E+2"), false},
        {"real", 3.0e38, true},
        {"real", 1.0e39, false},
        {"float", 1.0e300, true},
        {"int", QVariant(), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TLoaderExecutor::FitsRange(
                      c.bound, TLoaderExecutor::NumberRangeOf(QString::fromLatin1(c.type))),
                  c.fits)
            << c.type << " " << c.bound.toString().toStdString();
}

// An Auto Detect date format makes the structure want a sample before writing.
TEST_F(SqlCreator, SampleDetectionNamesTheMissingColumn) {
    s.DateFormats.Append(QStringLiteral("born"), QStringLiteral("Auto Detect"));
    EXPECT_TRUE(s.NeedReadSourceSample());
    try {
        // A sample row of 3 cells cannot supply born at index 3, and the error names it.
        s.ReadSourceSample({{"1", "a", "2"}});
        FAIL();
    } catch (const EVelmora &e) {
        EXPECT_EQ(e.message(), "TTableStruct.ReadSourceSample, FieldName: born FieldIndex: 3 >  "
                               "Source Column Count: 3 - 1");
    }
    // Two rows of four cells satisfy the need.
    s.ReadSourceSample({{"1", "a", "2", "31/12/2023"}, {"2", "b", "3", "01/02/2024"}});
    EXPECT_FALSE(s.NeedReadSourceSample());
}

} // namespace

// Canonical date texts skip the layout detection: each gives what the SQL Server parser gives,
// and every other text is left to the parser.
TEST(CanonicalDates, SameIsoTextAsTheParser) {
    // Registered here because this test is outside the fixture whose suite setup does it.
    RegisterFormatsClasses();
    TMsSqlDateFormatParser parser;
    // Accepted: a date, or a date, one space and a time with up to 9 fraction digits. Each must
    // give what parser.Convert gives with no format.
    const char *const canonical[] = {"2020-01-05",
                                     "0001-01-01",
                                     "9999-12-31",
                                     "2024-02-29",
                                     "1900-01-01 00:00:00",
                                     "2020-01-05 23:59:59",
                                     "2020-01-05 13:14:15.5",
                                     "2020-01-05 13:14:15.000000",
                                     "2020-01-05 13:14:15.1234560",
                                     "2020-01-05 13:14:15.123456789",
                                     "1600-06-30 07:08:09.000100"};
    for (const char *text : canonical) {
        SCOPED_TRACE(text);
        QString iso;
        ASSERT_TRUE(TSqlCreator::CanonicalDateIso(QString::fromLatin1(text), iso));
        EXPECT_EQ(iso, parser.Convert(QString::fromLatin1(text), QString()));
    }
    // Refused: days that do not exist, hour 24, minute 60, a T, missing seconds, a bare dot,
    // compact or unpadded dates, a trailing space, 10 fraction digits and slashes.
    const char *const others[] = {"2023-02-29",
                                  "2020-13-01",
                                  "0000-00-00",
                                  "2020-01-05 24:00:00",
                                  "2020-01-05 12:60:00",
                                  "2020-01-05T13:14:15",
                                  "2020-01-05 13:14",
                                  "2020-01-05 13:14:15.",
                                  "20200105",
                                  "2020-1-5",
                                  "2020-01-05 ",
                                  "2020-01-05 13:14:15.1234567890",
                                  "2020/01/05"};
    for (const char *text : others) {
        QString iso;
        EXPECT_FALSE(TSqlCreator::CanonicalDateIso(QString::fromLatin1(text), iso)) << text;
    }
}
