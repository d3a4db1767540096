// Stored procedures: CREATE, ALTER and DROP PROCEDURE. Running one is an RPC of the session
// (Session.cpp), with the parameters bound as variables and RETURN giving the status.
#include "Session.h"

namespace standin {

using sql::Stmt;

std::shared_ptr<ProcDef> SessionImpl::findProc(const std::string &name) {
    refreshCatalog();
    // "p", "dbo.p", "db.dbo.p", with or without brackets.
    std::vector<std::string> parts(1);
    for (char c : name) {
        if (c == '.')
            parts.emplace_back();
        else if (c != '[' && c != ']')
            parts.back() += c;
    }
    if (parts.size() > 3)
        return nullptr;
    const DatabaseDef *d = m_cat.database(resolveDb(parts));
    if (!d)
        return nullptr;
    std::string schema =
        parts.size() >= 2 && !parts[parts.size() - 2].empty() ? parts[parts.size() - 2] : "dbo";
    auto p = m_cat.proc(d->name, schema, parts.back());
    return p && p->stmt ? p : nullptr;
}

void SessionImpl::doCreateProc(const Stmt &s) {
    std::string schema = moduleSchema(s, "PROCEDURE");
    const std::string &name = s.table.back();
    auto existing = m_cat.proc(m_db, schema, name);
    requireModuleName(s, name, existing != nullptr);
    for (size_t i = 0; i < s.declares.size(); ++i)
        for (size_t k = 0; k < i; ++k)
            if (iequals(s.declares[i].first, s.declares[k].first))
                throw SqlError(134,
                               "The variable name '" + s.declares[i].first +
                                   "' has already been declared. Variable names must be unique "
                                   "within a query batch or stored procedure.",
                               ErrorScope::Batch, 15);
    ProcDef p;
    p.objectId = existing ? existing->objectId : m_cat.nextObjectId();
    p.db = m_db;
    p.schema = schema;
    p.name = name;
    p.definition = s.values.at(0);
    p.created = existing ? existing->created : nowText();
    saveProc(m_sql, p);
    catalogChanged();
}

void SessionImpl::doDropProc(const Stmt &s) {
    dropEach(s, "procedure", [&](const std::vector<std::string> &n) {
        std::string joined;
        for (size_t i = 0; i < n.size(); ++i)
            joined += (i ? "." : "") + n[i];
        auto p = findProc(joined);
        if (p)
            deleteProc(m_sql, p->objectId);
        return p != nullptr;
    });
}

} // namespace standin
