// SELECT execution, table loading, name resolution and the catalog views.
#include "Session.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace standin {

using sql::Expr;
using sql::ExprKind;
using sql::Select;
using sql::TableRef;

namespace {

Value vNull() {
    return Value{};
}

// Turns stored creation text into the datetime value shown in catalog views. Empty text or text
// that fails to convert falls back to one fixed timestamp, so these columns never hold NULL or
// raise an error.
Value vDate(const std::string &text) {
    Typed t{vStr(text.empty() ? "2026-01-01T00:00:00" : text), ti(SqlType::VarChar, 30)};
    ConvertContext c;
    try {
        return convertValue(t, ti(SqlType::DateTime, 0, 0, 3), c);
    } catch (const SqlError &) {
        return convertValue(Typed{vStr("2026-01-01T00:00:00"), ti(SqlType::VarChar, 30)},
                            ti(SqlType::DateTime, 0, 0, 3), c);
    }
}

// A column description list and the rows that go with it. Each row's values are in the order of
// scope.cols.
struct Source {
    Scope scope;
    std::vector<Row> rows;
};

// Collects a catalog view's columns and rows. Each column takes the name the query used for the
// view as both its table and its alias, so a qualified reference such as objects.name binds. Rows
// must list their values in the same order as the col calls.
struct ViewBuilder {
    Scope &scope;
    std::vector<Row> &rows;
    std::string alias;
    void col(const std::string &name, TypeInfo t, bool nullable = true) {
        ScopeColumn c;
        c.table = alias;
        c.alias = alias;
        c.name = name;
        c.type = t;
        c.nullable = nullable;
        scope.cols.push_back(c);
    }
    // Catalog rows have no storage row, so their rowid is 0.
    void row(std::vector<Value> v) { rows.push_back(Row{std::move(v), 0}); }
};

// Maps each engine type to the fixed number that sys.columns and sys.types report as
// system_type_id and user_type_id. Any type not listed gets the Int number.
int systemTypeId(SqlType t) {
    switch (t) {
    case SqlType::TinyInt:
        return 48;
    case SqlType::SmallInt:
        return 52;
    case SqlType::Int:
        return 56;
    case SqlType::BigInt:
        return 127;
    case SqlType::Bit:
        return 104;
    case SqlType::Decimal:
        return 106;
    case SqlType::Numeric:
        return 108;
    case SqlType::Money:
        return 60;
    case SqlType::SmallMoney:
        return 122;
    case SqlType::Float:
        return 62;
    case SqlType::Real:
        return 59;
    case SqlType::Char:
        return 175;
    case SqlType::VarChar:
        return 167;
    case SqlType::NChar:
        return 239;
    case SqlType::NVarChar:
        return 231;
    case SqlType::Text:
        return 35;
    case SqlType::NText:
        return 99;
    case SqlType::Binary:
        return 173;
    case SqlType::VarBinary:
        return 165;
    case SqlType::Image:
        return 34;
    case SqlType::Date:
        return 40;
    case SqlType::Time:
        return 41;
    case SqlType::DateTime:
        return 61;
    case SqlType::DateTime2:
        return 42;
    case SqlType::SmallDateTime:
        return 58;
    case SqlType::DateTimeOffset:
        return 43;
    case SqlType::UniqueIdentifier:
        return 36;
    case SqlType::Xml:
        return 241;
    case SqlType::SqlVariant:
        return 98;
    case SqlType::Timestamp:
        return 189;
    default:
        return 56;
    }
}

// The precision reported for a type: fixed per integer, money, float and date type, the declared
// precision for decimal and numeric. For time-based types it grows with the fractional scale: time
// with scale 3 gives 12, datetime2 with scale 7 gives 27, and scale 0 gives 8 and 19. Types not
// listed report 0.
int sysPrecision(const TypeInfo &t) {
    switch (t.type) {
    case SqlType::TinyInt:
        return 3;
    case SqlType::SmallInt:
        return 5;
    case SqlType::Int:
        return 10;
    case SqlType::BigInt:
        return 19;
    case SqlType::Bit:
        return 1;
    case SqlType::Decimal:
    case SqlType::Numeric:
        return t.precision;
    case SqlType::Money:
        return 19;
    case SqlType::SmallMoney:
        return 10;
    case SqlType::Float:
        return 53;
    case SqlType::Real:
        return 24;
    case SqlType::DateTime:
        return 23;
    case SqlType::SmallDateTime:
        return 16;
    case SqlType::Date:
        return 10;
    case SqlType::Time:
        return t.scale ? 9 + t.scale : 8;
    case SqlType::DateTime2:
        return t.scale ? 20 + t.scale : 19;
    case SqlType::DateTimeOffset:
        return t.scale ? 27 + t.scale : 26;
    default:
        return 0;
    }
}

// Money types always report scale 4 and datetime 3. Decimal, numeric and the time-based types
// report their declared scale; everything else reports 0.
int sysScale(const TypeInfo &t) {
    switch (t.type) {
    case SqlType::Decimal:
    case SqlType::Numeric:
        return t.scale;
    case SqlType::Money:
    case SqlType::SmallMoney:
        return 4;
    case SqlType::DateTime:
        return 3;
    case SqlType::Time:
    case SqlType::DateTime2:
    case SqlType::DateTimeOffset:
        return t.scale;
    default:
        return 0;
    }
}

struct SchemaRow {
    std::string name;
    int id;
};

// Rebuilt on every call. It yields the four built-in schemas with ids 1 to 4, then this database's
// user schemas (database matched ignoring case), then the nine role schemas. The role ids run
// upward from 16384, so db_owner is 16384 and db_denydatawriter is 16392.
std::vector<SchemaRow> schemasOf(const Catalog &cat, const std::string &db) {
    std::vector<SchemaRow> out = {{"dbo", 1}, {"guest", 2}, {"INFORMATION_SCHEMA", 3}, {"sys", 4}};
    for (const auto &s : cat.schemas)
        if (iequals(s.db, db))
            out.push_back({s.name, s.schemaId});
    static const char *roles[] = {"db_owner",      "db_accessadmin",    "db_securityadmin",
                                  "db_ddladmin",   "db_backupoperator", "db_datareader",
                                  "db_datawriter", "db_denydatareader", "db_denydatawriter"};
    int id = 16384;
    for (const char *r : roles)
        out.push_back({r, id++});
    return out;
}

// A linear search over schemasOf, ignoring case. A schema that is not found is reported with id 1,
// the same as dbo.
int schemaIdOf(const Catalog &cat, const std::string &db, const std::string &schema) {
    for (const auto &s : schemasOf(cat, db))
        if (iequals(s.name, schema))
            return s.id;
    return 1;
}

// Every string type except xml gets the one fixed collation name. Other types get an empty string,
// which callers report as NULL.
std::string collationOf(const TypeInfo &t) {
    return isStringType(t.type) && t.type != SqlType::Xml ? "SQL_Latin1_General_CP1_CI_AS" : "";
}

// Builds a text key that two value lists share exactly when they count as equal for grouping,
// DISTINCT, UNION and window partitions. NULL gets its own marker, so it never equals any value.
// Other values are formatted with style 121, and strings are also trimmed of trailing spaces and
// lowercased, so 'Ab ' and 'ab' give one key. A separator after each field keeps ('a','b') apart
// from ('ab','').
std::string rowKey(const std::vector<Typed> &vals) {
    std::string k;
    for (const auto &v : vals) {
        if (v.v.isNull()) {
            k += "\x01N";
        } else {
            std::string t = valueToText(v, 121);
            if (isStringType(v.t.type)) {
                while (!t.empty() && t.back() == ' ')
                    t.pop_back();
                t = lowerAscii(t);
            }
            k += "\x01V" + t;
        }
        k += '\x02';
    }
    return k;
}

} // namespace

// "db.dbo.t" and "db..t" both name db. A two-part name, a one-part name, or an empty first of
// three parts uses the session's current database.
std::string SessionImpl::resolveDb(const std::vector<std::string> &parts) const {
    if (parts.size() >= 3 && !parts[parts.size() - 3].empty())
        return parts[parts.size() - 3];
    return m_db;
}

// Joins the parts with dots and no brackets. The result is used for error messages.
std::string SessionImpl::nameOf(const std::vector<std::string> &parts) const {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i)
        s += (i ? "." : "") + parts[i];
    return s;
}

// Names that do not start with '#' are returned unchanged. Every temporary name is placed in
// tempdb.dbo, whatever qualifiers the query gave.
std::vector<std::string> SessionImpl::localName(const std::vector<std::string> &parts) const {
    if (parts.empty() || parts.back().empty() || parts.back()[0] != '#')
        return parts;
    // Temporary tables live in tempdb; a #local one under a name of this session's own.
    std::string name = parts.back();
    // '##t' is left as it is, so every session shares it. A local '#t' is padded with underscores
    // to 115 characters and then given the session id as 12 hex digits. Two sessions' '#t'
    // therefore never collide. For '#t', 113 underscores are added and the stored name is 127
    // characters long. A name already 115 characters or longer gets no padding.
    if (name.size() < 2 || name[1] != '#') {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%012X", static_cast<unsigned>(m_spid));
        name += std::string(name.size() < 115 ? 115 - name.size() : 0, '_') + suffix;
    }
    return {"tempdb", "dbo", name};
}

// Resolves one to three name parts to a table of the named or current database, defaulting the
// schema to dbo. Temporary names are rewritten by localName first. A name of four or more parts is
// never found. When required is set, a miss throws error 137 for a table variable or 208
// otherwise; when it is not set, the caller gets null.
std::shared_ptr<TableDef> SessionImpl::findTable(const std::vector<std::string> &nameParts,
                                                 bool required) {
    refreshCatalog();
    // The same name in the same database as last time, with the catalog not reloaded since.
    if (m_foundTable.table && m_foundTable.parts == nameParts && m_foundTable.db == m_db)
        return m_foundTable.table;
    std::shared_ptr<TableDef> t;
    std::vector<std::string> parts = localName(nameParts);
    if (parts.size() <= 3 && !parts.empty()) {
        std::string db = resolveDb(parts);
        std::string schema =
            parts.size() >= 2 && !parts[parts.size() - 2].empty() ? parts[parts.size() - 2] : "dbo";
        const DatabaseDef *d = m_cat.database(db);
        // The database's own stored name is passed on, not the spelling the query used.
        if (d)
            t = m_cat.table(d->name, schema, parts.back());
    }
    // Only single-part names starting "#@" count as table variables. The message drops the '#', so
    // "#@tv" is reported as "@tv".
    if (!t && required && nameParts.size() == 1 && nameParts[0].rfind("#@", 0) == 0)
        throw SqlError(137, "Must declare the table variable \"" + nameParts[0].substr(1) + "\".",
                       ErrorScope::Batch, 15);
    if (!t && required)
        throw SqlError(208, "Invalid object name '" + nameOf(nameParts) + "'.", ErrorScope::Batch);
    // Only hits are cached, keyed by the name as the query wrote it, so a later miss is always
    // looked up again.
    if (t)
        m_foundTable = FoundTable{nameParts, m_db, t};
    return t;
}

