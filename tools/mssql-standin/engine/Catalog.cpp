#include "Catalog.h"

#include <sqlite3.h>

#include <sstream>

namespace standin {

int TableDef::columnIndex(const std::string &n) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.size() == n.size() && compareText(columns[i].name, n) == 0)
            return static_cast<int>(i);
    for (size_t i = 0; i < columns.size(); ++i)
        if (iequals(columns[i].name, n))
            return static_cast<int>(i);
    return -1;
}

int TableDef::columnById(int columnId) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].columnId == columnId)
            return static_cast<int>(i);
    return -1;
}

int TableDef::identityColumn() const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].identity)
            return static_cast<int>(i);
    return -1;
}

int64_t foreignKeyObjectId(const TableDef &t, size_t k) {
    return t.objectId + 6000 + static_cast<int64_t>(k);
}

std::vector<ConstraintObject> constraintObjects(const TableDef &t) {
    std::vector<ConstraintObject> out;
    for (const auto &ix : t.indexes) {
        if (!ix.constraint)
            continue;
        ConstraintObject o;
        o.objectId = t.objectId + 2000 + ix.indexId;
        o.name = ix.name;
        o.type = ix.primary ? "PK" : "UQ";
        o.typeDesc = ix.primary ? "PRIMARY_KEY_CONSTRAINT" : "UNIQUE_CONSTRAINT";
        o.uniqueIndexId = ix.indexId;
        out.push_back(std::move(o));
    }
    for (size_t k = 0; k < t.checks.size(); ++k) {
        const CheckDef &ck = t.checks[k];
        ConstraintObject o;
        o.objectId = t.objectId + 4000 + static_cast<int64_t>(k);
        o.name = ck.name;
        o.type = "C ";
        o.typeDesc = "CHECK_CONSTRAINT";
        int ci = ck.column.empty() ? -1 : t.columnIndex(ck.column);
        o.parentColumnId = ci < 0 ? 0 : t.columns[static_cast<size_t>(ci)].columnId;
        o.definition = ck.text;
        out.push_back(std::move(o));
    }
    for (size_t k = 0; k < t.foreignKeys.size(); ++k) {
        ConstraintObject o;
        o.objectId = foreignKeyObjectId(t, k);
        o.name = t.foreignKeys[k].name;
        o.type = "F ";
        o.typeDesc = "FOREIGN_KEY_CONSTRAINT";
        out.push_back(std::move(o));
    }
    for (const auto &c : t.columns) {
        if (c.defaultText.empty())
            continue;
        ConstraintObject o;
        o.objectId = t.objectId + c.columnId; // the column's default_object_id
        o.name = c.defaultName;
        o.type = "D ";
        o.typeDesc = "DEFAULT_CONSTRAINT";
        o.parentColumnId = c.columnId;
        o.definition = c.defaultText;
        out.push_back(std::move(o));
    }
    return out;
}

const DatabaseDef *Catalog::database(const std::string &name) const {
    for (const auto &d : databases)
        if (iequals(d.name, name))
            return &d;
    return nullptr;
}

std::shared_ptr<TableDef> Catalog::table(const std::string &db, const std::string &schema,
                                         const std::string &name) const {
    for (const auto &[id, t] : tables)
        if (iequals(t->db, db) && iequals(t->schema, schema) && compareText(t->name, name) == 0)
            return t;
    return nullptr;
}

std::shared_ptr<ViewDef> Catalog::view(const std::string &db, const std::string &schema,
                                       const std::string &name) const {
    for (const auto &[id, v] : views)
        if (iequals(v->db, db) && iequals(v->schema, schema) && compareText(v->name, name) == 0)
            return v;
    return nullptr;
}

std::shared_ptr<ProcDef> Catalog::proc(const std::string &db, const std::string &schema,
                                       const std::string &name) const {
    for (const auto &[id, p] : procs)
        if (iequals(p->db, db) && iequals(p->schema, schema) && iequals(p->name, name))
            return p;
    return nullptr;
}

const SchemaDef *Catalog::schema(const std::string &db, const std::string &name) const {
    for (const auto &s : schemas)
        if (iequals(s.db, db) && iequals(s.name, name))
            return &s;
    return nullptr;
}

int64_t Catalog::nextObjectId() const {
    int64_t id = 245575913;
    for (const auto &[k, t] : tables)
        id = std::max(id, k + 16000057);
    for (const auto &[k, v] : views)
        id = std::max(id, k + 16000057);
    for (const auto &[k, p] : procs)
        id = std::max(id, k + 16000057);
    for (const auto &[k, q] : sequences)
        id = std::max(id, k + 16000057);
    return id;
}

