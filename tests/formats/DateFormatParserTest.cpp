/*
 * Exercises the date layout parsers through their public calls. The base TDateFormatParser's Parse
 * turns a text and a layout name into a UTC QDateTime. The SQL Server and MySQL subclasses'
 * Convert rewrites a value into text their server reads, and the column calls pick one layout for
 * many records. Each test builds its own parser on a fixed locale, and the locale tests switch to
 * Chinese and German, so month names and AM/PM markers are predictable. Unreadable input is
 * expected to raise EVelmora rather than yield a default date.
 */
#include "base/Exception.h"
#include "base/RttiUtil.h"
#include "formats/dates/DateFormatMatcher.h"
#include "formats/dates/FormatsClassInit.h"
#include "formats/dates/MsSqlDateFormatParser.h"
#include "formats/dates/MysqlDateFormatParser.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A fixed English locale keeps month names and AM/PM markers in the expected texts independent of
// the machine's own locale.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Builds each expected value in UTC, so an expectation names the same instant whatever time zone
// the test machine uses.
QDateTime utc(QDate date, QTime time) {
    return QDateTime(date, time, Qt::UTC);
}

// Each value becomes its own two-field record in the given order, with a constant "id" at index 0.
// This is why the column tests pass column index 1.
QList<QStringList> column(std::initializer_list<const char *> values) {
    QList<QStringList> rows;
    for (const char *v : values)
        rows << QStringList{QStringLiteral("id"), QString::fromUtf8(v)};
    return rows;
}

// Walks each layout token once: year, month, day, 24-hour clock, minutes, seconds, fraction, month
// names, a time-only layout, two-digit years and the Excel serial form.
TEST(DateFormatParser, ParseReadsEveryPart) {
    TDateFormatParser p(kEnglish);
    EXPECT_EQ(p.Parse(QStringLiteral("2020-12-31 10:20:30.123"),
                      QStringLiteral("yyyy-mm-dd hh24:mi:ss.fff")),
              utc(QDate(2020, 12, 31), QTime(10, 20, 30, 123)));
    // A fraction is a decimal fraction of a second, whatever its number of digits.
    EXPECT_EQ(
        p.Parse(QStringLiteral("2020-12-31 10:20:30.5"), QStringLiteral("yyyy-mm-dd hh24:mi:ss.f")),
        utc(QDate(2020, 12, 31), QTime(10, 20, 30, 500)));
    // QTime holds milliseconds only, so the six fraction digits 123456 come back as 123 ms.
    EXPECT_EQ(p.Parse(QStringLiteral("2020-12-31 10:20:30.123456"),
                      QStringLiteral("yyyy-mm-dd hh24:mi:ss.ffffff")),
              utc(QDate(2020, 12, 31), QTime(10, 20, 30, 123)));
    // The "mon" token accepts the short month name here and the full name in the next case.
    EXPECT_EQ(p.Parse(QStringLiteral("03 Mar 2020"), QStringLiteral("dd mon yyyy")),
              utc(QDate(2020, 3, 3), QTime(0, 0)));
    EXPECT_EQ(p.Parse(QStringLiteral("03 March 2020"), QStringLiteral("dd mon yyyy")),
              utc(QDate(2020, 3, 3), QTime(0, 0)));
    // A layout without a date still yields a QDateTime, dated 1900-01-01.
    EXPECT_EQ(p.Parse(QStringLiteral("10:20:30"), QStringLiteral("hh24:mi:ss")),
              utc(QDate(1900, 1, 1), QTime(10, 20, 30)));
    // The compact layout keeps its century.
    EXPECT_EQ(p.Parse(QStringLiteral("19991231"), QStringLiteral("yyyymmdd")).date(),
              QDate(1999, 12, 31));
    // The two-digit-year cutoff of SQL Server: 49 -> 2049, 50 -> 1950.
    EXPECT_EQ(p.Parse(QStringLiteral("12/31/49"), QStringLiteral("mm/dd/yy")).date(),
              QDate(2049, 12, 31));
    // Together with the previous case this pins the cutoff at 49/50.
    EXPECT_EQ(p.Parse(QStringLiteral("12/31/50"), QStringLiteral("mm/dd/yy")).date(),
              QDate(1950, 12, 31));
    // Day first, as the layout's name says.
    EXPECT_EQ(p.Parse(QStringLiteral("31-12-20 10:20"), QStringLiteral("dd-mm-yy hh24:mi")),
              utc(QDate(2020, 12, 31), QTime(10, 20)));
    // The integer part 43831 is 2020-01-01 here, and the fraction .75 of a day is 18 hours, so
    // 18:00.
    EXPECT_EQ(p.Parse(QStringLiteral("43831.75"), QStringLiteral("Excel DateTime")),
              utc(QDate(2020, 1, 1), QTime(18, 0)));
}

