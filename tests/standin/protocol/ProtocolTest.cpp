// The TDS layer served over a scripted engine and driven by real clients: the FreeTDS ODBC
// driver (including its bcp interface), freebcp, tsql and pymssql.
#define TDSODBC_BCP
#include "Odbc.h"
#include "ScriptedEngine.h"
#include "tds/Server.h"
#include "tds/Text.h"

#include <odbcss.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

using namespace standin;
using namespace standin::test;

namespace {

constexpr const char *Driver = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";
constexpr const char *Password = "S3cret!pw";

// Runs a command through the shell and returns its stdout.
std::string run(const std::string &cmd) {
    std::string out;
    FILE *p = ::popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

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
                               const std::string &password = Password) {
        return std::string("DRIVER=") + Driver +
               ";SERVER=127.0.0.1;PORT=" + std::to_string(s_port) + ";UID=tester;PWD=" + password +
               ";DATABASE=velmora;TDS_Version=" + version + ";ClientCharset=UTF-8";
    }

    static inline ScriptedEngine *s_engine = nullptr;
    static inline tds::Server *s_server = nullptr;
    static inline uint16_t s_port = 0;
    static inline std::thread s_thread;
};

// Result metadata and values of every type, as the driver sees them per TDS version.
struct TypeExpectation {
    const char *column;
    SQLSMALLINT type73; // TDS 7.3 and 7.4
    SQLSMALLINT type72; // 7.2: date/time types other than datetime arrive as nvarchar
    SQLSMALLINT type71; // 7.1: also MAX types arrive as text/ntext/image, xml as ntext
    const char *text;   // SQLGetData as SQL_C_CHAR; nullptr: checked separately
};

