// MERGE: the target's rows matched with the source's by the ON condition; each pair, each
// unmatched source row and each unmatched target row takes the first WHEN clause of its kind
// whose condition holds. Updates, deletes and inserts follow the rules of those statements.
#include "Session.h"

#include <set>

namespace standin {

using sql::ExprKind;
using sql::MergeClause;
using sql::Stmt;

void SessionImpl::doMerge(const Stmt &s, ResultSink &sink) {
    if (m_fmtOnly)
        return;
    auto t = findTable(s.table, true);
    TableDef &table = *t;
    Scope scope, sourceScope;
    std::vector<Row> targetRows, sourceRows;
    loadTable(table, s.alias.empty() ? table.name : s.alias, scope, targetRows);
    buildSource(s.from, nullptr, nullptr, sourceScope, sourceRows);
    const size_t targetWidth = scope.cols.size(), sourceWidth = sourceScope.cols.size();
    for (const auto &c : sourceScope.cols)
        scope.cols.push_back(c);
    auto combine = [&](const Row *target, const Row *source) {
        std::vector<Value> v = target ? target->values : std::vector<Value>(targetWidth);
        if (source)
            v.insert(v.end(), source->values.begin(), source->values.end());
        else
            v.resize(targetWidth + sourceWidth);
        return v;
    };
    std::vector<std::vector<std::pair<int, const sql::Expr *>>> sets;
    for (const auto &clause : s.merge)
        sets.push_back(resolveSets(table, clause.sets));

    // The first clause of a kind whose condition holds for the row.
    auto clauseFor = [&](MergeClause::Kind kind, const EvalCtx &c) -> int {
        for (size_t k = 0; k < s.merge.size(); ++k)
            if (s.merge[k].kind == kind && (!s.merge[k].cond || truth(*s.merge[k].cond, c)))
                return static_cast<int>(k);
        return -1;
    };
    Scope ckScope = checkScope(table);
    std::vector<std::pair<int64_t, std::vector<Value>>> updates;
    std::vector<int64_t> deletes;
    std::set<size_t> acted;
    std::vector<bool> targetMatched(targetRows.size(), false);
    std::vector<std::vector<std::vector<Typed>>> inserts(s.merge.size());
    bool foreignSets = false;
    // A matched or unmatched target row: deleted or updated by clause k.
    auto act = [&](int k, size_t ti, const EvalCtx &c) {
        if (s.merge[static_cast<size_t>(k)].action == MergeClause::Delete) {
            deletes.push_back(targetRows[ti].rowid);
            return;
        }
        const auto &kSets = sets[static_cast<size_t>(k)];
        updates.emplace_back(targetRows[ti].rowid,
                             updatedRow(table, targetRows[ti].values, kSets, c, ckScope));
        foreignSets = foreignSets || setsForeignKey(table, kSets);
    };
    for (size_t si = 0; si < sourceRows.size(); ++si) {
        bool matched = false;
        for (size_t ti = 0; ti < targetRows.size(); ++ti) {
            std::vector<Value> row = combine(&targetRows[ti], &sourceRows[si]);
            EvalCtx c;
            c.scope = &scope;
            c.row = &row;
            if (!truth(*s.cond, c))
                continue;
            matched = targetMatched[ti] = true;
            int k = clauseFor(MergeClause::Matched, c);
            if (k < 0)
                continue;
            if (!acted.insert(ti).second)
                throw SqlError(8672,
                               "The MERGE statement attempted to UPDATE or DELETE the same row "
                               "more than once. This happens when a target row matches more "
                               "than one source row. A MERGE statement cannot UPDATE/DELETE the "
                               "same row of the target table multiple times. Refine the ON "
                               "clause to ensure a target row matches at most one source row, "
                               "or use the GROUP BY clause to group the source rows.");
            act(k, ti, c);
        }
        if (matched)
            continue;
        std::vector<Value> row = combine(nullptr, &sourceRows[si]);
        EvalCtx c;
        c.scope = &scope;
        c.row = &row;
        int k = clauseFor(MergeClause::NotMatchedByTarget, c);
        if (k < 0)
            continue;
        std::vector<Typed> values;
        for (const auto &e : s.merge[static_cast<size_t>(k)].values) {
            if (e->kind == ExprKind::Default) {
                Typed d;
                d.t.type = SqlType::Null;
                d.t.length = -7; // the column's default
                values.push_back(d);
            } else {
                values.push_back(eval(*e, c));
            }
        }
        inserts[static_cast<size_t>(k)].push_back(std::move(values));
    }
    for (size_t ti = 0; ti < targetRows.size(); ++ti) {
        if (targetMatched[ti])
            continue;
        std::vector<Value> row = combine(&targetRows[ti], nullptr);
        EvalCtx c;
        c.scope = &scope;
        c.row = &row;
        int k = clauseFor(MergeClause::NotMatchedBySource, c);
        if (k < 0)
            continue;
        act(k, ti, c);
    }
    applyUpdates(table, updates, foreignSets);
    applyDeletes(table, deletes);
    size_t inserted = 0;
    for (size_t k = 0; k < s.merge.size(); ++k) {
        if (inserts[k].empty())
            continue;
        const MergeClause &clause = s.merge[k];
        bool explicitIdentity = false;
        std::vector<int> target =
            insertTarget(table, clause.columns, clause.defaultValues, explicitIdentity);
        if (clause.defaultValues)
            target.clear();
        for (const auto &r : inserts[k])
            requireValueCount(r.size(), target.size());
        inserted += inserts[k].size();
        insertRows(table, target, inserts[k], explicitIdentity, "INSERT");
    }
    size_t total = updates.size() + deletes.size() + inserted;
    m_rowCount = static_cast<int64_t>(total);
    sink.done(Done{!m_noCount, false, false, 0xC1, total});
}

} // namespace standin