// Finds the object id for an OBJECT_ID-style name with an optional type code. Tables, views,
// sequences and modules are tried in that order, then the constraints of tables in the named
// schema. The first kind whose name matches decides the answer. A table named with type 'V'
// returns 0 without trying views. Anything not found returns 0.
int64_t SessionImpl::objectIdOf(const std::string &name, const std::string &type) {
    // Splits 'a.b.c' honouring [brackets] and "quotes".
    std::vector<std::string> parts;
    std::string cur;
    bool inBr = false, inQ = false;
    for (char c : name) {
        if (inBr) {
            if (c == ']')
                inBr = false;
            else
                cur += c;
        } else if (inQ) {
            if (c == '"')
                inQ = false;
            else
                cur += c;
        } else if (c == '[') {
            inBr = true;
        } else if (c == '"') {
            inQ = true;
        } else if (c == '.') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    // Leading empty parts are dropped only while there are more than three, so ".a.b.c" becomes
    // {a,b,c} but "..t" keeps its empty parts for resolveDb.
    while (!parts.empty() && parts.front().empty() && parts.size() > 3)
        parts.erase(parts.begin());
    auto t = findTable(parts, false);
    // The type code is lowercased and trailing spaces removed, so 'U ' and 'u' both match "u"; an
    // empty code accepts any kind.
    std::string want = lowerAscii(type);
    while (!want.empty() && want.back() == ' ')
        want.pop_back();
    if (t)
        return want.empty() || want == "u" ? t->objectId : 0;
    if (auto v = findView(parts))
        return want.empty() || want == "v" ? v->objectId : 0;
    if (auto q = findSequence(parts))
        return want.empty() || want == "so" ? q->objectId : 0;
    // The raw text is passed because findModule splits and unbrackets it itself. That splitting
    // does not honour quotes.
    if (auto p = findModule(name))
        return want.empty() || want == (p->stmt->isFunction ? "fn" : "p") ? p->objectId : 0;
    // Constraints are objects of their table's schema.
    std::string db = resolveDb(parts);
    std::string schema =
        parts.size() >= 2 && !parts[parts.size() - 2].empty() ? parts[parts.size() - 2] : "dbo";
    // Scans every table of the resolved database and schema. The first constraint with a matching
    // name and type wins, comparing the constraint's type code trimmed and lowercased the same
    // way.
    for (const auto &[id, tab] : m_cat.tables) {
        if (!iequals(tab->db, db) || !iequals(tab->schema, schema))
            continue;
        for (const auto &o : constraintObjects(*tab)) {
            std::string ot = lowerAscii(o.type);
            while (!ot.empty() && ot.back() == ' ')
                ot.pop_back();
            if (iequals(o.name, parts.back()) && (want.empty() || want == ot))
                return o.objectId;
        }
    }
    return 0;
}

namespace {

// An expression whose value does not depend on the row: literals, variables and functions of them.
bool isConstant(const Expr &e) {
    // Literals, variables and globals are constant outright. Cast, unary, binary and function
    // nodes are constant only when every argument is. Any other kind, such as a column or
    // subquery, is not.
    switch (e.kind) {
    case ExprKind::Literal:
    case ExprKind::Variable:
    case ExprKind::Global:
        return true;
    case ExprKind::Cast:
    case ExprKind::Unary:
        break;
    case ExprKind::Binary:
        // AND and OR are never constant, even over literals. A condition such as "1=0 and 1=1" is
        // therefore not short-circuited by loadTable.
        if (e.op == "and" || e.op == "or")
            return false;
        break;
    case ExprKind::Func:
        // Functions that give a new value on each call, and aggregates, depend on more than their
        // arguments, so they are excluded.
        if (e.star || e.op == "newid" || e.op == "rand" || e.op == "count" || e.op == "sum" ||
            e.op == "min" || e.op == "max" || e.op == "avg" || e.op == "count_big")
            return false;
        break;
    default:
        return false;
    }
    for (const auto &a : e.args)
        if (!a || !isConstant(*a))
            return false;
    return true;
}

} // namespace

// Gathers "column = constant" tests, joined only by AND, that storage can apply while reading
// rows. buildSource still applies the full WHERE afterwards, so these filters only narrow what is
// read. A test that is skipped costs extra reading but never changes the result. OR and every
// operator other than = contribute nothing.
void SessionImpl::pushdownFilters(const TableDef &t, const std::string &alias, const Expr *where,
                                  std::vector<std::pair<int, Value>> &out) {
    if (!where || where->kind != ExprKind::Binary)
        return;
    if (where->op == "and") {
        pushdownFilters(t, alias, where->args[0].get(), out);
        pushdownFilters(t, alias, where->args[1].get(), out);
        return;
    }
    if (where->op != "=")
        return;
    // The column may sit on either side of '='. A side that does not qualify moves on to the other
    // side. The first side that reaches evaluation ends the loop, whether it was pushed, skipped
    // or failed.
    for (int side = 0; side < 2; ++side) {
        const Expr &col = *where->args[static_cast<size_t>(side)];
        const Expr &val = *where->args[static_cast<size_t>(1 - side)];
        if (col.kind != ExprKind::Column || !isConstant(val))
            continue;
        // A qualified column must name this source: its alias if it has one, otherwise the table
        // name, or the table name in either case. Otherwise the test may belong to another table.
        if (col.names.size() >= 2) {
            const std::string &q = col.names[col.names.size() - 2];
            if (!iequals(q, alias.empty() ? t.name : alias) && !iequals(q, t.name))
                continue;
        }
        int ci = t.columnIndex(col.names.back());
        if (ci < 0)
            continue;
        const TypeInfo &ct = t.columns[static_cast<size_t>(ci)].type;
        try {
            EvalCtx c;
            Typed v = eval(val, c);
            // Only where comparing in the column's own type is what SQL Server does.
            bool strings = isStringType(ct.type) && isStringType(v.t.type);
            // If the constant's type outranks the column's, the comparison would be done in the
            // constant's type, so it cannot be pushed. String against string is always allowed.
            if (!strings && typePrecedence(v.t.type) > typePrecedence(ct.type))
                continue;
            if (ct.type == SqlType::Text || ct.type == SqlType::NText ||
                ct.type == SqlType::Image || ct.type == SqlType::Xml ||
                ct.type == SqlType::SqlVariant)
                continue;
            TypeInfo target = ct;
            // Lengths are lifted to unlimited before conversion so the constant is not cut to the
            // column's length. With a char(3) column, 'abcd' stays 'abcd' and cannot match the
            // stored 'abc'.
            if (isStringType(target.type) || isBinaryType(target.type))
                target.length = -1;
            // String constants are bound unconverted. Other constants are converted to the
            // column's type first.
            Value stored = strings ? v.v : convertValue(v, target, m_conv);
            out.emplace_back(ci, std::move(stored));
        } catch (const std::exception &) {
            // Left to the full evaluation, which reports the error as SQL Server does.
        }
        return;
    }
}

// Appends the table's columns to scope in table order and reads its rows into rows. The query
// selects rowid and one c<columnId> column per table column, plus "cN = ?" for each pushed filter.
// A table whose column ids are 1 and 2, with a filter on column 2, reads "SELECT rowid, c1, c2
// FROM <table> WHERE c2 = ?".
void SessionImpl::loadTable(const TableDef &t, const std::string &alias, Scope &scope,
                            std::vector<Row> &rows, const Expr *where) {
    std::vector<std::pair<int, Value>> filters;
    pushdownFilters(t, alias, where, filters);
    std::string sqlText = "SELECT rowid";
    for (size_t i = 0; i < t.columns.size(); ++i)
        sqlText += ", c" + std::to_string(t.columns[i].columnId);
    sqlText += " FROM " + t.sqliteName();
    for (size_t i = 0; i < filters.size(); ++i)
        sqlText += (i ? " AND c" : " WHERE c") +
                   std::to_string(t.columns[static_cast<size_t>(filters[i].first)].columnId) +
                   " = ?";
    size_t base = scope.cols.size();
    for (const auto &c : t.columns) {
        ScopeColumn sc;
        sc.table = t.name;
        // Without an alias the table name doubles as the alias, so t.x binds either way.
        sc.alias = alias.empty() ? t.name : alias;
        sc.name = c.name;
        sc.type = c.type;
        sc.nullable = c.nullable;
        sc.identity = c.identity;
        scope.cols.push_back(sc);
    }
    (void)base;
    // With FMTONLY only the shape of the result is asked for.
    if (m_fmtOnly)
        return;
    // A condition without columns ("where 1=0", asked for a result's shape) is decided once:
    // when it is not true no row is read.
    if (where && isConstant(*where)) {
        try {
            EvalCtx c;
            if (!truth(*where, c))
                return;
        } catch (const std::exception &) {
            // Left to the full evaluation, which reports the error as SQL Server does.
        }
    }
    // The prepared statement comes from a cache keyed by the SQL text. It is held by a StmtReset
    // guard for the rest of the call.
    sqlite3_stmt *st = cached(sqlText);
    StmtReset guard{st};
    // Placeholders are numbered from 1 in the order the filters were appended to the text. Each
    // value is bound with its column's type.
    for (size_t i = 0; i < filters.size(); ++i)
        bindValue(st, static_cast<int>(i + 1), filters[i].second,
                  t.columns[static_cast<size_t>(filters[i].first)].type);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Row r;
        r.rowid = sqlite3_column_int64(st, 0);
        r.values.reserve(t.columns.size());
        for (size_t i = 0; i < t.columns.size(); ++i)
            r.values.push_back(readValue(st, static_cast<int>(i + 1), t.columns[i].type));
        rows.push_back(std::move(r));
    }
    // Any step result other than a row or completion is reported as error 1205, with the storage
    // engine's message.
    if (rc != SQLITE_DONE)
        throw SqlError(1205, std::string("Storage error: ") + sqlite3_errmsg(m_sql));
}

