/*
 * Checks database text helpers: values formatted by field type and type-category predicates. It
 * also covers words treated as null or no value, parameter names built from field names and
 * numbered to fit a length, elapsed and remaining time, date placeholders in file names, and
 * password masking in logged SQL.
 */
#include "db/DBUtils.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(DBUtils, ValueTextsByKind) {
    EXPECT_EQ(FieldValueAsText(ftDate, QDate(2024, 2, 29)), "2024-02-29");
    EXPECT_EQ(FieldValueAsText(ftTime, QTime(7, 5, 3)), "07:05:03");
    EXPECT_EQ(FieldValueAsText(ftDateTime, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)),
              "2024-01-02 03:04:05");
    EXPECT_EQ(FieldValueAsText(ftTimeStamp,
                               QVariant::fromValue(TSQLTimeStamp{2024, 1, 2, 3, 4, 5, 120000})),
              "2024-01-02 03:04:05.120000");
    // The fraction is printed as its plain number, with no padding: 120000 gives ".120000" and 7
    // gives ".7". The offset follows as hours:minutes.
    EXPECT_EQ(
        FieldValueAsText(ftTimeStampOffset, QVariant::fromValue(TSQLTimeStampOffset{
                                                TSQLTimeStamp{2024, 1, 2, 3, 4, 5, 7}, 5, 30})),
        "2024-01-02 03:04:05.7 05:30");
    EXPECT_EQ(FieldValueAsText(ftInteger, 42), "42");
    // A null value prints as empty text.
    EXPECT_EQ(FieldValueAsText(ftString, QVariant()), "");
}

TEST(DBUtils, Classes) {
    EXPECT_TRUE(IsBlobType(ftVarBytes));
    EXPECT_FALSE(IsBlobType(ftBytes));
    EXPECT_TRUE(IsClobType(ftWideMemo));
    EXPECT_TRUE(IsLobType(ftGraphic));
    EXPECT_TRUE(IsDateTimeType(ftTimeStampOffset));
    EXPECT_TRUE(IsNumericType(ftShortint));
    // FMTBcd and Boolean are not counted as numeric here.
    EXPECT_FALSE(IsNumericType(ftFMTBcd));
    EXPECT_FALSE(IsNumericType(ftBoolean));
}

TEST(DBUtils, TextTests) {
    EXPECT_TRUE(IsNullText("null"));
    EXPECT_TRUE(IsNullText("(null)"));
    // "null" is matched by case, so "NULL" is not null text.
    EXPECT_FALSE(IsNullText("NULL"));
    for (const char *t : {"", "-", "--", "n/a", "N/A"})
        EXPECT_TRUE(IsNoValueText(t)) << t;
    EXPECT_FALSE(IsNoValueText("---"));
    EXPECT_TRUE(IsSizedVarchar("nvarchar(10)"));
    EXPECT_FALSE(IsSizedVarchar("varchar"));
}

TEST(DBUtils, ParameterNames) {
    // Names get a "p_" prefix and a "_0" suffix, and punctuation becomes "_". The quote also
    // becomes "_" while CR and LF vanish. The result is capped at 30: 2 + 26 letters + 2, so
    // "0123" is cut.
    const std::pair<const char *, const char *> cases[] = {
        {"Order Date/Time", "p_Order_Date_0"},
        {"a.b-c:d\"e\\f?g|h`i~j", "p_a_b_c_d_e_f_g_h_i_j_0"},
        {"x'y\r\nz", "p_x_yz_0"},
        {"abcdefghijklmnopqrstuvwxyz0123", "p_abcdefghijklmnopqrstuvwxyz_0"}};
    for (auto [in, out] : cases)
        EXPECT_EQ(FieldNameToParamName(in), out) << in;
    // Max length 30 with a 4-character number. A plain name gains "_001". A 31-character numbered
    // name is shortened to 30, keeping "_001". A 30-character one has its number raised to "_008".
    EXPECT_EQ(UniqueNumberedName("p_name_0", 30, 4), "p_name_0_001");
    EXPECT_EQ(UniqueNumberedName("p_abcdefghijklmnopqrstuvwxy_001", 30, 4),
              "p_abcdefghijklmnopqrstuvwx_001");
    EXPECT_EQ(UniqueNumberedName("abcdefghijklmnopqrstuvwxyz_007", 30, 4),
              "abcdefghijklmnopqrstuvwxyz_008");
}

TEST(DBUtils, TimesAndPlaceholders) {
    // 3723004 ms is 1 h 2 min 3 s 4 ms. Without milliseconds, 59600 ms rounds up to a whole
    // minute.
    EXPECT_EQ(ElapsedTimeText(3723004, true), "01:02:03.004");
    EXPECT_EQ(ElapsedTimeText(3723004, false), "01:02:03");
    EXPECT_EQ(ElapsedTimeText(59600, false), "00:01:00");
    // 25 of 100 done in 1000 ms leaves 75 at the same rate, 3000 ms. With nothing done the result
    // is 0.
    EXPECT_DOUBLE_EQ(RemainingTime(25, 100, 1000), 3000);
    EXPECT_DOUBLE_EQ(RemainingTime(0, 100, 1000), 0);
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    // "#mm#" is the month and "#MI#" the minutes.
    EXPECT_EQ(ReplaceDatePlaceholders("log_#YYYY##mm##dd#_#hh##MI##ss#.txt", now),
              "log_20260304_050607.txt");
    EXPECT_EQ(ReplaceDatePlaceholders("plain", now), "plain");
}

TEST(DBUtils, PasswordsAreMaskedInLoggedStatements) {
    // The masked literal runs through a doubled quote and a backslash-escaped quote to its real
    // end. A quoted word not after a password clause stays as is.
    EXPECT_EQ(MaskPasswords("CREATE USER 'u'@'%' IDENTIFIED BY 'se''cr\\'et'; select 1"),
              "CREATE USER 'u'@'%' IDENTIFIED BY '***'; select 1");
    EXPECT_EQ(MaskPasswords("SET PASSWORD FOR u = PASSWORD('x')"),
              "SET PASSWORD FOR u = PASSWORD('***')");
    EXPECT_EQ(MaskPasswords("select 'password'"), "select 'password'");
}
