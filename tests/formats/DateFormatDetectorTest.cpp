/*
 * Tests a date-layout detector and an MS SQL date converter against one shared table of layouts.
 * Each table row feeds a parameterised test that looks up the layout's index, checks that its
 * sample is detected, checks that a near-miss sample is left out of the match set, and checks the
 * converted output. Other tests check that the detector's own layout list mirrors this table in
 * order, with valid expressions, matching capture counts and unique names. They also pin detection
 * precedence and input normalisation, and check that the character pre-test agrees exactly with
 * running each expression on normalised text.
 */
#include "formats/dates/DateFormatDetector.h"
#include "formats/dates/MsSqlDateFormatParser.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// One test row: a layout name, a sample that Detect must name as that layout, the converter's
// expected output, and a sample whose match set must lack this layout's bit.
struct LayoutCase {
    // Compared by exact string against the detector's layout names, so spelling and spacing must
    // match TDateFormatDetector::Layouts().
    const char *layout;
    const char *accepted; // detected as this layout
    // Date-only rows expect compact yyyymmdd, and rows with a time expect yyyy-mm-ddThh:mm:ss.
    // Zones are dropped ("+01:00" gives no offset), trailing fraction zeros go (".120" gives
    // ".12"), and fractions stop at seven digits (".123456789" gives ".1234567"). Two-digit years
    // 20, 45 and 49 expect 20xx while 50 and 99 expect 19xx.
    const char *iso;      // what SQL Server is given for it
    // Only this layout's bit is checked, so the text may still fit others: "31/12/2020" is refused
    // for mm/dd/yyyy yet is the accepted sample for dd/mm/yyyy.
    const char *refused;  // does not fit this layout
};

