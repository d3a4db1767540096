// The protocol layer together with the engine: the stand-in of the servers fixture (or the real
// SQL Server named by the VELMORA_MSSQL_* variables) driven through the FreeTDS ODBC driver,
// asserting SQL Server's documented behaviour only.
#define TDSODBC_BCP
#include <cstddef>

#include "Odbc.h"
#include "TestServers.h"

#include <odbcss.h>

#include <gtest/gtest.h>

namespace standin::test {
namespace {

class LiveServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(velmora::test::mssql().valid()) << "no SQL Server address (servers fixture)";
        ASSERT_TRUE(m_db.connect(connStr())) << m_db.diagText();
    }

    static std::string connStr(const std::string &version = "7.4") {
        return velmora::test::odbcConnectionString(QString::fromStdString(version)).toStdString();
    }

    // A fresh table of this test's own.
    void createTable(const std::string &name, const std::string &columns) {
        ASSERT_TRUE(m_db.exec("if object_id('" + name + "') is not null drop table " + name))
            << m_db.diagText();
        ASSERT_TRUE(m_db.exec("create table " + name + " (" + columns + ")")) << m_db.diagText();
    }

    Rows query(const std::string &sql) {
        EXPECT_TRUE(m_db.exec(sql)) << sql << "\n" << m_db.diagText();
        return m_db.fetch();
    }

    Odbc m_db;
};

TEST_F(LiveServer, WrongPasswordIsRefusedWith18456) {
    const velmora::test::ServerAddress a = velmora::test::mssql();
    std::string cs = connStr();
    cs.replace(cs.find("PWD=" + a.password.toStdString()), 4 + a.password.size(),
               "PWD=not-the-password");
    Odbc bad;
    EXPECT_FALSE(bad.connect(cs));
    ASSERT_FALSE(bad.lastDiag().empty());
    EXPECT_EQ(bad.lastDiag()[0].native, 18456) << bad.diagText();
    EXPECT_NE(bad.diagText().find("Login failed for user '" + a.user.toStdString() + "'."),
              std::string::npos)
        << bad.diagText();
}

// Typed parameters stored and read back, on TDS 7.4 and on 7.1 (no date types, no PLP).
TEST_F(LiveServer, ParametersStoreAndReadBack) {
    for (const std::string version : {"7.4", "7.1"}) {
        SCOPED_TRACE(version);
        Odbc db;
        ASSERT_TRUE(db.connect(connStr(version))) << db.diagText();
        ASSERT_TRUE(db.exec("if object_id('proto_params') is not null drop table proto_params"));
        ASSERT_TRUE(db.exec("create table proto_params (id int, n nvarchar(20), v varchar(20), "
                            "d decimal(10,2), t datetime, b varbinary(max), m nvarchar(max))"))
            << db.diagText();
        SQLHSTMT st = db.stmt();
        SQLINTEGER id = 0;
        char n[] = "\xC3\xBC\xE2\x82\xAC\xE6\x97\xA5", v[] = "caf\xC3\xA9", d[] = "-12.5";
        SQL_TIMESTAMP_STRUCT t{2024, 2, 29, 13, 45, 10, 0};
        std::string b(9000, '\x01'), m(6000, 'm');
        SQLLEN zero = 0, nts = SQL_NTS, bLen = SQLLEN(b.size()), mLen = SQLLEN(m.size());
        SQLLEN nullInd = SQL_NULL_DATA;
        bool withNulls = false;
        auto ind = [&](SQLLEN &real) { return withNulls ? &nullInd : &real; };
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &zero);
        SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WVARCHAR, 20, 0, n, 0, ind(nts));
        SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, v, 0, ind(nts));
        SQLBindParameter(st, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2, d, 0, ind(nts));
        SQLBindParameter(st, 5, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                         &t, 0, ind(zero));
        SQLBindParameter(st, 6, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, b.size(), 0,
                         b.data(), 0, ind(bLen));
        SQLBindParameter(st, 7, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WLONGVARCHAR, m.size(), 0,
                         m.data(), 0, ind(mLen));
        ASSERT_TRUE(db.check(SQLPrepare(st,
                                        (SQLCHAR *)"insert into proto_params values "
                                                   "(?, ?, ?, ?, ?, ?, ?)",
                                        SQL_NTS),
                             SQL_HANDLE_STMT, st));
        for (id = 1; id <= 2; ++id) {
            withNulls = id == 2;
            // Rebinding the indicators is not needed: they are read at execute time.
            SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WVARCHAR, 20, 0, n, 0,
                             ind(nts));
            SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, v, 0,
                             ind(nts));
            SQLBindParameter(st, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2, d, 0,
                             ind(nts));
            SQLBindParameter(st, 5, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23,
                             3, &t, 0, ind(zero));
            SQLBindParameter(st, 6, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, b.size(), 0,
                             b.data(), 0, ind(bLen));
            SQLBindParameter(st, 7, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WLONGVARCHAR, m.size(), 0,
                             m.data(), 0, ind(mLen));
            SQLRETURN rc = SQLExecute(st);
            ASSERT_TRUE(rc == SQL_NO_DATA || db.check(rc, SQL_HANDLE_STMT, st)) << db.diagText();
        }
        ASSERT_TRUE(db.exec("select id, n, v, d, t, len(b), datalength(m) from proto_params "
                            "order by id"))
            << db.diagText();
        Rows rows = db.fetch();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], (std::vector<Cell>{"1", n, v, "-12.50", "2024-02-29 13:45:10.000",
                                              "9000", "12000"}));
        EXPECT_EQ(rows[1], (std::vector<Cell>{"2", std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt}));
        ASSERT_TRUE(db.exec("drop table proto_params"));
    }
}