void execSqlite(sqlite3 *db, const std::string &sql) {
    char *err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "SQLite error";
        sqlite3_free(err);
        throw SqlError(50000, "Storage error: " + m);
    }
}

namespace {

struct Stmt {
    sqlite3_stmt *s = nullptr;
    Stmt(sqlite3 *db, const char *sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            throw SqlError(50000, std::string("Storage error: ") + sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(s); }
    void text(int i, const std::string &v) {
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void run(sqlite3 *db) {
        int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw SqlError(50000, std::string("Storage error: ") + sqlite3_errmsg(db));
    }
};

std::string col(sqlite3_stmt *s, int i) {
    const unsigned char *t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char *>(t),
                           static_cast<size_t>(sqlite3_column_bytes(s, i)))
             : std::string();
}

// Fields are separated by \x1f and records by \x1e; names cannot contain them.
std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == sep) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

std::string serializeColumns(const TableDef &t) {
    std::string out;
    for (const auto &c : t.columns) {
        if (!out.empty())
            out += '\x1e';
        out += c.name + '\x1f' + std::to_string(static_cast<int>(c.type.type)) + '\x1f' +
               std::to_string(c.type.length) + '\x1f' + std::to_string(c.type.precision) + '\x1f' +
               std::to_string(c.type.scale) + '\x1f' + (c.nullable ? "1" : "0") + '\x1f' +
               (c.identity ? "1" : "0") + '\x1f' + std::to_string(c.seed) + '\x1f' +
               std::to_string(c.increment) + '\x1f' + c.defaultText + '\x1f' +
               std::to_string(c.columnId) + '\x1f' + c.defaultName;
    }
    return out;
}

std::string joinInts(const std::vector<int> &v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i)
        s += (i ? "," : "") + std::to_string(v[i]);
    return s;
}

std::vector<int> splitInts(const std::string &s) {
    std::vector<int> out;
    if (s.empty())
        return out;
    for (auto &p : split(s, ','))
        out.push_back(std::stoi(p));
    return out;
}

std::string serializeIndexes(const TableDef &t) {
    std::string out;
    for (const auto &ix : t.indexes) {
        if (!out.empty())
            out += '\x1e';
        std::vector<int> desc;
        for (bool d : ix.desc)
            desc.push_back(d ? 1 : 0);
        out += ix.name + '\x1f' + std::to_string(ix.indexId) + '\x1f' + (ix.unique ? "1" : "0") +
               '\x1f' + (ix.primary ? "1" : "0") + '\x1f' + (ix.constraint ? "1" : "0") + '\x1f' +
               joinInts(ix.columns) + '\x1f' + joinInts(desc) + '\x1f' + joinInts(ix.included);
    }
    return out;
}

std::string serializeForeignKeys(const TableDef &t) {
    std::string out;
    for (const auto &fk : t.foreignKeys) {
        if (!out.empty())
            out += '\x1e';
        out += fk.name + '\x1f' + joinInts(fk.columnIds) + '\x1f' + std::to_string(fk.refObjectId) +
               '\x1f' + joinInts(fk.refColumnIds) + '\x1f' +
               std::to_string(static_cast<int>(fk.onDelete)) + '\x1f' +
               std::to_string(static_cast<int>(fk.onUpdate)) + '\x1f' + (fk.trusted ? "1" : "0");
    }
    return out;
}

std::string serializeChecks(const TableDef &t) {
    std::string out;
    for (const auto &ck : t.checks) {
        if (!out.empty())
            out += '\x1e';
        out += ck.name + '\x1f' + ck.column + '\x1f' + ck.text;
    }
    return out;
}

} // namespace