// The marker shifts only the hours 1 to 12: 12 AM becomes 0 and 12 PM stays 12. An hour already
// past 12 is kept as written.
TEST(DateFormatParser, TwelveOClockWithMarkers) {
    TDateFormatParser p(kEnglish);
    const QString f = QStringLiteral("mm/dd/yyyy hh:mi:ss AM");
    const std::pair<const char *, QTime> cases[] = {
        {"12/31/2020 12:00:00 AM", QTime(0, 0)},  {"12/31/2020 12:30:00 PM", QTime(12, 30)},
        {"12/31/2020 01:00:00 am", QTime(1, 0)},  {"12/31/2020 11:59:59 PM", QTime(23, 59, 59)},
        {"12/31/2020 13:00:00 PM", QTime(13, 0)},
    };
    // Streaming the text names the failing case in the test output.
    for (const auto &[text, time] : cases)
        EXPECT_EQ(p.Parse(QString::fromLatin1(text), f).time(), time) << text;
}

// Each pair must raise EVelmora, whether the text does not fit the layout, names a day, hour,
// month or year that cannot exist, or names an unknown layout.
TEST(DateFormatParser, RefusesWhatDoesNotFitOrCannotExist) {
    TDateFormatParser p(kEnglish);
    const std::pair<const char *, const char *> cases[] = {
        {"2020-12-31", "dd/mm/yyyy"},                         // another layout
        {"2020-02-30", "yyyy-mm-dd"},                         // no such day
        {"2020-12-31 24:00:00", "yyyy-mm-dd hh24:mi:ss"},     // hour 24
        {"2020-00-10", "yyyy-mm-dd"},                         // month 0
        {"12/31/2020 13:00:00 AM", "mm/dd/yyyy hh:mi:ss AM"}, // 13 AM
        {"12/31/2020 10:00:00 XY", "mm/dd/yyyy hh:mi:ss AM"}, // unknown marker
        {"03 Foo 2020", "dd mon yyyy"},                       // unknown month
        {"0000-01-01", "yyyy-mm-dd"},                         // no year 0
        {"abc", "Excel Date"},
        {"2020-12-31", "no such layout"},
    };
    // The error message prints the text and the layout of the pair that did not throw.
    for (const auto &[text, format] : cases)
        EXPECT_THROW(p.Parse(QString::fromLatin1(text), QString::fromLatin1(format)), EVelmora)
            << text << " / " << format;
}

