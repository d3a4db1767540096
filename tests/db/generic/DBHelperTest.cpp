/*
 * Tests the SQL dialect helpers. MySQL quoting doubles a name's own backticks unless the name is
 * already validly quoted. Exact quoting in MySQL and SQL Server wraps a name as given. The tests
 * also cover MySQL escaping, fixed dialect answers, upsert text and the varchar-to-text rule. A
 * minimal subclass shows the base TDBHelper defaults.
 */
#include "db/mssql/MsSqlDBHelper.h"
#include "db/mysql/MysqlDBHelper.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(MysqlDBHelper, QuotingCannotBeEscapedByTheName) {
    TMysqlDBHelper h;
    // A name already wrapped in backticks, with only doubled backticks inside, comes back
    // unchanged. Any other name has each backtick doubled and is wrapped, so "`a`b`" (a lone inner
    // backtick) becomes "```a``b```" and cannot end the quote early. Empty input gives "``".
    const std::pair<const char *, const char *> cases[] = {
        {"name", "`name`"},        {"`name`", "`name`"}, {"a`b", "`a``b`"},
        {"`a`b`", "```a``b```"},   {"`a``b`", "`a``b`"}, {"", "``"},
        {"my table", "`my table`"}};
    for (auto [in, out] : cases)
        EXPECT_EQ(h.QuoteName(in), out) << in;
    // Both parts are trimmed, and a schema that is blank after trimming is dropped with its dot.
    EXPECT_EQ(h.GetQualifiedName("  db ", " t "), "`db`.`t`");
    EXPECT_EQ(h.GetQualifiedName("  ", "t"), "`t`");
    EXPECT_EQ(h.JoinQuotedNames({"a", "b`c"}), "`a`,`b``c`");
}

// Catalog names are quoted as they are: one that looks quoted, or has blanks at its ends, is
// still its own name.
TEST(DBHelper, ExactNamesAreAlwaysQuoted) {
    TMysqlDBHelper my;
    TMsSqlDBHelper ms;
    // SQL Server exact quoting doubles only "]" and MySQL doubles only backticks, so "[t]" becomes
    // "[[t]]]". Surrounding blanks and dots stay inside the quotes.
    const struct {
        const char *name, *mysql, *mssql;
    } cases[] = {{"t", "`t`", "[t]"},
                 {"`t`", "```t```", "[`t`]"},
                 {"[t]", "`[t]`", "[[t]]]"},
                 {" a.b ", "` a.b `", "[ a.b ]"},
                 {"x]`'\"y", "`x]``'\"y`", "[x]]`'\"y]"}};
    for (const auto &c : cases) {
        EXPECT_EQ(my.QuoteExactName(c.name), c.mysql) << c.name;
        EXPECT_EQ(ms.QuoteExactName(c.name), c.mssql) << c.name;
    }
    EXPECT_EQ(ms.GetExactQualifiedName("dbo", "[t]"), "[dbo].[[t]]]");
    // The blank schema is still dropped in the exact form, while the table name is not trimmed.
    EXPECT_EQ(ms.GetExactQualifiedName(" ", "t"), "[t]");
}

TEST(MysqlDBHelper, EscapingAndLiterals) {
    TMysqlDBHelper h;
    // MySQL escapes the quote and the backslash with a backslash. The base class, checked below,
    // doubles the quote and leaves the backslash alone.
    EXPECT_EQ(h.EscapeString("O'Brien\\x"), "O\\'Brien\\\\x");
    EXPECT_EQ(h.QuoteString("a'b"), "'a\\'b'");
}