void initCatalogStorage(sqlite3 *db) {
    execSqlite(db, "CREATE TABLE IF NOT EXISTS _databases(name TEXT PRIMARY KEY, id INTEGER, "
                   "created TEXT);"
                   "CREATE TABLE IF NOT EXISTS _schemas(db TEXT, name TEXT, id INTEGER);"
                   "CREATE TABLE IF NOT EXISTS _tables(object_id INTEGER PRIMARY KEY, db TEXT, "
                   "schema TEXT, name TEXT, columns TEXT, indexes TEXT, created TEXT);"
                   "CREATE TABLE IF NOT EXISTS _views(object_id INTEGER PRIMARY KEY, db TEXT, "
                   "schema TEXT, name TEXT, definition TEXT, query TEXT, columns TEXT, "
                   "created TEXT);"
                   "CREATE TABLE IF NOT EXISTS _procs(object_id INTEGER PRIMARY KEY, db TEXT, "
                   "schema TEXT, name TEXT, definition TEXT, created TEXT);"
                   "CREATE TABLE IF NOT EXISTS _sequences(object_id INTEGER PRIMARY KEY, db TEXT, "
                   "schema TEXT, name TEXT, type INTEGER, precision INTEGER, start INTEGER, "
                   "increment INTEGER, minv INTEGER, maxv INTEGER, cycle INTEGER, current INTEGER, "
                   "created TEXT);");
    // Data files written before CHECK constraints or foreign keys were kept lack their columns.
    for (const char *column : {"checks", "fks"}) {
        bool have = false;
        {
            Stmt s(db, "PRAGMA table_info(_tables)");
            while (sqlite3_step(s.s) == SQLITE_ROW)
                have = have || col(s.s, 1) == column;
        }
        if (!have)
            execSqlite(db, std::string("ALTER TABLE _tables ADD COLUMN ") + column + " TEXT");
    }
}