// Date-only layouts give compact yyyymmdd, layouts with a time give yyyy-mm-ddThh:mi:ss, and
// time-only layouts give hh:mi:ss. Trailing fraction zeros are dropped.
TEST(MsSqlDateFormatParser, ConvertGivesIsoTextOrRejects) {
    TMsSqlDateFormatParser p(kEnglish);
    EXPECT_EQ(p.Convert(QStringLiteral("31/12/2020"), QStringLiteral("dd/mm/yyyy")),
              QStringLiteral("20201231"));
    // Positions do not matter: a short day and month are read correctly.
    EXPECT_EQ(p.Convert(QStringLiteral("1/2/2020"), QStringLiteral("dd/mm/yyyy")),
              QStringLiteral("20200201"));
    // 10:20 PM becomes 22:20, and the missing seconds are written as 00.
    EXPECT_EQ(p.Convert(QStringLiteral("12/31/20 10:20 PM"), QStringLiteral("mm/dd/yy hh:mi AM")),
              QStringLiteral("2020-12-31T22:20:00"));
    // The weekday is ignored and the +0100 offset is not applied: the clock time is kept as
    // written.
    EXPECT_EQ(p.Convert(QStringLiteral("Thu, 31 Dec 2020 10:20:30 +0100"),
                        QStringLiteral("dy, dd mon yyyy hh24:mi:ss TZR")),
              QStringLiteral("2020-12-31T10:20:30"));
    // The same serial as in Parse, 43831, yields the compact date 20200101.
    EXPECT_EQ(p.Convert(QStringLiteral("43831"), QStringLiteral("Excel Date")),
              QStringLiteral("20200101"));
    // Half a day is 12 hours.
    EXPECT_EQ(p.Convert(QStringLiteral("0.5"), QStringLiteral("Excel Time")),
              QStringLiteral("12:00:00"));
    // The dialect's own spelling of a layout, as its choice list shows it.
    EXPECT_EQ(p.Convert(QStringLiteral("2020-12-31 10:20:30.100"),
                        QStringLiteral("yyyy-mm-dd hh:mi:ss.nnn")),
              QStringLiteral("2020-12-31T10:20:30.1"));
    // An all-zero fraction disappears entirely, while .100 above shrinks to .1.
    EXPECT_EQ(p.Convert(QStringLiteral("2020-12-31 10:20:30.000"),
                        QStringLiteral("yyyy-mm-dd hh:mi:ss.nnn")),
              QStringLiteral("2020-12-31T10:20:30"));
    // "detect per record" finds a layout for each value on its own. Here that is a dotted
    // day-first date.
    EXPECT_EQ(p.Convert(QStringLiteral("31.12.2020"), QStringLiteral("detect per record")),
              QStringLiteral("20201231"));
    // The quotes and the ISODate wrapper are removed, and the trailing Z does not appear in the
    // result.
    EXPECT_EQ(p.Convert(QStringLiteral("'ISODate(\"2020-12-31T10:20:30Z\")'"),
                        QStringLiteral("detect per record")),
              QStringLiteral("2020-12-31T10:20:30"));
    // An empty value passes through as empty text instead of throwing.
    EXPECT_EQ(p.Convert(QString(), QStringLiteral("dd/mm/yyyy")), QString());

    // No format set: a recognised text still reaches SQL Server as ISO text (a datetime column
    // would read 2020-12-31 10:20:30 as yyyy-dd-mm under DATEFORMAT dmy); anything else, bare
    // numbers included, is handed on as it is.
    EXPECT_EQ(p.Convert(QStringLiteral("2020-12-31 10:20:30"), QString()),
              QStringLiteral("2020-12-31T10:20:30"));
    // The lower-case "auto detect" behaves like an unset format.
    EXPECT_EQ(p.Convert(QStringLiteral("2020-12-31"), QStringLiteral("auto detect")),
              QStringLiteral("20201231"));
    // With no format, text that nothing recognises is handed on unchanged, with no exception.
    EXPECT_EQ(p.Convert(QStringLiteral("whatever"), QString()), QStringLiteral("whatever"));
    // Convert treats an unknown layout name like no format and detects the value, whereas Parse
    // throws for the same name.
    EXPECT_EQ(p.Convert(QStringLiteral("31.12.2020"), QStringLiteral("no such layout")),
              QStringLiteral("20201231"));
    // A bare number is not taken for a date under Auto Detect and is returned untouched.
    EXPECT_EQ(p.Convert(QStringLiteral("2020"), QStringLiteral("Auto Detect")),
              QStringLiteral("2020"));
    // The MySQL parser with no format keeps its own spelling with a space, not the ISO T.
    TMysqlDateFormatParser mysql(kEnglish);
    EXPECT_EQ(mysql.Convert(QStringLiteral("2020-12-31 10:20:30"), QString()),
              QStringLiteral("2020-12-31 10:20:30"));

    // Never 1900-01-01 or a half-rewritten text: the row is rejected.
    EXPECT_THROW(p.Convert(QStringLiteral("2020-12-31"), QStringLiteral("dd/mm/yyyy")), EVelmora);
    // 31 February fits the layout's shape but is not a real date, so the row is rejected.
    EXPECT_THROW(p.Convert(QStringLiteral("31/02/2020"), QStringLiteral("dd/mm/yyyy")), EVelmora);
    // Under per-record detection, an unrecognised text throws, unlike the no-format case above,
    // which passes it on.
    EXPECT_THROW(p.Convert(QStringLiteral("soon"), QStringLiteral("detect per record")), EVelmora);
    // Text that is not a number cannot be an Excel serial.
    EXPECT_THROW(p.Convert(QStringLiteral("12:00 PM 12:00"), QStringLiteral("Excel Date")),
                 EVelmora);
}

