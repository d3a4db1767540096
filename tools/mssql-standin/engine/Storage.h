// SQLite connection helpers: the case-insensitive collation, prepared statements, and the
// stored form of each SQL Server value.
#pragma once

#include "Catalog.h"

#include <sqlite3.h>

namespace standin {

struct SqliteStmt {
    sqlite3_stmt *stmt = nullptr;
    SqliteStmt() = default;
    SqliteStmt(sqlite3 *db, const std::string &sql);
    SqliteStmt(const SqliteStmt &) = delete;
    SqliteStmt &operator=(const SqliteStmt &) = delete;
    SqliteStmt(SqliteStmt &&o) noexcept : stmt(o.stmt) { o.stmt = nullptr; }
    SqliteStmt &operator=(SqliteStmt &&o) noexcept {
        std::swap(stmt, o.stmt);
        return *this;
    }
    ~SqliteStmt() { sqlite3_finalize(stmt); }
};

// Resets a statement when leaving a scope, so that no read stays open.
struct StmtReset {
    sqlite3_stmt *stmt;
    ~StmtReset() { sqlite3_reset(stmt); }
};

// Registers the "CI" collation: case-insensitive, trailing blanks ignored.
void registerCollation(sqlite3 *db);
// The SQLite column type and collation used for a column of type t.
std::string storageDecl(const TypeInfo &t);
// lasting: v stays unchanged until the statement has run, so its text is not copied.
void bindValue(sqlite3_stmt *s, int index, const Value &v, const TypeInfo &t, bool lasting = false);
Value readValue(sqlite3_stmt *s, int index, const TypeInfo &t);

} // namespace standin
