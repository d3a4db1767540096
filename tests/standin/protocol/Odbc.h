// A thin ODBC client for the protocol tests: owned handles, diagnostics as text, results as
// strings (NULL as std::nullopt).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <vector>

namespace standin::test {

struct Diag {
    std::string state;
    SQLINTEGER native = 0;
    std::string text;
};

struct ColumnDesc {
    std::string name;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
};

using Cell = std::optional<std::string>;
using Rows = std::vector<std::vector<Cell>>;

class Odbc {
public:
    Odbc();
    ~Odbc();
    Odbc(const Odbc &) = delete;
    Odbc &operator=(const Odbc &) = delete;

    bool connect(const std::string &connectionString);
    // Runs sql on a fresh statement; false on error (see lastDiag()).
    bool exec(const std::string &sql);
    // Fetches the current result set of the current statement.
    Rows fetch(std::vector<ColumnDesc> *desc = nullptr, SQLSMALLINT cType = SQL_C_CHAR);
    bool moreResults();
    SQLLEN rowCount();

    SQLHDBC dbc() const { return m_dbc; }
    SQLHSTMT stmt();
    void closeStatement();
    const std::vector<Diag> &lastDiag() const { return m_diag; }
    std::string diagText() const;
    // Records the diagnostics of a handle and returns ok.
    bool check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h);

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    bool m_connected = false;
    std::vector<Diag> m_diag;
};

} // namespace standin::test