Catalog loadCatalog(sqlite3 *db) {
    Catalog c;
    {
        Stmt s(db, "SELECT name, id, created FROM _databases ORDER BY id");
        while (sqlite3_step(s.s) == SQLITE_ROW)
            c.databases.push_back(
                DatabaseDef{col(s.s, 0), sqlite3_column_int(s.s, 1), col(s.s, 2)});
    }
    {
        Stmt s(db, "SELECT db, name, id FROM _schemas ORDER BY id");
        while (sqlite3_step(s.s) == SQLITE_ROW)
            c.schemas.push_back(SchemaDef{col(s.s, 0), col(s.s, 1), sqlite3_column_int(s.s, 2)});
    }
    {
        Stmt s(db, "SELECT object_id, db, schema, name, definition, query, columns, created "
                   "FROM _views");
        while (sqlite3_step(s.s) == SQLITE_ROW) {
            auto v = std::make_shared<ViewDef>();
            v->objectId = sqlite3_column_int64(s.s, 0);
            v->db = col(s.s, 1);
            v->schema = col(s.s, 2);
            v->name = col(s.s, 3);
            v->definition = col(s.s, 4);
            v->query = col(s.s, 5);
            std::string names = col(s.s, 6);
            if (!names.empty())
                v->columnNames = split(names, '\x1f');
            v->created = col(s.s, 7);
            try {
                auto stmts = sql::parseBatch(v->query);
                if (stmts.size() == 1 && stmts[0]->select)
                    v->select = stmts[0]->select;
            } catch (const SqlError &) {
            }
            c.views[v->objectId] = v;
        }
    }
    {
        Stmt s(db, "SELECT object_id, db, schema, name, definition, created FROM _procs");
        while (sqlite3_step(s.s) == SQLITE_ROW) {
            auto p = std::make_shared<ProcDef>();
            p->objectId = sqlite3_column_int64(s.s, 0);
            p->db = col(s.s, 1);
            p->schema = col(s.s, 2);
            p->name = col(s.s, 3);
            p->definition = col(s.s, 4);
            p->created = col(s.s, 5);
            try {
                auto stmts = sql::parseBatch(p->definition);
                if (stmts.size() == 1)
                    p->stmt = std::move(stmts[0]);
            } catch (const SqlError &) {
            }
            c.procs[p->objectId] = p;
        }
    }
    {
        Stmt s(db, "SELECT object_id, db, schema, name, type, precision, start, increment, minv, "
                   "maxv, cycle, current, created FROM _sequences");
        while (sqlite3_step(s.s) == SQLITE_ROW) {
            auto q = std::make_shared<SequenceDef>();
            q->objectId = sqlite3_column_int64(s.s, 0);
            q->db = col(s.s, 1);
            q->schema = col(s.s, 2);
            q->name = col(s.s, 3);
            q->type.type = static_cast<SqlType>(sqlite3_column_int(s.s, 4));
            q->type.precision = static_cast<uint8_t>(sqlite3_column_int(s.s, 5));
            q->start = sqlite3_column_int64(s.s, 6);
            q->increment = sqlite3_column_int64(s.s, 7);
            q->minValue = sqlite3_column_int64(s.s, 8);
            q->maxValue = sqlite3_column_int64(s.s, 9);
            q->cycle = sqlite3_column_int(s.s, 10) != 0;
            if (sqlite3_column_type(s.s, 11) != SQLITE_NULL)
                q->current = sqlite3_column_int64(s.s, 11);
            q->created = col(s.s, 12);
            c.sequences[q->objectId] = q;
        }
    }
    Stmt s(db, "SELECT object_id, db, schema, name, columns, indexes, created, checks, fks FROM "
               "_tables");
    while (sqlite3_step(s.s) == SQLITE_ROW) {
        auto t = std::make_shared<TableDef>();
        t->objectId = sqlite3_column_int64(s.s, 0);
        t->db = col(s.s, 1);
        t->schema = col(s.s, 2);
        t->name = col(s.s, 3);
        t->created = col(s.s, 6);
        std::string cols = col(s.s, 4), idx = col(s.s, 5);
        if (!cols.empty())
            for (auto &rec : split(cols, '\x1e')) {
                auto f = split(rec, '\x1f');
                if (f.size() < 12)
                    continue;
                ColumnDef cd;
                cd.name = f[0];
                cd.type.type = static_cast<SqlType>(std::stoi(f[1]));
                cd.type.length = std::stoi(f[2]);
                cd.type.precision = static_cast<uint8_t>(std::stoi(f[3]));
                cd.type.scale = static_cast<uint8_t>(std::stoi(f[4]));
                cd.nullable = f[5] == "1";
                cd.identity = f[6] == "1";
                cd.seed = std::stoll(f[7]);
                cd.increment = std::stoll(f[8]);
                cd.defaultText = f[9];
                cd.columnId = std::stoi(f[10]);
                cd.defaultName = f[11];
                if (!cd.defaultText.empty()) {
                    try {
                        cd.defaultExpr = sql::parseExpression(cd.defaultText);
                    } catch (const SqlError &) {
                    }
                }
                t->columns.push_back(std::move(cd));
            }
        if (!idx.empty())
            for (auto &rec : split(idx, '\x1e')) {
                auto f = split(rec, '\x1f');
                if (f.size() < 8)
                    continue;
                IndexDef ix;
                ix.name = f[0];
                ix.indexId = std::stoi(f[1]);
                ix.unique = f[2] == "1";
                ix.primary = f[3] == "1";
                ix.constraint = f[4] == "1";
                ix.columns = splitInts(f[5]);
                for (int d : splitInts(f[6]))
                    ix.desc.push_back(d != 0);
                ix.included = splitInts(f[7]);
                t->indexes.push_back(std::move(ix));
            }
        std::string checks = col(s.s, 7);
        if (!checks.empty())
            for (auto &rec : split(checks, '\x1e')) {
                auto f = split(rec, '\x1f');
                if (f.size() < 3)
                    continue;
                CheckDef ck{f[0], f[1], f[2], nullptr};
                try {
                    ck.expr = sql::parseExpression(ck.text);
                } catch (const SqlError &) {
                }
                t->checks.push_back(std::move(ck));
            }
        std::string fks = col(s.s, 8);
        if (!fks.empty())
            for (auto &rec : split(fks, '\x1e')) {
                auto f = split(rec, '\x1f');
                if (f.size() < 7)
                    continue;
                ForeignKeyDef fk;
                fk.name = f[0];
                fk.columnIds = splitInts(f[1]);
                fk.refObjectId = std::stoll(f[2]);
                fk.refColumnIds = splitInts(f[3]);
                fk.onDelete = static_cast<sql::RefAction>(std::stoi(f[4]));
                fk.onUpdate = static_cast<sql::RefAction>(std::stoi(f[5]));
                fk.trusted = f[6] == "1";
                t->foreignKeys.push_back(std::move(fk));
            }
        c.tables[t->objectId] = t;
    }
    return c;
}

void saveTable(sqlite3 *db, const TableDef &t) {
    Stmt s(db, "INSERT OR REPLACE INTO _tables(object_id, db, schema, name, columns, indexes, "
               "created, checks, fks) VALUES (?,?,?,?,?,?,?,?,?)");
    sqlite3_bind_int64(s.s, 1, t.objectId);
    s.text(2, t.db);
    s.text(3, t.schema);
    s.text(4, t.name);
    s.text(5, serializeColumns(t));
    s.text(6, serializeIndexes(t));
    s.text(7, t.created);
    s.text(8, serializeChecks(t));
    s.text(9, serializeForeignKeys(t));
    s.run(db);
}