const TypeExpectation TypeTable[] = {
    {"c_int", SQL_INTEGER, SQL_INTEGER, SQL_INTEGER, "-2147483648"},
    {"c_bigint", SQL_BIGINT, SQL_BIGINT, SQL_BIGINT, "-9000000000"},
    {"c_smallint", SQL_SMALLINT, SQL_SMALLINT, SQL_SMALLINT, "-3"},
    {"c_tinyint", SQL_TINYINT, SQL_TINYINT, SQL_TINYINT, "255"},
    {"c_bit", SQL_BIT, SQL_BIT, SQL_BIT, "1"},
    {"c_decimal", SQL_NUMERIC, SQL_NUMERIC, SQL_NUMERIC, "-12345.67"},
    {"c_numeric", SQL_NUMERIC, SQL_NUMERIC, SQL_NUMERIC, "12345678901234567892345678901234.5678"},
    {"c_money", SQL_DECIMAL, SQL_DECIMAL, SQL_DECIMAL, "-922337203685477.5807"},
    {"c_smallmoney", SQL_DECIMAL, SQL_DECIMAL, SQL_DECIMAL, "-1.5000"},
    {"c_float", SQL_DOUBLE, SQL_DOUBLE, SQL_DOUBLE, "1.5"},
    {"c_real", SQL_REAL, SQL_REAL, SQL_REAL, "0.25"},
    {"c_char", SQL_CHAR, SQL_CHAR, SQL_CHAR, "ab\xC3\xA9  "},
    {"c_varchar", SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR,
     "Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC"},
    {"c_varcharmax", SQL_VARCHAR, SQL_VARCHAR, SQL_LONGVARCHAR, nullptr},
    {"c_nchar", SQL_WCHAR, SQL_WCHAR, SQL_WCHAR, "\xE6\x97\xA5  "},
    {"c_nvarchar", SQL_WVARCHAR, SQL_WVARCHAR, SQL_WVARCHAR, "\xE6\x97\xA5\xE6\x9C\xAC"},
    {"c_nvarcharmax", SQL_WVARCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR, nullptr},
    {"c_text", SQL_LONGVARCHAR, SQL_LONGVARCHAR, SQL_LONGVARCHAR, "text \xC3\xA9"},
    {"c_ntext", SQL_WLONGVARCHAR, SQL_WLONGVARCHAR, SQL_WLONGVARCHAR, "ntext \xCE\xA9"},
    {"c_binary", SQL_BINARY, SQL_BINARY, SQL_BINARY, "deadbeef"},
    {"c_varbinary", SQL_VARBINARY, SQL_VARBINARY, SQL_VARBINARY, "000102"},
    {"c_varbinarymax", SQL_VARBINARY, SQL_VARBINARY, SQL_LONGVARBINARY, nullptr},
    {"c_image", SQL_LONGVARBINARY, SQL_LONGVARBINARY, SQL_LONGVARBINARY, "0102"},
    {"c_date", SQL_TYPE_DATE, SQL_WVARCHAR, SQL_WVARCHAR, "2024-02-29"},
    {"c_time", SQL_SS_TIME2, SQL_WVARCHAR, SQL_WVARCHAR, "13:45:10.1234567"},
    {"c_datetime", SQL_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
     "2024-02-29 13:45:10.123"},
    {"c_datetime2", SQL_TYPE_TIMESTAMP, SQL_WVARCHAR, SQL_WVARCHAR, "2024-02-29 13:45:10.1234567"},
    {"c_datetime2_3", SQL_TYPE_TIMESTAMP, SQL_WVARCHAR, SQL_WVARCHAR, "2024-02-29 13:45:10.123"},
    {"c_smalldatetime", SQL_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
     "2024-02-29 13:45:00"},
    {"c_datetimeoffset", SQL_SS_TIMESTAMPOFFSET, SQL_WVARCHAR, SQL_WVARCHAR,
     "2024-02-29 15:45:10.1234567 +02:00"},
    {"c_guid", SQL_GUID, SQL_GUID, SQL_GUID, "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
    {"c_xml", SQL_SS_XML, SQL_SS_XML, SQL_WLONGVARCHAR, "<a>\xC3\xBC</a>"},
    {"c_variant", SQL_SS_VARIANT, SQL_SS_VARIANT, SQL_SS_VARIANT, "7"},
    {"c_timestamp", SQL_BINARY, SQL_BINARY, SQL_BINARY, "0000000000000001"},
    {"c_null", SQL_INTEGER, SQL_INTEGER, SQL_INTEGER, nullptr},
};

class TypesByVersion : public ProtocolTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(TypesByVersion, EveryTypeDescribesAndReadsBack) {
    const std::string version = GetParam();

    Odbc db;
    ASSERT_TRUE(db.connect(connStr(version))) << db.diagText();
    ASSERT_TRUE(db.exec("types")) << db.diagText();
    std::vector<ColumnDesc> desc;
    Rows rows = db.fetch(&desc);
    ASSERT_EQ(desc.size(), std::size(TypeTable));
    ASSERT_EQ(rows.size(), 2u);
    for (size_t k = 0; k < desc.size(); ++k) {
        const TypeExpectation &e = TypeTable[k];
        SCOPED_TRACE(e.column);
        EXPECT_EQ(desc[k].name, e.column);
        EXPECT_EQ(desc[k].type, version >= "7.3"   ? e.type73
                                : version == "7.2" ? e.type72
                                                   : e.type71);
        if (e.text) {
            EXPECT_EQ(rows[0][k].value_or("NULL"), e.text);
        }
        EXPECT_FALSE(rows[1][k].has_value()) << "second row is all NULL";
    }
    // MAX values larger than one packet and than the driver's fetch buffer.
    EXPECT_EQ(rows[0][13], std::string(10000, 'x'));
    EXPECT_EQ(rows[0][16], std::string(9000, 'y'));
    std::string hex;
    for (int k = 0; k < 9000; ++k)
        hex += "5a";
    EXPECT_EQ(rows[0][21], hex);
    EXPECT_FALSE(rows[0][34].has_value());
    EXPECT_EQ(db.rowCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Tds, TypesByVersion, ::testing::Values("7.1", "7.2", "7.3", "7.4"));

TEST_F(ProtocolTest, LoginFailures) {
    struct Case {
        const char *name;
        std::string connStr;
        std::vector<SQLINTEGER> errors;
    };
    std::string missingDb = connStr();
    missingDb.replace(missingDb.find("DATABASE=velmora"), 16, "DATABASE=missing");
    const Case cases[] = {
        {"wrong password", connStr("7.4", "wrong"), {18456}},
        {"database that cannot be opened", missingDb, {4060, 18456}},
        // The driver adds its own record (native 0) and orders records by severity.
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Odbc db;
        EXPECT_FALSE(db.connect(k.connStr));
        std::vector<SQLINTEGER> natives;
        for (const Diag &d : db.lastDiag())
            if (d.native != 0)
                natives.push_back(d.native);
        std::sort(natives.begin(), natives.end());
        EXPECT_EQ(natives, k.errors) << db.diagText();
        EXPECT_NE(db.diagText().find("Login failed for user 'tester'."), std::string::npos);
    }
    // No session was opened for a failed login.
    for (const std::string &c : s_engine->snapshot().calls)
        EXPECT_NE(c.rfind("connect:", 0), 0u);
}

TEST_F(ProtocolTest, DatabaseFromLoginThenUse) {
    Odbc db;
    ASSERT_TRUE(db.connect(connStr())) << db.diagText();
    auto catalog = [&db] {
        char buf[256] = {};
        SQLINTEGER len = 0;
        SQLGetConnectAttr(db.dbc(), SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf, &len);
        return std::string(buf);
    };
    EXPECT_EQ(catalog(), "velmora");
    ASSERT_TRUE(db.exec("use other")) << db.diagText();
    EXPECT_EQ(catalog(), "other");
    EXPECT_EQ(s_engine->snapshot().calls.front(), "connect:velmora");
}

TEST_F(ProtocolTest, ErrorsAndMultipleResults) {
    Odbc db;
    ASSERT_TRUE(db.connect(connStr())) << db.diagText();
    EXPECT_FALSE(db.exec("error"));
    ASSERT_EQ(db.lastDiag().size(), 1u);
    EXPECT_EQ(db.lastDiag()[0].native, 245);
    EXPECT_NE(db.lastDiag()[0].text.find("Conversion failed when converting the varchar value "
                                         "'abc' to data type int."),
              std::string::npos);

    ASSERT_TRUE(db.exec("two")) << db.diagText();
    EXPECT_EQ(db.fetch(), (Rows{{Cell("1")}}));
    ASSERT_TRUE(db.moreResults());
    EXPECT_EQ(db.fetch(), (Rows{{Cell("x")}, {Cell("y")}}));
    EXPECT_FALSE(db.moreResults());
}

TEST_F(ProtocolTest, LargeRequestsAndResultsSpanPackets) {
    Odbc db;
    ASSERT_TRUE(db.connect(connStr())) << db.diagText();
    std::string longSql = "-- " + std::string(20000, 'q') + " \xC3\xA9";
    ASSERT_TRUE(db.exec(longSql)) << db.diagText();
    EXPECT_EQ(s_engine->snapshot().calls.back(), "batch:" + longSql);

    ASSERT_TRUE(db.exec("rows 100000")) << db.diagText();
    Rows rows = db.fetch();
    ASSERT_EQ(rows.size(), 100000u);
    EXPECT_EQ(rows.back()[0], "99999");
}

// Parameters as the driver sends them for a prepared statement, checked on both sides: what
// the engine decoded and what comes back when it echoes them as a row.
TEST_F(ProtocolTest, PreparedParametersRoundTrip) {
    Odbc db;
    ASSERT_TRUE(db.connect(connStr())) << db.diagText();
    SQLHSTMT st = db.stmt();

    SQLINTEGER i32 = -7;
    SQLBIGINT i64 = 1LL << 40;
    double f = 2.5;
    char dec[] = "-123.45";
    unsigned char bit = 1;
    char wtext[] = "\xE6\x97\xA5 \xE2\x82\xAC";
    // The driver converts varchar parameters to the server's code page (CP1252) itself.
    char vtext[] = "caf\xC3\xA9 \xE2\x82\xAC";
    std::string longText(5000, 'L');
    std::string blob(10000, '\x7F');
    SQL_TIMESTAMP_STRUCT ts{2023, 12, 31, 23, 59, 58, 997000000};
    SQL_DATE_STRUCT date{1999, 1, 2};
    SQLINTEGER nullInt = 0;
    SQLLEN nts = SQL_NTS, nullInd = SQL_NULL_DATA, zero = 0;
    SQLLEN longLen = SQLLEN(longText.size()), blobLen = SQLLEN(blob.size());

    int n = 0;
    auto bind = [&](SQLSMALLINT c, SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits,
                    void *data, SQLLEN *ind) {
        ASSERT_TRUE(db.check(SQLBindParameter(st, SQLUSMALLINT(++n), SQL_PARAM_INPUT, c, sqlType,
                                              size, digits, data, 0, ind),
                             SQL_HANDLE_STMT, st))
            << db.diagText();
    };
    bind(SQL_C_SLONG, SQL_INTEGER, 0, 0, &i32, &zero);
    bind(SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &i64, &zero);
    bind(SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &f, &zero);
    bind(SQL_C_CHAR, SQL_DECIMAL, 10, 2, dec, &nts);
    bind(SQL_C_BIT, SQL_BIT, 0, 0, &bit, &zero);
    bind(SQL_C_CHAR, SQL_WVARCHAR, 50, 0, wtext, &nts);
    bind(SQL_C_CHAR, SQL_VARCHAR, 50, 0, vtext, &nts);
    bind(SQL_C_CHAR, SQL_WLONGVARCHAR, longText.size(), 0, longText.data(), &longLen);
    bind(SQL_C_BINARY, SQL_LONGVARBINARY, blob.size(), 0, blob.data(), &blobLen);
    bind(SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &ts, &zero);
    bind(SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &date, &zero);
    bind(SQL_C_SLONG, SQL_INTEGER, 0, 0, &nullInt, &nullInd);
    bind(SQL_C_CHAR, SQL_WVARCHAR, 20, 0, wtext, &nullInd);

    std::string sql = "select ?";
    for (int k = 1; k < n; ++k)
        sql += ", ?";
    ASSERT_TRUE(db.check(SQLPrepare(st, (SQLCHAR *)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, st));
    for (int run = 0; run < 2; ++run) {
        i32 = -7 - run;
        ASSERT_TRUE(db.check(SQLExecute(st), SQL_HANDLE_STMT, st)) << db.diagText();
        Rows rows = db.fetch();
        ASSERT_EQ(rows.size(), 1u);
        // Long values are compared apart to keep failure output readable.
        ASSERT_EQ(rows[0].size(), 13u);
        EXPECT_TRUE(rows[0][7] == longText) << "nvarchar(max) parameter";
        std::string hex;
        for (size_t k = 0; k < blob.size(); ++k)
            hex += "7f";
        EXPECT_TRUE(rows[0][8] == hex) << "varbinary(max) parameter";
        rows[0][7] = rows[0][8] = "long";
        const std::vector<Cell> expected = {
            std::to_string(-7 - run),
            "1099511627776",
            "2.5",
            "-123.45",
            "1",
            wtext,
            vtext,
            "long",
            "long",
            "2023-12-31 23:59:58.9970000", // the driver sends timestamps as datetime2
            "1999-01-02",
            std::nullopt,
            std::nullopt,
        };
        EXPECT_EQ(rows[0], expected);
        SQLFreeStmt(st, SQL_CLOSE);
    }
    Recorded rec = s_engine->snapshot();
    const std::vector<RpcParam> &p = rec.lastParams;
    // The echo row began at the first value; sp_execute's first parameter is the handle.
    ASSERT_GE(p.size(), 14u);
    EXPECT_EQ(rec.calls[1], "rpc:sp_prepexec");
    EXPECT_EQ(rec.calls[2], "rpc:sp_execute");
    EXPECT_EQ(p[0].value.i, 7) << "the handle sp_prepexec returned";
    EXPECT_EQ(p[1].type.type, SqlType::Int);
    EXPECT_EQ(p[2].type.type, SqlType::BigInt);
    EXPECT_EQ(p[3].type.type, SqlType::Float);
    EXPECT_EQ(p[4].type.type, SqlType::Decimal);
    EXPECT_EQ(p[4].value.dec.unscaled, -12345);
    EXPECT_EQ(p[4].value.dec.scale, 2);
    EXPECT_EQ(p[5].type.type, SqlType::Bit);
    EXPECT_EQ(p[6].type.type, SqlType::NVarChar);
    EXPECT_EQ(p[8].type.length, -1) << "long text travels as nvarchar(max)";
    EXPECT_EQ(p[9].type.type, SqlType::VarBinary);
    EXPECT_EQ(p[9].type.length, -1);
    EXPECT_EQ(p[12].value.kind, Value::Kind::Null);
    EXPECT_EQ(p[13].value.kind, Value::Kind::Null);
}

TEST_F(ProtocolTest, ProcedureCallWithOutputParameter) {
    Odbc db;
    ASSERT_TRUE(db.connect(connStr())) << db.diagText();
    SQLHSTMT st = db.stmt();
    SQLINTEGER out = 0;
    char in[] = "x\xC3\xA9";
    SQLLEN outInd = 0, inInd = SQL_NTS;
    ASSERT_TRUE(db.check(
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WVARCHAR, 10, 0, in, 0, &inInd),
        SQL_HANDLE_STMT, st));
    ASSERT_TRUE(db.check(SQLBindParameter(st, 2, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER,
                                          0, 0, &out, 0, &outInd),
                         SQL_HANDLE_STMT, st));
    ASSERT_TRUE(db.check(SQLExecDirect(st, (SQLCHAR *)"{call velmora_out(?, ?)}", SQL_NTS),
                         SQL_HANDLE_STMT, st))
        << db.diagText();
    while (SQLMoreResults(st) == SQL_SUCCESS) {
    }
    EXPECT_EQ(out, 7);
    Recorded rec = s_engine->snapshot();
    EXPECT_EQ(rec.calls.back(), "rpc:velmora_out");
    ASSERT_EQ(rec.lastParams.size(), 2u);
    EXPECT_FALSE(rec.lastParams[0].output);
    EXPECT_EQ(rec.lastParams[0].value.s, "x\xC3\xA9");
    EXPECT_TRUE(rec.lastParams[1].output);
}

// FreeTDS drives manual-commit mode with transaction manager requests.
TEST_F(ProtocolTest, AutocommitOffUsesTransactionManager) {
    Odbc db;
    ASSERT_TRUE(db.connect(connStr())) << db.diagText();
    auto attr = [&db](SQLULEN v) {
        return db.check(SQLSetConnectAttr(db.dbc(), SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)v, 0),
                        SQL_HANDLE_DBC, db.dbc());
    };
    auto endTran = [&db](SQLSMALLINT how) {
        return db.check(SQLEndTran(SQL_HANDLE_DBC, db.dbc(), how), SQL_HANDLE_DBC, db.dbc());
    };
    ASSERT_TRUE(attr(SQL_AUTOCOMMIT_OFF)) << db.diagText();
    ASSERT_TRUE(db.exec("insert a")) << db.diagText();
    ASSERT_TRUE(endTran(SQL_COMMIT)) << db.diagText();
    ASSERT_TRUE(db.exec("insert b")) << db.diagText();
    ASSERT_TRUE(endTran(SQL_ROLLBACK)) << db.diagText();
    ASSERT_TRUE(attr(SQL_AUTOCOMMIT_ON)) << db.diagText();
    // A transaction begun by a batch reaches the driver as ENVCHANGE and the connection goes on.
    ASSERT_TRUE(db.exec("begin tran")) << db.diagText();
    ASSERT_TRUE(db.exec("commit")) << db.diagText();
    ASSERT_TRUE(db.exec("two")) << db.diagText();

    std::vector<std::string> calls = s_engine->snapshot().calls;
    std::vector<std::string> tm;
    for (const std::string &c : calls)
        if (c.rfind("batch:", 0) != 0 && c.rfind("connect:", 0) != 0)
            tm.push_back(c);
    EXPECT_EQ(tm, (std::vector<std::string>{"begin", "commit+begin", "rollback+begin", "rollback",
                                            "begin", "commit"}));
}

TEST_F(ProtocolTest, CancelStopsAStreamingResult) {
    Odbc db;
    ASSERT_TRUE(db.connect(connStr())) << db.diagText();
    ASSERT_TRUE(db.exec("rows 100000000")) << db.diagText();
    SQLHSTMT st = db.stmt();
    for (int k = 0; k < 10; ++k)
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(st)));
    ASSERT_TRUE(db.check(SQLCancel(st), SQL_HANDLE_STMT, st)) << db.diagText();
    ASSERT_TRUE(db.exec("two")) << db.diagText();
    EXPECT_EQ(db.fetch(), (Rows{{Cell("1")}}));
    EXPECT_LT(s_engine->snapshot().rowsProduced, 100000000u);
}