TEST(MysqlDBHelper, DialectAnswers) {
    TMysqlDBHelper h;
    EXPECT_EQ(h.GetCommitInterval(), 50);
    EXPECT_TRUE(h.UseTransaction());
    EXPECT_EQ(h.GetClockSql(), "select now()");
    EXPECT_EQ(h.GetLimitSql("select * from t", 5), "select * from t limit 5");
    EXPECT_EQ(h.GetStringToDateFunction(ftDate), "str_to_date");
    EXPECT_EQ(h.GetParamExpr("p", "int"), ":p");
    EXPECT_EQ(h.GetBlobTypeNames(), "BLOB");
    EXPECT_EQ(h.GetClobTypeNames(), "TEXT");
    EXPECT_TRUE(h.CanQueryRecordCount(nullptr, "SELECT a FROM t"));
    EXPECT_TRUE(h.CanQueryRecordCount(nullptr, "select selected from t"));
    // A plain select can be counted, and a word merely starting with "select" does not change
    // that. A second SELECT joined by union makes it refuse.
    EXPECT_FALSE(h.CanQueryRecordCount(nullptr, "select a from t union SELECT b from u"));
}

TEST(MysqlDBHelper, UpsertKeepsTheKeyOutOfTheUpdateList) {
    TMysqlDBHelper h;
    auto param = [](int i) { return QStringLiteral(":p%1").arg(i); };
    // Parameters are numbered by column position. The key "id" is bound in VALUES (:p2) but left
    // out of the UPDATE list, so a duplicate key never rewrites itself.
    EXPECT_EQ(h.GetUpsertSql("s", "t", param, {"a", "b", "id"}, "id"),
              "INSERT INTO `s`.`t` (`a`,`b`,`id`)\r\nVALUES (:p0,:p1,:p2)\r\n"
              "ON DUPLICATE KEY UPDATE `a`=:p0,`b`=:p1");
}

TEST(MysqlDBHelper, VarcharRowSizeRule) {
    TMysqlDBHelper h;
    TNameValueList many, exact;
    for (int i = 0; i < 20; ++i)
        many.SetValue(QStringLiteral("c%1").arg(i), "varchar(1001)");
    many.SetValue("small", "VARCHAR(200)");
    many.SetValue("n", "int");
    // Twenty varchar(1001) columns total 20,020 characters and each becomes text. Ten
    // varchar(2000) columns total 20,000 and stay. The cutoff therefore lies between those totals,
    // and the VARCHAR(200) and int columns are left as they are.
    h.AdjustColumnTypes(many);
    EXPECT_EQ(many.Value("c0"), "text");
    EXPECT_EQ(many.Value("c19"), "text");
    EXPECT_EQ(many.Value("small"), "VARCHAR(200)");
    EXPECT_EQ(many.Value("n"), "int");
    for (int i = 0; i < 10; ++i)
        exact.SetValue(QStringLiteral("c%1").arg(i), "varchar(2000)");
    h.AdjustColumnTypes(exact);
    EXPECT_EQ(exact.Value("c0"), "varchar(2000)");
}

namespace {
// Overrides only the upsert and a switch for NeedStringToDateFunction, so every other call runs
// the base TDBHelper defaults.
class TPlainHelper : public TDBHelper {
public:
    QString GetUpsertSql(const QString &, const QString &, const TValueSource &,
                         const QStringList &, const QString &) const override {
        return {};
    }
    bool NeedStringToDateFunction() const override { return m_need; }
    bool m_need = true;
};
} // namespace

TEST(DBHelper, BaseBehaviour) {
    TPlainHelper h;
    EXPECT_EQ(h.QuoteName("a b"), "a b");
    EXPECT_EQ(h.EscapeString("O'Brien\\x"), "O''Brien\\x");
    EXPECT_EQ(h.GetCommitInterval(), 1000);
    EXPECT_EQ(h.GetLimitSql("select 1", 3), "select 1");
    EXPECT_EQ(h.GetClockSql(), "");
    // While NeedStringToDateFunction is true, the base GetStringToDateFunction throws a message
    // naming the runtime class.
    try {
        h.GetStringToDateFunction(ftDate);
        ADD_FAILURE() << "no exception";
    } catch (const EVelmora &e) {
        EXPECT_EQ(e.message(), "Class: TPlainHelper Should implement GetStringToDateFunction");
    }
    h.m_need = false;
    // Once the subclass says it needs no function, the base returns an empty name.
    EXPECT_EQ(h.GetStringToDateFunction(ftDate), "");
}
