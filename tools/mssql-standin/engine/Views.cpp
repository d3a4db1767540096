// Views: CREATE, ALTER and DROP VIEW, and reading a view as its query run in the view's database.
#include "Session.h"

#include <set>

namespace standin {

using sql::Stmt;

bool SessionImpl::resolveName(const std::vector<std::string> &parts, std::string &db,
                              std::string &schema) {
    refreshCatalog();
    if (parts.empty() || parts.size() > 3)
        return false;
    const DatabaseDef *d = m_cat.database(resolveDb(parts));
    if (!d)
        return false;
    db = d->name;
    schema =
        parts.size() >= 2 && !parts[parts.size() - 2].empty() ? parts[parts.size() - 2] : "dbo";
    return true;
}

std::shared_ptr<ViewDef> SessionImpl::findView(const std::vector<std::string> &parts) {
    std::string db, schema;
    return resolveName(parts, db, schema) ? m_cat.view(db, schema, parts.back()) : nullptr;
}

std::string SessionImpl::moduleSchema(const Stmt &s, const std::string &what) {
    requireAtMostTwoPrefixes(s.table);
    if (s.table.size() == 3 && !s.table[0].empty() && !iequals(s.table[0], m_db))
        throw SqlError(166,
                       "'CREATE/ALTER " + what +
                           "' does not allow specifying the database name as a prefix to the "
                           "object name.",
                       ErrorScope::Batch, 15);
    std::string schema = s.table.size() >= 2 && !s.table[s.table.size() - 2].empty()
                             ? s.table[s.table.size() - 2]
                             : "dbo";
    if (iequals(schema, "dbo"))
        return "dbo";
    const SchemaDef *sd = m_cat.schema(m_db, schema);
    if (!sd)
        throw SqlError(2760, "The specified schema name \"" + schema +
                                 "\" either does not exist or you do not have permission to "
                                 "use it.");
    return sd->name;
}

void SessionImpl::requireModuleName(const Stmt &s, const std::string &name, bool exists) {
    if (s.viewMode == 1 && !exists)
        throw SqlError(208, "Invalid object name '" + name + "'.", ErrorScope::Batch);
    if (s.viewMode == 0 && exists)
        throw SqlError(2714, "There is already an object named '" + name + "' in the database.");
    if (!exists) {
        TableDef probe;
        probe.db = m_db;
        probe.objectId = -1;
        requireNewObjectName(probe, name);
    }
}

ResultSet SessionImpl::runView(const ViewDef &v) {
    if (!v.select)
        throw SqlError(208, "Invalid object name '" + v.name + "'.", ErrorScope::Batch);
    // Names in the query are resolved in the view's database.
    ScopedValue<std::string> db(m_db, v.db);
    ResultSet rs = runSelect(*v.select, nullptr);
    for (size_t i = 0; i < v.columnNames.size() && i < rs.columns.size(); ++i)
        rs.columns[i].name = v.columnNames[i];
    return rs;
}

bool SessionImpl::viewShape(const ViewDef &v, TableDef &shape) {
    ScopedValue<bool> fmtOnly(m_fmtOnly, true);
    ResultSet rs;
    try {
        rs = runView(v);
    } catch (const SqlError &) {
        return false; // a view whose tables are gone has no columns to show
    }
    shape = TableDef{};
    shape.objectId = v.objectId;
    shape.db = v.db;
    shape.schema = v.schema;
    shape.name = v.name;
    shape.created = v.created;
    int id = 0;
    for (const auto &c : rs.columns) {
        ColumnDef cd;
        cd.name = c.name;
        cd.type = c.type;
        cd.nullable = c.nullable;
        cd.columnId = ++id;
        shape.columns.push_back(std::move(cd));
    }
    return true;
}

void SessionImpl::doCreateView(const Stmt &s) {
    std::string schema = moduleSchema(s, "VIEW");
    const std::string &name = s.table.back();
    auto existing = m_cat.view(m_db, schema, name);
    requireModuleName(s, name, existing != nullptr);
    auto v = std::make_shared<ViewDef>();
    v->objectId = existing ? existing->objectId : m_cat.nextObjectId();
    v->db = m_db;
    v->schema = schema;
    v->name = name;
    v->definition = s.values.at(0);
    v->query = s.values.at(1);
    v->columnNames = s.columns;
    v->created = existing ? existing->created : nowText();
    v->select = s.select;
    // The query must run: its tables and columns exist, its columns are named and unique.
    ResultSet rs;
    {
        ScopedValue<bool> fmtOnly(m_fmtOnly, true);
        rs = runSelect(*v->select, nullptr);
    }
    if (!v->columnNames.empty()) {
        if (v->columnNames.size() < rs.columns.size())
            throw SqlError(8158, "'" + name +
                                     "' has more columns than were specified in the column "
                                     "list.");
        if (v->columnNames.size() > rs.columns.size())
            throw SqlError(8159, "'" + name +
                                     "' has fewer columns than were specified in the column "
                                     "list.");
    }
    std::set<std::string> seen;
    for (size_t i = 0; i < rs.columns.size(); ++i) {
        std::string n = i < v->columnNames.size() ? v->columnNames[i] : rs.columns[i].name;
        if (n.empty())
            throw SqlError(4511, "Create View or Function failed because no column name was "
                                 "specified for column " +
                                     std::to_string(i + 1) + ".");
        if (!seen.insert(lowerAscii(n)).second)
            throw SqlError(4506, "Column names in each view or function must be unique. "
                                 "Column name '" +
                                     n + "' in view or function '" + name +
                                     "' is specified more than once.");
    }
    saveView(m_sql, *v);
    catalogChanged();
}

void SessionImpl::doDropView(const Stmt &s) {
    dropEach(s, "view", [&](const std::vector<std::string> &n) {
        auto v = findView(n);
        if (v)
            deleteView(m_sql, v->objectId);
        return v != nullptr;
    });
}

} // namespace standin