TEST_F(LiveServer, BulkLoadThroughBcpThenSelect) {
    createTable("proto_bcp", "id int not null primary key, name nvarchar(30), amount float");
    Odbc bcp;
    SQLSetConnectAttr(bcp.dbc(), SQL_COPT_SS_BCP, (SQLPOINTER)SQL_BCP_ON, SQL_IS_INTEGER);
    ASSERT_TRUE(bcp.connect(connStr())) << bcp.diagText();
    ASSERT_EQ(bcp_initA(bcp.dbc(), "proto_bcp", nullptr, nullptr, BCP_DIRECTION_IN), 1)
        << bcp.diagText();
    int id = 0;
    char name[32];
    double amount = 0;
    bcp_bind(bcp.dbc(), (const unsigned char *)&id, 0, 4, nullptr, 0, BCP_TYPE_SQLINT4, 1);
    bcp_bind(bcp.dbc(), (const unsigned char *)name, 0, SQL_VARLEN_DATA, (const unsigned char *)"",
             1, BCP_TYPE_SQLCHAR, 2);
    bcp_bind(bcp.dbc(), (const unsigned char *)&amount, 0, 8, nullptr, 0, BCP_TYPE_SQLFLT8, 3);
    for (id = 1; id <= 5000; ++id) {
        std::snprintf(name, sizeof name, "r\xC3\xA9%d", id);
        amount = id / 4.0;
        ASSERT_EQ(bcp_sendrow(bcp.dbc()), 1) << bcp.diagText();
    }
    EXPECT_EQ(bcp_done(bcp.dbc()), 5000) << bcp.diagText();
    EXPECT_EQ(query("select count(*), sum(amount) from proto_bcp"),
              (Rows{{Cell("5000"), Cell("3125625")}}));
    EXPECT_EQ(query("select name from proto_bcp where id = 4321"), (Rows{{Cell("r\xC3\xA9"
                                                                               "4321")}}));
    m_db.exec("drop table proto_bcp");
}

