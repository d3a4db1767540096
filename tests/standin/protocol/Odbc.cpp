#include "Odbc.h"

#include <cstring>

namespace standin::test {

Odbc::Odbc() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
}

Odbc::~Odbc() {
    closeStatement();
    if (m_connected)
        SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

bool Odbc::check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h) {
    m_diag.clear();
    if (rc == SQL_SUCCESS || rc == SQL_NO_DATA)
        return true;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLCHAR text[1024] = {};
        SQLSMALLINT len = 0;
        Diag d;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, i, state, &d.native, text, sizeof text, &len)))
            break;
        d.state = reinterpret_cast<char *>(state);
        d.text = reinterpret_cast<char *>(text);
        m_diag.push_back(d);
    }
    return SQL_SUCCEEDED(rc);
}

std::string Odbc::diagText() const {
    std::string s;
    for (const Diag &d : m_diag)
        s += d.state + " (" + std::to_string(d.native) + ") " + d.text + "\n";
    return s;
}

bool Odbc::connect(const std::string &cs) {
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, out, sizeof out,
                                    &outLen, SQL_DRIVER_NOPROMPT);
    m_connected = check(rc, SQL_HANDLE_DBC, m_dbc);
    return m_connected;
}

SQLHSTMT Odbc::stmt() {
    if (!m_stmt)
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt);
    return m_stmt;
}

void Odbc::closeStatement() {
    if (m_stmt)
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    m_stmt = SQL_NULL_HSTMT;
}

bool Odbc::exec(const std::string &sql) {
    closeStatement();
    SQLRETURN rc = SQLExecDirect(stmt(), (SQLCHAR *)sql.c_str(), SQL_NTS);
    return check(rc, SQL_HANDLE_STMT, m_stmt);
}

Rows Odbc::fetch(std::vector<ColumnDesc> *desc, SQLSMALLINT cType) {
    Rows rows;
    SQLSMALLINT n = 0;
    SQLNumResultCols(m_stmt, &n);
    if (desc) {
        desc->clear();
        for (SQLSMALLINT c = 1; c <= n; ++c) {
            SQLCHAR name[256] = {};
            ColumnDesc d;
            SQLSMALLINT nameLen = 0, nullable = 0;
            SQLDescribeCol(m_stmt, c, name, sizeof name, &nameLen, &d.type, &d.size, &d.digits,
                           &nullable);
            d.name = reinterpret_cast<char *>(name);
            desc->push_back(d);
        }
    }
    for (;;) {
        SQLRETURN rc = SQLFetch(m_stmt);
        if (rc == SQL_NO_DATA || !check(rc, SQL_HANDLE_STMT, m_stmt))
            break;
        std::vector<Cell> row;
        for (SQLSMALLINT c = 1; c <= n; ++c) {
            std::string value;
            bool isNull = false;
            char buf[4096];
            for (;;) {
                SQLLEN ind = 0;
                rc = SQLGetData(m_stmt, c, cType, buf, sizeof buf, &ind);
                if (rc == SQL_NO_DATA)
                    break;
                if (!SQL_SUCCEEDED(rc)) {
                    check(rc, SQL_HANDLE_STMT, m_stmt);
                    break;
                }
                if (ind == SQL_NULL_DATA) {
                    isNull = true;
                    break;
                }
                size_t room = cType == SQL_C_BINARY ? sizeof buf : sizeof buf - 1;
                size_t got = (ind == SQL_NO_TOTAL || size_t(ind) > room) ? room : size_t(ind);
                // A truncated character chunk may end before the buffer does (hex pairs).
                if (cType == SQL_C_CHAR)
                    got = strnlen(buf, got);
                value.append(buf, got);
                // Some drivers keep reporting truncation without progress; stop at the total.
                if (rc == SQL_SUCCESS || (ind != SQL_NO_TOTAL && size_t(ind) <= room))
                    break;
            }
            row.push_back(isNull ? Cell{} : Cell{value});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool Odbc::moreResults() {
    SQLRETURN rc = SQLMoreResults(m_stmt);
    return rc != SQL_NO_DATA && check(rc, SQL_HANDLE_STMT, m_stmt);
}

SQLLEN Odbc::rowCount() {
    SQLLEN n = -1;
    SQLRowCount(m_stmt, &n);
    return n;
}

} // namespace standin::test