TEST_F(ProtocolTest, BulkLoadThroughOdbcBcp) {
    Odbc db;
    SQLSetConnectAttr(db.dbc(), SQL_COPT_SS_BCP, (SQLPOINTER)SQL_BCP_ON, SQL_IS_INTEGER);
    ASSERT_TRUE(db.connect(connStr())) << db.diagText();
    ASSERT_EQ(bcp_initA(db.dbc(), "bulk_target", nullptr, nullptr, BCP_DIRECTION_IN), 1)
        << db.diagText();
    int id = 0;
    char name[64], amount[16];
    std::string note(100, 'n');
    const unsigned char bytes[] = {0x00, 0xFF, 0x10};
    auto bind = [&](const void *p, int len, const char *term, int type, int col) {
        return bcp_bind(db.dbc(), static_cast<const unsigned char *>(p), 0, len,
                        reinterpret_cast<const unsigned char *>(term), term ? 1 : 0, type, col);
    };
    ASSERT_EQ(bind(&id, 4, nullptr, BCP_TYPE_SQLINT4, 1), 1);
    ASSERT_EQ(bind(name, SQL_VARLEN_DATA, "", BCP_TYPE_SQLCHAR, 2), 1);
    ASSERT_EQ(bind(amount, SQL_VARLEN_DATA, "", BCP_TYPE_SQLCHAR, 3), 1);
    ASSERT_EQ(bind("2024-02-29 13:45:10.123", SQL_VARLEN_DATA, "", BCP_TYPE_SQLCHAR, 4), 1);
    ASSERT_EQ(bind(note.c_str(), SQL_VARLEN_DATA, "", BCP_TYPE_SQLCHAR, 5), 1);
    ASSERT_EQ(bind(bytes, 3, nullptr, BCP_TYPE_SQLVARBINARY, 6), 1);
    for (id = 1; id <= 3; ++id) {
        std::snprintf(name, sizeof name, "n\xC3\xA4me %d", id);
        std::snprintf(amount, sizeof amount, "%d.25", -id);
        ASSERT_EQ(bcp_sendrow(db.dbc()), 1) << db.diagText();
    }
    EXPECT_EQ(bcp_done(db.dbc()), 3);

    Recorded rec = s_engine->snapshot();
    ASSERT_EQ(rec.bulkColumns.size(), 6u);
    EXPECT_EQ(rec.bulkColumns[0].name, "id");
    EXPECT_EQ(rec.bulkColumns[1].type.type, SqlType::NVarChar);
    EXPECT_EQ(rec.bulkColumns[1].type.length, 50);
    EXPECT_EQ(rec.bulkColumns[2].type.precision, 10);
    EXPECT_EQ(rec.bulkColumns[4].type.length, -1);
    ASSERT_EQ(rec.bulkRows.size(), 3u);
    const std::vector<Value> &r = rec.bulkRows[2];
    EXPECT_EQ(r[0].i, 3);
    EXPECT_EQ(r[1].s, "n\xC3\xA4me 3");
    EXPECT_EQ(r[2].dec.unscaled, -325);
    EXPECT_EQ(r[3].dt.days, 738944);
    // datetime keeps 1/300 s: .123 is stored as 37/300 s.
    EXPECT_EQ(r[3].dt.ticks, (13 * 3600 + 45 * 60 + 10) * 10000000LL + 1233333);
    EXPECT_EQ(r[4].s, note);
    EXPECT_EQ(r[5].s, std::string("\x00\xFF\x10", 3));
}

