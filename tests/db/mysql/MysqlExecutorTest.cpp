/*
 * Runs TUniSqlExecutor scripts on a live connection. It checks that statements run in order on one
 * session, that the first failing statement stops the script with an EUniError carrying the
 * server's text and code, that DELIMITER lines change the statement terminator, and what reaches
 * the global log.
 */
#include "MysqlTestSupport.h"
#include "base/log/Log.h"
#include "db/SqlExecutor.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

TEST(MysqlSqlExecutor, TheFirstFailingStatementEndsTheScript) {
    auto c = mysqlConnection();
    exec(*c, "DROP TABLE IF EXISTS dbm_exec");
    TUniSqlExecutor executor;
    executor.SetConnection(c.get());
    EXPECT_TRUE(executor.Execute("CREATE TABLE dbm_exec (id int primary key);\n"
                                 "INSERT INTO dbm_exec VALUES (1);"));
    // Row 2 stays after the duplicate row 1 fails, and row 3 never runs. So the table ends up
    // holding 1,2, which shows the script is not wrapped in one transaction.
    try {
        executor.Execute("INSERT INTO dbm_exec VALUES (2);\n"
                         "INSERT INTO dbm_exec VALUES (1);\n"
                         "INSERT INTO dbm_exec VALUES (3);");
        ADD_FAILURE() << "script succeeded";
    } catch (const EUniError &e) {
        EXPECT_EQ(e.message(), "Duplicate entry '1' for key 'PRIMARY'");
        EXPECT_EQ(e.ErrorCode(), 1062);
    }
    EXPECT_EQ(scalar(*c, "SELECT GROUP_CONCAT(id ORDER BY id) FROM dbm_exec"), "1,2");
}

TEST(MysqlSqlExecutor, SessionStateSurvivesAndPasswordsStayOutOfTheLog) {
    auto c = mysqlConnection();
    TUniSqlExecutor executor;
    executor.SetConnection(c.get());
    TMemoryLogAppender log;
    // The appender lives on the stack. It is removed right after the script, so it only sees this
    // script and is gone before it is destroyed.
    TLog::GlobalLogger()->AddAppender(&log);
    exec(*c, "DROP USER IF EXISTS 'dbm_user'@'localhost'");
    EXPECT_TRUE(executor.Execute("SET @dbm_marker = 42;\n"
                                 "CREATE USER 'dbm_user'@'localhost' IDENTIFIED BY 'TopSecret1';\n"
                                 "DELIMITER //\n"
                                 "SELECT 1//\n"));
    TLog::GlobalLogger()->RemoveAppender(&log);
    EXPECT_TRUE(c->Connected());
    // The user variable set by the script is visible afterwards, so the executor's statements
    // share the session with later calls.
    EXPECT_EQ(scalar(*c, "SELECT @dbm_marker"), "42");
    // The password in CREATE USER is kept out of the log, while the SET statement's text is
    // written to it.
    EXPECT_FALSE(log.Text().contains("TopSecret1"));
    EXPECT_TRUE(log.Text().contains("SET @dbm_marker = 42"));
    exec(*c, "DROP USER 'dbm_user'@'localhost'");
}

// A procedure returning several results leaves the connection ready for the next statement.
TEST(MysqlSqlExecutor, DelimiterBlocksAndProceduresWithResults) {
    auto c = mysqlConnection();
    TUniSqlExecutor executor;
    executor.SetConnection(c.get());
    // The $$ block defines a procedure that returns two results. Two CALLs in a row, followed by a
    // SET, pass only if each call's results are fully consumed first.
    EXPECT_TRUE(executor.Execute("DROP PROCEDURE IF EXISTS dbm_proc;\n"
                                 "DELIMITER $$\n"
                                 "CREATE PROCEDURE dbm_proc()\nBEGIN\n  SELECT 1;\n  SELECT 2;\n"
                                 "END$$\n"
                                 "DELIMITER ;\n"
                                 "CALL dbm_proc();\n"
                                 "CALL dbm_proc();\n"
                                 "SET @dbm_after = 'ok';"));
    EXPECT_EQ(scalar(*c, "SELECT @dbm_after"), "ok");
    TUniQuery q(c.get());
    q.SetSQL("CALL dbm_proc()");
    // Only the first result is read before Close, yet the next statement on the connection still
    // runs.
    q.Open();
    EXPECT_EQ(q.Field(0).AsString(), "1");
    q.Close();
    EXPECT_EQ(scalar(*c, "SELECT 3"), "3");
    exec(*c, "DROP PROCEDURE dbm_proc");
}
