// The stand-in's own catalog of databases, schemas and tables with SQL Server column types. It
// is kept in SQLite tables (so that a data file persists it) and cached per session.
#pragma once

#include "Sql.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace standin {

struct ColumnDef {
    std::string name;
    TypeInfo type;
    bool nullable = true;
    bool identity = false;
    int64_t seed = 1;
    int64_t increment = 1;
    std::string defaultText; // as SQL Server stores it, e.g. "((0))"; empty: none
    std::shared_ptr<sql::Expr> defaultExpr;
    std::string defaultName;
    int columnId = 0;
};

struct IndexDef {
    std::string name;
    int indexId = 0;
    bool unique = false;
    bool primary = false;
    bool constraint = false;  // PRIMARY KEY or UNIQUE constraint (2627) vs unique index (2601)
    std::vector<int> columns; // positions in TableDef::columns
    std::vector<bool> desc;
    std::vector<int> included;
};

struct CheckDef {
    std::string name;
    std::string column; // empty for a table-level constraint
    std::string text;   // the condition as written
    std::shared_ptr<sql::Expr> expr;
};

// A FOREIGN KEY of a table: its columns and the referenced table's, by column id.
struct ForeignKeyDef {
    std::string name;
    std::vector<int> columnIds;
    int64_t refObjectId = 0;
    std::vector<int> refColumnIds;
    sql::RefAction onDelete = sql::RefAction::NoAction;
    sql::RefAction onUpdate = sql::RefAction::NoAction;
    bool trusted = true; // false when added WITH NOCHECK
};

struct TableDef {
    int64_t objectId = 0;
    std::string db, schema, name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;
    std::vector<CheckDef> checks;
    std::vector<ForeignKeyDef> foreignKeys;
    std::string created; // create_date text
    std::string sqliteName() const { return "t" + std::to_string(objectId); }
    int columnIndex(const std::string &n) const;
    int identityColumn() const;
    int columnById(int columnId) const; // position, -1 when gone
};

// A view: its query is run as a derived table wherever the view is named.
struct ViewDef {
    int64_t objectId = 0;
    std::string db, schema, name;
    std::string definition;               // the CREATE VIEW statement as written
    std::string query;                    // its SELECT
    std::vector<std::string> columnNames; // the view's column list; empty: the query's names
    std::string created;
    std::shared_ptr<sql::Select> select; // the query parsed
};

// A stored procedure, kept as its CREATE PROCEDURE statement and parsed from it.
struct ProcDef {
    int64_t objectId = 0;
    std::string db, schema, name;
    std::string definition;
    std::string created;
    std::shared_ptr<sql::Stmt> stmt; // the parsed CREATE PROCEDURE: parameters and body
};

// A SEQUENCE: its type and bounds; its current value is kept by the engine.
struct SequenceDef {
    int64_t objectId = 0;
    std::string db, schema, name;
    TypeInfo type;
    int64_t start = 0, increment = 1, minValue = 0, maxValue = 0;
    bool cycle = false;
    std::optional<int64_t> current; // the last value handed out; none before the first
    std::string created;
};

struct SchemaDef {
    std::string db, name;
    int schemaId = 0;
};

struct DatabaseDef {
    std::string name;
    int databaseId = 0;
    std::string created;
};

struct Catalog {
    std::vector<DatabaseDef> databases;
    std::vector<SchemaDef> schemas;
    std::map<int64_t, std::shared_ptr<TableDef>> tables;
    std::map<int64_t, std::shared_ptr<ViewDef>> views;
    std::map<int64_t, std::shared_ptr<ProcDef>> procs;
    std::map<int64_t, std::shared_ptr<SequenceDef>> sequences;

    const DatabaseDef *database(const std::string &name) const;
    std::shared_ptr<TableDef> table(const std::string &db, const std::string &schema,
                                    const std::string &name) const;
    std::shared_ptr<ViewDef> view(const std::string &db, const std::string &schema,
                                  const std::string &name) const;
    std::shared_ptr<ProcDef> proc(const std::string &db, const std::string &schema,
                                  const std::string &name) const;
    const SchemaDef *schema(const std::string &db, const std::string &name) const;
    int64_t nextObjectId() const;
};

// A constraint of a table as an object of its database (sys.objects): a PRIMARY KEY or UNIQUE
// constraint, a CHECK constraint or a column default. Object ids derive from the table's, which
// are far enough apart.
struct ConstraintObject {
    int64_t objectId = 0;
    std::string name;
    std::string type;     // "PK", "UQ", "C ", "D "
    std::string typeDesc; // "PRIMARY_KEY_CONSTRAINT", ...
    int parentColumnId = 0;
    std::string definition; // CHECK condition or default as stored
    int uniqueIndexId = 0;
};
std::vector<ConstraintObject> constraintObjects(const TableDef &t);
int64_t foreignKeyObjectId(const TableDef &t, size_t k);

// Creates the catalog tables when missing.
void initCatalogStorage(sqlite3 *db);
Catalog loadCatalog(sqlite3 *db);
void saveTable(sqlite3 *db, const TableDef &t);
void deleteTable(sqlite3 *db, int64_t objectId);
void saveView(sqlite3 *db, const ViewDef &v);
void deleteView(sqlite3 *db, int64_t objectId);
void saveProc(sqlite3 *db, const ProcDef &p);
void deleteProc(sqlite3 *db, int64_t objectId);
void saveSequence(sqlite3 *db, const SequenceDef &q);
void deleteSequence(sqlite3 *db, int64_t objectId);
void saveSchema(sqlite3 *db, const SchemaDef &s);
void saveDatabase(sqlite3 *db, const DatabaseDef &d);
void deleteDatabase(sqlite3 *db, const std::string &name);

// Runs SQL on SQLite; throws SqlError with the SQLite message on failure.
void execSqlite(sqlite3 *db, const std::string &sql);

} // namespace standin