// Checks the choice list shown for SQL Server and its default, and that detection reports the
// dialect's own spelling of a layout.
TEST(MsSqlDateFormatParser, ChoicesAndDefault) {
    TMsSqlDateFormatParser p(kEnglish);
    const QStringList choices = p.FormatChoices();
    // The list has 89 entries, and only the first, "Auto Detect", is not a layout. This is why the
    // loops below skip it with mid(1).
    ASSERT_EQ(choices.size(), 89);
    EXPECT_EQ(choices.first(), QStringLiteral("Auto Detect"));
    EXPECT_EQ(choices[1], QStringLiteral("dd/mon/yyyy:hh:mi:ss TZR"));
    EXPECT_TRUE(choices.contains(QStringLiteral("yyyy-mm-dd hh:mi:ss.nnn")));
    EXPECT_EQ(p.DefaultDialectFormat(), QStringLiteral("yyyy-mm-dd hh:mi:ss"));
    // Detection reports the dialect spelling with nnn and hh, not the detector spelling with fff
    // and hh24.
    EXPECT_EQ(p.DetectDialectFormat(QStringLiteral("2020-12-31T10:20:30.123")),
              QStringLiteral("yyyy-mm-ddThh:mi:ss.nnn"));
    // Text that cannot be detected falls back to the default layout.
    EXPECT_EQ(p.DetectDialectFormat(QStringLiteral("soon")), QStringLiteral("yyyy-mm-dd hh:mi:ss"));
    // Every choice leads back to a layout with that spelling, in both dialects.
    for (const QString &choice : choices.mid(1))
        EXPECT_EQ(p.TranslateFormat(p.FormatNameOf(choice)), choice);
    // FormatNameOf followed by TranslateFormat must give back each listed choice exactly, for the
    // MySQL list too.
    TMysqlDateFormatParser mysql(kEnglish);
    for (const QString &choice : mysql.FormatChoices().mid(1))
        EXPECT_EQ(mysql.TranslateFormat(mysql.FormatNameOf(choice)), choice);
}

// ColumnFormat gives the dialect spelling, with the default as its fallback. ColumnDetectorFormat
// gives the detector spelling, with "CANNOT DETECT" as its fallback.
TEST(DateFormatParser, ColumnDetection) {
    TMsSqlDateFormatParser p(kEnglish);
    const QString dflt = p.DefaultDialectFormat();
    struct Case {
        QList<QStringList> rows;
        QString dialect;
        QString detector;
    };
    // Blank and unreadable entries are skipped, as in the first case. Without a day above 12 the
    // column is read month first.
    const Case cases[] = {
        {column({"2020-01-01", "", "N/A"}), QStringLiteral("yyyy-mm-dd"),
         QStringLiteral("yyyy-mm-dd")},
        // Ambiguous texts, decided by a day above 12 wherever it stands.
        {column({"01/02/2020", "25/12/2020", "03/04/2020"}), QStringLiteral("dd/mm/yyyy"),
         QStringLiteral("dd/mm/yyyy")},
        {column({"01/02/2020", "12/25/2020", "03/04/2020"}), QStringLiteral("mm/dd/yyyy"),
         QStringLiteral("mm/dd/yyyy")},
        {column({"01/02/2020", "03/04/2020"}), QStringLiteral("mm/dd/yyyy"),
         QStringLiteral("mm/dd/yyyy")},
        // One stray text does not outvote the rest.
        {column({"2020-01-01 10:00:00", "2020-01-02 11:00:00", "garbage"}),
         QStringLiteral("yyyy-mm-dd hh:mi:ss"), QStringLiteral("yyyy-mm-dd hh24:mi:ss")},
        {column({"garbage", "", "n/a"}), dflt, QStringLiteral("CANNOT DETECT")},
        {column({"", ""}), dflt, QStringLiteral("CANNOT DETECT")},
        {{}, dflt, QStringLiteral("CANNOT DETECT")},
    };
    // Each case checks both column calls on the same records.
    for (const Case &c : cases) {
        EXPECT_EQ(p.ColumnFormat(c.rows, 1), c.dialect);
        EXPECT_EQ(p.ColumnDetectorFormat(c.rows, 1), c.detector);
    }
    // A column beyond the first record, and short later records, are handled.
    QList<QStringList> ragged = column({"2020-01-01"});
    // Index 5 lies past every record's last field, so the default comes back instead of an error.
    EXPECT_EQ(p.ColumnFormat(ragged, 5), dflt);
    // The record "x" has no field 1 and is skipped. The third record still decides the column.
    ragged << QStringList{QStringLiteral("x")}
           << QStringList{QStringLiteral("y"), QStringLiteral("2020-01-02")};
    EXPECT_EQ(p.ColumnFormat(ragged, 1), QStringLiteral("yyyy-mm-dd"));
}