// Fills scope and rows when the name is one of the supported catalog views of an existing database
// and returns true. Otherwise it returns false so buildSource goes on to views and tables. Only
// two- and three-part names qualify. Schema and view names are compared lowercased, and an empty
// schema counts as dbo. The tables, views and modules of the database are gathered once for all
// branches.
bool SessionImpl::catalogView(const std::vector<std::string> &parts, Scope &scope,
                              std::vector<Row> &rows) {
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    std::string schema = lowerAscii(parts[parts.size() - 2]);
    std::string name = lowerAscii(parts.back());
    std::string db = resolveDb(parts);
    if (schema.empty())
        schema = "dbo";
    refreshCatalog();
    const DatabaseDef *dbDef = m_cat.database(db);
    if (!dbDef)
        return false;
    db = dbDef->name;
    ViewBuilder b{scope, rows, parts.back()};
    std::vector<std::shared_ptr<TableDef>> tables;
    for (const auto &[id, t] : m_cat.tables)
        if (iequals(t->db, db))
            tables.push_back(t);
    std::vector<std::shared_ptr<ViewDef>> views;
    for (const auto &[id, v] : m_cat.views)
        if (iequals(v->db, db))
            views.push_back(v);
    std::vector<std::shared_ptr<ProcDef>> procs;
    for (const auto &[id, p] : m_cat.procs)
        if (iequals(p->db, db))
            procs.push_back(p);
    // Tables and the shapes of the views, for the column lists.
    auto tablesAndViews = [&] {
        auto all = tables;
        for (const auto &v : views) {
            auto shape = std::make_shared<TableDef>();
            if (viewShape(*v, *shape))
                all.push_back(shape);
        }
        return all;
    };

    // sys.databases and sysdatabases share the four value positions but name and type them
    // differently. The name column is nullable only in sys.databases, and the fourth column is the
    // collation there but a fixed compatibility level of 150 in sysdatabases.
    if ((schema == "sys" && (name == "databases" || name == "sysdatabases")) ||
        (schema == "dbo" && name == "sysdatabases")) {
        b.col("name", kSysname, name == "databases");
        b.col(name == "databases" ? "database_id" : "dbid",
              name == "databases" ? ti(SqlType::Int) : ti(SqlType::SmallInt));
        b.col(name == "databases" ? "create_date" : "crdate", ti(SqlType::DateTime, 0, 0, 3));
        b.col(name == "databases" ? "collation_name" : "cmptlevel",
              name == "databases" ? kSysname : ti(SqlType::TinyInt));
        for (const auto &d : m_cat.databases)
            b.row({vStr(d.name), vInt(d.databaseId), vDate(d.created),
                   name == "databases" ? vStr("SQL_Latin1_General_CP1_CI_AS") : vInt(150)});
        return true;
    }
    if (schema == "information_schema") {
        if (name == "schemata") {
            b.col("CATALOG_NAME", kSysname);
            b.col("SCHEMA_NAME", kSysname, false);
            b.col("SCHEMA_OWNER", kSysname);
            b.col("DEFAULT_CHARACTER_SET_CATALOG", ti(SqlType::VarChar, 6));
            b.col("DEFAULT_CHARACTER_SET_SCHEMA", ti(SqlType::VarChar, 3));
            b.col("DEFAULT_CHARACTER_SET_NAME", kSysname);
            // Role schemas, guest, INFORMATION_SCHEMA and sys are reported as owned by the
            // principal of the same name. dbo and every user schema are reported as owned by dbo.
            for (const auto &s : schemasOf(m_cat, db))
                b.row({vStr(db), vStr(s.name),
                       vStr(s.name.rfind("db_", 0) == 0                         ? s.name
                            : s.name == "guest"                                 ? "guest"
                            : s.name == "INFORMATION_SCHEMA" || s.name == "sys" ? s.name
                                                                                : "dbo"),
                       vNull(), vNull(), vStr("iso_1")});
            return true;
        }
        if (name == "tables") {
            b.col("TABLE_CATALOG", kSysname);
            b.col("TABLE_SCHEMA", kSysname);
            b.col("TABLE_NAME", kSysname, false);
            b.col("TABLE_TYPE", ti(SqlType::VarChar, 10));
            // Base tables are listed first and views after them.
            for (const auto &t : tables)
                b.row({vStr(db), vStr(t->schema), vStr(t->name), vStr("BASE TABLE")});
            for (const auto &v : views)
                b.row({vStr(db), vStr(v->schema), vStr(v->name), vStr("VIEW")});
            return true;
        }
        if (name == "routines") {
            b.col("SPECIFIC_CATALOG", kSysname);
            b.col("SPECIFIC_SCHEMA", kSysname);
            b.col("SPECIFIC_NAME", kSysname, false);
            b.col("ROUTINE_CATALOG", kSysname);
            b.col("ROUTINE_SCHEMA", kSysname);
            b.col("ROUTINE_NAME", kSysname, false);
            b.col("ROUTINE_TYPE", ti(SqlType::NVarChar, 20));
            b.col("ROUTINE_DEFINITION", ti(SqlType::NVarChar, 4000));
            b.col("CREATED", ti(SqlType::DateTime, 0, 0, 3), false);
            b.col("LAST_ALTERED", ti(SqlType::DateTime, 0, 0, 3), false);
            // Definitions are cut to 4000 characters, and CREATED and LAST_ALTERED both come from
            // the stored creation text.
            for (const auto &p : procs)
                b.row({vStr(db), vStr(p->schema), vStr(p->name), vStr(db), vStr(p->schema),
                       vStr(p->name),
                       vStr(p->stmt && p->stmt->isFunction ? "FUNCTION" : "PROCEDURE"),
                       vStr(p->definition.substr(0, 4000)), vDate(p->created), vDate(p->created)});
            return true;
        }
        if (name == "views") {
            b.col("TABLE_CATALOG", kSysname);
            b.col("TABLE_SCHEMA", kSysname);
            b.col("TABLE_NAME", kSysname, false);
            b.col("VIEW_DEFINITION", ti(SqlType::NVarChar, 4000));
            b.col("CHECK_OPTION", ti(SqlType::VarChar, 7));
            b.col("IS_UPDATABLE", ti(SqlType::VarChar, 2));
            for (const auto &v : views)
                b.row({vStr(db), vStr(v->schema), vStr(v->name),
                       vStr(v->definition.substr(0, 4000)), vStr("NONE"), vStr("NO")});
            return true;
        }
        if (name == "columns") {
            b.col("TABLE_CATALOG", kSysname);
            b.col("TABLE_SCHEMA", kSysname);
            b.col("TABLE_NAME", kSysname, false);
            b.col("COLUMN_NAME", kSysname);
            b.col("ORDINAL_POSITION", ti(SqlType::Int));
            b.col("COLUMN_DEFAULT", ti(SqlType::NVarChar, 4000));
            b.col("IS_NULLABLE", ti(SqlType::VarChar, 3));
            b.col("DATA_TYPE", kSysname);
            b.col("CHARACTER_MAXIMUM_LENGTH", ti(SqlType::Int));
            b.col("CHARACTER_OCTET_LENGTH", ti(SqlType::Int));
            b.col("NUMERIC_PRECISION", ti(SqlType::TinyInt));
            b.col("NUMERIC_PRECISION_RADIX", ti(SqlType::SmallInt));
            b.col("NUMERIC_SCALE", ti(SqlType::Int));
            b.col("DATETIME_PRECISION", ti(SqlType::SmallInt));
            b.col("CHARACTER_SET_CATALOG", kSysname);
            b.col("CHARACTER_SET_SCHEMA", kSysname);
            b.col("CHARACTER_SET_NAME", kSysname);
            b.col("COLLATION_CATALOG", kSysname);
            b.col("COLLATION_SCHEMA", kSysname);
            b.col("COLLATION_NAME", kSysname);
            b.col("DOMAIN_CATALOG", kSysname);
            b.col("DOMAIN_SCHEMA", kSysname);
            b.col("DOMAIN_NAME", kSysname);
            for (const auto &t : tablesAndViews()) {
                int ord = 0;
                for (const auto &c : t->columns) {
                    ++ord;
                    const TypeInfo &ct = c.type;
                    Value charMax, octet, prec, radix, scale, dtp, charset, coll;
                    // Lengths by type: single-byte types report the declared length twice. Unicode
                    // types double the octet length, so nvarchar(50) gives 50 and 100, while a
                    // length of -1 stays -1. The large-object types and xml report fixed values.
                    // Other types leave both NULL.
                    switch (ct.type) {
                    case SqlType::Char:
                    case SqlType::VarChar:
                    case SqlType::Binary:
                    case SqlType::VarBinary:
                        charMax = vInt(ct.length);
                        octet = vInt(ct.length);
                        break;
                    case SqlType::NChar:
                    case SqlType::NVarChar:
                        charMax = vInt(ct.length);
                        octet = vInt(ct.length < 0 ? -1 : ct.length * 2);
                        break;
                    case SqlType::Text:
                    case SqlType::Image:
                        charMax = vInt(2147483647);
                        octet = vInt(2147483647);
                        break;
                    case SqlType::NText:
                        charMax = vInt(1073741823);
                        octet = vInt(2147483646);
                        break;
                    case SqlType::Xml:
                        charMax = vInt(-1);
                        octet = vInt(-1);
                        break;
                    default:
                        break;
                    }
                    // bit reports no precision, radix or scale. float and real use radix 2 and no
                    // scale. decimal(10,2) gives precision 10, radix 10, scale 2.
                    if (isNumericType(ct.type)) {
                        if (ct.type != SqlType::Bit) {
                            prec = vInt(sysPrecision(ct));
                            radix = vInt(
                                ct.type == SqlType::Float || ct.type == SqlType::Real ? 2 : 10);
                            if (ct.type != SqlType::Float && ct.type != SqlType::Real)
                                scale = vInt(sysScale(ct));
                        }
                    }
                    // date and smalldatetime report 0, datetime 3, and the other date types their
                    // declared fractional scale.
                    if (isDateType(ct.type))
                        dtp = vInt(ct.type == SqlType::Date            ? 0
                                   : ct.type == SqlType::DateTime      ? 3
                                   : ct.type == SqlType::SmallDateTime ? 0
                                                                       : ct.scale);
                    if (isStringType(ct.type) && ct.type != SqlType::Xml) {
                        charset = vStr(isUnicodeType(ct.type) ? "UNICODE" : "iso_1");
                        coll = vStr("SQL_Latin1_General_CP1_CI_AS");
                    }
                    b.row({vStr(db),
                           vStr(t->schema),
                           vStr(t->name),
                           vStr(c.name),
                           vInt(ord),
                           c.defaultText.empty() ? vNull() : vStr(c.defaultText),
                           vStr(c.nullable ? "YES" : "NO"),
                           vStr(typeName(ct.type)),
                           charMax,
                           octet,
                           prec,
                           radix,
                           scale,
                           dtp,
                           vNull(),
                           vNull(),
                           charset,
                           vNull(),
                           vNull(),
                           coll,
                           vNull(),
                           vNull(),
                           vNull()});
                }
            }
            return true;
        }
        // Both views share six leading columns. key_column_usage gives one row per key column with
        // a 1-based ordinal, and table_constraints gives one row per constraint. Only indexes that
        // back a constraint are listed, then foreign keys.
        if (name == "table_constraints" || name == "key_column_usage") {
            bool kcu = name == "key_column_usage";
            b.col("CONSTRAINT_CATALOG", kSysname);
            b.col("CONSTRAINT_SCHEMA", kSysname);
            b.col("CONSTRAINT_NAME", kSysname, false);
            b.col("TABLE_CATALOG", kSysname);
            b.col("TABLE_SCHEMA", kSysname);
            b.col("TABLE_NAME", kSysname, false);
            if (kcu) {
                b.col("COLUMN_NAME", kSysname);
                b.col("ORDINAL_POSITION", ti(SqlType::Int));
            } else {
                b.col("CONSTRAINT_TYPE", ti(SqlType::VarChar, 11));
                b.col("IS_DEFERRABLE", ti(SqlType::VarChar, 2));
                b.col("INITIALLY_DEFERRED", ti(SqlType::VarChar, 2));
            }
            for (const auto &t : tables)
                for (const auto &ix : t->indexes) {
                    if (!ix.constraint)
                        continue;
                    if (kcu) {
                        int ord = 0;
                        for (int ci : ix.columns)
                            b.row({vStr(db), vStr(t->schema), vStr(ix.name), vStr(db),
                                   vStr(t->schema), vStr(t->name),
                                   vStr(t->columns[static_cast<size_t>(ci)].name), vInt(++ord)});
                    } else {
                        b.row({vStr(db), vStr(t->schema), vStr(ix.name), vStr(db), vStr(t->schema),
                               vStr(t->name), vStr(ix.primary ? "PRIMARY KEY" : "UNIQUE"),
                               vStr("NO"), vStr("NO")});
                    }
                }
            for (const auto &t : tables)
                for (const auto &fk : t->foreignKeys) {
                    if (!kcu) {
                        b.row({vStr(db), vStr(t->schema), vStr(fk.name), vStr(db), vStr(t->schema),
                               vStr(t->name), vStr("FOREIGN KEY"), vStr("NO"), vStr("NO")});
                        continue;
                    }
                    int ord = 0;
                    for (int id : fk.columnIds)
                        b.row({vStr(db), vStr(t->schema), vStr(fk.name), vStr(db), vStr(t->schema),
                               vStr(t->name),
                               vStr(t->columns[static_cast<size_t>(t->columnById(id))].name),
                               vInt(++ord)});
                }
            return true;
        }
        return false;
    }
    // Every remaining view lives in sys, apart from dbo.sysobjects.
    if (schema != "sys" && !(schema == "dbo" && name == "sysobjects"))
        return false;
    if (name == "schemas") {
        b.col("name", kSysname, false);
        b.col("schema_id", ti(SqlType::Int), false);
        b.col("principal_id", ti(SqlType::Int));
        for (const auto &s : schemasOf(m_cat, db))
            b.row({vStr(s.name), vInt(s.id), vInt(s.id >= 16384 ? s.id : 1)});
        return true;
    }
    // objects, all_objects and sysobjects list tables, each table's constraint objects, views,
    // sequences and modules; sys.tables lists only the tables. sysobjects renames four columns but
    // keeps the layout. Type codes are padded to two characters, as in "U " and "P ".
    if (name == "objects" || name == "tables" || name == "all_objects" || name == "sysobjects") {
        bool so = name == "sysobjects";
        b.col("name", kSysname, false);
        b.col(so ? "id" : "object_id", ti(SqlType::Int), false);
        b.col(so ? "uid" : "schema_id", ti(SqlType::Int), false);
        b.col(so ? "xtype" : "type", ti(SqlType::Char, 2));
        b.col("type_desc", ti(SqlType::NVarChar, 60));
        b.col(so ? "crdate" : "create_date", ti(SqlType::DateTime, 0, 0, 3), false);
        b.col("modify_date", ti(SqlType::DateTime, 0, 0, 3), false);
        b.col("parent_object_id", ti(SqlType::Int), false);
        b.col("is_ms_shipped", ti(SqlType::Bit), false);
        for (const auto &t : tables) {
            int schemaId = schemaIdOf(m_cat, db, t->schema);
            b.row({vStr(t->name), vInt(t->objectId), vInt(schemaId), vStr("U "), vStr("USER_TABLE"),
                   vDate(t->created), vDate(t->created), vInt(0), vInt(0)});
            if (name == "tables")
                continue;
            for (const auto &o : constraintObjects(*t))
                b.row({vStr(o.name), vInt(o.objectId), vInt(schemaId), vStr(o.type),
                       vStr(o.typeDesc), vDate(t->created), vDate(t->created), vInt(t->objectId),
                       vInt(0)});
        }
        if (name != "tables") {
            for (const auto &v : views)
                b.row({vStr(v->name), vInt(v->objectId), vInt(schemaIdOf(m_cat, db, v->schema)),
                       vStr("V "), vStr("VIEW"), vDate(v->created), vDate(v->created), vInt(0),
                       vInt(0)});
            for (const auto &[id, q] : m_cat.sequences)
                if (iequals(q->db, db))
                    b.row({vStr(q->name), vInt(q->objectId), vInt(schemaIdOf(m_cat, db, q->schema)),
                           vStr("SO"), vStr("SEQUENCE_OBJECT"), vDate(q->created),
                           vDate(q->created), vInt(0), vInt(0)});
            for (const auto &p : procs) {
                bool fn = p->stmt && p->stmt->isFunction;
                b.row({vStr(p->name), vInt(p->objectId), vInt(schemaIdOf(m_cat, db, p->schema)),
                       vStr(fn ? "FN" : "P "),
                       vStr(fn ? "SQL_SCALAR_FUNCTION" : "SQL_STORED_PROCEDURE"), vDate(p->created),
                       vDate(p->created), vInt(0), vInt(0)});
            }
        }
        return true;
    }
    if (name == "procedures" || name == "views") {
        b.col("name", kSysname, false);
        b.col("object_id", ti(SqlType::Int), false);
        b.col("schema_id", ti(SqlType::Int), false);
        b.col("parent_object_id", ti(SqlType::Int), false);
        b.col("type", ti(SqlType::Char, 2));
        b.col("type_desc", ti(SqlType::NVarChar, 60));
        b.col("create_date", ti(SqlType::DateTime, 0, 0, 3), false);
        b.col("modify_date", ti(SqlType::DateTime, 0, 0, 3), false);
        if (name == "procedures") {
            for (const auto &p : procs)
                if (!(p->stmt && p->stmt->isFunction))
                    b.row({vStr(p->name), vInt(p->objectId), vInt(schemaIdOf(m_cat, db, p->schema)),
                           vInt(0), vStr("P "), vStr("SQL_STORED_PROCEDURE"), vDate(p->created),
                           vDate(p->created)});
        } else {
            for (const auto &v : views)
                b.row({vStr(v->name), vInt(v->objectId), vInt(schemaIdOf(m_cat, db, v->schema)),
                       vInt(0), vStr("V "), vStr("VIEW"), vDate(v->created), vDate(v->created)});
        }
        return true;
    }
    if (name == "sequences") {
        b.col("name", kSysname, false);
        b.col("object_id", ti(SqlType::Int), false);
        b.col("schema_id", ti(SqlType::Int), false);
        b.col("type", ti(SqlType::Char, 2));
        b.col("type_desc", ti(SqlType::NVarChar, 60));
        b.col("start_value", ti(SqlType::SqlVariant), false);
        b.col("increment", ti(SqlType::SqlVariant), false);
        b.col("minimum_value", ti(SqlType::SqlVariant));
        b.col("maximum_value", ti(SqlType::SqlVariant));
        b.col("is_cycling", ti(SqlType::Bit));
        b.col("current_value", ti(SqlType::SqlVariant), false);
        for (const auto &[id, q] : m_cat.sequences) {
            if (!iequals(q->db, db))
                continue;
            // A sequence that has never been used reports its start value as current_value. The
            // numeric columns are returned as text in sql_variant columns.
            std::optional<int64_t> cur = m_engine.sequenceCurrent(*q);
            b.row({vStr(q->name), vInt(q->objectId), vInt(schemaIdOf(m_cat, db, q->schema)),
                   vStr("SO"), vStr("SEQUENCE_OBJECT"), vStr(std::to_string(q->start)),
                   vStr(std::to_string(q->increment)), vStr(std::to_string(q->minValue)),
                   vStr(std::to_string(q->maxValue)), vInt(q->cycle ? 1 : 0),
                   vStr(std::to_string(cur ? *cur : q->start))});
        }
        return true;
    }
    if (name == "key_constraints" || name == "check_constraints" || name == "default_constraints") {
        bool keys = name == "key_constraints";
        b.col("name", kSysname, false);
        b.col("object_id", ti(SqlType::Int), false);
        b.col("schema_id", ti(SqlType::Int), false);
        b.col("parent_object_id", ti(SqlType::Int), false);
        b.col("type", ti(SqlType::Char, 2));
        b.col("type_desc", ti(SqlType::NVarChar, 60));
        if (keys) {
            b.col("unique_index_id", ti(SqlType::Int));
        } else {
            b.col("parent_column_id", ti(SqlType::Int), false);
            b.col("definition", ti(SqlType::NVarChar, -1));
        }
        b.col("is_system_named", ti(SqlType::Bit), false);
        // key_constraints takes PK and UQ objects. The other two views take only objects of type
        // "C " or "D ".
        const char *want = keys ? "" : name == "check_constraints" ? "C " : "D ";
        for (const auto &t : tables) {
            int schemaId = schemaIdOf(m_cat, db, t->schema);
            for (const auto &o : constraintObjects(*t)) {
                bool key = o.type == "PK" || o.type == "UQ";
                if (keys ? !key : o.type != want)
                    continue;
                // A constraint counts as system-named when its name contains "__" and starts with
                // one of the four generated prefixes.
                bool systemNamed = o.name.find("__") != std::string::npos &&
                                   (o.name.rfind("PK__", 0) == 0 || o.name.rfind("UQ__", 0) == 0 ||
                                    o.name.rfind("CK__", 0) == 0 || o.name.rfind("DF__", 0) == 0);
                std::vector<Value> r = {vStr(o.name),      vInt(o.objectId), vInt(schemaId),
                                        vInt(t->objectId), vStr(o.type),     vStr(o.typeDesc)};
                if (keys) {
                    r.push_back(vInt(o.uniqueIndexId));
                } else {
                    r.push_back(vInt(o.parentColumnId));
                    r.push_back(vStr(o.definition));
                }
                r.push_back(vInt(systemNamed ? 1 : 0));
                b.row(std::move(r));
            }
        }
        return true;
    }
    if (name == "foreign_keys") {
        b.col("name", kSysname, false);
        b.col("object_id", ti(SqlType::Int), false);
        b.col("schema_id", ti(SqlType::Int), false);
        b.col("parent_object_id", ti(SqlType::Int), false);
        b.col("type", ti(SqlType::Char, 2));
        b.col("type_desc", ti(SqlType::NVarChar, 60));
        b.col("referenced_object_id", ti(SqlType::Int));
        b.col("is_disabled", ti(SqlType::Bit), false);
        b.col("is_not_trusted", ti(SqlType::Bit), false);
        b.col("delete_referential_action", ti(SqlType::TinyInt));
        b.col("delete_referential_action_desc", ti(SqlType::NVarChar, 60));
        b.col("update_referential_action", ti(SqlType::TinyInt));
        b.col("update_referential_action_desc", ti(SqlType::NVarChar, 60));
        // Indexed by the numeric value of the referential action, for both delete and update.
        static const char *const kActions[] = {"NO_ACTION", "CASCADE", "SET_NULL", "SET_DEFAULT"};
        for (const auto &t : tables) {
            for (size_t fkIndex = 0; fkIndex < t->foreignKeys.size(); ++fkIndex) {
                const ForeignKeyDef &fk = t->foreignKeys[fkIndex];
                int64_t objectId = foreignKeyObjectId(*t, fkIndex);
                int del = static_cast<int>(fk.onDelete), upd = static_cast<int>(fk.onUpdate);
                b.row({vStr(fk.name), vInt(objectId), vInt(schemaIdOf(m_cat, db, t->schema)),
                       vInt(t->objectId), vStr("F "), vStr("FOREIGN_KEY_CONSTRAINT"),
                       vInt(fk.refObjectId), vInt(0), vInt(fk.trusted ? 0 : 1), vInt(del),
                       vStr(kActions[del]), vInt(upd), vStr(kActions[upd])});
            }
        }
        return true;
    }
    if (name == "foreign_key_columns") {
        b.col("constraint_object_id", ti(SqlType::Int), false);
        b.col("constraint_column_id", ti(SqlType::Int), false);
        b.col("parent_object_id", ti(SqlType::Int), false);
        b.col("parent_column_id", ti(SqlType::Int), false);
        b.col("referenced_object_id", ti(SqlType::Int), false);
        b.col("referenced_column_id", ti(SqlType::Int), false);
        for (const auto &t : tables) {
            for (size_t fkIndex = 0; fkIndex < t->foreignKeys.size(); ++fkIndex) {
                const ForeignKeyDef &fk = t->foreignKeys[fkIndex];
                int64_t objectId = foreignKeyObjectId(*t, fkIndex);
                // Referencing and referenced column ids are paired by position, and
                // constraint_column_id counts from 1.
                for (size_t k = 0; k < fk.columnIds.size(); ++k)
                    b.row({vInt(objectId), vInt(static_cast<int64_t>(k + 1)), vInt(t->objectId),
                           vInt(fk.columnIds[k]), vInt(fk.refObjectId), vInt(fk.refColumnIds[k])});
            }
        }
        return true;
    }
    // columns and all_columns cover tables and view shapes. identity_columns covers only tables'
    // identity columns and adds seed, increment and last value as text. default_object_id is the
    // table's object id plus the column id when the column has a default, so column 3 of table
    // 1000 reports 1003; otherwise 0.
    if (name == "columns" || name == "identity_columns" || name == "all_columns") {
        bool idc = name == "identity_columns";
        b.col("object_id", ti(SqlType::Int), false);
        b.col("name", kSysname);
        b.col("column_id", ti(SqlType::Int), false);
        b.col("system_type_id", ti(SqlType::TinyInt), false);
        b.col("user_type_id", ti(SqlType::Int), false);
        b.col("max_length", ti(SqlType::SmallInt), false);
        b.col("precision", ti(SqlType::TinyInt), false);
        b.col("scale", ti(SqlType::TinyInt), false);
        b.col("collation_name", kSysname);
        b.col("is_nullable", ti(SqlType::Bit));
        b.col("is_identity", ti(SqlType::Bit), false);
        b.col("is_computed", ti(SqlType::Bit), false);
        b.col("default_object_id", ti(SqlType::Int), false);
        if (idc) {
            b.col("seed_value", ti(SqlType::SqlVariant));
            b.col("increment_value", ti(SqlType::SqlVariant));
            b.col("last_value", ti(SqlType::SqlVariant));
        }
        for (const auto &t : idc ? tables : tablesAndViews())
            for (const auto &c : t->columns) {
                if (idc && !c.identity)
                    continue;
                std::string coll = collationOf(c.type);
                std::vector<Value> r = {vInt(t->objectId),
                                        vStr(c.name),
                                        vInt(c.columnId),
                                        vInt(systemTypeId(c.type.type)),
                                        vInt(systemTypeId(c.type.type)),
                                        vInt(maxLength(c.type)),
                                        vInt(sysPrecision(c.type)),
                                        vInt(sysScale(c.type)),
                                        coll.empty() ? vNull() : vStr(coll),
                                        vInt(c.nullable ? 1 : 0),
                                        vInt(c.identity ? 1 : 0),
                                        vInt(0),
                                        vInt(c.defaultText.empty() ? 0 : t->objectId + c.columnId)};
                if (idc) {
                    int ci = t->columnIndex(c.name);
                    r.push_back(vStr(std::to_string(c.seed)));
                    r.push_back(vStr(std::to_string(c.increment)));
                    // The last value comes from the engine's current identity for this table and
                    // column.
                    r.push_back(vStr(std::to_string(m_engine.currentIdentity(m_sql, *t, ci))));
                }
                b.row(std::move(r));
            }
        return true;
    }
    if (name == "indexes") {
        b.col("object_id", ti(SqlType::Int), false);
        b.col("name", kSysname);
        b.col("index_id", ti(SqlType::Int), false);
        b.col("type", ti(SqlType::TinyInt), false);
        b.col("type_desc", ti(SqlType::NVarChar, 60));
        b.col("is_unique", ti(SqlType::Bit));
        b.col("is_primary_key", ti(SqlType::Bit));
        b.col("is_unique_constraint", ti(SqlType::Bit));
        for (const auto &t : tables) {
            // A table with no index of id 1 also gets a HEAP row with index_id 0 and a NULL name.
            bool clustered = false;
            for (const auto &ix : t->indexes)
                clustered = clustered || ix.indexId == 1;
            if (!clustered)
                b.row({vInt(t->objectId), vNull(), vInt(0), vInt(0), vStr("HEAP"), vInt(0), vInt(0),
                       vInt(0)});
            for (const auto &ix : t->indexes)
                b.row({vInt(t->objectId), vStr(ix.name), vInt(ix.indexId),
                       vInt(ix.indexId == 1 ? 1 : 2),
                       vStr(ix.indexId == 1 ? "CLUSTERED" : "NONCLUSTERED"),
                       vInt(ix.unique ? 1 : 0), vInt(ix.primary ? 1 : 0),
                       vInt(ix.constraint && !ix.primary ? 1 : 0)});
        }
        return true;
    }
    if (name == "index_columns") {
        b.col("object_id", ti(SqlType::Int), false);
        b.col("index_id", ti(SqlType::Int), false);
        b.col("index_column_id", ti(SqlType::Int), false);
        b.col("column_id", ti(SqlType::Int), false);
        b.col("key_ordinal", ti(SqlType::TinyInt), false);
        b.col("partition_ordinal", ti(SqlType::TinyInt), false);
        b.col("is_descending_key", ti(SqlType::Bit));
        b.col("is_included_column", ti(SqlType::Bit));
        for (const auto &t : tables)
            for (const auto &ix : t->indexes) {
                int n = 0;
                // Key columns are numbered from 1 in both index_column_id and key_ordinal.
                // Included columns carry on the index_column_id count with key_ordinal 0 and
                // is_included_column 1.
                for (size_t k = 0; k < ix.columns.size(); ++k) {
                    ++n;
                    b.row({vInt(t->objectId), vInt(ix.indexId), vInt(n),
                           vInt(t->columns[static_cast<size_t>(ix.columns[k])].columnId),
                           vInt(static_cast<int64_t>(k + 1)), vInt(0),
                           vInt(k < ix.desc.size() && ix.desc[k] ? 1 : 0), vInt(0)});
                }
                for (int ci : ix.included) {
                    ++n;
                    b.row({vInt(t->objectId), vInt(ix.indexId), vInt(n),
                           vInt(t->columns[static_cast<size_t>(ci)].columnId), vInt(0), vInt(0),
                           vInt(0), vInt(1)});
                }
            }
        return true;
    }
    if (name == "types") {
        b.col("name", kSysname, false);
        b.col("system_type_id", ti(SqlType::TinyInt), false);
        b.col("user_type_id", ti(SqlType::Int), false);
        b.col("max_length", ti(SqlType::SmallInt), false);
        for (SqlType t : {SqlType::TinyInt,
                          SqlType::SmallInt,
                          SqlType::Int,
                          SqlType::BigInt,
                          SqlType::Bit,
                          SqlType::Decimal,
                          SqlType::Numeric,
                          SqlType::Money,
                          SqlType::SmallMoney,
                          SqlType::Float,
                          SqlType::Real,
                          SqlType::Char,
                          SqlType::VarChar,
                          SqlType::NChar,
                          SqlType::NVarChar,
                          SqlType::Text,
                          SqlType::NText,
                          SqlType::Binary,
                          SqlType::VarBinary,
                          SqlType::Image,
                          SqlType::Date,
                          SqlType::Time,
                          SqlType::DateTime,
                          SqlType::DateTime2,
                          SqlType::SmallDateTime,
                          SqlType::DateTimeOffset,
                          SqlType::UniqueIdentifier,
                          SqlType::Xml,
                          SqlType::SqlVariant,
                          SqlType::Timestamp}) {
            TypeInfo d = defaultTypeInfo(t, false);
            // A default length of 1 is reported as 8000 before max_length is computed.
            if (d.length == 1)
                d.length = 8000;
            b.row({vStr(typeName(t)), vInt(systemTypeId(t)), vInt(systemTypeId(t)),
                   vInt(maxLength(d))});
        }
        return true;
    }
    return false;
}