// One row per layout, in detection order.
const LayoutCase kLayoutCases[] = {
    {"dd/mon/yyyy:hh24:mi:ss TZR", "10/Oct/2000:13:55:36 -0700", "2000-10-10T13:55:36",
     "10/Oct/2000 13:55:36"},
    {"mon dd yyyy hh:miAM", "Dec 31 2020 10:20PM", "2020-12-31T22:20:00", "Dec 31 2020 10:20:30"},
    {"mm/dd/yyyy", "12/31/2020", "20201231", "31/12/2020"},
    {"yyyy.mm.dd", "2020.12.31", "20201231", "2020.13.01"},
    {"dd/mm/yyyy", "31/12/2020", "20201231", "32/12/2020"},
    {"dd.mm.yyyy", "31.12.2020", "20201231", "31.13.2020"},
    {"dd-mm-yyyy", "31-12-2020", "20201231", "31-12-2020 10:00"},
    {"dd mon yyyy", "03 Mar 2020", "20200303", "03-Mar-2020"},
    {"mon dd, yyyy", "Mar 03, 2020", "20200303", "Mar 03 2020"},
    {"hh24:mi:ss", "23:59:59", "23:59:59", "23:60:00"},
    {"mon dd yyyy hh:mi:ss:fffAM", "Dec 31 2020 10:20:30:123PM", "2020-12-31T22:20:30.123",
     "Dec 31 2020 10:20:30.123PM"},
    {"mm-dd-yyyy", "12-31-2020", "20201231", "13-31-2020"},
    {"yyyy/mm/dd", "2020/12/31", "20201231", "2020/31/12"},
    {"yyyymmdd", "19991231", "19991231", "21201231"},
    {"yyyymmddhh24miss", "20201231102030", "2020-12-31T10:20:30", "2020123110203"},
    {"dd mon yyyy hh24:mi:ss:fff", "31 Dec 2020 10:20:30:123", "2020-12-31T10:20:30.123",
     "31 Dec 2020 10:20:30.123"},
    {"hh24:mi:ss:fff", "10:20:30:123", "10:20:30.123", "10:20:30:12"},
    {"hh24:mi:ss AM", "10:20:30 PM", "22:20:30", "10:20 PM"},
    {"yyyy-mm-dd hh24:mi:ss", "2020-12-31 10:20:30", "2020-12-31T10:20:30", "2020-12-31 10:20:61"},
    {"yyyy-mm-dd hh24:mi", "2020-12-31 10:20", "2020-12-31T10:20:00", "2020-12-31 25:20"},
    {"yyyymmdd hh24:mi:ss", "20201231 10:20:30", "2020-12-31T10:20:30", "2020-12-31 10:20:30"},
    {"yyyy-mm-dd hh24:mi:ss.f", "2020-12-31 10:20:30.5", "2020-12-31T10:20:30.5",
     "2020-12-31 10:20:30.1234"},
    {"yyyy-mm-dd hh24:mi:ss.ff", "2020-12-31 10:20:30.12", "2020-12-31T10:20:30.12",
     "2020-12-31 10:20:30.1"},
    {"yyyy-mm-dd hh24:mi:ss.fff", "2020-12-31 10:20:30.120", "2020-12-31T10:20:30.12",
     "2020-12-31 10:20:30.12"},
    {"yyyy-mm-ddThh24:mi:ss.fff", "2020-12-31T10:20:30.123", "2020-12-31T10:20:30.123",
     "2020-12-31T10:20:30.12"},
    {"yyyy.mm.dd hh24:mi:ss.fff", "2020/12/31 10:20:30.123", "2020-12-31T10:20:30.123",
     "2020/12/31 10:20:30"},
    {"yyyy mm dd hh24:mi:ss", "2020 12 31 10:20:30", "2020-12-31T10:20:30", "2020 12 31"},
    {"mm/dd/yy", "12/31/20", "20201231", "31/12/20"},
    {"yy.mm.dd", "20.12.31", "20201231", "20.13.31"},
    {"dd/mm/yy", "31/12/20", "20201231", "31/13/20"},
    {"dd.mm.yy", "31.12.45", "20451231", "31.13.45"},
    {"dd-mm-yy", "31-12-50", "19501231", "31-13-20"},
    {"dd mon yy", "31 Dec 49", "20491231", "31 Dec 2020"},
    {"mon dd, yy", "Dec 31, 99", "19991231", "Dec 31 20"},
    {"mm-dd-yy", "12-31-20", "20201231", "13-31-20"},
    {"yy/mm/dd", "45/12/31", "20451231", "45/13/31"},
    {"yymmdd", "201231", "20201231", "201331"},
    {"yyyymm", "202012", "20201201", "202013"},
    {"yyyy-mm", "2020-12", "20201201", "2020-1"},
    {"mm/dd/yy hh:mi:ss AM", "12/31/20 12:20:30 AM", "2020-12-31T00:20:30",
     "12/31/2020 10:20:30 PM"},
    {"yyyy-mm-dd", "2020-12-31", "20201231", "2020-12-32"},
    {"dd/mm/yyyy hh24:mi:ss", "31/12/2020 10:20:30", "2020-12-31T10:20:30", "31/12/2020 10:20"},
    {"mm.dd.yyyy hh24.mi.ss", "12.31.2020 10.20.30", "2020-12-31T10:20:30", "12.31.2020 10:20:30"},
    {"yyyy/mm/dd hh24:mi", "2020/12/31 10:20", "2020-12-31T10:20:00", "2020/12/31 10:20:30"},
    {"dd/mm/yyyy hh24:mi", "31/12/2020 10:20", "2020-12-31T10:20:00", "31/12/2020 10"},
    {"dd-mon-yy", "31-Dec-20", "20201231", "31-12-20"},
    {"yyyy/mm/dd AM hh:mi:ss", "2020/12/31 PM 12:20:30", "2020-12-31T12:20:30",
     "2020/12/31 10:20:30"},
    {"yyyy-mm-dd AM hh:mi:ss", "2020-12-31 PM 10:20:30", "2020-12-31T22:20:30",
     "2020-12-31 10:20:30 PM"},
    {"yyyy-mm-dd-hh24.mi.ss.ffffff", "2020-12-31-10.20.30.123456", "2020-12-31T10:20:30.123456",
     "2020-12-31-10:20:30.123456"},
    {"yyyy-mm-dd hh24:mi:ss.ffffff", "2020-12-31 10:20:30.123456", "2020-12-31T10:20:30.123456",
     "2020-12-31 10:20:30.12345"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff", "2020-12-31 10:20:30.1234567", "2020-12-31T10:20:30.1234567",
     "2020-12-31 10:20:30.12345678"},
    {"yyyy-mm-dd hh24:mi:ss.fffffffff", "2020-12-31 10:20:30.123456789",
     "2020-12-31T10:20:30.1234567", "2020-12-31 10:20:30.1234567890"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", "2020-12-31 10:20:30.1234567 +01:00",
     "2020-12-31T10:20:30.1234567", "2020-12-31 10:20:30.1234567 01:00"},
    {"yyyy-mm-dd hh24:mi:ss.ffffffTZR", "2020-12-31 10:20:30.123456-05",
     "2020-12-31T10:20:30.123456", "2020-12-31 10:20:30.123456 -05"},
    {"dy, dd mon yyyy", "Thu, 31 Dec 2020", "20201231", "Thu 31 Dec 2020"},
    {"dy, dd mon yyyy hh24:mi:ss TZR", "Thu, 31 Dec 2020 10:20:30 +0100", "2020-12-31T10:20:30",
     "Thu, 31 Dec 2020 10:20:30"},
    {"dy mon dd yyyy hh24:mi:ss GMTTZR", "Thu Dec 31 2020 10:20:30 GMT+0100", "2020-12-31T10:20:30",
     "Thu Dec 31 2020 10:20:30 UTC+0100"},
    {"dy mon dd hh24:mi:ss TZR yyyy", "Thu Dec 31 10:20:30 +0100 2020", "2020-12-31T10:20:30",
     "Thu Dec 31 10:20:30 2020"},
    {"ISODate", "ISODate(\"2020-12-31T10:20:30.123Z\")", "2020-12-31T10:20:30.123",
     "Date(\"2020-12-31\")"},
    {"yyyy-mm-dd hh24:mi:ssTZR", "2020-12-31 10:20:30+01:00", "2020-12-31T10:20:30",
     "2020-12-31 10:20:30"},
    {"yyyy-mm-dd hh24:mi:ssZ", "2020-12-31 10:20:30Z", "2020-12-31T10:20:30",
     "2020-12-31 10:20:30 Z"},
    {"yyyy-mm-ddThh24:mi:ssZ", "2020-12-31T10:20:30Z", "2020-12-31T10:20:30", "2020-12-31T10:20Z"},
    {"yyyy-mm-ddThh24:mi:ss.fffZ", "2020-12-31T10:20:30.123Z", "2020-12-31T10:20:30.123",
     "2020-12-31T10:20:30.1234Z"},
    {"yyyy-mm-ddThh24:mi:ss.ffffffZ", "2020-12-31T10:20:30.123456Z", "2020-12-31T10:20:30.123456",
     "2020-12-31T10:20:30.12345Z"},
    {"yyyy-mm-ddThh24:mi:ss.ffffff", "2020-12-31T10:20:30.000001", "2020-12-31T10:20:30.000001",
     "2020-12-31T10:20:30.00001"},
    {"yyyy-mm-ddThh24:mi:ss", "2020-12-31t10:20:30", "2020-12-31T10:20:30", "2020-12-31 T10:20:30"},
    {"yyyy-mm-ddThh24:mi:ssTZR", "2020-12-31T10:20:30+01:00", "2020-12-31T10:20:30",
     "2020-12-31T10:20:30 +01:00"},
    {"yyyy-mm-ddThh24:mi:ss.fffTZR", "2020-12-31T10:20:30.123-0530", "2020-12-31T10:20:30.123",
     "2020-12-31T10:20:30.123 -0530"},
    {"dd.mm.yyyy.", "31.12.2020.", "20201231", "31.12.2020.."},
    {"dd.mm.yyyy. hh24:mi:ss", "31.12.2020. 10:20:30", "2020-12-31T10:20:30",
     "31.12.2020.10:20:30"},
    {"dd.mm.yyyy hh24:mi:ss", "31.12.2020 10:20:30", "2020-12-31T10:20:30", "31.12.2020 10:20"},
    {"yyyy/mm/dd hh24:mi:ss", "2020/12/31 10:20:30", "2020-12-31T10:20:30", "2020/12/31 10:20"},
    {"mm/dd/yy hh24:mi:ss", "12/31/20 10:20:30", "2020-12-31T10:20:30", "31/12/20 10:20:30"},
    {"dd-mm-yy hh24:mi", "31-12-20 10:20", "2020-12-31T10:20:00", "31-13-20 10:20"},
    {"mm/dd/yyyy hh:mi:ss AM", "12/31/2020 10:20:30 PM", "2020-12-31T22:20:30",
     "31/12/2020 10:20:30 XM 1"},
    {"dd/mm/yyyy hh:mi:ss AM", "31/12/2020 10:20:30 AM", "2020-12-31T10:20:30",
     "31/12/2020 10:20 AM"},
    {"mm/dd/yy hh:mi AM", "12/31/20 10:20 PM", "2020-12-31T22:20:00", "12/31/20 10:20:30 PM"},
    {"dd/mm/yyyy hh24.mi", "31/12/2020 10.20", "2020-12-31T10:20:00", "31/12/2020 10:20"},
    {"yyyy_mm_dd_hh24:mi:ss", "2020_12_31_10:20:30", "2020-12-31T10:20:30", "2020_12_31 10_20:30"},
    {"yyyy_mm_dd hh24:mi:ss", "2020_12_31 10:20:30", "2020-12-31T10:20:30", "2020_12_31_10_20_30"},
    {"yyyy_mm_dd hh24_mi_ss", "2020_12_31 10_20_30", "2020-12-31T10:20:30", "2020_12_31 10_20"},
    {"yyyy:mm:dd", "2020:12:31", "20201231", "2020:12"},
    {"yyyy:mm:dd hh24:mi:ss", "2020:12:31 10:20:30", "2020-12-31T10:20:30", "2020:12:31 10:20"},
    {"yyyy:mm:dd hh24:mi:ssTZR", "2020:12:31 10:20:30-07:00", "2020-12-31T10:20:30",
     "2020:12:31 10:20:30 -07:00"},
    {"yyyy-mm-dd hh24:mi:ss UTC", "2020-12-31 10:20:30 UTC", "2020-12-31T10:20:30",
     "2020-12-31 10:20:30 GMT"},
    {"Excel Time", "0.25", "06:00:00", "1.25"},
    {"Excel Date", "43831", "20200101", "438310"},
    {"Excel DateTime", "43831.5", "2020-01-01T12:00:00", "438310.5"},
};