// Date texts as a MySQL reader hands them over: fractions of every length, seconds with and
// without a fraction, the ends of the range and a leap day. Each text is detected, read with
// the detected layout and with the other layouts of its family, and reaches SQL Server whole.
TEST(DateFormatParser, FractionsOfAnyLengthAreDetectedAndKept) {
    // The detected layout follows the fraction's width: one digit gives .f, two to six give
    // .ffffff, and seven to nine give .fffffffff.
    TMsSqlDateFormatParser p(kEnglish);
    const struct {
        const char *text;
        const char *detected;
        const char *iso;
    } cases[] = {
        {"2024-02-29 12:34:56.0", "yyyy-mm-dd hh24:mi:ss.f", "2024-02-29T12:34:56"},
        {"2024-02-29 12:34:56.000001", "yyyy-mm-dd hh24:mi:ss.ffffff",
         "2024-02-29T12:34:56.000001"},
        {"9999-12-31 23:59:59.999999", "yyyy-mm-dd hh24:mi:ss.ffffff",
         "9999-12-31T23:59:59.999999"},
        {"1000-01-01 00:00:00.1234", "yyyy-mm-dd hh24:mi:ss.ffffff", "1000-01-01T00:00:00.1234"},
        {"2038-01-19 03:14:07.99999", "yyyy-mm-dd hh24:mi:ss.ffffff", "2038-01-19T03:14:07.99999"},
        {"2020-12-31 10:20:30.12345678", "yyyy-mm-dd hh24:mi:ss.fffffffff",
         "2020-12-31T10:20:30.1234567"},
        {"2020-12-31T10:20:30.1234", "yyyy-mm-ddThh24:mi:ss.ffffff", "2020-12-31T10:20:30.1234"},
        {"23:59:59.999999", "hh24:mi:ss", "23:59:59.999999"},
        {"00:00:00.5", "hh24:mi:ss", "00:00:00.5"},
        {"1970-01-01 00:00:01", "yyyy-mm-dd hh24:mi:ss", "1970-01-01T00:00:01"},
        {"1000-01-01", "yyyy-mm-dd", "10000101"},
    };
    // These layouts differ only in fraction width. Each must convert a space-separated date-time
    // to the same ISO text.
    const QStringList family = {"yyyy-mm-dd hh24:mi:ss",          "yyyy-mm-dd hh24:mi:ss.f",
                                "yyyy-mm-dd hh24:mi:ss.ff",       "yyyy-mm-dd hh24:mi:ss.fff",
                                "yyyy-mm-dd hh24:mi:ss.ffffff",   "yyyy-mm-dd hh24:mi:ss.fffffff",
                                "yyyy-mm-dd hh24:mi:ss.fffffffff"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(p.Detector().Detect(text), QString::fromLatin1(c.detected));
        EXPECT_EQ(p.Convert(text, QString::fromLatin1(c.detected)), QString::fromLatin1(c.iso));
        // The check is limited to texts with a space at index 10 and more than 19 characters,
        // which here means the space-separated date-times that carry a fraction. This leaves out
        // the T form, time-only texts and whole seconds.
        if (text.size() > 19 && text.at(10) == QLatin1Char(' ')) {
            for (const QString &layout : family)
                EXPECT_EQ(p.Convert(text, layout), QString::fromLatin1(c.iso))
                    << qPrintable(layout);
        }
    }
    // A fraction after a colon keeps its width; a fraction is never more than 9 digits.
    EXPECT_THROW(p.Convert(QStringLiteral("10:20:30:12"), QStringLiteral("hh24:mi:ss:fff")),
                 EVelmora);
    // Ten fraction digits are rejected even by the one-digit layout, which otherwise reads any
    // width up to nine.
    EXPECT_THROW(p.Convert(QStringLiteral("2020-12-31 10:20:30.1234567890"),
                           QStringLiteral("yyyy-mm-dd hh24:mi:ss.f")),
                 EVelmora);
}