TEST_F(ProtocolTest, FreebcpInAndOut) {
    std::string dir = ::testing::TempDir();
    std::string in = dir + "/standin_bcp_in.txt", out = dir + "/standin_bcp_out.txt";
    {
        std::ofstream f(in);
        f << "10\tz\xC3\xBCrich\t1.50\t2001-02-03 04:05:06\tnote\t0A0B\n"
          << "11\t\t\t\t\t\n";
    }
    std::string common = " -S 127.0.0.1:" + std::to_string(s_port) + " -U tester -P '" + Password +
                         "' -d velmora -c -O 'set textsize 100000'";
    std::string log = run("freebcp bulk_target in " + in + common + " 2>&1");
    EXPECT_NE(log.find("2 rows copied"), std::string::npos) << log;
    Recorded rec = s_engine->snapshot();
    ASSERT_EQ(rec.bulkRows.size(), 2u) << log;
    EXPECT_EQ(rec.bulkRows[0][0].i, 10);
    EXPECT_EQ(rec.bulkRows[0][1].s, "z\xC3\xBCrich");
    EXPECT_EQ(rec.bulkRows[0][2].dec.unscaled, 150);
    EXPECT_EQ(rec.bulkRows[0][5].s, "\x0A\x0B");
    for (size_t k = 1; k < 6; ++k)
        EXPECT_TRUE(rec.bulkRows[1][k].isNull()) << k;

    log = run("freebcp bulk_target out " + out + common + " 2>&1");
    EXPECT_NE(log.find("2 rows copied"), std::string::npos) << log;
    std::ifstream f(out);
    std::string line1, line2;
    std::getline(f, line1);
    std::getline(f, line2);
    EXPECT_EQ(line1.substr(0, 14), "1\t\xC3\xA9t\xC3\xA9\t-10.50");
    EXPECT_EQ(line2, "2\t\t\t\t\t");
}