namespace {} // namespace

// Builds the rows a query reads: each FROM source is loaded, then joined to the running result
// from left to right, and WHERE is applied last. With no FROM there is one empty row, so "SELECT
// 1" yields one row. Joins are nested loops that evaluate ON against the combined row. Joined rows
// keep the left row's rowid.
void SessionImpl::buildSource(const std::vector<TableRef> &from, const sql::Expr *where,
                              const EvalCtx *outer, Scope &scopeOut, std::vector<Row> &rowsOut) {
    // FROM: each source loaded, then joined left to right.
    Source cur;
    if (from.empty()) {
        cur.rows.push_back(Row{});
    }
    for (size_t fi = 0; fi < from.size(); ++fi) {
        const TableRef &ref = from[fi];
        Source src;
        if (ref.cteSelf) {
            // The rows the recursive member reads: those of the previous round.
            auto it = m_cteWorking.find(lowerAscii(ref.name[0]));
            if (it == m_cteWorking.end())
                throw SqlError(208, "Invalid object name '" + ref.name[0] + "'.",
                               ErrorScope::Batch);
            for (const auto &c : it->second->columns) {
                ScopeColumn sc;
                sc.alias = sc.table = ref.alias;
                sc.name = c.name;
                sc.type = c.type;
                src.scope.cols.push_back(sc);
            }
            for (const auto &r : it->second->rows)
                src.rows.push_back(Row{r, 0});
        } else if (ref.derived) {
            ResultSet rs = ref.derived->recursiveCte.empty() ? runSelect(*ref.derived, outer)
                                                             : runRecursive(*ref.derived, outer);
            for (const auto &c : rs.columns) {
                ScopeColumn sc;
                sc.alias = sc.table = ref.alias;
                sc.name = c.name;
                sc.type = c.type;
                src.scope.cols.push_back(sc);
            }
            for (auto &r : rs.rows)
                src.rows.push_back(Row{std::move(r), 0});
        } else if (catalogView(ref.name, src.scope, src.rows)) {
            // Catalog columns are named after the view; an alias replaces that name so
            // alias-qualified columns bind.
            if (!ref.alias.empty())
                for (auto &c : src.scope.cols)
                    c.alias = ref.alias;
        } else if (auto view = findView(ref.name)) {
            ResultSet rs = runView(*view);
            for (const auto &c : rs.columns) {
                ScopeColumn sc;
                sc.table = view->name;
                sc.alias = ref.alias.empty() ? view->name : ref.alias;
                sc.name = c.name;
                sc.type = c.type;
                sc.nullable = c.nullable;
                src.scope.cols.push_back(sc);
            }
            for (auto &r : rs.rows)
                src.rows.push_back(Row{std::move(r), 0});
        } else {
            auto t = findTable(ref.name, true);
            // WHERE is offered for pushdown only when FROM has a single source. With joins, its
            // tests could refer to other sources.
            loadTable(*t, ref.alias, src.scope, src.rows, from.size() == 1 ? where : nullptr);
        }
        if (fi == 0) {
            cur = std::move(src);
            continue;
        }
        Source joined;
        joined.scope = cur.scope;
        for (auto &c : src.scope.cols)
            joined.scope.cols.push_back(c);
        // Every combined row is left values followed by right values, matching joined.scope.
        size_t leftN = cur.scope.cols.size(), rightN = src.scope.cols.size();
        std::vector<bool> rightMatched(src.rows.size(), false);
        std::vector<Value> combined;
        for (const auto &l : cur.rows) {
            bool any = false;
            for (size_t ri = 0; ri < src.rows.size(); ++ri) {
                combined = l.values;
                combined.insert(combined.end(), src.rows[ri].values.begin(),
                                src.rows[ri].values.end());
                bool ok = true;
                // With no ON, every pair matches, which gives the cross product.
                if (ref.on) {
                    EvalCtx c;
                    c.scope = &joined.scope;
                    c.row = &combined;
                    c.outer = outer;
                    ok = truth(*ref.on, c);
                }
                if (ok) {
                    any = true;
                    rightMatched[ri] = true;
                    joined.rows.push_back(Row{combined, l.rowid});
                }
            }
            if (!any && (ref.join == TableRef::Left || ref.join == TableRef::Full)) {
                combined = l.values;
                // Unmatched left rows of LEFT and FULL joins are padded with default Values, which
                // are NULL.
                combined.resize(leftN + rightN);
                joined.rows.push_back(Row{combined, l.rowid});
            }
        }
        if (ref.join == TableRef::Right || ref.join == TableRef::Full)
            for (size_t ri = 0; ri < src.rows.size(); ++ri)
                if (!rightMatched[ri]) {
                    // Unmatched right rows of RIGHT and FULL joins get NULL left columns and rowid
                    // 0.
                    std::vector<Value> r(leftN);
                    r.insert(r.end(), src.rows[ri].values.begin(), src.rows[ri].values.end());
                    joined.rows.push_back(Row{std::move(r), 0});
                }
        cur = std::move(joined);
    }

    // WHERE
    if (where) {
        std::vector<Row> kept;
        for (auto &r : cur.rows) {
            EvalCtx c;
            c.scope = &cur.scope;
            c.row = &r.values;
            c.outer = outer;
            if (truth(*where, c))
                kept.push_back(std::move(r));
        }
        cur.rows = std::move(kept);
    }

    scopeOut = std::move(cur.scope);
    rowsOut = std::move(cur.rows);
}

