#define TDSODBC_BCP
#include "Odbc.h"
#include <odbcss.h>
#include "ScriptedEngine.h"
#include "tds/Server.h"

#include <gtest/gtest.h>

#include <thread>

using namespace standin;
using namespace standin::test;

namespace {

class ProtocolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_engine = new ScriptedEngine;
        s_server = new tds::Server(*s_engine);
        s_port = s_server->listen(0);
        s_thread = std::thread([] { s_server->run(); });
    }
    static void TearDownTestSuite() {
        s_server->stop();
        s_thread.join();
        delete s_server;
        delete s_engine;
    }
    void SetUp() override { s_engine->clear(); }

    static std::string connStr(const std::string &version = "7.4",
                               const std::string &password = "S3cret!pw") {
        return "DRIVER=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;SERVER=127.0.0.1;PORT=" +
               std::to_string(s_port) + ";UID=tester;PWD=" + password +
               ";DATABASE=velmora;TDS_Version=" + version + ";ClientCharset=UTF-8";
    }

    static inline ScriptedEngine *s_engine = nullptr;
    static inline tds::Server *s_server = nullptr;
    static inline uint16_t s_port = 0;
    static inline std::thread s_thread;
};

TEST_F(ProtocolTest, Explore) {
    for (std::string v : {"7.4", "7.1"}) {
        Odbc db;
        ASSERT_TRUE(db.connect(connStr(v))) << db.diagText();
        ASSERT_TRUE(db.exec("types")) << db.diagText();
        std::vector<ColumnDesc> desc;
        Rows rows = db.fetch(&desc);
        for (size_t k = 0; k < desc.size(); ++k) {
            std::string val = rows.at(0)[k] ? rows[0][k]->substr(0, 60) : "NULL";
            printf("%s %-18s type %4d size %8lu dig %2d  %s | %s\n", v.c_str(), desc[k].name.c_str(),
                   desc[k].type, (unsigned long)desc[k].size, desc[k].digits, val.c_str(),
                   rows.at(1)[k] ? "notnull!" : "null");
        }
        printf("%s\n", db.diagText().c_str());
    }
}

} // namespace

namespace {
TEST_F(ProtocolTest, Explore2) {
    Odbc db;
    ASSERT_TRUE(db.connect(connStr())) << db.diagText();
    SQLHSTMT st = db.stmt();
    SQLINTEGER i = 42;
    SQLLEN ind = 0;
    char text[] = "Grüße €";
    SQLLEN textInd = SQL_NTS;
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &i, 0, &ind);
    SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WVARCHAR, 50, 0, text, 0, &textInd);
    SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 50, 0, text, 0, &textInd);
    bool ok = db.check(SQLPrepare(st, (SQLCHAR *)"select ?, ?, ?", SQL_NTS), SQL_HANDLE_STMT, st);
    ASSERT_TRUE(ok) << db.diagText();
    for (int k = 0; k < 2; ++k) {
        i = 42 + k;
        ok = db.check(SQLExecute(st), SQL_HANDLE_STMT, st);
        ASSERT_TRUE(ok) << db.diagText();
        Rows r = db.fetch();
        for (auto &c : r.at(0))
            printf("[%s] ", c ? c->c_str() : "NULL");
        printf("\n");
        SQLFreeStmt(st, SQL_CLOSE);
    }
    ok = db.check(SQLSetConnectAttr(db.dbc(), SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_HANDLE_DBC, db.dbc());
    ASSERT_TRUE(ok) << db.diagText();
    ASSERT_TRUE(db.exec("insert x"));
    ok = db.check(SQLEndTran(SQL_HANDLE_DBC, db.dbc(), SQL_COMMIT), SQL_HANDLE_DBC, db.dbc());
    ASSERT_TRUE(ok) << db.diagText();
    ASSERT_TRUE(db.exec("insert y"));
    ok = db.check(SQLEndTran(SQL_HANDLE_DBC, db.dbc(), SQL_ROLLBACK), SQL_HANDLE_DBC, db.dbc());
    ASSERT_TRUE(ok) << db.diagText();
    ok = db.check(SQLSetConnectAttr(db.dbc(), SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0), SQL_HANDLE_DBC, db.dbc());
    for (auto &c : s_engine->snapshot().calls)
        printf("call %s\n", c.c_str());
    for (auto &p : s_engine->snapshot().lastParams)
        printf("param %s type %d len %d out %d\n", p.name.c_str(), int(p.type.type), p.type.length, p.output);
}
} // namespace

namespace {
TEST_F(ProtocolTest, Explore3) {
    Odbc db;
    SQLSetConnectAttr(db.dbc(), SQL_COPT_SS_BCP, (SQLPOINTER)SQL_BCP_ON, SQL_IS_INTEGER);
    ASSERT_TRUE(db.connect(connStr())) << db.diagText();
    ASSERT_EQ(bcp_initA(db.dbc(), "bulk_target", nullptr, nullptr, BCP_DIRECTION_IN), 1) << db.diagText();
    int id = 0; char name[64]; char note[64] = "a note"; 
    ASSERT_EQ(bcp_bind(db.dbc(), (const unsigned char*)&id, 0, 4, nullptr, 0, BCP_TYPE_SQLINT4, 1), 1);
    ASSERT_EQ(bcp_bind(db.dbc(), (const unsigned char*)name, 0, SQL_VARLEN_DATA, (const unsigned char*)"", 1, BCP_TYPE_SQLCHAR, 2), 1);
    ASSERT_EQ(bcp_bind(db.dbc(), (const unsigned char*)"12.50", 0, SQL_VARLEN_DATA, (const unsigned char*)"", 1, BCP_TYPE_SQLCHAR, 3), 1);
    ASSERT_EQ(bcp_bind(db.dbc(), (const unsigned char*)"2024-02-29 13:45:10", 0, SQL_VARLEN_DATA, (const unsigned char*)"", 1, BCP_TYPE_SQLCHAR, 4), 1);
    ASSERT_EQ(bcp_bind(db.dbc(), (const unsigned char*)note, 0, SQL_VARLEN_DATA, (const unsigned char*)"", 1, BCP_TYPE_SQLCHAR, 5), 1);
    ASSERT_EQ(bcp_bind(db.dbc(), (const unsigned char*)"\x01\x02", 0, 2, nullptr, 0, BCP_TYPE_SQLVARBINARY, 6), 1);
    for (id = 1; id <= 3; ++id) {
        snprintf(name, sizeof name, "näme %d", id);
        ASSERT_EQ(bcp_sendrow(db.dbc()), 1) << db.diagText();
    }
    EXPECT_EQ(bcp_done(db.dbc()), 3);
    auto r = s_engine->snapshot();
    for (auto &c : r.calls) printf("call %s\n", c.c_str());
    for (auto &c : r.bulkColumns) printf("col %s %d %d\n", c.name.c_str(), int(c.type.type), c.type.length);
    for (auto &row : r.bulkRows) { for (auto &v : row) printf("[%d %lld %s] ", int(v.kind), (long long)v.i, v.s.c_str()); printf("\n"); }
}
} // namespace
