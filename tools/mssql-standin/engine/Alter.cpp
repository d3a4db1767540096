// ALTER TABLE: columns added, dropped or changed, constraints added or dropped. The table's rows
// are rewritten into its new shape, with the value rules of assignment, so that a change the
// rows cannot take fails as on SQL Server and leaves the table as it was.
#include "Session.h"

#include <algorithm>

namespace standin {

using sql::AlterAction;
using sql::Stmt;

namespace {

SqlError withFollowUp(SqlError e, int32_t number, const std::string &text) {
    Message m;
    m.number = number;
    m.severity = 16;
    m.state = number == 4922 ? 9 : 0;
    m.text = text;
    e.more.push_back(std::move(m));
    return e;
}

bool usesColumn(const IndexDef &ix, int ci) {
    return std::find(ix.columns.begin(), ix.columns.end(), ci) != ix.columns.end() ||
           std::find(ix.included.begin(), ix.included.end(), ci) != ix.included.end();
}

bool exprUsesColumn(const sql::Expr &e, const std::string &name) {
    if (e.kind == sql::ExprKind::Column && !e.names.empty() && iequals(e.names.back(), name))
        return true;
    for (const auto &a : e.args)
        if (a && exprUsesColumn(*a, name))
            return true;
    return false;
}

// 5074 for the first object that depends on column ci, followed by 4922.
void requireNoDependents(const Catalog &cat, const TableDef &t, int ci, const std::string &what) {
    const ColumnDef &c = t.columns[static_cast<size_t>(ci)];
    std::string dependent;
    for (const auto &fk : t.foreignKeys)
        for (int id : fk.columnIds)
            if (dependent.empty() && id == c.columnId)
                dependent = "The object '" + fk.name + "'";
    for (const auto &[id, other] : cat.tables)
        for (const auto &fk : other->foreignKeys)
            if (dependent.empty() && fk.refObjectId == t.objectId &&
                std::find(fk.refColumnIds.begin(), fk.refColumnIds.end(), c.columnId) !=
                    fk.refColumnIds.end())
                dependent = "The object '" + fk.name + "'";
    for (const auto &ix : t.indexes)
        if (dependent.empty() && usesColumn(ix, ci))
            dependent = (ix.constraint ? "The object '" : "The index '") + ix.name + "'";
    for (const auto &ck : t.checks)
        if (dependent.empty() && ck.expr && exprUsesColumn(*ck.expr, c.name))
            dependent = "The object '" + ck.name + "'";
    if (dependent.empty() && !c.defaultText.empty())
        dependent = "The object '" + c.defaultName + "'";
    if (dependent.empty())
        return;
    throw withFollowUp(SqlError(5074, dependent + " is dependent on column '" + c.name + "'."),
                       4922,
                       "ALTER TABLE " + what + " " + c.name +
                           " failed because one or more objects access this column.");
}

} // namespace

void SessionImpl::doAlterTable(const Stmt &s) {
    auto found = findTable(s.table, false);
    if (!found)
        throw SqlError(4902, "Cannot find the object \"" + nameOf(s.table) +
                                 "\" because it does not exist or you do not have "
                                 "permissions.");
    const TableDef &t = *found;
    TableDef to = t;
    std::vector<int> from(t.columns.size());
    for (size_t i = 0; i < from.size(); ++i)
        from[i] = static_cast<int>(i);
    std::vector<CheckDef> newChecks;
    std::vector<ForeignKeyDef> newForeignKeys;
    std::vector<IndexDef> newIndexes;
    std::vector<bool> fill(t.columns.size(), false);
    switch (s.alter) {
    case AlterAction::Add: {
        try {
            for (const auto &cs : s.columnSpecs) {
                addColumn(to, cs);
                from.push_back(-1);
                fill.push_back(cs.withValues);
            }
            for (const auto &d : s.defaults) {
                int ci = to.columnIndex(d.column);
                if (ci < 0)
                    throw SqlError(1752, "Column '" + d.column + "' in table '" + t.name +
                                             "' is invalid for creating a default constraint.");
                ColumnDef &c = to.columns[static_cast<size_t>(ci)];
                if (!c.defaultText.empty())
                    throw SqlError(1781, "Column already has a DEFAULT bound to it.");
                if (c.identity || c.type.type == SqlType::Timestamp)
                    throw SqlError(1752, "Column '" + c.name + "' in table '" + t.name +
                                             "' is invalid for creating a default constraint.");
                setDefault(to, c, d.text, d.name);
            }
            size_t firstIndex = to.indexes.size();
            for (const auto &is : s.indexes)
                addIndex(to, is);
            newIndexes.assign(to.indexes.begin() + static_cast<long>(firstIndex), to.indexes.end());
            size_t firstCheck = to.checks.size();
            for (const auto &cs : s.checks)
                addCheck(to, cs);
            if (!s.flag)
                newChecks.assign(to.checks.begin() + static_cast<long>(firstCheck),
                                 to.checks.end());
            size_t firstKey = to.foreignKeys.size();
            for (const auto &fk : s.foreignKeys)
                addForeignKey(to, fk);
            for (size_t k = firstKey; k < to.foreignKeys.size(); ++k) {
                to.foreignKeys[k].trusted = !s.flag;
                if (!s.flag)
                    newForeignKeys.push_back(to.foreignKeys[k]);
            }
        } catch (const SqlError &e) {
            if (s.indexes.empty() && s.checks.empty() && s.defaults.empty() &&
                s.foreignKeys.empty())
                throw;
            throw withFollowUp(e, 1750,
                               "Could not create constraint or index. See previous "
                               "errors.");
        }
        break;
    }
    case AlterAction::Drop: {
        for (const auto &n : s.values) {
            bool dropped = false;
            for (size_t k = 0; k < to.indexes.size() && !dropped; ++k)
                if (to.indexes[k].constraint && iequals(to.indexes[k].name, n)) {
                    // A key that a FOREIGN KEY of another table refers to stays.
                    for (const auto &[id, other] : m_cat.tables)
                        for (const auto &fk : other->foreignKeys) {
                            std::vector<int> keyIds;
                            for (int p : to.indexes[k].columns)
                                keyIds.push_back(to.columns[static_cast<size_t>(p)].columnId);
                            std::vector<int> refIds = fk.refColumnIds;
                            std::sort(keyIds.begin(), keyIds.end());
                            std::sort(refIds.begin(), refIds.end());
                            if (fk.refObjectId == t.objectId && keyIds == refIds &&
                                other->objectId != t.objectId)
                                throw withFollowUp(
                                    SqlError(3725, "The constraint '" + n +
                                                       "' is being referenced by table '" +
                                                       other->name + "', foreign key constraint '" +
                                                       fk.name + "'."),
                                    3727, "Could not drop constraint. See previous errors.");
                        }
                    to.indexes.erase(to.indexes.begin() + static_cast<long>(k));
                    dropped = true;
                }
            for (size_t k = 0; k < to.foreignKeys.size() && !dropped; ++k)
                if (iequals(to.foreignKeys[k].name, n)) {
                    to.foreignKeys.erase(to.foreignKeys.begin() + static_cast<long>(k));
                    dropped = true;
                }
            for (size_t k = 0; k < to.checks.size() && !dropped; ++k)
                if (iequals(to.checks[k].name, n)) {
                    to.checks.erase(to.checks.begin() + static_cast<long>(k));
                    dropped = true;
                }
            for (auto &c : to.columns)
                if (!dropped && !c.defaultText.empty() && iequals(c.defaultName, n)) {
                    c.defaultText.clear();
                    c.defaultName.clear();
                    c.defaultExpr.reset();
                    dropped = true;
                }
            if (!dropped)
                throw withFollowUp(SqlError(3728, "'" + n + "' is not a constraint."), 3727,
                                   "Could not drop constraint. See previous errors.");
        }
        for (const auto &n : s.columns) {
            int ci = to.columnIndex(n);
            if (ci < 0)
                throw SqlError(4924, "ALTER TABLE DROP COLUMN failed because column '" + n +
                                         "' does not exist in table '" + t.name + "'.");
            requireNoDependents(m_cat, to, ci, "DROP COLUMN");
            if (to.columns.size() == 1)
                throw SqlError(4923, "ALTER TABLE DROP COLUMN failed because '" + n +
                                         "' is the only data column in table '" + t.name +
                                         "'. A table must have at least one data column.");
            to.columns.erase(to.columns.begin() + ci);
            from.erase(from.begin() + ci);
            fill.erase(fill.begin() + ci);
            // Index positions after the dropped column move down by one.
            for (auto &ix : to.indexes) {
                for (int &p : ix.columns)
                    p -= p > ci ? 1 : 0;
                for (int &p : ix.included)
                    p -= p > ci ? 1 : 0;
            }
        }
        break;
    }
    case AlterAction::AlterColumn: {
        const sql::ColumnSpec &cs = s.columnSpecs[0];
        int ci = to.columnIndex(cs.name);
        if (ci < 0)
            throw SqlError(4924, "ALTER TABLE ALTER COLUMN failed because column '" + cs.name +
                                     "' does not exist in table '" + t.name + "'.");
        ColumnDef &c = to.columns[static_cast<size_t>(ci)];
        bool sameType = c.type.type == cs.type.type && c.type.length == cs.type.length &&
                        c.type.precision == cs.type.precision && c.type.scale == cs.type.scale;
        if (!sameType)
            requireNoDependents(m_cat, to, ci, "ALTER COLUMN");
        if (c.type.type == SqlType::Timestamp || cs.type.type == SqlType::Timestamp)
            throw SqlError(4927, "Cannot alter column '" + c.name + "' to be data type timestamp.");
        if (c.identity && !isIntegerType(cs.type.type) && cs.type.type != SqlType::Decimal &&
            cs.type.type != SqlType::Numeric)
            throw SqlError(2749, "Identity column '" + c.name +
                                     "' must be of data type int, bigint, smallint, tinyint, "
                                     "or decimal or numeric with a scale of 0, and "
                                     "constrained to be nonnullable.");
        bool keyColumn = false;
        for (const auto &ix : to.indexes)
            keyColumn = keyColumn || (ix.primary && usesColumn(ix, ci));
        if (keyColumn && cs.explicitNull)
            throw SqlError(8111, "Cannot define PRIMARY KEY constraint on nullable column in "
                                 "table '" +
                                     t.name + "'.");
        // A key or identity column stays NOT NULL when the statement does not say otherwise.
        if (!keyColumn && !c.identity)
            c.nullable = cs.nullable;
        c.type = cs.type;
        break;
    }
    }
    requireRowSize(to);
    rewriteRows(t, to, from, fill, newChecks, newForeignKeys);
    for (const auto &ix : newIndexes)
        try {
            createUniqueIndex(to, ix);
        } catch (const SqlError &e) {
            throw withFollowUp(e, 1750,
                               "Could not create constraint or index. See previous "
                               "errors.");
        }
    saveTable(m_sql, to);
    m_engine.resetIdentity(to.objectId);
    catalogChanged();
}

void SessionImpl::rewriteRows(const TableDef &t, TableDef &to, const std::vector<int> &from,
                              const std::vector<bool> &fill, const std::vector<CheckDef> &newChecks,
                              const std::vector<ForeignKeyDef> &newForeignKeys) {
    // The rows as they are, in rowid order.
    std::string cols;
    for (const auto &c : t.columns)
        cols += ", c" + std::to_string(c.columnId);
    std::vector<std::pair<int64_t, std::vector<Value>>> rows;
    {
        SqliteStmt st(m_sql, "SELECT rowid" + cols + " FROM " + t.sqliteName() + " ORDER BY rowid");
        while (sqlite3_step(st.stmt) == SQLITE_ROW) {
            std::vector<Value> r;
            r.reserve(t.columns.size());
            for (size_t i = 0; i < t.columns.size(); ++i)
                r.push_back(readValue(st.stmt, static_cast<int>(i + 1), t.columns[i].type));
            rows.emplace_back(sqlite3_column_int64(st.stmt, 0), std::move(r));
        }
    }
    std::string tableName = to.db + "." + to.schema + "." + to.name;
    for (size_t k = 0; k < to.columns.size(); ++k) {
        const ColumnDef &c = to.columns[k];
        if (from[k] < 0 && !rows.empty() && !c.nullable && !c.identity && !c.defaultExpr &&
            c.type.type != SqlType::Timestamp)
            throw SqlError(4901,
                           "ALTER TABLE only allows columns to be added that can contain nulls, "
                           "or have a DEFAULT definition specified, or the column being added "
                           "is an identity or timestamp column, or alternatively if none of the "
                           "previous conditions are satisfied the table must be empty to allow "
                           "addition of this column. Column '" +
                               c.name + "' cannot be added to non-empty table '" + to.name +
                               "' because it does not satisfy these conditions.");
    }
    TableDef checked = to;
    checked.checks = newChecks;
    checked.foreignKeys = newForeignKeys;
    Scope ckScope = checkScope(to);
    std::vector<std::vector<Value>> out;
    out.reserve(rows.size());
    int64_t n = 0;
    for (auto &[rowid, old] : rows) {
        std::vector<Value> values(to.columns.size());
        for (size_t k = 0; k < to.columns.size(); ++k) {
            const ColumnDef &c = to.columns[k];
            if (from[k] >= 0) {
                const ColumnDef &was = t.columns[static_cast<size_t>(from[k])];
                Value &v = old[static_cast<size_t>(from[k])];
                values[k] =
                    v.isNull() ? Value{}
                               : assignValue(Typed{v, was.type}, c.type, m_conv, tableName, c.name);
            } else if (c.identity) {
                Typed id{Value{}, TypeInfo{SqlType::BigInt, 0, 0, 0}};
                id.v.kind = Value::Kind::Int;
                id.v.i = c.seed + n * c.increment;
                values[k] = convertValue(id, c.type, m_conv);
            } else if (c.type.type == SqlType::Timestamp) {
                values[k].kind = Value::Kind::Binary;
                values[k].s = m_engine.nextRowVersion();
            } else if (c.defaultExpr && (fill[k] || !c.nullable)) {
                EvalCtx ec;
                values[k] =
                    assignValue(eval(*c.defaultExpr, ec), c.type, m_conv, tableName, c.name);
            }
            if (values[k].isNull() && !c.nullable)
                throw SqlError(515,
                               "Cannot insert the value NULL into column '" + c.name +
                                   "', table '" + tableName +
                                   "'; column does not allow nulls. UPDATE fails.",
                               ErrorScope::Statement, 16, 2);
        }
        if (!newChecks.empty())
            checkRow(checked, ckScope, values, "ALTER TABLE");
        if (!newForeignKeys.empty())
            checkForeignKeys(checked, values, "ALTER TABLE");
        out.push_back(std::move(values));
        ++n;
    }
    // A new table in the new shape takes the rows, with their rowids, and the old one's name.
    std::string fresh = to.sqliteName() + "_new";
    execSqlite(m_sql, "DROP TABLE IF EXISTS " + fresh);
    createStorage(to, fresh);
    std::string q = "INSERT INTO " + fresh + " (rowid";
    std::string marks = "?";
    for (const auto &c : to.columns) {
        q += ", c" + std::to_string(c.columnId);
        marks += ", ?";
    }
    {
        SqliteStmt ins(m_sql, q + ") VALUES (" + marks + ")");
        for (size_t r = 0; r < out.size(); ++r) {
            sqlite3_reset(ins.stmt);
            sqlite3_bind_int64(ins.stmt, 1, rows[r].first);
            for (size_t k = 0; k < to.columns.size(); ++k)
                bindValue(ins.stmt, static_cast<int>(k + 2), out[r][k], to.columns[k].type);
            if (sqlite3_step(ins.stmt) != SQLITE_DONE)
                throw SqlError(50000, std::string("Storage error: ") + sqlite3_errmsg(m_sql));
        }
    }
    execSqlite(m_sql, "DROP TABLE " + t.sqliteName());
    execSqlite(m_sql, "ALTER TABLE " + fresh + " RENAME TO " + to.sqliteName());
    // The unique indexes the table keeps; new ones are made by the caller.
    for (const auto &ix : to.indexes) {
        bool kept = std::any_of(t.indexes.begin(), t.indexes.end(),
                                [&](const IndexDef &o) { return iequals(o.name, ix.name); });
        if (kept)
            createUniqueIndex(to, ix);
    }
}

} // namespace standin