namespace {

bool usesNextValue(const Expr &e) {
    if (e.kind == ExprKind::NextValue)
        return true;
    for (const auto &a : e.args)
        if (a && usesNextValue(*a))
            return true;
    return false;
}

// Does not descend into subqueries or EXISTS: their OVER functions belong to the inner query.
void collectWindows(const Expr &e, std::vector<const Expr *> &out) {
    if (e.kind == ExprKind::Subquery || e.kind == ExprKind::Exists)
        return;
    if (e.kind == ExprKind::Func && e.over)
        out.push_back(&e);
    for (const auto &a : e.args)
        if (a)
            collectWindows(*a, out);
}

} // namespace

// Computes every OVER function in the select list and ORDER BY, for each row. The result is stored
// in m_windowValues keyed by the expression and the address of the row's value vector. Those
// addresses are the ones runSelect later passes as c.row, so rows must not move between this call
// and projection. Rows are partitioned by rowKey of the PARTITION BY values and each partition is
// sorted stably by the window's ORDER BY.
std::vector<const Expr *> SessionImpl::computeWindows(const Select &sel, const Scope &scope,
                                                      const std::vector<Row> &rows,
                                                      const EvalCtx *outer) {
    std::vector<const Expr *> windows;
    for (const auto &it : sel.items)
        if (it.expr)
            collectWindows(*it.expr, windows);
    for (const auto &ob : sel.orderBy)
        collectWindows(*ob.expr, windows);
    for (const Expr *w : windows) {
        const std::string &f = w->op;
        bool ranking = f == "row_number" || f == "rank" || f == "dense_rank";
        bool aggregate = f == "count" || f == "count_big" || f == "sum" || f == "avg" ||
                         f == "min" || f == "max";
        if (!ranking && !aggregate)
            throw SqlError(4114,
                           "The function '" + f +
                               "' is not a valid windowing function, "
                               "and cannot be used with the OVER clause.",
                           ErrorScope::Batch, 15);
        if (ranking && w->over->hasFrame)
            throw SqlError(10752, "The function '" + f + "' may not have a window frame.",
                           ErrorScope::Batch, 15);
        // For RANGE frames, INT64_MIN and INT64_MAX mark the unbounded ends and 0 marks the
        // current row. Any numeric offset is rejected with error 4194.
        if (w->over->hasFrame && !w->over->rows &&
            ((w->over->start != INT64_MIN && w->over->start != 0) ||
             (w->over->end != INT64_MAX && w->over->end != 0)))
            throw SqlError(4194,
                           "RANGE is only supported with UNBOUNDED and CURRENT ROW window "
                           "frame delimiters.",
                           ErrorScope::Batch, 15);
        if (ranking && w->over->orderBy.empty())
            throw SqlError(4112, "The function '" + f + "' must have an OVER clause with ORDER BY.",
                           ErrorScope::Batch, 15);
        for (const auto &a : w->args)
            if (containsAggregate(*a))
                throw SqlError(4109,
                               "Windowed functions cannot be used in the context of "
                               "another windowed function or aggregate.",
                               ErrorScope::Batch, 15);
        // Partitions in order of appearance; each ordered by the window's ORDER BY.
        struct Keyed {
            const std::vector<Value> *row;
            std::vector<Typed> keys;
        };
        std::vector<std::string> order;
        std::map<std::string, std::vector<Keyed>> parts;
        for (const auto &r : rows) {
            EvalCtx c;
            c.scope = &scope;
            c.row = &r.values;
            c.outer = outer;
            std::vector<Typed> pk;
            for (const auto &p : w->over->partitionBy)
                pk.push_back(eval(*p, c));
            Keyed k{&r.values, {}};
            for (const auto &o : w->over->orderBy)
                k.keys.push_back(eval(*o.expr, c));
            // Partitions are kept in order of first appearance, so results do not depend on how
            // the map orders its keys.
            std::string key = rowKey(pk);
            auto &part = parts[key];
            if (part.empty())
                order.push_back(key);
            part.push_back(std::move(k));
        }
        // NULL sorts before any value and equal NULLs are peers. DESC reverses the whole result,
        // NULL ordering included.
        auto compare = [&](const Keyed &a, const Keyed &b) {
            for (size_t i = 0; i < a.keys.size(); ++i) {
                const Typed &x = a.keys[i], &y = b.keys[i];
                int c = x.v.isNull() || y.v.isNull() ? (x.v.isNull() == y.v.isNull() ? 0
                                                        : x.v.isNull()               ? -1
                                                                                     : 1)
                                                     : compareValues(x, y, m_conv);
                if (w->over->orderBy[i].desc)
                    c = -c;
                if (c != 0)
                    return c;
            }
            return 0;
        };
        // The window's aggregate over the rows of a frame.
        auto aggregateOver = [&](const std::vector<const std::vector<Value> *> &frame) {
            EvalCtx c;
            c.scope = &scope;
            c.group = &frame;
            c.outer = outer;
            c.windowAggregate = w;
            return eval(*w, c);
        };
        for (const auto &key : order) {
            auto &part = parts[key];
            std::stable_sort(part.begin(), part.end(),
                             [&](const Keyed &a, const Keyed &b) { return compare(a, b) < 0; });
            int64_t rank = 0, dense = 0;
            std::vector<const std::vector<Value> *> frame;
            for (size_t i = 0; i < part.size(); ++i) {
                // rank is the position of the first row of the current peer group, and dense
                // counts peer groups. For keys 10, 10, 20: row_number gives 1,2,3, rank gives
                // 1,1,3 and dense_rank gives 1,1,2.
                bool newPeer = i == 0 || compare(part[i - 1], part[i]) != 0;
                if (newPeer) {
                    rank = static_cast<int64_t>(i) + 1;
                    ++dense;
                }
                Typed v;
                if (ranking) {
                    v.t = TypeInfo{SqlType::BigInt, 0, 0, 0};
                    v.v.kind = Value::Kind::Int;
                    v.v.i = f == "row_number" ? static_cast<int64_t>(i) + 1
                            : f == "rank"     ? rank
                                              : dense;
                } else if (w->over->hasFrame) {
                    // An explicit frame: rows by position (ROWS) or whole peer groups (RANGE).
                    auto clampAdd = [&](int64_t base, int64_t off) -> int64_t {
                        if (off == INT64_MIN)
                            return 0;
                        if (off == INT64_MAX)
                            return static_cast<int64_t>(part.size()) - 1;
                        return base + off;
                    };
                    int64_t from = clampAdd(static_cast<int64_t>(i), w->over->start);
                    int64_t to = clampAdd(static_cast<int64_t>(i), w->over->end);
                    if (!w->over->rows) {
                        // RANGE: CURRENT ROW means the first or last peer.
                        if (w->over->start == 0)
                            while (from > 0 &&
                                   compare(part[static_cast<size_t>(from - 1)], part[i]) == 0)
                                --from;
                        if (w->over->end == 0)
                            while (to + 1 < static_cast<int64_t>(part.size()) &&
                                   compare(part[static_cast<size_t>(to + 1)], part[i]) == 0)
                                ++to;
                    }
                    frame.clear();
                    for (int64_t j = std::max<int64_t>(from, 0);
                         j <= std::min<int64_t>(to, static_cast<int64_t>(part.size()) - 1); ++j)
                        frame.push_back(part[static_cast<size_t>(j)].row);
                    v = aggregateOver(frame);
                } else {
                    // Without ORDER BY the whole partition; with it, up to the last peer.
                    if (w->over->orderBy.empty()) {
                        if (frame.empty())
                            for (const auto &k : part)
                                frame.push_back(k.row);
                    } else if (newPeer) {
                        size_t end = i + 1;
                        while (end < part.size() && compare(part[end], part[i]) == 0)
                            ++end;
                        frame.clear();
                        for (size_t j = 0; j < end; ++j)
                            frame.push_back(part[j].row);
                    }
                    v = aggregateOver(frame);
                }
                m_windowValues[std::make_pair(w, part[i].row)] = std::move(v);
            }
        }
    }
    return windows;
}

