/*
 * Checks three MS SQL text helpers against fixed inputs. SplitMsSqlScript cuts a script into
 * statements at GO lines and at semicolons that fall outside quotes, brackets, comments and
 * BEGIN…END blocks. TranslateMsSqlParams turns :name markers into ? and collects the names in
 * order of appearance. SplitMsSqlInsertValues separates a single-row INSERT … VALUES statement
 * into its head and its one tuple. The split cases run as one parameterized suite, and each
 * generated test takes its name from the case's name field.
 */
#include "db/mssql/MsSqlScript.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// One row of the split table: name labels the generated test, script is the raw input, and
// expected holds the statements in order, as they should come back.
struct SplitCase {
    const char *name;
    const char *script;
    QStringList expected;
};

class SplitScript : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitScript, Statements) {
    const SplitCase &c = GetParam();
    // The whole list is compared at once, and the case name is streamed so that a mismatch shows
    // which row failed.
    EXPECT_EQ(SplitMsSqlScript(QString::fromUtf8(c.script)), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitScript,
    testing::Values(SplitCase{"go_lines",
                              "create table a(x int)\nGO\ninsert into a values(1)\n  go  \n",
                              {"create table a(x int)", "insert into a values(1)"}},
                    SplitCase{"semicolons",
                              "insert a values(1); insert a values(2);",
                              {"insert a values(1);", "insert a values(2);"}},
                    SplitCase{"quoted_text_kept",
                              "select 'a;b\nGO\n' as [x;y]; select \"c;d\" -- e;f\n",
                              {"select 'a;b\nGO\n' as [x;y];", "select \"c;d\" -- e;f"}},
                    SplitCase{"comments",
                              "/* a; /* nested; */ still; */ select 1; -- GO\nselect 2",
                              {"/* a; /* nested; */ still; */ select 1;", "-- GO\nselect 2"}},
                    SplitCase{
                        "begin_end_block",
                        "if 1=1 begin insert a values(1); insert a values(2); end; select 1",
                        {"if 1=1 begin insert a values(1); insert a values(2); end;", "select 1"}},
                    SplitCase{"begin_tran_is_no_block",
                              "begin tran; insert a values(1); commit",
                              {"begin tran;", "insert a values(1);", "commit"}},
                    SplitCase{"case_end",
                              "select case when 1=1 then 'a' end; select 2",
                              {"select case when 1=1 then 'a' end;", "select 2"}},
                    SplitCase{"if_else",
                              "if 1=1 print 'a'; else print 'b'; select 1",
                              {"if 1=1 print 'a'; else print 'b';", "select 1"}},
                    SplitCase{"procedure_body",
                              "create procedure p as\nselect 1;\nselect 2;\nGO\nexec p",
                              {"create procedure p as\nselect 1;\nselect 2;", "exec p"}},
                    SplitCase{"go_count",
                              "insert a values(1)\nGO 3\n",
                              {"insert a values(1)", "insert a values(1)", "insert a values(1)"}},
                    SplitCase{"go_inside_word_is_text",
                              "select 1 as going\ngoto_x:\nselect 2",
                              {"select 1 as going\ngoto_x:\nselect 2"}},
                    SplitCase{"crlf", "select 1\r\nGO\r\nselect 2\r\n", {"select 1", "select 2"}},
                    SplitCase{"empty", "  \nGO\n;;\n", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Only a bare :name outside quotes, brackets and comments becomes ?. The double colon in
// geography::Point stays as it is. Names keep their case and order, so :a and :A are two separate
// entries.
TEST(TranslateParams, MarkersOutsideQuotesAndComments) {
    QStringList markers;
    const QString sql = TranslateMsSqlParams(
        QStringLiteral(
            "select :a, ':b', [c:d], :A + :e_1 -- :f\n, geography::Point(1,2,3) /* :g */"),
        markers);
    EXPECT_EQ(sql, QStringLiteral(
                       "select ?, ':b', [c:d], ? + ? -- :f\n, geography::Point(1,2,3) /* :g */"));
    EXPECT_EQ(markers, (QStringList{"a", "A", "e_1"}));
}

// A doubled quote keeps the literal open, so :x inside 'it''s :x' is not a marker. In 'C:\\' the
// backslash escapes nothing, so the literal closes there and :y is found.
TEST(TranslateParams, DoubledQuotesDoNotEndText) {
    QStringList markers;
    EXPECT_EQ(TranslateMsSqlParams(QStringLiteral("select 'it''s :x', 'C:\\', :y"), markers),
              QStringLiteral("select 'it''s :x', 'C:\\', ?"));
    EXPECT_EQ(markers, QStringList{"y"});
}

// A bracketed column named [values] and a table name with a blank must not be taken for the VALUES
// keyword. The head ends at the keyword with no trailing blank, and the nested parentheses of
// convert stay inside the tuple.
TEST(InsertValues, RepeatableRowIsFound) {
    QString head, tuple;
    ASSERT_TRUE(SplitMsSqlInsertValues(
        QStringLiteral("insert into [a b] ([x],[values]) values (:x, convert(int,:y));"), head,
        tuple));
    EXPECT_EQ(head, QStringLiteral("insert into [a b] ([x],[values]) values"));
    EXPECT_EQ(tuple, QStringLiteral("(:x, convert(int,:y))"));
}

// Each input must be refused: an update, an insert-select, more than one tuple, an OUTPUT clause,
// DEFAULT VALUES, a subquery inside the tuple, and an insert that does not start the statement.
TEST(InsertValues, OtherStatementsAreNotRepeated) {
    QString head, tuple;
    for (const char *sql :
         {"update t set a = :a", "insert into t select :a", "insert into t (a) values (:a), (:b)",
          "insert into t output inserted.a values (:a)", "insert into t default values",
          "insert into t values ((select max(a) from t))", "if 1=1 insert into t values (:a)"})
        EXPECT_FALSE(SplitMsSqlInsertValues(QString::fromUtf8(sql), head, tuple)) << sql;
}

} // namespace
