/*
 * Tests TNumberFormatParser. Classify names the spelling of a number text as a TNumberFormat, and
 * Convert reads it with a given kind into plain C-locale text for the "DB" and "SQL" targets.
 * Convert throws EVelmora for what it cannot read. The parser is built with the locale's decimal
 * separator, which decides how an ambiguous comma is classified. A table of spellings runs as a
 * parameterised suite, followed by a decimal-comma locale, a column keeping its first value's
 * kind, and rejections.
 */
#include "formats/numbers/NumberFormatParser.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// One row of the table: the input text, the kind Classify should report, and the converted text.
struct NumberCase {
    const char *text;
    TNumberFormat kind;
    const char *result;
};

// Classified and converted with "." as the locale's decimal separator.
const NumberCase kDotLocale[] = {
    {"1,5", nfNethedland, "1.5"},
    {"0,123", nfNethedland, "0.123"},
    {"1.234,56", nfNethedland, "1234.56"},
    {"100-", nfNethedland, "-100"},
    {"1,234", nfNormal, "1234"},
    {"9,876,000", nfNormal, "9876000"},
    {"1,234.56", nfNormal, "1234.56"},
    {"-12.5", nfNormal, "-12.5"},
    {"'42'", nfNormal, "42"},
    {" \"7.25\" ", nfNormal, "7.25"},
    {"1E5", nfNormal, "100000"},
    {"2.5e-3", nfNormal, "0.0025"},
    {"FF", nfHex, "255"},
    {"FFFFFFFFFFFFFFFF", nfHex, "18446744073709551615"},
    {"$1234.50", nfDollar, "1234.50"},
    {"$1,234.50", nfDollar, "1234.50"},
    {"US$ 12", nfDollar, "12"},
    {"-$5", nfDollar, "-5"},
    {"NumberInt(7)", nfNumberInt, "7"},
    {"NumberLong(42)", nfNumberLong, "42"},
    {"NumberLong(\"42\")", nfNumberLong, "42"},
    {"Yes", nfBoolean, "1"},
    {"n", nfBoolean, "0"},
    {"是", nfBoolean, "1"},
    {"否", nfBoolean, "0"},
};

// An empty fixture whose only job is to carry one NumberCase per test instance.
class NumberTableTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTableTest, ClassifiesAndConverts) {
    const NumberCase &c = GetParam();
    TNumberFormatParser p(QStringLiteral("."));
    const QString text = QString::fromUtf8(c.text);
    // Kinds are compared by name so that a failure prints a readable kind.
    EXPECT_EQ(NumberFormatName(p.Classify(text)), NumberFormatName(c.kind));
    EXPECT_EQ(p.Convert(text, c.kind, QStringLiteral("DB")), QString::fromLatin1(c.result));
    // Literals get the very same C-locale text.
    EXPECT_EQ(p.Convert(text, c.kind, QStringLiteral("SQL")), QString::fromLatin1(c.result));
}

// Runs ClassifiesAndConverts once for each row of kDotLocale.
INSTANTIATE_TEST_SUITE_P(Spellings, NumberTableTest, ::testing::ValuesIn(kDotLocale));

TEST(NumberFormatParser, DecimalCommaLocale) {
    TNumberFormatParser p(QStringLiteral(","));
    // Under a "," locale, "1,234" counts as a decimal comma. Under "." the same text is grouped
    // thousands.
    EXPECT_EQ(p.Classify(QStringLiteral("1,234")), nfNethedland);
    for (const char *target : {"DB", "SQL"}) {
        EXPECT_EQ(p.Convert(QStringLiteral("1,234"), nfNethedland, QString::fromLatin1(target)),
                  QStringLiteral("1.234"));
        EXPECT_EQ(p.Convert(QStringLiteral("1.234,5"), nfNethedland, QString::fromLatin1(target)),
                  QStringLiteral("1234.5"));
    }
}

// A column keeps the kind of its first value; later values are read with that kind, and a value
// that cannot be read that way is rejected instead of changed.
TEST(NumberFormatParser, ColumnKindFromFirstValue) {
    TNumberFormatParser p(QStringLiteral("."));
    // "1,5" can only be a decimal comma, so that kind fixes how the rest of the column is read.
    const TNumberFormat decimalComma = p.Classify(QStringLiteral("1,5"));
    EXPECT_EQ(p.Convert(QStringLiteral("1,234"), decimalComma, QStringLiteral("DB")),
              QStringLiteral("1.234"));
    EXPECT_EQ(p.Convert(QStringLiteral("1.234.567,8"), decimalComma, QStringLiteral("DB")),
              QStringLiteral("1234567.8"));
    // "2.5" cannot be read with a decimal comma and throws rather than becoming 25.
    EXPECT_THROW(p.Convert(QStringLiteral("2.5"), decimalComma, QStringLiteral("DB")), EVelmora);

    const TNumberFormat grouped = p.Classify(QStringLiteral("1,234"));
    // Under grouped thousands, "1,5" has a group of one digit and is rejected.
    EXPECT_THROW(p.Convert(QStringLiteral("1,5"), grouped, QStringLiteral("DB")), EVelmora);

    const TNumberFormat hex = p.Classify(QStringLiteral("A0"));
    // Under the hex kind, "10" is read as hex and becomes 16.
    EXPECT_EQ(p.Convert(QStringLiteral("10"), hex, QStringLiteral("DB")), QStringLiteral("16"));
}

TEST(NumberFormatParser, RejectsWhatIsNotANumber) {
    TNumberFormatParser p(QStringLiteral("."));
    // Among these are an exponent past double range, irregular grouping, a hex value over 64 bits,
    // text after digits and a doubled sign.
    const std::pair<const char *, TNumberFormat> cases[] = {
        {"maybe", nfBoolean},  {"2", nfBoolean},       {"1); drop table t; --", nfNormal},
        {"12abc", nfNormal},   {"", nfNormal},         {"-", nfNormal},
        {"1e999", nfNormal},   {"1,23,456", nfNormal}, {"10000000000000000F", nfHex},
        {"XYZ", nfHex},        {"$", nfDollar},        {"NumberInt(x)", nfNumberInt},
        {"--5", nfNethedland},
    };
    // Every pair must throw for the SQL target.
    for (const auto &[text, kind] : cases)
        EXPECT_THROW(p.Convert(QString::fromLatin1(text), kind, QStringLiteral("SQL")), EVelmora)
            << text;
    // Unclassified text is classified on the way.
    EXPECT_EQ(p.Convert(QStringLiteral("1,5"), nfUndefined, QStringLiteral("DB")),
              QStringLiteral("1.5"));
}

} // namespace