// Stateless fixture; each instance receives one LayoutCase through GetParam().
class LayoutTableTest : public ::testing::TestWithParam<LayoutCase> {};

// Runs four checks per row: the name resolves to an index, the accepted sample is detected, the
// refused sample misses that index, and the accepted sample converts to the expected text.
TEST_P(LayoutTableTest, DetectsAcceptsAndRefuses) {
    const LayoutCase &c = GetParam();
    // ASSERT rather than EXPECT, so an unknown name stops the test before a negative index reaches
    // test(index).
    const int index = TDateFormatDetector::IndexOf(QString::fromLatin1(c.layout));
    ASSERT_GE(index, 0);
    TDateFormatDetector detector;
    // With rows in detection order, this holds only if the accepted sample fits no earlier row's
    // layout, so a new row's sample must be chosen with every earlier layout in mind.
    EXPECT_EQ(detector.Detect(QString::fromUtf8(c.accepted)), QString::fromLatin1(c.layout));
    // MatchingLayouts yields a bit set indexed like Layouts(); the refused text is streamed so a
    // failure shows which sample wrongly matched.
    EXPECT_FALSE(detector.MatchingLayouts(QString::fromUtf8(c.refused)).test(index)) << c.refused;

    // The locale is fixed so that the English month and day names and AM/PM markers in the samples
    // do not depend on the machine running the tests.
    TMsSqlDateFormatParser parser{QLocale(QLocale::English, QLocale::UnitedStates)};
    // The layout comes from the row, not from Detect, so a conversion fault is reported even when
    // detection also fails.
    EXPECT_EQ(parser.Convert(QString::fromUtf8(c.accepted), QString::fromLatin1(c.layout)),
              QString::fromLatin1(c.iso));
}