void deleteTable(sqlite3 *db, int64_t objectId) {
    Stmt s(db, "DELETE FROM _tables WHERE object_id = ?");
    sqlite3_bind_int64(s.s, 1, objectId);
    s.run(db);
}

void saveView(sqlite3 *db, const ViewDef &v) {
    Stmt s(db, "INSERT OR REPLACE INTO _views(object_id, db, schema, name, definition, query, "
               "columns, created) VALUES (?,?,?,?,?,?,?,?)");
    sqlite3_bind_int64(s.s, 1, v.objectId);
    s.text(2, v.db);
    s.text(3, v.schema);
    s.text(4, v.name);
    s.text(5, v.definition);
    s.text(6, v.query);
    std::string names;
    for (size_t i = 0; i < v.columnNames.size(); ++i)
        names += (i ? "\x1f" : "") + v.columnNames[i];
    s.text(7, names);
    s.text(8, v.created);
    s.run(db);
}

void deleteView(sqlite3 *db, int64_t objectId) {
    Stmt s(db, "DELETE FROM _views WHERE object_id = ?");
    sqlite3_bind_int64(s.s, 1, objectId);
    s.run(db);
}

void saveProc(sqlite3 *db, const ProcDef &p) {
    Stmt s(db, "INSERT OR REPLACE INTO _procs(object_id, db, schema, name, definition, created) "
               "VALUES (?,?,?,?,?,?)");
    sqlite3_bind_int64(s.s, 1, p.objectId);
    s.text(2, p.db);
    s.text(3, p.schema);
    s.text(4, p.name);
    s.text(5, p.definition);
    s.text(6, p.created);
    s.run(db);
}

void deleteProc(sqlite3 *db, int64_t objectId) {
    Stmt s(db, "DELETE FROM _procs WHERE object_id = ?");
    sqlite3_bind_int64(s.s, 1, objectId);
    s.run(db);
}

void saveSequence(sqlite3 *db, const SequenceDef &q) {
    Stmt s(db, "INSERT OR REPLACE INTO _sequences(object_id, db, schema, name, type, precision, "
               "start, increment, minv, maxv, cycle, current, created) VALUES "
               "(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_bind_int64(s.s, 1, q.objectId);
    s.text(2, q.db);
    s.text(3, q.schema);
    s.text(4, q.name);
    sqlite3_bind_int(s.s, 5, static_cast<int>(q.type.type));
    sqlite3_bind_int(s.s, 6, q.type.precision);
    sqlite3_bind_int64(s.s, 7, q.start);
    sqlite3_bind_int64(s.s, 8, q.increment);
    sqlite3_bind_int64(s.s, 9, q.minValue);
    sqlite3_bind_int64(s.s, 10, q.maxValue);
    sqlite3_bind_int(s.s, 11, q.cycle ? 1 : 0);
    if (q.current)
        sqlite3_bind_int64(s.s, 12, *q.current);
    else
        sqlite3_bind_null(s.s, 12);
    s.text(13, q.created);
    s.run(db);
}

void deleteSequence(sqlite3 *db, int64_t objectId) {
    Stmt s(db, "DELETE FROM _sequences WHERE object_id = ?");
    sqlite3_bind_int64(s.s, 1, objectId);
    s.run(db);
}

void saveSchema(sqlite3 *db, const SchemaDef &sc) {
    Stmt s(db, "INSERT INTO _schemas(db, name, id) VALUES (?,?,?)");
    s.text(1, sc.db);
    s.text(2, sc.name);
    sqlite3_bind_int(s.s, 3, sc.schemaId);
    s.run(db);
}

void saveDatabase(sqlite3 *db, const DatabaseDef &d) {
    Stmt s(db, "INSERT OR REPLACE INTO _databases(name, id, created) VALUES (?,?,?)");
    s.text(1, d.name);
    sqlite3_bind_int(s.s, 2, d.databaseId);
    s.text(3, d.created);
    s.run(db);
}

void deleteDatabase(sqlite3 *db, const std::string &name) {
    Stmt s(db, "DELETE FROM _databases WHERE name = ?");
    s.text(1, name);
    s.run(db);
    Stmt s2(db, "DELETE FROM _schemas WHERE db = ?");
    s2.text(1, name);
    s2.run(db);
}

} // namespace standin