TEST_F(ProtocolTest, TsqlAndPymssqlSmoke) {
    std::string out = run("printf 'types\\ngo\\nexit\\n' | tsql -H 127.0.0.1 -p " +
                          std::to_string(s_port) + " -U tester -P '" + Password + "' 2>&1");
    EXPECT_NE(out.find("Gr\xC3\xBC\xC3\x9F"
                       "e \xE2\x82\xAC"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("(2 rows affected)"), std::string::npos) << out;

    std::string script = "import pymssql\n"
                         "c = pymssql.connect(server='127.0.0.1', port=" +
                         std::to_string(s_port) + ", user='tester', password='" + Password +
                         "', database='velmora')\n"
                         "cur = c.cursor()\n"
                         "cur.execute('types')\n"
                         "row = cur.fetchone()\n"
                         "print(row[0], row[12], row[15], row[23], row[25])\n"
                         "cur.execute('error') if False else None\n"
                         "try:\n"
                         "    cur.execute('error')\n"
                         "except pymssql.DatabaseError as e:\n"
                         "    print('error', e.args[0])\n";
    out = run("/usr/bin/python3 -c \"" + script + "\" 2>&1");
    EXPECT_EQ(out, "-2147483648 Gr\xC3\xBC\xC3\x9F"
                   "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC "
                   "2024-02-29 2024-02-29 13:45:10.123000\nerror 245\n");
}

// Raw TDS over a socket, for input no well-behaved client sends.
class RawClient {
public:
    explicit RawClient(uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        m_ok = ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    bool ok() const { return m_ok; }

    void sendRaw(const std::string &bytes) {
        ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void sendPacket(uint8_t type, const std::string &payload) {
        std::string h(8, '\0');
        size_t len = payload.size() + 8;
        h[0] = char(type);
        h[1] = 1;
        h[2] = char(len >> 8);
        h[3] = char(len & 0xFF);
        sendRaw(h + payload);
    }
    // Reads until the server closes the connection; false if it is still open after 5 s.
    bool closedByServer() {
        char buf[4096];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return false;
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return true;
        }
    }
    // Sends a LOGIN7 for tester; true when the reply carries LOGINACK.
    bool login() {
        auto utf16 = [](const std::string &s) {
            std::string out;
            for (char ch : s) {
                out += ch;
                out += '\0';
            }
            return out;
        };
        std::string user = utf16("tester"), pw = utf16(Password);
        for (char &ch : pw) {
            auto b = static_cast<uint8_t>(ch);
            ch = char((((b << 4) | (b >> 4)) & 0xFF) ^ 0xA5);
        }
        std::string rec(94, '\0');
        auto put16 = [&rec](size_t off, size_t v) {
            rec[off] = char(v & 0xFF);
            rec[off + 1] = char(v >> 8);
        };
        auto put32 = [&](size_t off, uint32_t v) {
            put16(off, v & 0xFFFF);
            put16(off + 2, v >> 16);
        };
        put32(4, 0x74000004);
        put32(8, 4096);
        for (size_t off = 36; off < 90; off += 4)
            put16(off, 94);
        put16(40, 94);
        put16(42, 6);
        put16(44, 94 + user.size());
        put16(46, pw.size() / 2);
        rec += user + pw;
        put32(0, uint32_t(rec.size()));
        sendPacket(16, rec);
        char buf[4096];
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            return false;
        ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        return n > 0 &&
               std::string(buf, size_t(n)).find(utf16("Microsoft SQL Server")) != std::string::npos;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// Malformed requests drop their connection; the server and other clients go on.
TEST_F(ProtocolTest, MalformedInputClosesOnlyThatConnection) {
    const std::string allHeaders("\x16\0\0\0\x12\0\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\0\0", 22);
    struct Case {
        const char *name;
        bool login;
        std::function<void(RawClient &)> send;
    };
    const Case cases[] = {
        {"packet length below the header size", false,
         [](RawClient &c) { c.sendRaw(std::string("\x12\x01\x00\x03\0\0\0\0", 8)); }},
        {"LOGIN7 field outside the record", false,
         [](RawClient &c) {
             std::string rec(94, '\0');
             rec[0] = 94;
             rec[40] = char(0xF0);
             rec[41] = char(0xFF);
             rec[42] = 10;
             c.sendPacket(16, rec);
         }},
        {"request before login", false,
         [](RawClient &c) { c.sendPacket(1, std::string("s\0", 2)); }},
        {"unknown parameter type", true,
         [&](RawClient &c) {
             c.sendPacket(3, allHeaders + std::string("\xFF\xFF\x0A\0\0\0\0\0\x99", 9));
         }},
        {"PLP chunk longer than the message", true,
         [&](RawClient &c) {
             c.sendPacket(3, allHeaders + std::string("\xFF\xFF\x0A\0\0\0\0\0\xE7\xFF\xFF"
                                                      "\x09\x04\xD0\0\x34"
                                                      "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                                                      "\xF0\xFF\xFF\xFF",
                                                      27));
         }},
        {"ALL_HEADERS shorter than itself", true,
         [](RawClient &c) { c.sendPacket(1, std::string("\x02\0\0\0", 4)); }},
        {"bulk row before column metadata", true,
         [](RawClient &c) { c.sendPacket(7, std::string("\xD1\x01", 2)); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RawClient c(s_port);
        ASSERT_TRUE(c.ok());
        if (k.login) {
            ASSERT_TRUE(c.login());
        }
        k.send(c);
        EXPECT_TRUE(c.closedByServer());
    }
    Odbc db;
    ASSERT_TRUE(db.connect(connStr())) << db.diagText();
    EXPECT_TRUE(db.exec("two")) << db.diagText();
}

TEST(ServerStop, ClosesOpenConnectionsAndJoins) {
    ScriptedEngine engine;
    tds::Server server(engine);
    uint16_t port = server.listen(0);
    auto running = std::async(std::launch::async, [&server] { server.run(); });
    Odbc db;
    ASSERT_TRUE(db.connect(std::string("DRIVER=") + Driver +
                           ";SERVER=127.0.0.1;PORT=" + std::to_string(port) +
                           ";UID=tester;PWD=" + Password + ";TDS_Version=7.4"))
        << db.diagText();
    ASSERT_TRUE(db.exec("two"));
    server.stop();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(engine.snapshot().disconnected);
    EXPECT_FALSE(db.exec("two"));
}

} // namespace

namespace {

// UTF-16LE texts from the wire become UTF-8: ASCII runs, other characters anywhere in the text
// (a unit whose high byte is set is never ASCII), pairs and lone surrogates.
TEST(WireText, Utf16LittleEndianToUtf8) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"", ""},
        {u"insert into t values (@P1)", "insert into t values (@P1)"},
        {u"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
        {u"Gr\u00f6\u00dfe ok", "Gr\xc3\xb6\xc3\x9f"
                                "e ok"},
        {u"a\u0141b", "a\xc5\x81"
                      "b"},
        {u"x\U0001F600y", "x\xf0\x9f\x98\x80y"},
        {std::u16string(u"a") + char16_t(0xD800) + u"b", "a\xef\xbf\xbd"
                                                         "b"},
    };
    for (const auto &[wide, utf8] : cases) {
        std::string bytes;
        for (char16_t u : wide) {
            bytes.push_back(char(u & 0xFF));
            bytes.push_back(char(u >> 8));
        }
        std::string out = "prefix:";
        tds::utf16leToUtf8(bytes.data(), wide.size(), out);
        EXPECT_EQ(out, "prefix:" + utf8);
        EXPECT_EQ(tds::utf16leToUtf8(bytes), utf8);
    }
}

} // namespace
