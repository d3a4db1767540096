// Runs the T-SQL case table through the FreeTDS ODBC driver. Each case gets a database of its
// own and a fresh connection, so it also runs against a real SQL Server.
#include "CaseFile.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>

namespace standin::test {
namespace {

// What one batch produced: the first real error's number and its "SQLSTATE text" message, whether
// any result set came back, and the rows of the last one, in the same '|'-joined form as
// CaseStep::rows.
struct Outcome {
    int firstError = 0;
    std::string firstErrorText;
    bool haveResult = false;
    std::vector<std::string> rows;
};

// Owns one ODBC environment and one connection; connect must come before run. The destructor calls
// close, so a test that stops on a failed ASSERT still disconnects.
class Odbc {
public:
    ~Odbc() { close(); }

    // Returns an empty string on success, otherwise the first error text from the connection's
    // diagnostics. ODBC requires the version attribute to be set on the environment before a
    // connection handle is allocated from it.
    std::string connect(const std::string &connStr) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        SQLRETURN rc = SQLDriverConnect(
            m_dbc, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(connStr.c_str())),
            SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc))
            return diag(SQL_HANDLE_DBC, m_dbc).firstErrorText;
        return "";
    }

    // Disconnects before freeing the connection, and frees the connection before the environment.
    // Nulling each handle makes a second call, as from the destructor, do nothing.
    void close() {
        if (m_dbc) {
            SQLDisconnect(m_dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
            m_dbc = nullptr;
        }
        if (m_env) {
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
            m_env = nullptr;
        }
    }

    // Executes the whole batch, then steps through every result with SQLMoreResults. The first
    // error over all results is kept, but rows are cleared for each new result set, so only the
    // last result set with columns survives, which is what a case's rows are compared against.
    Outcome run(const std::string &sql) {
        Outcome out;
        SQLHSTMT st = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &st);
        SQLRETURN rc = SQLExecDirect(
            st, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS);
        for (;;) {
            // Diagnostics are also read on SQL_SUCCESS_WITH_INFO; diag skips 01xxx states, so only
            // real errors among them are recorded.
            if (rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO) {
                Outcome d = diag(SQL_HANDLE_STMT, st);
                if (!out.firstError && d.firstError) {
                    out.firstError = d.firstError;
                    out.firstErrorText = d.firstErrorText;
                }
            }
            // SQL_NO_DATA means no more results; SQL_INVALID_HANDLE also ends the loop, since
            // further calls on that handle cannot advance.
            if (rc == SQL_NO_DATA || rc == SQL_INVALID_HANDLE)
                break;
            SQLSMALLINT cols = 0;
            SQLNumResultCols(st, &cols);
            // A statement without result columns, such as an INSERT or DDL, does not count as a
            // result set and leaves earlier rows in place.
            if (cols > 0) {
                out.haveResult = true;
                out.rows.clear();
                fetchAll(st, cols, out.rows);
            }
            rc = SQLMoreResults(st);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return out;
    }

private:
    SQLHENV m_env = nullptr;
    SQLHDBC m_dbc = nullptr;

    // Walks diagnostic records 1, 2, … until SQLGetDiagRec stops succeeding. The first record
    // whose state does not start with "01" sets firstError to its native number, or to -1 when the
    // native number is 0, so an error without a number still reads as non-zero.
    static Outcome diag(SQLSMALLINT type, SQLHANDLE h) {
        Outcome o;
        for (SQLSMALLINT i = 1;; ++i) {
            SQLCHAR state[6], text[2048];
            SQLINTEGER native = 0;
            SQLSMALLINT len = 0;
            if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, i, state, &native, text, sizeof text, &len)))
                break;
            std::string s(reinterpret_cast<char *>(state));
            // 01xxx states are informational messages (PRINT, 3621, 5701).
            if (s.rfind("01", 0) == 0)
                continue;
            if (!o.firstError) {
                o.firstError = native ? native : -1;
                o.firstErrorText = s + " " + reinterpret_cast<char *>(text);
            }
        }
        return o;
    }

    // Describes every column first to learn its SQL type, then fetches each value as character
    // data into a 64 KiB buffer. Values are joined by '|' with NULL written as "NULL", matching
    // the case file format.
    static void fetchAll(SQLHSTMT st, SQLSMALLINT cols, std::vector<std::string> &rows) {
        std::vector<SQLSMALLINT> types(static_cast<size_t>(cols));
        for (SQLSMALLINT c = 1; c <= cols; ++c) {
            SQLCHAR name[256];
            SQLSMALLINT nameLen, dataType, digits, nullable;
            SQLULEN size;
            SQLDescribeCol(st, c, name, sizeof name, &nameLen, &dataType, &size, &digits,
                           &nullable);
            types[static_cast<size_t>(c - 1)] = dataType;
        }
        while (SQL_SUCCEEDED(SQLFetch(st))) {
            std::string row;
            for (SQLSMALLINT c = 1; c <= cols; ++c) {
                std::string v;
                std::vector<char> buf(65536);
                SQLLEN ind = 0;
                SQLRETURN rc = SQLGetData(st, c, SQL_C_CHAR, buf.data(),
                                          static_cast<SQLLEN>(buf.size()), &ind);
                if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) {
                    v = "NULL";
                } else {
                    v = buf.data();
                    SQLSMALLINT t = types[static_cast<size_t>(c - 1)];
                    // Binary and GUID text is upper-cased whatever case the driver uses, so it
                    // matches the engine runner's uppercase hex; for example "0a1b" becomes
                    // "0A1B".
                    if (t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY ||
                        t == SQL_GUID)
                        std::transform(v.begin(), v.end(), v.begin(),
                                       [](unsigned char ch) { return std::toupper(ch); });
                }
                row += (c > 1 ? "|" : "") + v;
            }
            rows.push_back(row);
        }
    }
};