// FreeTDS runs manual-commit mode through transaction manager requests.
TEST_F(LiveServer, ManualCommitModeCommitsAndRollsBack) {
    createTable("proto_tran", "id int");
    auto autocommit = [this](SQLULEN on) {
        return m_db.check(SQLSetConnectAttr(m_db.dbc(), SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)on, 0),
                          SQL_HANDLE_DBC, m_db.dbc());
    };
    auto endTran = [this](SQLSMALLINT how) {
        return m_db.check(SQLEndTran(SQL_HANDLE_DBC, m_db.dbc(), how), SQL_HANDLE_DBC, m_db.dbc());
    };
    ASSERT_TRUE(autocommit(SQL_AUTOCOMMIT_OFF)) << m_db.diagText();
    ASSERT_TRUE(m_db.exec("insert into proto_tran values (1)")) << m_db.diagText();
    EXPECT_EQ(query("select @@trancount"), (Rows{{Cell("1")}}));
    ASSERT_TRUE(endTran(SQL_ROLLBACK)) << m_db.diagText();
    EXPECT_EQ(query("select count(*) from proto_tran"), (Rows{{Cell("0")}}));
    ASSERT_TRUE(m_db.exec("insert into proto_tran values (2)")) << m_db.diagText();
    ASSERT_TRUE(endTran(SQL_COMMIT)) << m_db.diagText();
    ASSERT_TRUE(autocommit(SQL_AUTOCOMMIT_ON)) << m_db.diagText();
    EXPECT_EQ(query("select @@trancount"), (Rows{{Cell("0")}}));
    EXPECT_EQ(query("select id from proto_tran"), (Rows{{Cell("2")}}));
    m_db.exec("drop table proto_tran");
}

// A stored procedure called through the ODBC call escape: return status and OUTPUT parameter.
TEST_F(LiveServer, StoredProcedureReturnsStatusAndOutput) {
    m_db.exec("drop procedure if exists proto_twice");
    ASSERT_TRUE(m_db.exec("create procedure proto_twice @x int, @y int output as "
                          "set @y = @x * 2 return @x + 1"))
        << m_db.diagText();
    SQLHSTMT st = m_db.stmt();
    SQLINTEGER status = 0, x = 21, y = 0;
    SQLLEN statusLen = 0, xLen = 0, yLen = 0;
    SQLBindParameter(st, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &status, 0,
                     &statusLen);
    SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &x, 0, &xLen);
    SQLBindParameter(st, 3, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &y, 0, &yLen);
    ASSERT_TRUE(m_db.check(SQLExecDirect(st, (SQLCHAR *)"{? = call proto_twice(?, ?)}", SQL_NTS),
                           SQL_HANDLE_STMT, st))
        << m_db.diagText();
    while (SQLMoreResults(st) == SQL_SUCCESS) {
    }
    EXPECT_EQ(status, 22);
    EXPECT_EQ(y, 42);
    SQLFreeStmt(st, SQL_RESET_PARAMS);
    SQLFreeStmt(st, SQL_CLOSE);
    m_db.exec("drop procedure proto_twice");
}

TEST_F(LiveServer, CancelEndsALongResult) {
    createTable("proto_cancel", "id int");
    ASSERT_TRUE(m_db.exec("insert into proto_cancel values (1),(2),(3),(4),(5),(6),(7),(8),(9),"
                          "(10)"));
    // 10^6 rows from a cross join: far more than the driver buffers.
    ASSERT_TRUE(m_db.exec("select a.id from proto_cancel a, proto_cancel b, proto_cancel c, "
                          "proto_cancel d, proto_cancel e, proto_cancel f"))
        << m_db.diagText();
    SQLHSTMT st = m_db.stmt();
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(st)));
    ASSERT_TRUE(m_db.check(SQLCancel(st), SQL_HANDLE_STMT, st)) << m_db.diagText();
    EXPECT_EQ(query("select count(*) from proto_cancel"), (Rows{{Cell("10")}}));
    m_db.exec("drop table proto_cancel");
}

} // namespace
} // namespace standin::test
