// Throughput of the SQL Server stand-in over loopback through the FreeTDS ODBC driver: bulk load
// of narrow rows (bcp interface) and prepared single-row inserts. Prints rows per second.
//
//   standin_bench --port N --user U --password P [--database D] [--rows N] [--inserts N]
//
// Point it at a running mssql-standin (or a real SQL Server). It creates and drops the table
// bench_narrow in the given database.
#define TDSODBC_BCP
#include <cstddef>
#include <sql.h>
#include <sqlext.h>

#include <odbcss.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// port and user have no default and are required by main; database falls back to "master".
struct Options {
    std::string port, user, password, database = "master";
    long rows = 1000000;
    long inserts = 50000;
};

// Prints the first diagnostic record of the handle and ends the process with status 1. The state
// buffer holds the 5-character SQLSTATE plus its terminator.
[[noreturn]] void fail(const char *what, SQLSMALLINT type, SQLHANDLE h) {
    SQLCHAR state[6] = {}, text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len);
    std::fprintf(stderr, "standin_bench: %s failed: %s (%d) %s\n", what, state, int(native), text);
    std::exit(1);
}

void check(SQLRETURN rc, const char *what, SQLSMALLINT type, SQLHANDLE h) {
    if (!SQL_SUCCEEDED(rc))
        fail(what, type, h);
}

// The bcp attribute is set before SQLDriverConnect because it has to be in place when the
// connection opens. The password is wrapped in braces so a ';' inside it does not end the
// attribute.
SQLHDBC connect(SQLHENV env, const Options &o, bool bcp) {
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (bcp)
        SQLSetConnectAttr(dbc, SQL_COPT_SS_BCP, (SQLPOINTER)SQL_BCP_ON, SQL_IS_INTEGER);
    std::string cs =
        "DRIVER=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;SERVER=127.0.0.1;PORT=" + o.port +
        ";UID=" + o.user + ";PWD={" + o.password + "};DATABASE=" + o.database +
        ";TDS_Version=7.4;ClientCharset=UTF-8";
    check(SQLDriverConnect(dbc, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
          "connect", SQL_HANDLE_DBC, dbc);
    return dbc;
}

// SQL_NO_DATA from SQLExecDirect is accepted, as for a conditional drop that does nothing.
// Remaining result sets are drained before the statement handle is freed.
void exec(SQLHDBC dbc, const char *sql) {
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    SQLRETURN rc = SQLExecDirect(st, (SQLCHAR *)sql, SQL_NTS);
    if (rc != SQL_NO_DATA)
        check(rc, sql, SQL_HANDLE_STMT, st);
    while (SQLMoreResults(st) == SQL_SUCCESS) {
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The three columns are bound to the addresses of id, name and amount, so each bcp_sendrow reads
// their current contents. The name binding uses a 1-byte empty terminator, which marks the text as
// NUL-terminated.
void bulkLoad(SQLHENV env, const Options &o) {
    SQLHDBC dbc = connect(env, o, true);
    if (bcp_initA(dbc, "bench_narrow", nullptr, nullptr, BCP_DIRECTION_IN) != 1)
        fail("bcp_init", SQL_HANDLE_DBC, dbc);
    int id = 0;
    char name[32];
    double amount = 0;
    bcp_bind(dbc, (const unsigned char *)&id, 0, 4, nullptr, 0, BCP_TYPE_SQLINT4, 1);
    bcp_bind(dbc, (const unsigned char *)name, 0, SQL_VARLEN_DATA, (const unsigned char *)"", 1,
             BCP_TYPE_SQLCHAR, 2);
    bcp_bind(dbc, (const unsigned char *)&amount, 0, 8, nullptr, 0, BCP_TYPE_SQLFLT8, 3);
    auto start = std::chrono::steady_clock::now();
    for (id = 1; id <= o.rows; ++id) {
        std::snprintf(name, sizeof name, "row %d", id);
        amount = id * 0.25;
        if (bcp_sendrow(dbc) != 1)
            fail("bcp_sendrow", SQL_HANDLE_DBC, dbc);
        // Every 100000 rows the rows sent so far are committed as a batch; with the default
        // 1000000 rows that happens ten times before bcp_done.
        if (id % 100000 == 0 && bcp_batch(dbc) < 0)
            fail("bcp_batch", SQL_HANDLE_DBC, dbc);
    }
    int done = bcp_done(dbc);
    // The time is taken after bcp_done, so the final batch counts toward the rate.
    double s = seconds(start);
    if (done < 0)
        fail("bcp_done", SQL_HANDLE_DBC, dbc);
    std::printf("bulk load:        %9ld rows in %6.2f s = %9.0f rows/s\n", o.rows, s,
                double(o.rows) / s);
    std::fflush(stdout);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

// The parameters are bound once to locals that the loop overwrites before each SQLExecute. Lengths
// come from the indicators: zero for the fixed-size values and SQL_NTS for the NUL-terminated
// name.
void preparedInserts(SQLHENV env, const Options &o) {
    SQLHDBC dbc = connect(env, o, false);
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    SQLINTEGER id = 0;
    char name[32];
    double amount = 0;
    SQLLEN zero = 0, nts = SQL_NTS;
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &zero);
    SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WVARCHAR, 20, 0, name, 0, &nts);
    SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &amount, 0, &zero);
    check(SQLPrepare(st, (SQLCHAR *)"insert into bench_narrow (id, name, amount) values (?, ?, ?)",
                     SQL_NTS),
          "prepare", SQL_HANDLE_STMT, st);
    auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < o.inserts; ++k) {
        // Ids continue after the bulk-loaded ones: with 1000000 rows, the first insert uses
        // 1000001.
        id = SQLINTEGER(o.rows + 1 + k);
        std::snprintf(name, sizeof name, "ins %ld", k);
        amount = double(k);
        SQLRETURN rc = SQLExecute(st);
        if (rc != SQL_NO_DATA)
            check(rc, "execute", SQL_HANDLE_STMT, st);
    }
    double s = seconds(start);
    std::printf("prepared inserts: %9ld rows in %6.2f s = %9.0f rows/s\n", o.inserts, s,
                double(o.inserts) / s);
    std::fflush(stdout);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

} // namespace