// Replaces the value of DATABASE= in the configured connection string and keeps everything from
// the next ';' on. For example, "SERVER=h;DATABASE=master;UID=sa" with "db1" gives
// "SERVER=h;DATABASE=db1;UID=sa". An empty name keeps the configured database.
std::string connectionString(const std::string &database) {
    std::string s = velmora::test::odbcConnectionString().toStdString();
    if (database.empty())
        return s;
    size_t p = s.find("DATABASE=");
    size_t e = s.find(';', p);
    return s.substr(0, p) + "DATABASE=" + database + s.substr(e);
}

} // namespace

// gtest calls this to print a Case parameter in test output as "file: name".
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.file << ": " << c.name;
}

namespace {

class OdbcCases : public ::testing::TestWithParam<Case> {};

// Each case gets a database of its own, named from the run's random seed plus the case name's hash
// mod 100000. Any database with that name is dropped before it is created, and the steps run on a
// second connection to it.
TEST_P(OdbcCases, Run) {
    const Case &c = GetParam();
    ASSERT_TRUE(velmora::test::mssql().valid()) << "no SQL Server address for the tests";
    std::string db = "velmora_case_" +
                     std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                     std::to_string(std::hash<std::string>{}(c.name) % 100000);
    Odbc admin;
    ASSERT_EQ(admin.connect(connectionString("")), "");
    Outcome created = admin.run("IF DB_ID('" + db + "') IS NOT NULL DROP DATABASE [" + db +
                                "]\nCREATE DATABASE [" + db + "]");
    ASSERT_EQ(created.firstError, 0) << created.firstErrorText;
    {
        Odbc conn;
        ASSERT_EQ(conn.connect(connectionString(db)), "");
        for (const auto &step : c.steps) {
            Outcome o = conn.run(step.sql);
            std::string where = c.file + ":" + std::to_string(step.line) + " " + step.sql;
            EXPECT_EQ(o.firstError, step.expectError) << where << "\n" << o.firstErrorText;
            // Rows are compared only when the step has a "rows" section; the error number is
            // compared for every step.
            if (step.expectRows) {
                EXPECT_TRUE(o.haveResult) << where;
                EXPECT_EQ(o.rows, step.rows) << where;
            }
        }
    }
    // This is reached only when no ASSERT failed earlier; a database left behind is cleared by the
    // IF DB_ID drop when the same seed and case run again.
    admin.run("DROP DATABASE [" + db + "]");
}

// gtest parameter names allow only letters, digits and '_'. The index suffix keeps cases with the
// same name apart, so "null compare" at index 3 becomes "null_compare_3".
std::string caseName(const ::testing::TestParamInfo<Case> &info) {
    std::string n;
    for (char ch : info.param.name)
        n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n + "_" + std::to_string(info.index);
}

// The cases are read from STANDIN_CASES_DIR during static initialization, before any test runs.
INSTANTIATE_TEST_SUITE_P(Cases, OdbcCases, ::testing::ValuesIn(loadCases(STANDIN_CASES_DIR)),
                         caseName);

} // namespace
} // namespace standin::test