// The last detected sample decides; a layout that reads every sample wins over it only when
// the last one's layout would reject an earlier sample. Texts no layout reads have no say.
TEST(DateFormatParser, ColumnChoiceFollowsTheLastSample) {
    // Each case checks the detector choice for a column and the agreement between the two column
    // calls.
    TMsSqlDateFormatParser p(kEnglish);
    const struct {
        std::initializer_list<const char *> samples;
        const char *detector;
        bool readsAll; // every sample a layout reads is read with the choice
    } cases[] = {
        // Layouts that differ and no layout reads all: the last sample decides.
        {{"2020-01-01 10:00:00", "2020-01-02 11:00:00", "2020-01-03"}, "yyyy-mm-dd", false},
        {{"2020-01-03", "2020-01-01 10:00:00"}, "yyyy-mm-dd hh24:mi:ss", false},
        // A datetime(6) column: .0 and .5 do not outvote the six-digit fraction.
        {{"2024-01-01 00:00:00.0", "2024-01-01 00:00:00.5", "9999-12-31 23:59:59.999999"},
         "yyyy-mm-dd hh24:mi:ss.ffffff",
         true},
        {{"9999-12-31 23:59:59.999999", "2024-01-01 00:00:00.5"}, "yyyy-mm-dd hh24:mi:ss.f", true},
        // Durations beyond a day are not times; the other samples decide.
        {{"12:34:56.123456", "00:00:00", "838:59:59", "-00:00:01"}, "hh24:mi:ss", true},
        // The last sample's layout would reject the first: one layout reads both.
        {{"25/12/2020", "01/02/2020"}, "dd/mm/yyyy", true},
    };
    // The first sample is streamed into the failure message to identify the case.
    for (const auto &c : cases) {
        const QList<QStringList> rows = column(c.samples);
        const QString detector = p.ColumnDetectorFormat(rows, 1);
        EXPECT_EQ(detector, QString::fromLatin1(c.detector)) << *c.samples.begin();
        // ColumnFormat must equal the dialect spelling of whatever ColumnDetectorFormat chose.
        EXPECT_EQ(p.ColumnFormat(rows, 1), p.TranslateFormat(detector));
        // Every sample of the last group that a layout reads is converted with the choice.
        for (const QStringList &row : rows) {
            // Samples no layout reads, such as 838:59:59, and cases where readsAll is false are
            // skipped.
            if (c.readsAll && p.Detector().DetectIndex(row[1]) >= 0) {
                EXPECT_NO_THROW(p.Convert(row[1], detector)) << qPrintable(row[1]);
            }
        }
    }
}

