// Stored procedures: CREATE, ALTER and DROP PROCEDURE. Running one is an RPC of the session
// (Session.cpp), with the parameters bound as variables and RETURN giving the status.
#include "Session.h"

#include <algorithm>

namespace standin {

using sql::Stmt;

// Delegates the name parsing and catalog lookup to findModule and keeps the result only when its
// parsed statement is not a function. A function with the same name therefore gives null here.
std::shared_ptr<ProcDef> SessionImpl::findProc(const std::string &name) {
    auto p = findModule(name);
    return p && !p->stmt->isFunction ? p : nullptr;
}

// The mirror of findProc: the same lookup, kept only when the parsed statement is a function, so a
// procedure name gives null.
std::shared_ptr<ProcDef> SessionImpl::findFunction(const std::string &name) {
    auto p = findModule(name);
    return p && p->stmt->isFunction ? p : nullptr;
}

// Splits the name at every dot and drops every bracket character, so "[dbo].[p]" becomes
// {"dbo","p"}. A dot inside brackets still splits. resolveName then turns the leading parts into a
// database and schema. If that fails, or the catalog entry has no parsed statement, the caller
// gets null rather than an error.
std::shared_ptr<ProcDef> SessionImpl::findModule(const std::string &name) {
    // "p", "dbo.p", "db.dbo.p", with or without brackets.
    std::vector<std::string> parts(1);
    for (char c : name) {
        if (c == '.')
            parts.emplace_back();
        else if (c != '[' && c != ']')
            parts.back() += c;
    }
    std::string db, schema;
    if (!resolveName(parts, db, schema))
        return nullptr;
    auto p = m_cat.proc(db, schema, parts.back());
    // A catalog row whose definition was never parsed into a statement counts as absent for every
    // caller, including findProc and findFunction.
    return p && p->stmt ? p : nullptr;
}

// Checks every statement of a function body for side effects before anything is saved, so a
// rejected function leaves the catalog untouched. Redefining an existing module keeps its object
// id and creation text; only the definition text is replaced.
void SessionImpl::doCreateProc(const Stmt &s) {
    // The schema comes from moduleSchema with the object kind word. That word is chosen by
    // isFunction, so procedures and functions go through the same path.
    std::string schema = moduleSchema(s, s.isFunction ? "FUNCTION" : "PROCEDURE");
    if (s.isFunction)
        for (const auto &b : s.body)
            requireNoSideEffects(*b);
    const std::string &name = s.table.back();
    auto existing = m_cat.proc(m_db, schema, name);
    // Whether a module of this name already exists in the current database and schema is passed
    // in. The name check can then depend on that.
    requireModuleName(s, name, existing != nullptr);
    // A pairwise comparison of all parameter names, ignoring case, so "@A" and "@a" raise
    // variableDeclaredTwice. The first later duplicate found is the one reported.
    for (size_t i = 0; i < s.declares.size(); ++i)
        for (size_t k = 0; k < i; ++k)
            if (iequals(s.declares[i].first, s.declares[k].first))
                throw variableDeclaredTwice(s.declares[i].first);
    ProcDef p;
    p.objectId = existing ? existing->objectId : m_cat.nextObjectId();
    p.db = m_db;
    p.schema = schema;
    p.name = name;
    // The stored definition is the statement's first value; at() throws if the parser supplied
    // none.
    p.definition = s.values.at(0);
    p.created = existing ? existing->created : nowText();
    saveProc(m_sql, p);
    // Raised only after saveProc has written the row, so the change is signalled for a saved
    // definition.
    catalogChanged();
}

// dropEach calls the lambda once per listed name; the lambda reports whether that name existed.
// The parts are rejoined with dots and resolved through findProc or findFunction. DROP PROCEDURE
// on a function's name therefore finds nothing and deletes nothing.
void SessionImpl::doDropProc(const Stmt &s) {
    dropEach(s, s.isFunction ? "function" : "procedure", [&](const std::vector<std::string> &n) {
        std::string joined;
        for (size_t i = 0; i < n.size(); ++i)
            joined += (i ? "." : "") + n[i];
        auto p = s.isFunction ? findFunction(joined) : findProc(joined);
        if (p)
            deleteProc(m_sql, p->objectId);
        return p != nullptr;
    });
}

// Walks a function body statement by statement, descending into nested bodies and ELSE branches
// after the statement itself passes. Writes, EXEC, table DDL and transaction statements raise
// error 443 with the operator named. A SELECT raises error 444 unless it only assigns variables.
// Any other statement kind passes.
void SessionImpl::requireNoSideEffects(const Stmt &s) {
    const char *op = nullptr;
    switch (s.kind) {
    case sql::StmtKind::Insert:
        op = "INSERT";
        break;
    case sql::StmtKind::Update:
        op = "UPDATE";
        break;
    case sql::StmtKind::Delete:
        op = "DELETE";
        break;
    case sql::StmtKind::Merge:
        op = "MERGE";
        break;
    case sql::StmtKind::Exec:
        op = "EXECUTE STRING";
        break;
    case sql::StmtKind::CreateTable:
    case sql::StmtKind::DropTable:
    case sql::StmtKind::Truncate:
    case sql::StmtKind::AlterTable:
        op = "DDL";
        break;
    case sql::StmtKind::BeginTran:
    case sql::StmtKind::Commit:
    case sql::StmtKind::Rollback:
        op = s.kind == sql::StmtKind::BeginTran ? "BEGIN TRANSACTION"
             : s.kind == sql::StmtKind::Commit  ? "COMMIT TRANSACTION"
                                                : "ROLLBACK TRANSACTION";
        break;
    // A SELECT passes only if it has items and every one assigns a variable. "SELECT @x = 1"
    // passes; "SELECT @x = 1, 2" fails because the second item has no assignVar. A SELECT with no
    // items also fails.
    case sql::StmtKind::Select:
        if (s.select && !s.select->items.empty() &&
            std::all_of(s.select->items.begin(), s.select->items.end(),
                        [](const sql::SelectItem &it) { return !it.assignVar.empty(); }))
            break;
        throw SqlError(444,
                       "Select statements included within a function cannot return data "
                       "to a client.",
                       ErrorScope::Batch, 15);
    default:
        break;
    }
    if (op)
        throw SqlError(443,
                       std::string("Invalid use of a side-effecting operator '") + op +
                           "' within a function.",
                       ErrorScope::Batch, 15);
    for (const auto &b : s.body)
        requireNoSideEffects(*b);
    if (s.elseBody)
        requireNoSideEffects(*s.elseBody);
}

// Binds the call's arguments to the declared parameters by position, then runs the body with only
// those variables visible and the function's own database current. More arguments than parameters
// raise error 8144. A missing argument, or DEFAULT for a parameter without a default, raises error
// 313. The result has the declared return type and stays NULL unless the body executes RETURN with
// a value.
Typed SessionImpl::callFunction(const ProcDef &fn, const sql::Expr &call, const EvalCtx &ctx) {
    const Stmt &def = *fn.stmt;
    std::string name = fn.schema + "." + fn.name;
    if (call.args.size() > def.declares.size())
        throw SqlError(8144, "Procedure or function " + name + " has too many arguments specified.",
                       ErrorScope::Batch);
    VarMap vars;
    for (size_t k = 0; k < def.declares.size(); ++k) {
        Variable v;
        v.type = def.declares[k].second;
        // Every parameter is given; DEFAULT asks for the declared default.
        bool useDefault = k < call.args.size() && call.args[k]->kind == sql::ExprKind::Default;
        if (k >= call.args.size() || (useDefault && !def.declareInits[k]))
            throw SqlError(313,
                           "An insufficient number of arguments were supplied for the "
                           "procedure or function " +
                               name + ".",
                           ErrorScope::Batch);
        // Defaults are evaluated with an empty context, so they see no row and none of the
        // caller's columns; arguments use the caller's context.
        EvalCtx none;
        Typed a = useDefault ? eval(*def.declareInits[k], none) : eval(*call.args[k], ctx);
        // Each value is converted to its parameter's declared type before the body runs. A
        // conversion error surfaces at the call.
        v.value = convertValue(a, v.type, m_conv);
        vars[lowerAscii(def.declares[k].first)] = std::move(v);
    }
    // Checked after the arguments are evaluated, so argument expressions run at the caller's
    // depth. Thirty-two nested calls succeed and the thirty-third fails.
    if (m_functionDepth >= 32)
        throw SqlError(217, "Maximum stored procedure, function, trigger, or view nesting level "
                            "exceeded (limit 32).");
    // The three ScopedValue objects restore depth, variables and database when the function
    // returns or throws. The caller's state is therefore intact after an error in the body.
    ScopedValue<int> depth(m_functionDepth, m_functionDepth + 1);
    // The whole variable map is replaced, not extended: the body cannot read or change the
    // caller's variables.
    ScopedValue<VarMap> scopeVars(m_vars, std::move(vars));
    ScopedValue<std::string> db(m_db, fn.db);
    Typed result{Value{}, def.returns};
    try {
        // RETURN is delivered as a ReturnRequested exception, which ends the body at once. Any
        // other exception propagates to the caller after the scoped values are restored.
        runStatements(def.body, *m_sink);
    } catch (const ReturnRequested &r) {
        if (r.value)
            result.v = convertValue(*r.value, def.returns, m_conv);
    }
    return result;
}

} // namespace standin
