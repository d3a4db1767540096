// FOREIGN KEY constraints: defined with CREATE or ALTER TABLE, checked when rows of the
// referencing table are written, and applied (NO ACTION, CASCADE, SET NULL) when rows of the
// referenced table are deleted or their key changes. As on SQL Server, the references to changed
// rows are checked after the statement's own rows are written, so a statement may delete a row
// and the rows that refer to it together.
#include "Session.h"

#include <algorithm>
#include <cstdio>

namespace standin {

using sql::RefAction;

namespace {

std::string hexId(uint64_t v) {
    char b[20];
    std::snprintf(b, sizeof b, "%08X", static_cast<unsigned>(v & 0xFFFFFFFFu));
    return b;
}

std::string columnList(const std::vector<int> &ids) {
    std::string s;
    for (size_t i = 0; i < ids.size(); ++i)
        s += (i ? " AND c" : "c") + std::to_string(ids[i]) + " = ?";
    return s;
}

} // namespace

void SessionImpl::addForeignKey(TableDef &t, const sql::ForeignKeySpec &fs) {
    ForeignKeyDef fk;
    uint64_t h = static_cast<uint64_t>(t.objectId) * 7919u + t.foreignKeys.size() + 313;
    fk.name = !fs.name.empty() ? fs.name
                               : "FK__" + t.name.substr(0, 8) + "__" +
                                     fs.columns.at(0).substr(0, 5) + "__" + hexId(h);
    fk.onDelete = fs.onDelete;
    fk.onUpdate = fs.onUpdate;
    // The referenced table: this one (a reference to itself), or another of the database.
    const TableDef *parent = nullptr;
    std::shared_ptr<TableDef> other;
    std::string refSchema = fs.refTable.size() >= 2 && !fs.refTable[fs.refTable.size() - 2].empty()
                                ? fs.refTable[fs.refTable.size() - 2]
                                : "dbo";
    if (iequals(fs.refTable.back(), t.name) && iequals(refSchema, t.schema)) {
        parent = &t;
    } else {
        other = findTable(fs.refTable, false);
        if (other && !iequals(other->db, t.db))
            throw SqlError(1763, "Cross-database foreign key references are not supported. "
                                 "Foreign key '" +
                                     nameOf(fs.refTable) + "'.");
        parent = other.get();
    }
    if (!parent)
        throw SqlError(1767, "Foreign key '" + fk.name + "' references invalid table '" +
                                 nameOf(fs.refTable) + "'.");
    fk.refObjectId = parent->objectId;
    for (const auto &n : fs.columns) {
        int ci = t.columnIndex(n);
        if (ci < 0)
            throw SqlError(1769, "Foreign key '" + fk.name + "' references invalid column '" + n +
                                     "' in referencing table '" + t.name + "'.");
        fk.columnIds.push_back(t.columns[static_cast<size_t>(ci)].columnId);
    }
    std::vector<int> refPositions;
    if (fs.refColumns.empty()) {
        for (const auto &ix : parent->indexes)
            if (ix.primary)
                refPositions = ix.columns;
        if (refPositions.empty())
            throw SqlError(1773, "Foreign key '" + fk.name +
                                     "' has implicit reference to object '" + parent->name +
                                     "' which does not have a primary key defined "
                                     "on it.");
    } else {
        for (const auto &n : fs.refColumns) {
            int ci = parent->columnIndex(n);
            if (ci < 0)
                throw SqlError(1770, "Foreign key '" + fk.name + "' references invalid column '" +
                                         n + "' in referenced table '" + parent->name + "'.");
            refPositions.push_back(ci);
        }
    }
    if (refPositions.size() != fk.columnIds.size())
        throw SqlError(8139, "Number of referencing columns in foreign key differs from number "
                             "of columns referenced, table '" +
                                 t.name + "'.");
    // The referenced columns must be a primary key or a unique constraint or index.
    std::vector<int> sortedRef = refPositions;
    std::sort(sortedRef.begin(), sortedRef.end());
    bool candidate = false;
    for (const auto &ix : parent->indexes) {
        std::vector<int> cols = ix.columns;
        std::sort(cols.begin(), cols.end());
        candidate = candidate || (ix.unique && cols == sortedRef);
    }
    if (!candidate)
        throw SqlError(1776, "There are no primary or candidate keys in the referenced table '" +
                                 parent->schema + "." + parent->name +
                                 "' that match the referencing column list in the foreign key '" +
                                 fk.name + "'.");
    for (size_t k = 0; k < refPositions.size(); ++k) {
        const ColumnDef &pc = parent->columns[static_cast<size_t>(refPositions[k])];
        const ColumnDef &cc = t.columns[static_cast<size_t>(t.columnById(fk.columnIds[k]))];
        bool sameKind = pc.type.type == cc.type.type ||
                        (isStringType(pc.type.type) && isStringType(cc.type.type)) ||
                        (isBinaryType(pc.type.type) && isBinaryType(cc.type.type));
        if (!sameKind)
            throw SqlError(1778, "Column '" + parent->name + "." + pc.name +
                                     "' is not the same data type as referencing column '" +
                                     t.name + "." + cc.name + "' in foreign key '" + fk.name +
                                     "'.");
        if ((fk.onDelete == RefAction::SetNull || fk.onUpdate == RefAction::SetNull) &&
            !cc.nullable)
            throw SqlError(1761, "Cannot create the foreign key \"" + fk.name +
                                     "\" with the SET NULL referential action, because one or "
                                     "more referencing columns are not nullable.");
        fk.refColumnIds.push_back(pc.columnId);
    }
    requireNewObjectName(t, fk.name);
    t.foreignKeys.push_back(std::move(fk));
}

bool SessionImpl::parentHasKey(const TableDef &parent, const std::vector<int> &refColumnIds,
                               const std::vector<Value> &key) {
    sqlite3_stmt *st = cached("SELECT 1 FROM " + parent.sqliteName() + " WHERE " +
                              columnList(refColumnIds) + " LIMIT 1");
    StmtReset guard{st};
    for (size_t k = 0; k < key.size(); ++k)
        bindValue(st, static_cast<int>(k + 1), key[k],
                  parent.columns[static_cast<size_t>(parent.columnById(refColumnIds[k]))].type);
    return sqlite3_step(st) == SQLITE_ROW;
}

void SessionImpl::checkForeignKeys(const TableDef &t, const std::vector<Value> &values,
                                   const char *verb) {
    for (const auto &fk : t.foreignKeys) {
        const TableDef *parent = fk.refObjectId == t.objectId ? &t : nullptr;
        std::shared_ptr<TableDef> holder;
        if (!parent) {
            auto it = m_cat.tables.find(fk.refObjectId);
            if (it == m_cat.tables.end())
                continue;
            holder = it->second;
            parent = holder.get();
        }
        std::vector<Value> key;
        bool anyNull = false;
        for (size_t k = 0; k < fk.columnIds.size(); ++k) {
            const Value &v = values[static_cast<size_t>(t.columnById(fk.columnIds[k]))];
            if (v.isNull()) {
                anyNull = true;
                break;
            }
            const ColumnDef &cc = t.columns[static_cast<size_t>(t.columnById(fk.columnIds[k]))];
            const ColumnDef &pc =
                parent->columns[static_cast<size_t>(parent->columnById(fk.refColumnIds[k]))];
            key.push_back(convertValue(Typed{v, cc.type}, pc.type, m_conv));
        }
        if (anyNull || parentHasKey(*parent, fk.refColumnIds, key))
            continue;
        std::string text = std::string("The ") + verb +
                           " statement conflicted with the FOREIGN KEY constraint \"" + fk.name +
                           "\". The conflict occurred in database \"" + parent->db +
                           "\", table \"" + parent->schema + "." + parent->name + "\"";
        if (fk.refColumnIds.size() == 1)
            text +=
                ", column '" +
                parent->columns[static_cast<size_t>(parent->columnById(fk.refColumnIds[0]))].name +
                "'";
        throw SqlError(547, text + ".", ErrorScope::Statement, 16, 0);
    }
}

bool SessionImpl::isReferenced(const TableDef &t, bool byOthersOnly) const {
    for (const auto &[id, other] : m_cat.tables)
        for (const auto &fk : other->foreignKeys)
            if (fk.refObjectId == t.objectId && !(byOthersOnly && other->objectId == t.objectId))
                return true;
    return false;
}

void SessionImpl::applyReferences(const TableDef &parent,
                                  const std::vector<std::vector<Value>> &oldRows,
                                  const std::vector<std::vector<Value>> *newRows, const char *verb,
                                  int depth) {
    if (depth > 32)
        throw SqlError(217, "Maximum stored procedure, function, trigger, or view nesting level "
                            "exceeded (limit 32).");
    for (const auto &[id, childPtr] : m_cat.tables) {
        const TableDef &child = *childPtr;
        for (const auto &fk : child.foreignKeys) {
            if (fk.refObjectId != parent.objectId)
                continue;
            RefAction action = newRows ? fk.onUpdate : fk.onDelete;
            for (size_t r = 0; r < oldRows.size(); ++r) {
                std::vector<Value> key, newKey;
                bool anyNull = false, changed = false;
                for (size_t k = 0; k < fk.refColumnIds.size(); ++k) {
                    size_t p = static_cast<size_t>(parent.columnById(fk.refColumnIds[k]));
                    key.push_back(oldRows[r][p]);
                    anyNull = anyNull || oldRows[r][p].isNull();
                    if (newRows) {
                        newKey.push_back((*newRows)[r][p]);
                        const TypeInfo &pt = parent.columns[p].type;
                        changed = changed || (*newRows)[r][p].isNull() ||
                                  compareValues(Typed{oldRows[r][p], pt},
                                                Typed{(*newRows)[r][p], pt}, m_conv) != 0;
                    }
                }
                if (anyNull || (newRows && !changed))
                    continue;
                // The key may still be there (another row of a self-referencing table, or an
                // update that gave the key to another row).
                if (parentHasKey(parent, fk.refColumnIds, key))
                    continue;
                // The child rows that refer to the key.
                std::string cols;
                for (const auto &c : child.columns)
                    cols += ", c" + std::to_string(c.columnId);
                sqlite3_stmt *st = cached("SELECT rowid" + cols + " FROM " + child.sqliteName() +
                                          " WHERE " + columnList(fk.columnIds));
                std::vector<std::pair<int64_t, std::vector<Value>>> refs;
                {
                    StmtReset guard{st};
                    for (size_t k = 0; k < key.size(); ++k)
                        bindValue(
                            st, static_cast<int>(k + 1), key[k],
                            child.columns[static_cast<size_t>(child.columnById(fk.columnIds[k]))]
                                .type);
                    while (sqlite3_step(st) == SQLITE_ROW) {
                        std::vector<Value> v;
                        for (size_t i = 0; i < child.columns.size(); ++i)
                            v.push_back(
                                readValue(st, static_cast<int>(i + 1), child.columns[i].type));
                        refs.emplace_back(sqlite3_column_int64(st, 0), std::move(v));
                    }
                }
                if (refs.empty())
                    continue;
                if (action == RefAction::NoAction) {
                    std::string text = std::string("The ") + verb +
                                       " statement conflicted with the REFERENCE constraint \"" +
                                       fk.name + "\". The conflict occurred in database \"" +
                                       child.db + "\", table \"" + child.schema + "." + child.name +
                                       "\"";
                    if (fk.columnIds.size() == 1)
                        text +=
                            ", column '" +
                            child.columns[static_cast<size_t>(child.columnById(fk.columnIds[0]))]
                                .name +
                            "'";
                    throw SqlError(547, text + ".", ErrorScope::Statement, 16, 0);
                }
                std::vector<std::vector<Value>> before, after;
                for (auto &[rowid, v] : refs) {
                    before.push_back(v);
                    if (action == RefAction::Cascade && !newRows) {
                        sqlite3_stmt *del =
                            cached("DELETE FROM " + child.sqliteName() + " WHERE rowid=?");
                        StmtReset g{del};
                        sqlite3_bind_int64(del, 1, rowid);
                        sqlite3_step(del);
                        continue;
                    }
                    // CASCADE on update takes the new key; SET NULL and SET DEFAULT clear it.
                    for (size_t k = 0; k < fk.columnIds.size(); ++k) {
                        size_t ci = static_cast<size_t>(child.columnById(fk.columnIds[k]));
                        const ColumnDef &c = child.columns[ci];
                        Value nv;
                        if (action == RefAction::Cascade) {
                            nv = newKey[k];
                        } else if (action == RefAction::SetDefault && c.defaultExpr) {
                            EvalCtx ec;
                            nv = assignValue(eval(*c.defaultExpr, ec), c.type, m_conv,
                                             fullName(child), c.name);
                        }
                        if (nv.isNull() && !c.nullable)
                            throw SqlError(515,
                                           "Cannot insert the value NULL into column '" + c.name +
                                               "', table '" + fullName(child) +
                                               "'; column does not allow nulls. UPDATE "
                                               "fails.",
                                           ErrorScope::Statement, 16, 2);
                        v[ci] = nv;
                    }
                    std::string q = "UPDATE " + child.sqliteName() + " SET ";
                    for (size_t i = 0; i < child.columns.size(); ++i)
                        q += (i ? ", c" : "c") + std::to_string(child.columns[i].columnId) + " = ?";
                    sqlite3_stmt *up = cached(q + " WHERE rowid = ?");
                    StmtReset g{up};
                    for (size_t i = 0; i < v.size(); ++i)
                        bindValue(up, static_cast<int>(i + 1), v[i], child.columns[i].type);
                    sqlite3_bind_int64(up, static_cast<int>(v.size() + 1), rowid);
                    int rc = sqlite3_step(up);
                    if ((rc & 0xFF) == SQLITE_CONSTRAINT)
                        constraintError(child, v);
                    after.push_back(v);
                }
                // The changed child rows may themselves be referenced.
                applyReferences(child, before, after.empty() ? nullptr : &after, verb, depth + 1);
            }
        }
    }
}

} // namespace standin