// The locale's own PM text is read back from the translator. The ASSERT keeps the checks below
// from passing on an empty marker.
TEST(DateLocaleTranslator, LocaleTexts) {
    TDateLocaleTranslator zh(QLocale(QLocale::Chinese, QLocale::China));
    ASSERT_FALSE(zh.PmText().isEmpty());
    const QString pmValue =
        QStringLiteral("2020/12/31 ") + zh.PmText() + QStringLiteral(" 10:20:30");
    EXPECT_TRUE(zh.HasAmPmText(pmValue));
    // The locale's PM text is replaced in place by the English "PM".
    EXPECT_EQ(zh.ToEnglishAmPm(pmValue), QStringLiteral("2020/12/31 PM 10:20:30"));
    // The offset is 0 for the morning marker and 12 for an afternoon one, and the English "pm" is
    // accepted too.
    EXPECT_EQ(zh.AmPmOffset(zh.AmText()), 0);
    EXPECT_EQ(zh.AmPmOffset(QStringLiteral("pm")), 12);

    TDateLocaleTranslator de(QLocale(QLocale::German, QLocale::Germany));
    // Index 11 is December, since the month list is zero-based.
    const QString dec = de.ShortMonthNames()[11];
    EXPECT_EQ(de.MonthNumber(dec), 12);
    // Full names are matched regardless of case.
    EXPECT_EQ(de.MonthNumber(QStringLiteral("MÄRZ")), 3);
    EXPECT_EQ(de.MonthNumber(QStringLiteral("Dec")), 12); // English stays readable
    // An unknown name yields 0 rather than throwing.
    EXPECT_EQ(de.MonthNumber(QStringLiteral("Foo")), 0);
    EXPECT_TRUE(de.HasMonthName(QStringLiteral("03 ") + dec + QStringLiteral(" 2020")));
    // The German name becomes the lower-case English short name.
    EXPECT_EQ(de.ToEnglishMonthNames(QStringLiteral("03 ") + dec + QStringLiteral(" 2020")),
              QStringLiteral("03 dec 2020"));

    TDateLocaleTranslator en(kEnglish);
    // Replacements are case-sensitive and touch the first occurrence only.
    EXPECT_EQ(en.ToEnglishMonthNames(QStringLiteral("Mar Mar MAR")), QStringLiteral("mar Mar MAR"));
    // The month name becomes its number with no leading zero: Mar becomes 3.
    EXPECT_EQ(en.ToMonthNumbers(QStringLiteral("03 Mar 2020")), QStringLiteral("03 3 2020"));
}

// A Chinese PM marker before the clock time is detected and turned into 22:20:30. A German month
// name converts through the dialect parser.
TEST(DateFormatParser, LocaleValuesParse) {
    TMsSqlDateFormatParser zh(QLocale(QLocale::Chinese, QLocale::China));
    const QString value =
        QStringLiteral("2020/12/31 ") + zh.Translator().PmText() + QStringLiteral(" 10:20:30");
    EXPECT_EQ(zh.Detector().Detect(value), QStringLiteral("yyyy/mm/dd AM hh:mi:ss"));
    EXPECT_EQ(zh.Convert(value, QStringLiteral("detect per record")),
              QStringLiteral("2020-12-31T22:20:30"));

    TMsSqlDateFormatParser de(QLocale(QLocale::German, QLocale::Germany));
    const QString dec = de.Translator().ShortMonthNames()[11];
    EXPECT_EQ(de.Convert(QStringLiteral("31 ") + dec + QStringLiteral(" 2020"),
                         QStringLiteral("dd mon yyyy")),
              QStringLiteral("20201231"));
}

// Layout tokens map to MySQL specifiers: hh24 to %H, hh to %h, mi to %i, mon to %M, dy to %w, AM
// to %p, and ffffff to %f.
TEST(MysqlDateFormatParser, TranslationAndDestinationFormat) {
    TMysqlDateFormatParser p(kEnglish);
    const std::pair<const char *, const char *> translations[] = {
        {"yyyy-mm-dd hh24:mi:ss", "%Y-%m-%d %H:%i:%s"},
        {"dd mon yy", "%d %M %y"},
        {"yyyy-mm-dd hh24:mi:ss.ffffff", "%Y-%m-%d %H:%i:%s.%f"},
        {"mm/dd/yyyy hh:mi:ss AM", "%m/%d/%Y %h:%i:%s %p"},
        {"dy, dd mon yyyy", "%w, %d %M %Y"},
    };
    for (const auto &[from, to] : translations)
        EXPECT_EQ(p.TranslateFormat(QString::fromLatin1(from)), QString::fromLatin1(to));

    // The destination format drops the weekday and the zone, moves the marker after the time, and
    // unwraps ISODate.
    const std::pair<const char *, const char *> dest[] = {
        {"ISODate", "%Y-%m-%dT%H:%i:%s.%f"},
        {"Excel DateTime", "%Y-%m-%d %H:%i:%s"},
        {"Excel Date", "%Y-%m-%d"},
        {"yyyy/mm/dd AM hh:mi:ss", "%Y/%m/%d %h:%i:%s %p"},
        {"dy, dd mon yyyy hh24:mi:ss TZR", "%d %M %Y %H:%i:%s"},
        {"dy mon dd hh24:mi:ss TZR yyyy", "%M %d %H:%i:%s %Y"},
    };
    for (const auto &[from, to] : dest)
        EXPECT_EQ(p.DestFormatString(QString::fromLatin1(from)), QString::fromLatin1(to));
}