int main(int argc, char **argv) {
    Options o;
    // Keys are read in pairs: unknown keys are skipped, a lone trailing key is ignored, and atol
    // turns non-numeric counts into 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--port")
            o.port = v;
        else if (k == "--user")
            o.user = v;
        else if (k == "--password")
            o.password = v;
        else if (k == "--database")
            o.database = v;
        else if (k == "--rows")
            o.rows = std::atol(v.c_str());
        else if (k == "--inserts")
            o.inserts = std::atol(v.c_str());
    }
    // Exit status 2 marks a usage error, separate from the status 1 that fail uses.
    if (o.port.empty() || o.user.empty()) {
        std::fprintf(stderr, "usage: standin_bench --port N --user U --password P [--database D] "
                             "[--rows N] [--inserts N]\n");
        return 2;
    }
    SQLHENV env;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC 3 version has to be set on the environment before any connection handle is
    // allocated from it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    // The admin connection stays open across both runs: it creates the table before the loaders
    // connect and drops it after they disconnect.
    SQLHDBC admin = connect(env, o, false);
    exec(admin, "if object_id('bench_narrow') is not null drop table bench_narrow");
    exec(admin, "create table bench_narrow (id int not null, name nvarchar(20), "
                "amount decimal(12,2))");
    bulkLoad(env, o);
    preparedInserts(env, o);
    exec(admin, "drop table bench_narrow");
    SQLDisconnect(admin);
    SQLFreeHandle(SQL_HANDLE_DBC, admin);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