// Runs a recursive CTE's select repeatedly, binding the CTE name to the rows the previous round
// added. The loop stops when a round adds none. Each run returns the anchor rows again first, and
// those are cut off. With anchor n=1 and member n+1 while n<3, the rounds add 2, then 3, then
// nothing, and the result is 1, 2, 3. Any earlier binding of the same name is restored on both
// return and throw.
ResultSet SessionImpl::runRecursive(const Select &sel, const EvalCtx *outer) {
    // Anchor members come first and recursive members read only the previous round, so each
    // round's result is the anchor rows followed by the round's new rows.
    ResultSet none;
    ResultSet working;
    auto bound = m_cteWorking.find(sel.recursiveCte);
    const ResultSet *saved = bound == m_cteWorking.end() ? nullptr : bound->second;
    auto restore = [&] {
        if (saved)
            m_cteWorking[sel.recursiveCte] = saved;
        else
            m_cteWorking.erase(sel.recursiveCte);
    };
    ResultSet all;
    try {
        // Round 0 reads no rows; its columns are named as the anchor's select list names them.
        for (const auto &it : sel.items) {
            Column c;
            c.name = !it.alias.empty()                              ? it.alias
                     : it.expr && it.expr->kind == ExprKind::Column ? it.expr->names.back()
                                                                    : std::string();
            // These round-0 columns have no rows, so every one is given the Int type.
            c.type = ti(SqlType::Int);
            none.columns.push_back(c);
        }
        // Round 0 reads an empty set, so the result holds only the anchor rows.
        m_cteWorking[sel.recursiveCte] = &none;
        all = runSelect(sel, outer);
        size_t anchorRows = all.rows.size();
        working.columns = all.columns;
        working.rows = all.rows;
        for (int round = 1; !working.rows.empty(); ++round) {
            m_cteWorking[sel.recursiveCte] = &working;
            ResultSet next = runSelect(sel, outer);
            // Assumes every run returns the same number of anchor rows first. Those are skipped
            // and the rest are this round's new rows.
            working.rows.assign(
                std::make_move_iterator(next.rows.begin() + static_cast<long>(anchorRows)),
                std::make_move_iterator(next.rows.end()));
            // A MAXRECURSION of 0 means no limit. With a limit of 2, the error comes only when
            // round 3 still produces rows.
            if (!working.rows.empty() && sel.maxRecursion > 0 && round > sel.maxRecursion)
                throw SqlError(530, "The statement terminated. The maximum recursion " +
                                        std::to_string(sel.maxRecursion) +
                                        " has been exhausted before statement completion.");
            all.rows.insert(all.rows.end(), working.rows.begin(), working.rows.end());
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return all;
}

// Runs one SELECT, including any UNION chain after it. The steps are: source and WHERE, star
// expansion and column types, window or group evaluation, projection with ORDER BY keys, DISTINCT,
// UNION, sorting, OFFSET/FETCH, TOP, and then the plain value rows. outer gives correlated
// subqueries access to the enclosing row.
ResultSet SessionImpl::runSelect(const Select &sel, const EvalCtx *outer) {
    Source cur;
    buildSource(sel.from, sel.where.get(), outer, cur.scope, cur.rows);

    // Select list with * expanded.
    struct Item {
        const Expr *expr = nullptr;
        int column = -1; // star-expanded column
        std::string name;
        std::string assignVar;
    };
    std::vector<Item> items;
    for (const auto &it : sel.items) {
        if (it.star) {
            bool any = false;
            for (size_t i = 0; i < cur.scope.cols.size(); ++i) {
                const auto &c = cur.scope.cols[i];
                // A qualified star matches columns by alias or by table name, ignoring case.
                if (!it.starQualifier.empty() && !iequals(c.alias, it.starQualifier) &&
                    !iequals(c.table, it.starQualifier))
                    continue;
                items.push_back(Item{nullptr, static_cast<int>(i), c.name, ""});
                any = true;
            }
            if (!any && !it.starQualifier.empty())
                throw SqlError(4104,
                               "The multi-part identifier \"" + it.starQualifier +
                                   "\" could not be bound.",
                               ErrorScope::Batch);
            // Checked after the qualifier, so "SELECT t.*" without FROM reports error 4104 and a
            // bare "SELECT *" reports error 263.
            if (sel.from.empty())
                throw SqlError(263, "Must specify table to select from.", ErrorScope::Batch, 16);
            continue;
        }
        Item item;
        item.expr = it.expr.get();
        item.assignVar = it.assignVar;
        // An item that is neither aliased nor a plain column gets an empty name.
        if (!it.alias.empty())
            item.name = it.alias;
        else if (it.expr->kind == ExprKind::Column)
            item.name = it.expr->names.back();
        items.push_back(std::move(item));
    }

    ResultSet rs;
    for (auto &it : items) {
        Column c;
        c.name = it.name;
        if (it.column >= 0) {
            const auto &sc = cur.scope.cols[static_cast<size_t>(it.column)];
            c.type = sc.type;
            c.nullable = sc.nullable;
            c.identity = sc.identity;
            // Columns taken through a star are updatable unless they are identity or timestamp
            // columns.
            c.updatable = !sc.identity && sc.type.type != SqlType::Timestamp;
        } else {
            EvalCtx o;
            c.type = inferType(*it.expr, &cur.scope, outer);
            // An expression of NULL type, such as "SELECT NULL", is reported as Int.
            if (c.type.type == SqlType::Null)
                c.type = ti(SqlType::Int);
            // Nullability and identity come from the first source column with the same name,
            // whatever its qualifier.
            if (it.expr->kind == ExprKind::Column) {
                for (const auto &sc : cur.scope.cols)
                    if (iequals(sc.name, it.expr->names.back())) {
                        c.nullable = sc.nullable;
                        c.identity = sc.identity;
                        break;
                    }
            } else if (it.expr->kind == ExprKind::Literal && !it.expr->lit.v.isNull()) {
                c.nullable = false;
            }
        }
        rs.columns.push_back(c);
    }

    if (sel.unionNext || sel.distinct)
        for (const auto &it : sel.items)
            if (it.expr && usesNextValue(*it.expr))
                throw SqlError(11721,
                               "NEXT VALUE FOR function cannot be used directly in a "
                               "statement that uses a DISTINCT, UNION, UNION ALL, EXCEPT "
                               "or INTERSECT operator.",
                               ErrorScope::Batch, 15);
    // A query aggregates when it has GROUP BY or HAVING, or any item contains an aggregate. OVER
    // functions are then refused with error 50000.
    bool aggregate = !sel.groupBy.empty() || sel.having;
    for (const auto &it : items)
        if (it.expr && containsAggregate(*it.expr))
            aggregate = true;
    std::vector<const Expr *> windows;
    if (aggregate) {
        for (const auto &it : sel.items)
            if (it.expr)
                collectWindows(*it.expr, windows);
        if (!windows.empty())
            throw SqlError(50000, "Window functions over grouped rows are not supported here.",
                           ErrorScope::Batch);
    } else {
        windows = computeWindows(sel, cur.scope, cur.rows, outer);
    }
    // The window values of these rows are dropped when the query is done.
    struct DropWindows {
        std::map<std::pair<const Expr *, const std::vector<Value> *>, Typed> &values;
        const std::vector<const Expr *> &windows;
        ~DropWindows() {
            for (const Expr *w : windows)
                values.erase(values.lower_bound({w, nullptr}),
                             values.upper_bound(
                                 {w, reinterpret_cast<const std::vector<Value> *>(UINTPTR_MAX)}));
        }
    } dropWindows{m_windowValues, windows};

    struct OutRow {
        std::vector<Typed> vals;
        std::vector<Typed> keys;
    };
    std::vector<OutRow> out;
    std::vector<std::string> aliases;
    for (const auto &it : items)
        aliases.push_back(it.name);

    // Computes one output row from a row context or a group context. Star columns copy the row's
    // value, or in a group the first row's value (NULL for an empty group). Computed values are
    // converted to the column's type when the types differ, and always for string and exact
    // numeric types, so length, precision and scale are applied.
    auto project = [&](EvalCtx &c) {
        OutRow o;
        for (size_t i = 0; i < items.size(); ++i) {
            Typed v;
            if (items[i].column >= 0) {
                v.t = rs.columns[i].type;
                if (c.row)
                    v.v = (*c.row)[static_cast<size_t>(items[i].column)];
                else if (c.group && !c.group->empty())
                    v.v = (*c.group->front())[static_cast<size_t>(items[i].column)];
            } else {
                v = eval(*items[i].expr, c);
                if (v.t.type != rs.columns[i].type.type || isStringType(v.t.type) ||
                    isExactNumeric(v.t.type))
                    v = Typed{convertValue(v, rs.columns[i].type, m_conv), rs.columns[i].type};
            }
            o.vals.push_back(std::move(v));
        }
        // ORDER BY keys are evaluated after projection, so they can refer to select-list aliases
        // and projected values.
        c.aliases = &aliases;
        c.projected = &o.vals;
        for (const auto &ob : sel.orderBy) {
            if (ob.expr->kind == ExprKind::Literal && ob.expr->lit.v.kind == Value::Kind::Int) {
                int64_t n = ob.expr->lit.v.i;
                // Positions count from 1; "ORDER BY 3" with two select items raises error 108.
                if (n < 1 || n > static_cast<int64_t>(o.vals.size()))
                    throw SqlError(108,
                                   "The ORDER BY position number " + std::to_string(n) +
                                       " is out of range of the number of items in the select "
                                       "list.",
                                   ErrorScope::Batch, 15);
                o.keys.push_back(o.vals[static_cast<size_t>(n - 1)]);
                continue;
            }
            if (ob.expr->kind == ExprKind::Column && ob.expr->names.size() == 1) {
                bool found = false;
                for (size_t k = 0; k < aliases.size(); ++k)
                    if (iequals(aliases[k], ob.expr->names[0]) && items[k].expr &&
                        !(items[k].expr->kind == ExprKind::Column)) {
                        o.keys.push_back(o.vals[k]);
                        found = true;
                        break;
                    }
                if (found)
                    continue;
            }
            o.keys.push_back(eval(*ob.expr, c));
        }
        return o;
    };

    // Groups are keyed by rowKey of the GROUP BY values and kept in order of first appearance.
    // Without GROUP BY every row shares the empty key.
    if (aggregate) {
        std::vector<std::string> order;
        std::map<std::string, std::vector<const std::vector<Value> *>> groups;
        for (const auto &r : cur.rows) {
            std::vector<Typed> kv;
            EvalCtx c;
            c.scope = &cur.scope;
            c.row = &r.values;
            c.outer = outer;
            for (const auto &g : sel.groupBy)
                kv.push_back(eval(*g, c));
            std::string k = rowKey(kv);
            auto it = groups.find(k);
            if (it == groups.end()) {
                order.push_back(k);
                groups[k].push_back(&r.values);
            } else {
                it->second.push_back(&r.values);
            }
        }
        // With no input rows and no GROUP BY there is still one empty group, so "SELECT COUNT(*)"
        // over an empty table returns one row. With GROUP BY and no rows there are no groups and
        // no rows.
        if (groups.empty() && sel.groupBy.empty()) {
            order.push_back("");
            groups[""];
        }
        for (const auto &k : order) {
            const auto &g = groups[k];
            EvalCtx c;
            c.scope = &cur.scope;
            c.group = &g;
            c.outer = outer;
            if (sel.having && !truth(*sel.having, c))
                continue;
            out.push_back(project(c));
        }
    } else {
        for (const auto &r : cur.rows) {
            EvalCtx c;
            c.scope = &cur.scope;
            c.row = &r.values;
            c.outer = outer;
            out.push_back(project(c));
        }
    }

    // The first of each set of equal rows is kept, with equality decided by rowKey.
    if (sel.distinct) {
        std::set<std::string> seen;
        std::vector<OutRow> kept;
        for (auto &o : out)
            if (seen.insert(rowKey(o.vals)).second)
                kept.push_back(std::move(o));
        out = std::move(kept);
    }

    // UNION: later parts convert to the first part's column types.
    if (sel.unionNext) {
        ResultSet next = runSelect(*sel.unionNext, outer);
        if (next.columns.size() != rs.columns.size())
            throw SqlError(205,
                           "All queries combined using a UNION, INTERSECT or EXCEPT "
                           "operator must have an equal number of expressions in their "
                           "target lists.",
                           ErrorScope::Batch);
        for (auto &r : next.rows) {
            OutRow o;
            for (size_t i = 0; i < r.size(); ++i)
                o.vals.push_back(Typed{
                    convertValue(Typed{r[i], next.columns[i].type}, rs.columns[i].type, m_conv),
                    rs.columns[i].type});
            out.push_back(std::move(o));
        }
        if (!sel.unionAll) {
            std::set<std::string> seen;
            std::vector<OutRow> kept;
            for (auto &o : out)
                if (seen.insert(rowKey(o.vals)).second)
                    kept.push_back(std::move(o));
            out = std::move(kept);
        }
        // Rows from later parts have no ORDER BY keys of their own. Each gets its first column
        // once per ORDER BY item, so the comparator finds as many keys as there are ORDER BY
        // items.
        if (!sel.orderBy.empty())
            for (auto &o : out)
                if (o.keys.empty())
                    for (const auto &ob : sel.orderBy) {
                        (void)ob;
                        o.keys.push_back(o.vals[0]);
                    }
    }

    if (!sel.orderBy.empty()) {
        // The sort is stable, so rows with equal keys keep their earlier order. NULL keys sort
        // first in ascending order.
        std::stable_sort(out.begin(), out.end(), [&](const OutRow &a, const OutRow &b) {
            for (size_t i = 0; i < sel.orderBy.size() && i < a.keys.size(); ++i) {
                const Typed &x = a.keys[i], &y = b.keys[i];
                int c;
                if (x.v.isNull() || y.v.isNull())
                    c = x.v.isNull() == y.v.isNull() ? 0 : x.v.isNull() ? -1 : 1;
                else
                    c = compareValues(x, y, m_conv);
                if (sel.orderBy[i].desc)
                    c = -c;
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
    }

    // OFFSET and FETCH are evaluated without a row; a NULL offset counts as 0. With 10 rows,
    // OFFSET 8 FETCH 5 leaves 2 rows. A negative offset raises error 10742, and a NULL or
    // non-positive fetch raises error 10744.
    if (sel.offset) {
        if (sel.top)
            throw SqlError(10741,
                           "A TOP can not be used in the same query or sub-query as a "
                           "OFFSET.",
                           ErrorScope::Batch, 15);
        EvalCtx c;
        c.outer = outer;
        Typed skip = eval(*sel.offset, c);
        int64_t n = skip.v.isNull() ? 0 : convertValue(skip, ti(SqlType::BigInt), m_conv).i;
        if (n < 0)
            throw SqlError(10742, "The offset specified in a OFFSET clause may not be negative.");
        out.erase(out.begin(), out.begin() + static_cast<long>(std::min<size_t>(
                                                 static_cast<size_t>(n), out.size())));
        if (sel.fetch) {
            Typed take = eval(*sel.fetch, c);
            int64_t m = take.v.isNull() ? 0 : convertValue(take, ti(SqlType::BigInt), m_conv).i;
            if (m <= 0)
                throw SqlError(10744, "The number of rows provided for a FETCH clause must be "
                                      "greater then zero.");
            if (static_cast<size_t>(m) < out.size())
                out.resize(static_cast<size_t>(m));
        }
    }

    if (sel.top) {
        EvalCtx c;
        c.outer = outer;
        Typed t = eval(*sel.top, c);
        // An integer count is used as is; any other value goes through float conversion.
        double n = t.v.kind == Value::Kind::Int
                       ? static_cast<double>(t.v.i)
                       : convertValue(t, ti(SqlType::Float, 0, 53), m_conv).f;
        // PERCENT rounds up: TOP 10 PERCENT of 25 rows keeps ceil(2.5) = 3 rows.
        if (sel.topPercent)
            n = std::ceil(n * static_cast<double>(out.size()) / 100.0);
        if (n < 0)
            throw SqlError(1060, "The number of rows provided for a TOP or FETCH clauses row "
                                 "count parameter must be an integer.");
        // A fractional count is truncated by the cast, so TOP 2.7 keeps 2 rows.
        if (static_cast<size_t>(n) < out.size())
            out.resize(static_cast<size_t>(n));
    }

    // Only the values are kept; each column's type is already recorded in rs.columns.
    for (size_t ri = 0; ri < out.size(); ++ri) {
        std::vector<Value> row;
        row.reserve(out[ri].vals.size());
        for (auto &v : out[ri].vals)
            row.push_back(std::move(v.v));
        rs.rows.push_back(std::move(row));
    }
    // Variable assignment items are reported by the caller.
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].assignVar.empty())
            rs.columns[i].name = items[i].assignVar;
    return rs;
}

} // namespace standin