// Convert rewrites each value to fit its destination format. Fractions are cut to six digits,
// offsets and weekdays are dropped, the marker is moved and month names are lowered. A layout it
// does not know, given as MySQL specifiers, is passed on unchanged.
TEST(MysqlDateFormatParser, ConvertRewritesForStrToDate) {
    TMysqlDateFormatParser p(kEnglish);
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"2020-12-31 10:20:30.1234567", "yyyy-mm-dd hh24:mi:ss.fffffff",
         "2020-12-31 10:20:30.123456"},
        {"2020-12-31 10:20:30.1234567 +01:00", "yyyy-mm-dd hh24:mi:ss.fffffff TZR",
         "2020-12-31 10:20:30.123456"},
        {"2020/12/31 PM 10:20:30", "yyyy/mm/dd AM hh:mi:ss", "2020/12/31 10:20:30 PM"},
        {"Thu Dec 31 10:20:30 +0100 2020", "dy mon dd hh24:mi:ss TZR yyyy", "dec 31 10:20:30 2020"},
        {"Thu, 31 Dec 2020", "dy, dd mon yyyy", "31 dec 2020"},
        {"ISODate(\"2020-12-31T10:20:30.123+01:00\")", "ISODate", "2020-12-31T10:20:30.123"},
        {"ISODate(\"2020-12-31\")", "ISODate", "2020-12-31"},
        {"2020-12-31 10:20:30 UTC", "yyyy-mm-dd hh24:mi:ss UTC", "2020-12-31 10:20:30 UTC"},
        {"43831.5", "Excel DateTime", "2020-01-01 12:00:00"},
        {"0.25", "Excel Time", "06:00:00"},
        {"31/12/2020", "%d/%m/%Y", "31/12/2020"},
    };
    for (const auto &[value, format, expected] : cases)
        EXPECT_EQ(p.Convert(QString::fromLatin1(value), QString::fromLatin1(format)),
                  QString::fromLatin1(expected))
            << value;
    // A value that does not fit the given layout is rejected here too.
    EXPECT_THROW(p.Convert(QStringLiteral("2020-12-31"), QStringLiteral("dd/mm/yyyy")), EVelmora);
}

// Both parsers can be created by a unit-qualified class name once RegisterFormatsClasses has run.
TEST(DateFormatParser, CreatedByQualifiedName) {
    RegisterFormatsClasses();
    auto ms = TRttiUtil::CreateObjectAs<TDateFormatParser>(
        QStringLiteral("UMsSqlDateFormatParser.TMsSqlDateFormatParser"),
        QStringLiteral("TDateFormatParser"));
    // ClassName confirms that the subclass, not the base, was built.
    EXPECT_EQ(ms->ClassName(), QStringLiteral("TMsSqlDateFormatParser"));
    auto my = TRttiUtil::CreateObjectAs<TDateFormatParser>(
        QStringLiteral("UMysqlDateFormatParser.TMysqlDateFormatParser"),
        QStringLiteral("TDateFormatParser"));
    EXPECT_EQ(my->ClassName(), QStringLiteral("TMysqlDateFormatParser"));
}

// Only the table matcher proposes a layout, and only for fields its predicate accepts and only
// when it has a parser.
TEST(DateFormatMatcher, ProposesFormatsForDateFieldsOnly) {
    TMsSqlDateFormatParser parser(kEnglish);
    const QList<QStringList> rows = column({"31/12/2020"});

    TDateFormatMatcher base(&parser);
    // The base matcher proposes nothing, even for a readable date column.
    EXPECT_EQ(base.Match(QStringLiteral("created"), 1, rows), QString());

    TTableDateFormatMatcher table(
        &parser, [](const QString &field) { return field == QLatin1String("created"); });
    EXPECT_EQ(table.Match(QStringLiteral("created"), 1, rows), QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(table.Match(QStringLiteral("name"), 1, rows), QString());
    // Without a parser nothing is proposed, even though the predicate accepts every field.
    TTableDateFormatMatcher noParser(nullptr, [](const QString &) { return true; });
    EXPECT_EQ(noParser.Match(QStringLiteral("created"), 1, rows), QString());
}

} // namespace