// Expands every table row into its own named test instance.
INSTANTIATE_TEST_SUITE_P(AllLayouts, LayoutTableTest, ::testing::ValuesIn(kLayoutCases));

// Keeps this table and the detector's list in lockstep, so a layout added to one without the other
// fails here.
TEST(DateFormatDetector, TableHasTheLayoutsInOrderWithOneComponentPerGroup) {
    const auto &layouts = TDateFormatDetector::Layouts();
    // ASSERT so the index loop below never reads past the end of kLayoutCases.
    ASSERT_EQ(layouts.size(), std::size(kLayoutCases));
    QSet<QString> names;
    for (size_t i = 0; i < layouts.size(); ++i) {
        // Same position, same name: this is what makes the table's order stand for detection
        // order.
        EXPECT_EQ(layouts[i].name, QString::fromLatin1(kLayoutCases[i].layout));
        EXPECT_TRUE(layouts[i].regex.isValid()) << qPrintable(layouts[i].name);
        // Only Pattern layouts bind one component per capture group; IsoWrapper and any other
        // kinds are not checked this way.
        if (layouts[i].kind == TDateLayoutKind::Pattern) {
            EXPECT_EQ(int(layouts[i].components.size()), layouts[i].regex.captureCount())
                << qPrintable(layouts[i].name);
        }
        names.insert(layouts[i].name);
    }
    // The set drops duplicates, so reaching LayoutCount proves every name is distinct.
    EXPECT_EQ(names.size(), TDateFormatDetector::LayoutCount);
}

