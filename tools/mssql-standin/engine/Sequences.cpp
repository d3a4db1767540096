// SEQUENCE objects: CREATE, ALTER and DROP SEQUENCE, and NEXT VALUE FOR. As on SQL Server the
// values handed out are not taken back when a transaction rolls back.
#include "Session.h"

namespace standin {

using sql::Stmt;

namespace {

// The range of a sequence's type.
bool typeRange(const TypeInfo &t, int64_t &lo, int64_t &hi) {
    switch (t.type) {
    case SqlType::TinyInt:
        lo = 0;
        hi = 255;
        return true;
    case SqlType::SmallInt:
        lo = -32768;
        hi = 32767;
        return true;
    case SqlType::Int:
        lo = INT32_MIN;
        hi = INT32_MAX;
        return true;
    case SqlType::BigInt:
        lo = INT64_MIN;
        hi = INT64_MAX;
        return true;
    case SqlType::Decimal:
    case SqlType::Numeric: {
        if (t.scale != 0)
            return false;
        int p = t.precision ? t.precision : 18;
        if (p >= 19) {
            lo = INT64_MIN;
            hi = INT64_MAX;
            return true;
        }
        hi = 1;
        for (int i = 0; i < p; ++i)
            hi *= 10;
        hi -= 1;
        lo = -hi;
        return true;
    }
    default:
        return false;
    }
}

int64_t parseNumber(const std::string &text) {
    try {
        return std::stoll(text);
    } catch (const std::exception &) {
        throw SqlError(8115, "Arithmetic overflow error converting expression to data type "
                             "bigint.");
    }
}

} // namespace

std::shared_ptr<SequenceDef> SessionImpl::findSequence(const std::vector<std::string> &parts) {
    std::string db, schema;
    if (!resolveName(parts, db, schema))
        return nullptr;
    for (const auto &[id, q] : m_cat.sequences)
        if (iequals(q->db, db) && iequals(q->schema, schema) && iequals(q->name, parts.back()))
            return q;
    return nullptr;
}

void SessionImpl::applySequenceSpec(SequenceDef &q, const sql::SequenceSpec &spec, bool creating) {
    if (spec.type)
        q.type = *spec.type;
    int64_t lo = 0, hi = 0;
    if (!typeRange(q.type, lo, hi))
        throw SqlError(11702, "The sequence object '" + q.name +
                                  "' must be of data type int, bigint, smallint, tinyint, or "
                                  "decimal or numeric with a scale of 0, or any user-defined "
                                  "data type that is based on one of the above integer data "
                                  "types.");
    if (spec.increment)
        q.increment = parseNumber(*spec.increment);
    if (q.increment == 0)
        throw SqlError(11700, "The increment for sequence object '" + q.name + "' cannot be zero.");
    if (creating || spec.noMin)
        q.minValue = lo;
    if (creating || spec.noMax)
        q.maxValue = hi;
    if (spec.minValue)
        q.minValue = parseNumber(*spec.minValue);
    if (spec.maxValue)
        q.maxValue = parseNumber(*spec.maxValue);
    if (spec.cycle)
        q.cycle = *spec.cycle;
    if (q.minValue < lo || q.maxValue > hi)
        throw SqlError(8115, "Arithmetic overflow error converting expression to data type " +
                                 typeName(q.type.type) + ".");
    if (q.minValue >= q.maxValue)
        throw SqlError(11705, "The minimum value for sequence object '" + q.name +
                                  "' must be less than its maximum value.");
    if (creating)
        q.start = spec.start ? parseNumber(*spec.start) : q.increment > 0 ? q.minValue : q.maxValue;
    if (spec.restart) {
        if (spec.restartWith)
            q.start = parseNumber(*spec.restartWith);
        q.current.reset();
        m_engine.resetSequence(q.objectId);
    }
    if (q.start < q.minValue || q.start > q.maxValue)
        throw SqlError(11703, "The start value for sequence object '" + q.name +
                                  "' must be between the minimum and maximum value of the "
                                  "sequence object.");
}

void SessionImpl::doCreateSequence(const Stmt &s) {
    std::string schema = moduleSchema(s, "SEQUENCE");
    const std::string &name = s.table.back();
    TableDef probe;
    probe.db = m_db;
    probe.objectId = -1;
    requireNewObjectName(probe, name);
    SequenceDef q;
    q.objectId = m_cat.nextObjectId();
    q.db = m_db;
    q.schema = schema;
    q.name = name;
    q.type = TypeInfo{SqlType::BigInt, 0, 0, 0};
    q.created = nowText();
    applySequenceSpec(q, s.sequence, true);
    saveSequence(m_sql, q);
    catalogChanged();
}

void SessionImpl::doAlterSequence(const Stmt &s) {
    auto found = findSequence(s.table);
    if (!found)
        throw SqlError(208, "Invalid object name '" + nameOf(s.table) + "'.", ErrorScope::Batch);
    SequenceDef q = *found;
    q.current = m_engine.sequenceCurrent(q);
    applySequenceSpec(q, s.sequence, false);
    saveSequence(m_sql, q);
    catalogChanged();
}

void SessionImpl::doDropSequence(const Stmt &s) {
    dropEach(s, "sequence", [&](const std::vector<std::string> &n) {
        auto q = findSequence(n);
        if (q) {
            deleteSequence(m_sql, q->objectId);
            m_engine.resetSequence(q->objectId);
        }
        return q != nullptr;
    });
}

Typed SessionImpl::nextValueFor(const std::vector<std::string> &name) {
    auto q = findSequence(name);
    if (!q)
        throw SqlError(208, "Invalid object name '" + nameOf(name) + "'.", ErrorScope::Batch);
    int64_t v = m_engine.nextSequenceValue(*q);
    // The value is kept with the sequence so that a data file resumes after it.
    sqlite3_stmt *st = cached("UPDATE _sequences SET current = ? WHERE object_id = ?");
    StmtReset guard{st};
    sqlite3_bind_int64(st, 1, v);
    sqlite3_bind_int64(st, 2, q->objectId);
    sqlite3_step(st);
    Typed out{Value{}, TypeInfo{SqlType::BigInt, 0, 0, 0}};
    out.v.kind = Value::Kind::Int;
    out.v.i = v;
    return Typed{convertValue(out, q->type, m_conv), q->type};
}

std::optional<int64_t> EngineImpl::sequenceCurrent(const SequenceDef &q) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sequences.find(q.objectId);
    return it != m_sequences.end() ? std::optional<int64_t>(it->second) : q.current;
}

int64_t EngineImpl::nextSequenceValue(const SequenceDef &q) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sequences.find(q.objectId);
    std::optional<int64_t> current =
        it != m_sequences.end() ? std::optional<int64_t>(it->second) : q.current;
    int64_t next = q.start;
    if (current) {
        __int128 n = static_cast<__int128>(*current) + q.increment;
        if (n > q.maxValue || n < q.minValue) {
            if (!q.cycle)
                throw SqlError(11728, "The sequence object '" + q.name +
                                          "' has reached its minimum or maximum value. Restart "
                                          "the sequence object to allow new values to be "
                                          "generated.");
            next = q.increment > 0 ? q.minValue : q.maxValue;
        } else {
            next = static_cast<int64_t>(n);
        }
    }
    m_sequences[q.objectId] = next;
    return next;
}

void EngineImpl::resetSequence(int64_t objectId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sequences.erase(objectId);
}

} // namespace standin