// Pins precedence between overlapping layouts and the input clean-up applied before matching.
TEST(DateFormatDetector, OrderAndNormalisation) {
    TDateFormatDetector d;
    // "01/02/2020" fits both mm/dd/yyyy and dd/mm/yyyy, and the earlier one wins. Enclosing double
    // or single quotes, outer spaces and month-name case ("mAr") must not change the result, and
    // text fitting no layout, including the empty string, gives "Cannot Detect".
    const std::pair<const char *, const char *> cases[] = {
        {"01/02/2020", "mm/dd/yyyy"}, // month-first precedes day-first
        {"31/12/2020", "dd/mm/yyyy"},
        {"20201231", "yyyymmdd"},
        {"43831", "Excel Date"},
        {"43831.5", "Excel DateTime"},
        {"0.25", "Excel Time"},
        {"\"2020-12-31\"", "yyyy-mm-dd"},
        {"'2020-12-31 10:20:30'", "yyyy-mm-dd hh24:mi:ss"},
        {"  03 mAr 2020 ", "dd mon yyyy"},
        {"2020-12-31 10:20:30.1234", "yyyy-mm-dd hh24:mi:ss.ffffff"},
        {"hello", "Cannot Detect"},
        {"", "Cannot Detect"},
    };
    // The input text is streamed on failure to identify which case broke.
    for (const auto &[text, format] : cases)
        EXPECT_EQ(d.Detect(QString::fromLatin1(text)), QString::fromLatin1(format)) << text;
}

// The character pre-test must never hide a layout that the expression alone would match.
TEST(DateFormatDetector, PreTestNeverHidesAMatch) {
    // Uses both accepted and refused samples, plus strings with wrong separators, a non-ASCII
    // month, non-Latin meridian text, a stray symbol and a dotted meridian. This exercises the
    // pre-test on characters the table never uses.
    QStringList corpus;
    for (const LayoutCase &c : kLayoutCases)
        corpus << QString::fromUtf8(c.accepted) << QString::fromUtf8(c.refused);
    corpus << QStringLiteral("2020x12x31 10:20:30.123") << QStringLiteral("Mär 03, 2020")
           << QStringLiteral("2020/12/31 下午 10:20:30") << QStringLiteral("1|/12/2020")
           << QStringLiteral("12/31/20 10:20 p.m.");
    TDateFormatDetector d;
    for (const QString &text : corpus) {
        // The reference result is computed on normalised text while MatchingLayouts gets the raw
        // text, so it must apply the same normalisation itself for the two to agree.
        const QString n = TDateFormatDetector::Normalise(text);
        const auto set = d.MatchingLayouts(text);
        for (int i = 0; i < TDateFormatDetector::LayoutCount; ++i) {
            const TDateLayout &l = TDateFormatDetector::Layouts()[i];
            // IsoWrapper layouts are judged by prefix, not by expression. The uppercase "ISODATE"
            // means normalisation folds case, since the table's "ISODate(" sample must pass.
            const bool expected = l.kind == TDateLayoutKind::IsoWrapper
                                      ? n.startsWith(QLatin1String("ISODATE"))
                                      : l.regex.match(n).hasMatch();
            // Equality in both directions: the pre-test may neither drop a layout the expression
            // matches nor report one it does not.
            EXPECT_EQ(set.test(i), expected) << qPrintable(text) << " / " << qPrintable(l.name);
        }
    }
}

} // namespace
