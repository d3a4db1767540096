// Expression evaluation, SELECT execution and the catalog views.
#include "Session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <set>

namespace standin {

using sql::Expr;
using sql::ExprKind;

namespace {

constexpr int64_t kTicksPerDay = 864000000000LL;

Typed makeInt(int64_t v, SqlType t = SqlType::Int) {
    Typed r;
    r.v.kind = Value::Kind::Int;
    r.v.i = v;
    r.t = TypeInfo{t, 0, 0, 0};
    return r;
}

Typed makeNull(TypeInfo t = TypeInfo{SqlType::Null, 0, 0, 0}) {
    Typed r;
    r.t = t;
    return r;
}

Typed makeString(std::string s, bool unicode = true, int32_t len = 0) {
    Typed r;
    r.v.kind = Value::Kind::String;
    r.t = TypeInfo{unicode ? SqlType::NVarChar : SqlType::VarChar,
                   len ? len : static_cast<int32_t>(std::max<size_t>(utf8Length(s), 1)), 0, 0};
    r.v.s = std::move(s);
    return r;
}

Typed makeBool(bool b) {
    return makeInt(b ? 1 : 0, SqlType::Bit);
}

bool trimmedEmpty(const std::string &s) {
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool isAggregate(const std::string &f) {
    return f == "count" || f == "count_big" || f == "sum" || f == "avg" || f == "min" || f == "max";
}

__int128 p10(int n) {
    __int128 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

int digits128(__int128 v) {
    if (v < 0)
        v = -v;
    int n = 0;
    while (v > 0) {
        v /= 10;
        ++n;
    }
    return n;
}

// LIKE with %, _, [set] and [^set]; case-insensitive, trailing blanks of the value ignored.
bool likeMatch(const std::string &s, size_t si, const std::string &p, size_t pi, char esc) {
    while (pi < p.size()) {
        char c = p[pi];
        if (esc && c == esc && pi + 1 < p.size()) {
            if (si >= s.size() || std::tolower(static_cast<unsigned char>(s[si])) !=
                                      std::tolower(static_cast<unsigned char>(p[pi + 1])))
                return false;
            ++si;
            pi += 2;
            continue;
        }
        if (c == '%') {
            while (pi < p.size() && p[pi] == '%')
                ++pi;
            if (pi == p.size())
                return true;
            for (size_t k = si; k <= s.size(); ++k)
                if (likeMatch(s, k, p, pi, esc))
                    return true;
            return false;
        }
        if (si >= s.size())
            return false;
        if (c == '_') {
            ++si;
            ++pi;
            while (si < s.size() && (static_cast<unsigned char>(s[si]) & 0xC0) == 0x80)
                ++si;
            continue;
        }
        if (c == '[') {
            size_t close = p.find(']', pi + 1);
            if (close != std::string::npos) {
                std::string set = p.substr(pi + 1, close - pi - 1);
                bool neg = !set.empty() && set[0] == '^';
                if (neg)
                    set = set.substr(1);
                char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(s[si])));
                bool in = false;
                for (size_t k = 0; k < set.size(); ++k) {
                    if (k + 2 < set.size() && set[k + 1] == '-') {
                        char lo =
                            static_cast<char>(std::tolower(static_cast<unsigned char>(set[k])));
                        char hi =
                            static_cast<char>(std::tolower(static_cast<unsigned char>(set[k + 2])));
                        if (ch >= lo && ch <= hi)
                            in = true;
                        k += 2;
                    } else if (std::tolower(static_cast<unsigned char>(set[k])) == ch) {
                        in = true;
                    }
                }
                if (in == neg)
                    return false;
                ++si;
                pi = close + 1;
                continue;
            }
        }
        if (std::tolower(static_cast<unsigned char>(s[si])) !=
            std::tolower(static_cast<unsigned char>(c)))
            return false;
        ++si;
        ++pi;
    }
    while (si < s.size() && s[si] == ' ')
        ++si;
    return si == s.size();
}

TypeInfo stringResult(const TypeInfo &a, int32_t len) {
    TypeInfo t = a;
    if (!isStringType(t.type))
        t = TypeInfo{SqlType::VarChar, 0, 0, 0};
    if (t.type == SqlType::Char)
        t.type = SqlType::VarChar;
    if (t.type == SqlType::NChar)
        t.type = SqlType::NVarChar;
    if (t.type == SqlType::Text)
        t.type = SqlType::VarChar;
    if (t.type == SqlType::NText)
        t.type = SqlType::NVarChar;
    t.length = len;
    return t;
}

int datePartValue(const std::string &part, const Typed &d, int dateFirst) {
    int y, m, dd;
    civilFromDays(d.v.dt.days, y, m, dd);
    int64_t ticks = d.v.dt.ticks;
    std::string p = part;
    if (p == "year" || p == "yy" || p == "yyyy")
        return y;
    if (p == "quarter" || p == "qq" || p == "q")
        return (m - 1) / 3 + 1;
    if (p == "month" || p == "mm" || p == "m")
        return m;
    if (p == "day" || p == "dd" || p == "d")
        return dd;
    if (p == "dayofyear" || p == "dy" || p == "y")
        return d.v.dt.days - daysFromCivil(y, 1, 1) + 1;
    if (p == "weekday" || p == "dw") {
        int dow = (d.v.dt.days + 1) % 7; // 0001-01-01 was a Monday: 0 = Sunday
        return (dow - dateFirst % 7 + 7) % 7 + 1;
    }
    if (p == "hour" || p == "hh")
        return static_cast<int>(ticks / 36000000000LL);
    if (p == "minute" || p == "mi" || p == "n")
        return static_cast<int>(ticks / 600000000LL % 60);
    if (p == "second" || p == "ss" || p == "s")
        return static_cast<int>(ticks / 10000000 % 60);
    if (p == "millisecond" || p == "ms")
        return static_cast<int>(ticks % 10000000 / 10000);
    if (p == "microsecond" || p == "mcs")
        return static_cast<int>(ticks % 10000000 / 10);
    if (p == "nanosecond" || p == "ns")
        return static_cast<int>(ticks % 10000000 * 100);
    if (p == "week" || p == "wk" || p == "ww") {
        int jan1 = daysFromCivil(y, 1, 1);
        int dowJan1 = (jan1 + 1) % 7;
        return (d.v.dt.days - jan1 + dowJan1) / 7 + 1;
    }
    throw SqlError(155, "'" + part + "' is not a recognized datepart option.", ErrorScope::Batch,
                   15);
}

} // namespace

bool containsAggregate(const Expr &e) {
    if (e.kind == ExprKind::Func && isAggregate(e.op) && !e.over)
        return true;
    if (e.kind == ExprKind::Subquery || e.kind == ExprKind::Exists)
        return false;
    for (const auto &a : e.args)
        if (a && containsAggregate(*a))
            return true;
    return false;
}

const Variable *SessionImpl::variable(const std::string &name) const {
    auto it = m_vars.find(name);
    return it == m_vars.end() ? nullptr : &it->second;
}

Typed SessionImpl::globalVariable(const std::string &n) {
    if (n == "@@version")
        return makeString(m_engine.version(), true, 300);
    if (n == "@@trancount")
        return makeInt(m_tranCount);
    if (n == "@@rowcount")
        return makeInt(m_rowCount);
    if (n == "@@error")
        return makeInt(m_lastError);
    if (n == "@@identity") {
        Typed r;
        r.t = TypeInfo{SqlType::Numeric, 0, 38, 0};
        if (!m_identity.isNull()) {
            r.v.kind = Value::Kind::Decimal;
            r.v.dec.unscaled = m_identity.i;
            r.v.dec.precision = 38;
        }
        return r;
    }
    if (n == "@@spid")
        return makeInt(m_spid, SqlType::SmallInt);
    if (n == "@@servername")
        return makeString("VELMORA-STANDIN", true, 128);
    if (n == "@@servicename")
        return makeString("MSSQLSERVER", true, 128);
    if (n == "@@language")
        return makeString(m_language, true, 128);
    if (n == "@@datefirst")
        return makeInt(m_dateFirst, SqlType::TinyInt);
    if (n == "@@max_precision")
        return makeInt(38, SqlType::TinyInt);
    if (n == "@@textsize")
        return makeInt(2147483647);
    if (n == "@@lock_timeout")
        return makeInt(m_lockTimeout);
    if (n == "@@options")
        return makeInt(5496);
    if (n == "@@microsoftversion")
        return makeInt(0x0F0007D0);
    if (n == "@@fetch_status")
        return makeInt(-1);
    throw SqlError(137, "Must declare the scalar variable \"" + n + "\".", ErrorScope::Batch, 15);
}

bool SessionImpl::truth(const Expr &e, const EvalCtx &ctx) {
    Typed r = eval(e, ctx);
    return !r.v.isNull() && r.v.kind == Value::Kind::Int && r.v.i != 0;
}

namespace {

int resolveColumn(const Scope &scope, const std::vector<std::string> &names, bool &ambiguous) {
    ambiguous = false;
    const std::string &col = names.back();
    std::string qual = names.size() >= 2 ? names[names.size() - 2] : std::string();
    int found = -1;
    for (size_t i = 0; i < scope.cols.size(); ++i) {
        const ScopeColumn &c = scope.cols[i];
        if (!iequals(c.name, col))
            continue;
        if (!qual.empty() && !iequals(c.alias, qual) && !iequals(c.table, qual))
            continue;
        if (found >= 0) {
            ambiguous = true;
            return found;
        }
        found = static_cast<int>(i);
    }
    return found;
}

std::string joinNames(const std::vector<std::string> &n) {
    std::string s;
    for (size_t i = 0; i < n.size(); ++i)
        s += (i ? "." : "") + n[i];
    return s;
}

} // namespace

void SessionImpl::unresolvedColumn(const std::vector<std::string> &names, const Scope *scope,
                                   const EvalCtx *outer) {
    // A qualifier that names no table of the query is 4104; a known one with an unknown
    // column is 207, as SQL Server reports them.
    bool knownQualifier = false;
    if (names.size() > 1) {
        const std::string &q = names[names.size() - 2];
        for (const Scope *s = scope; s && !knownQualifier;) {
            for (const auto &c : s->cols)
                knownQualifier = knownQualifier || iequals(c.alias, q) || iequals(c.table, q);
            s = outer ? outer->scope : nullptr;
            outer = outer ? outer->outer : nullptr;
        }
    }
    if (names.size() > 1 && !knownQualifier)
        throw SqlError(4104,
                       "The multi-part identifier \"" + joinNames(names) + "\" could not be bound.",
                       ErrorScope::Batch);
    throw SqlError(207, "Invalid column name '" + names.back() + "'.", ErrorScope::Batch);
}

TypeInfo SessionImpl::inferType(const Expr &e, const Scope *scope, const EvalCtx *outer) {
    switch (e.kind) {
    case ExprKind::Literal:
        return e.lit.t;
    case ExprKind::Column: {
        for (const Scope *s = scope; s;) {
            bool amb;
            int i = resolveColumn(*s, e.names, amb);
            if (i >= 0)
                return s->cols[static_cast<size_t>(i)].type;
            s = outer ? outer->scope : nullptr;
            outer = outer ? outer->outer : nullptr;
        }
        if (e.names.size() == 1 && iequals(e.names[0], "current_timestamp"))
            return TypeInfo{SqlType::DateTime, 0, 0, 3};
        unresolvedColumn(e.names, scope, outer);
    }
    case ExprKind::Variable: {
        const Variable *v = variable(e.names[0]);
        if (!v)
            throw SqlError(137, "Must declare the scalar variable \"" + e.names[0] + "\".",
                           ErrorScope::Batch, 15);
        return v->type;
    }
    case ExprKind::Global:
        return globalVariable(e.names[0]).t;
    case ExprKind::Cast:
        return e.castType;
    case ExprKind::Unary:
        if (e.op == "not")
            return TypeInfo{SqlType::Bit, 0, 0, 0};
        return inferType(*e.args[0], scope, outer);
    case ExprKind::Binary: {
        static const std::set<std::string> cmp = {"=", "<>", "<", ">", "<=", ">=", "and", "or"};
        if (cmp.count(e.op))
            return TypeInfo{SqlType::Bit, 0, 0, 0};
        TypeInfo a = inferType(*e.args[0], scope, outer);
        TypeInfo b = inferType(*e.args[1], scope, outer);
        if (e.op == "+" && (isStringType(a.type) || a.type == SqlType::Null) &&
            (isStringType(b.type) || b.type == SqlType::Null) &&
            (isStringType(a.type) || isStringType(b.type))) {
            bool uni = isUnicodeType(a.type) || isUnicodeType(b.type);
            int32_t len = (a.length < 0 || b.length < 0) ? -1 : a.length + b.length;
            if (len > (uni ? 4000 : 8000))
                len = uni ? 4000 : 8000;
            return TypeInfo{uni ? SqlType::NVarChar : SqlType::VarChar, len, 0, 0};
        }
        TypeInfo r = typePrecedence(a.type) >= typePrecedence(b.type) ? a : b;
        if (r.type == SqlType::Null)
            return TypeInfo{SqlType::Int, 0, 0, 0};
        if ((r.type == SqlType::Decimal || r.type == SqlType::Numeric)) {
            TypeInfo x = a, y = b;
            auto asDec = [](TypeInfo t) {
                if (isIntegerType(t.type) || t.type == SqlType::Bit)
                    return TypeInfo{SqlType::Numeric, 0,
                                    static_cast<uint8_t>(t.type == SqlType::BigInt ? 19 : 10), 0};
                return t;
            };
            x = asDec(x);
            y = asDec(y);
            int p1 = x.precision, s1 = x.scale, p2 = y.precision, s2 = y.scale;
            int p, s;
            if (e.op == "+" || e.op == "-") {
                s = std::max(s1, s2);
                p = std::max(p1 - s1, p2 - s2) + s + 1;
            } else if (e.op == "*") {
                s = s1 + s2;
                p = p1 + p2 + 1;
            } else if (e.op == "/") {
                s = std::max(6, s1 + p2 + 1);
                p = p1 - s1 + s2 + s;
            } else {
                s = std::max(s1, s2);
                p = std::min(p1 - s1, p2 - s2) + s;
            }
            if (p > 38) {
                int intDigits = p - s;
                s = std::max(std::min(s, 38 - intDigits), std::min(s, 6));
                p = 38;
            }
            return TypeInfo{SqlType::Numeric, 0, static_cast<uint8_t>(p), static_cast<uint8_t>(s)};
        }
        if (r.type == SqlType::Bit || r.type == SqlType::TinyInt || r.type == SqlType::SmallInt)
            return typePrecedence(a.type) >= typePrecedence(b.type) ? a : b;
        return r;
    }
    case ExprKind::Func: {
        const std::string &f = e.op;
        auto arg = [&](size_t i) { return inferType(*e.args.at(i), scope, outer); };
        if (e.names.size() >= 2) {
            std::string joined;
            for (size_t i = 0; i < e.names.size(); ++i)
                joined += (i ? "." : "") + e.names[i];
            if (auto fn = findFunction(joined))
                return fn->stmt->returns;
            return TypeInfo{SqlType::Int, 0, 0, 0};
        }
        if (f == "count" || f == "len" || f == "datalength" || f == "charindex" ||
            f == "object_id" || f == "columnproperty" || f == "year" || f == "month" ||
            f == "day" || f == "datepart" || f == "datediff" || f == "db_id" || f == "schema_id" ||
            f == "isnumeric" || f == "isdate" || f == "patindex" || f == "has_dbaccess" ||
            f == "objectproperty" || f == "ascii" || f == "unicode")
            return TypeInfo{SqlType::Int, 0, 0, 0};
        if (f == "count_big" || f == "row_number" || f == "rank" || f == "dense_rank")
            return TypeInfo{SqlType::BigInt, 0, 0, 0};
        if (f == "sum" || f == "avg") {
            TypeInfo t = arg(0);
            if (t.type == SqlType::TinyInt || t.type == SqlType::SmallInt || t.type == SqlType::Bit)
                return TypeInfo{SqlType::Int, 0, 0, 0};
            if (t.type == SqlType::Real)
                return TypeInfo{SqlType::Float, 0, 53, 0};
            if (t.type == SqlType::Decimal || t.type == SqlType::Numeric) {
                if (f == "sum")
                    return TypeInfo{t.type, 0, 38, t.scale};
                return TypeInfo{t.type, 0, 38, static_cast<uint8_t>(std::max<int>(t.scale, 6))};
            }
            return t;
        }
        if (f == "min" || f == "max" || f == "abs" || f == "round" || f == "floor" ||
            f == "ceiling" || f == "upper" || f == "lower" || f == "ltrim" || f == "rtrim" ||
            f == "trim" || f == "reverse" || f == "sign")
            return arg(0);
        if (f == "isnull")
            return arg(0).type == SqlType::Null ? arg(1) : arg(0);
        if (f == "nullif")
            return arg(0);
        if (f == "coalesce" || f == "iif" || f == "choose") {
            TypeInfo best{SqlType::Null, 0, 0, 0};
            for (size_t i = (f == "iif" ? 1 : f == "choose" ? 1 : 0); i < e.args.size(); ++i) {
                TypeInfo t = arg(i);
                if (typePrecedence(t.type) > typePrecedence(best.type))
                    best = t;
                else if (t.type == best.type && t.length > best.length && best.length >= 0)
                    best.length = t.length;
            }
            return best;
        }
        if (f == "left" || f == "right" || f == "substring" || f == "replicate" || f == "space" ||
            f == "replace" || f == "stuff" || f == "concat" || f == "str" || f == "format" ||
            f == "char" || f == "nchar" || f == "quotename") {
            TypeInfo t = e.args.empty() ? TypeInfo{SqlType::VarChar, 30, 0, 0} : arg(0);
            if (f == "concat") {
                bool uni = false;
                int32_t len = 0;
                for (size_t i = 0; i < e.args.size(); ++i) {
                    TypeInfo a = arg(i);
                    uni = uni || isUnicodeType(a.type);
                    len = (len < 0 || a.length < 0) ? -1 : len + std::max(a.length, 30);
                }
                if (len > (uni ? 4000 : 8000))
                    len = uni ? 4000 : 8000;
                return TypeInfo{uni ? SqlType::NVarChar : SqlType::VarChar, len, 0, 0};
            }
            if (f == "space" || f == "str" || f == "char")
                return TypeInfo{SqlType::VarChar, f == "str" ? 10 : 8000, 0, 0};
            if (f == "nchar" || f == "quotename" || f == "format")
                return TypeInfo{SqlType::NVarChar, f == "quotename" ? 258 : 4000, 0, 0};
            if (f == "replace" || f == "replicate" || f == "stuff")
                return stringResult(t, t.length < 0 ? -1 : (isUnicodeType(t.type) ? 4000 : 8000));
            if (e.args.size() >= 2 && (f == "left" || f == "right") &&
                e.args[1]->kind == ExprKind::Literal && e.args[1]->lit.v.kind == Value::Kind::Int &&
                t.length >= 0)
                return stringResult(
                    t, std::min<int32_t>(t.length, static_cast<int32_t>(e.args[1]->lit.v.i)));
            return stringResult(t, t.length);
        }
        if (f == "getdate" || f == "getutcdate" || f == "current_timestamp")
            return TypeInfo{SqlType::DateTime, 0, 0, 3};
        if (f == "sysdatetime" || f == "sysutcdatetime")
            return TypeInfo{SqlType::DateTime2, 0, 0, 7};
        if (f == "sysdatetimeoffset")
            return TypeInfo{SqlType::DateTimeOffset, 0, 0, 7};
        if (f == "dateadd")
            return arg(2).type == SqlType::VarChar || arg(2).type == SqlType::NVarChar
                       ? TypeInfo{SqlType::DateTime, 0, 0, 3}
                       : arg(2);
        if (f == "datename" || f == "db_name" || f == "schema_name" || f == "object_name" ||
            f == "user_name" || f == "suser_sname" || f == "suser_name" || f == "host_name" ||
            f == "app_name" || f == "col_name" || f == "type_name" || f == "original_login" ||
            f == "system_user" || f == "current_user")
            return TypeInfo{SqlType::NVarChar, 128, 0, 0};
        if (f == "newid")
            return TypeInfo{SqlType::UniqueIdentifier, 16, 0, 0};
        if (f == "xact_state")
            return TypeInfo{SqlType::SmallInt, 0, 0, 0};
        if (f == "error_number" || f == "error_severity" || f == "error_state" || f == "error_line")
            return TypeInfo{SqlType::Int, 0, 0, 0};
        if (f == "error_message")
            return TypeInfo{SqlType::NVarChar, 4000, 0, 0};
        if (f == "error_procedure")
            return TypeInfo{SqlType::NVarChar, 128, 0, 0};
        if (f == "scope_identity" || f == "ident_current")
            return TypeInfo{SqlType::Numeric, 0, 38, 0};
        if (f == "ident_seed" || f == "ident_incr")
            return TypeInfo{SqlType::Numeric, 0, 38, 0};
        if (f == "serverproperty" || f == "databasepropertyex")
            return TypeInfo{SqlType::SqlVariant, 0, 0, 0};
        if (f == "rand" || f == "power" || f == "sqrt" || f == "exp" || f == "log" ||
            f == "log10" || f == "pi")
            return TypeInfo{SqlType::Float, 0, 53, 0};
        if (f == "eomonth")
            return TypeInfo{SqlType::Date, 0, 0, 0};
        return TypeInfo{SqlType::Int, 0, 0, 0};
    }
    case ExprKind::Case: {
        TypeInfo best{SqlType::Null, 0, 0, 0};
        size_t i = e.hasOperand ? 1 : 0;
        size_t end = e.args.size() - (e.hasElse ? 1 : 0);
        std::vector<const Expr *> results;
        for (; i + 1 < end + 1 && i < end; i += 2)
            results.push_back(e.args[i + 1].get());
        if (e.hasElse)
            results.push_back(e.args.back().get());
        for (const Expr *r : results) {
            TypeInfo t = inferType(*r, scope, outer);
            if (typePrecedence(t.type) > typePrecedence(best.type))
                best = t;
            else if (t.type == best.type && best.length >= 0 &&
                     (t.length < 0 || t.length > best.length))
                best.length = t.length;
        }
        return best.type == SqlType::Null ? TypeInfo{SqlType::Int, 0, 0, 0} : best;
    }
    case ExprKind::NextValue: {
        auto q = findSequence(e.names);
        return q ? q->type : TypeInfo{SqlType::BigInt, 0, 0, 0};
    }
    case ExprKind::Subquery: {
        if (!e.sub || e.sub->items.empty() || e.sub->items[0].star)
            return TypeInfo{SqlType::Int, 0, 0, 0};
        EvalCtx o;
        o.scope = scope;
        o.outer = outer;
        Scope sc;
        std::vector<Row> rows;
        // The type of a scalar subquery is the type of its single column.
        ResultSet rs = runSelect(*e.sub, &o);
        if (!rs.columns.empty())
            return rs.columns[0].type;
        return TypeInfo{SqlType::Int, 0, 0, 0};
    }
    default:
        return TypeInfo{SqlType::Bit, 0, 0, 0};
    }
}

namespace {

Typed arithmetic(const std::string &op, Typed a, Typed b, const ConvertContext &ctx) {
    if (a.v.isNull() || b.v.isNull()) {
        Typed r;
        r.t = typePrecedence(a.t.type) >= typePrecedence(b.t.type) ? a.t : b.t;
        return r;
    }
    // String concatenation.
    if (op == "+" && isStringType(a.t.type) && isStringType(b.t.type)) {
        bool uni = isUnicodeType(a.t.type) || isUnicodeType(b.t.type);
        Typed r;
        r.v.kind = Value::Kind::String;
        r.v.s = a.v.s + b.v.s;
        int32_t len = (a.t.length < 0 || b.t.length < 0) ? -1 : a.t.length + b.t.length;
        r.t = TypeInfo{uni ? SqlType::NVarChar : SqlType::VarChar, len, 0, 0};
        return r;
    }
    if (op == "+" && (isBinaryType(a.t.type) && isBinaryType(b.t.type))) {
        Typed r = a;
        r.v.s += b.v.s;
        r.t = TypeInfo{SqlType::VarBinary, -1, 0, 0};
        return r;
    }
    // Date arithmetic: datetime +/- number of days.
    if (isDateType(a.t.type) && isNumericType(b.t.type) &&
        (a.t.type == SqlType::DateTime || a.t.type == SqlType::SmallDateTime)) {
        Typed days = b;
        double d = b.v.kind == Value::Kind::Int ? static_cast<double>(b.v.i)
                   : b.v.kind == Value::Kind::Float
                       ? b.v.f
                       : convertValue(b, TypeInfo{SqlType::Float, 0, 53, 0}, ctx).f;
        if (op == "-")
            d = -d;
        int64_t total = a.v.dt.days * kTicksPerDay + a.v.dt.ticks +
                        static_cast<int64_t>(std::llround(d * kTicksPerDay));
        Typed r = a;
        r.v.dt.days = static_cast<int32_t>(total / kTicksPerDay);
        r.v.dt.ticks = total % kTicksPerDay;
        return r;
    }
    TypeInfo t = typePrecedence(a.t.type) >= typePrecedence(b.t.type) ? a.t : b.t;
    if (isStringType(t.type) || t.type == SqlType::Bit)
        t = TypeInfo{SqlType::Int, 0, 0, 0};
    if (isDateType(t.type))
        throw SqlError(8117,
                       "Operand data type " + typeName(t.type) + " is invalid for " +
                           (op == "+"   ? "add"
                            : op == "-" ? "subtract"
                                        : "this") +
                           " operator.",
                       ErrorScope::Batch);
    auto conv = [&](const Typed &x) {
        if (x.t.type == t.type || (isIntegerType(x.t.type) && isIntegerType(t.type)))
            return x.v;
        TypeInfo tt = t;
        if (isExactNumeric(t.type) && (isIntegerType(x.t.type) || isStringType(x.t.type)))
            tt = TypeInfo{SqlType::Numeric, 0, 38,
                          isStringType(x.t.type) ? (uint8_t)10 : (uint8_t)0};
        return convertValue(x, tt, ctx);
    };
    Value x = conv(a), y = conv(b);
    Typed r;
    r.t = t;
    if (isIntegerType(t.type)) {
        __int128 p = x.i, q = y.i, v = 0;
        if (op == "+")
            v = p + q;
        else if (op == "-")
            v = p - q;
        else if (op == "*")
            v = p * q;
        else if (op == "/" || op == "%") {
            if (q == 0)
                throw SqlError(8134, "Divide by zero error encountered.", ErrorScope::Statement);
            v = op == "/" ? p / q : p % q;
        } else if (op == "&")
            v = p & q;
        else if (op == "|")
            v = p | q;
        else if (op == "^")
            v = p ^ q;
        int64_t lo = t.type == SqlType::BigInt ? INT64_MIN : INT32_MIN;
        int64_t hi = t.type == SqlType::BigInt ? INT64_MAX : INT32_MAX;
        if (t.type == SqlType::TinyInt || t.type == SqlType::SmallInt) {
            r.t = TypeInfo{SqlType::Int, 0, 0, 0};
        }
        if (v < lo || v > hi)
            throw SqlError(8115, "Arithmetic overflow error converting expression to data type " +
                                     typeName(r.t.type) + ".");
        r.v.kind = Value::Kind::Int;
        r.v.i = static_cast<int64_t>(v);
        return r;
    }
    if (t.type == SqlType::Float || t.type == SqlType::Real) {
        double p = x.f, q = y.f, v = 0;
        if (op == "+")
            v = p + q;
        else if (op == "-")
            v = p - q;
        else if (op == "*")
            v = p * q;
        else if (op == "/") {
            if (q == 0)
                throw SqlError(8134, "Divide by zero error encountered.");
            v = p / q;
        } else
            throw SqlError(
                402, "The data types float and float are incompatible in the " + op + " operator.",
                ErrorScope::Batch);
        r.v.kind = Value::Kind::Float;
        r.v.f = v;
        return r;
    }
    if (isExactNumeric(t.type)) {
        int s1 = x.dec.scale, s2 = y.dec.scale;
        __int128 p = x.dec.unscaled, q = y.dec.unscaled, v = 0;
        int s = std::max(s1, s2);
        if (op == "+" || op == "-") {
            p *= p10(s - s1);
            q *= p10(s - s2);
            v = op == "+" ? p + q : p - q;
        } else if (op == "*") {
            v = p * q;
            s = s1 + s2;
        } else if (op == "/" || op == "%") {
            if (q == 0)
                throw SqlError(8134, "Divide by zero error encountered.");
            if (op == "%") {
                p *= p10(s - s1);
                q *= p10(s - s2);
                v = p % q;
            } else {
                s = std::max(6, s1 + 1 + std::max<int>(y.dec.precision, 1));
                if (s > 20)
                    s = 20;
                int shift = s - s1 + s2;
                v = p * p10(shift) / q;
            }
        }
        while (s > 0 && digits128(v) > 38) {
            v /= 10;
            --s;
        }
        r.v.kind = Value::Kind::Decimal;
        r.v.dec.unscaled = v;
        r.v.dec.scale = static_cast<uint8_t>(s);
        r.v.dec.precision = 38;
        if (t.type == SqlType::Money || t.type == SqlType::SmallMoney) {
            r.t = t;
            r.v = convertValue(r, TypeInfo{SqlType::Money, 0, 19, 4}, ctx);
            r.v = convertValue(Typed{r.v, TypeInfo{SqlType::Numeric, 0, 38, 4}}, t, ctx);
            return r;
        }
        r.t = TypeInfo{SqlType::Numeric, 0, 38, static_cast<uint8_t>(s)};
        return r;
    }
    throw SqlError(402,
                   "The data types " + typeName(a.t.type) + " and " + typeName(b.t.type) +
                       " are incompatible in the " +
                       (op == "+"   ? "add"
                        : op == "-" ? "subtract"
                                    : op) +
                       " operator.",
                   ErrorScope::Batch);
}

} // namespace

Typed SessionImpl::eval(const Expr &e, const EvalCtx &ctx) {
    switch (e.kind) {
    case ExprKind::Literal:
        return e.lit;
    case ExprKind::Default:
        return makeNull();
    case ExprKind::Column: {
        for (const EvalCtx *c = &ctx; c; c = c->outer) {
            if (!c->scope)
                continue;
            bool amb;
            int i = resolveColumn(*c->scope, e.names, amb);
            if (amb)
                throw SqlError(209, "Ambiguous column name '" + e.names.back() + "'.",
                               ErrorScope::Batch);
            if (i >= 0) {
                Typed r;
                r.t = c->scope->cols[static_cast<size_t>(i)].type;
                if (c->row)
                    r.v = (*c->row)[static_cast<size_t>(i)];
                else if (c->group && !c->group->empty())
                    r.v = (*c->group->front())[static_cast<size_t>(i)];
                return r;
            }
            if (c->aliases && e.names.size() == 1) {
                for (size_t k = 0; k < c->aliases->size(); ++k)
                    if (iequals((*c->aliases)[k], e.names[0]))
                        return (*c->projected)[k];
            }
        }
        if (e.names.size() == 1 && iequals(e.names[0], "current_timestamp")) {
            Typed r;
            r.v.kind = Value::Kind::DateTime;
            r.v.dt = nowLocal();
            r.t = TypeInfo{SqlType::DateTime, 0, 0, 3};
            r.v = convertValue(r, r.t, m_conv);
            return r;
        }
        unresolvedColumn(e.names, ctx.scope, ctx.outer);
    }
    case ExprKind::Variable: {
        const Variable *v = variable(e.names[0]);
        if (!v)
            throw SqlError(137, "Must declare the scalar variable \"" + e.names[0] + "\".",
                           ErrorScope::Batch, 15);
        return Typed{v->value, v->type};
    }
    case ExprKind::Global:
        return globalVariable(e.names[0]);
    case ExprKind::Cast: {
        Typed src = eval(*e.args[0], ctx);
        int style = -1;
        if (e.args.size() > 1) {
            Typed st = eval(*e.args[1], ctx);
            if (!st.v.isNull())
                style =
                    static_cast<int>(convertValue(st, TypeInfo{SqlType::Int, 0, 0, 0}, m_conv).i);
        }
        Typed r;
        r.t = e.castType;
        if (style >= 0 && isDateType(e.castType.type) && isStringType(src.t.type)) {
            // Styles fix the order of day and month in date texts.
            ConvertContext c = m_conv;
            if (style == 103 || style == 3 || style == 104 || style == 4 || style == 105 ||
                style == 5)
                c.dateOrder = DateOrder::dmy;
            else if (style == 101 || style == 1 || style == 110 || style == 10)
                c.dateOrder = DateOrder::mdy;
            else if (style == 111 || style == 11 || style == 102 || style == 2)
                c.dateOrder = DateOrder::ymd;
            r.v = convertValue(src, e.castType, c, -1);
            return r;
        }
        r.v = convertValue(src, e.castType, m_conv, style);
        return r;
    }
    case ExprKind::Unary: {
        Typed a = eval(*e.args[0], ctx);
        if (e.op == "not") {
            if (a.v.isNull())
                return makeNull(TypeInfo{SqlType::Bit, 0, 0, 0});
            return makeBool(a.v.i == 0);
        }
        if (a.v.isNull())
            return a;
        if (e.op == "-") {
            if (isStringType(a.t.type))
                a = Typed{convertValue(a, TypeInfo{SqlType::Int, 0, 0, 0}, m_conv),
                          TypeInfo{SqlType::Int, 0, 0, 0}};
            if (a.v.kind == Value::Kind::Int)
                a.v.i = -a.v.i;
            else if (a.v.kind == Value::Kind::Float)
                a.v.f = -a.v.f;
            else if (a.v.kind == Value::Kind::Decimal)
                a.v.dec.unscaled = -a.v.dec.unscaled;
        } else if (e.op == "~" && a.v.kind == Value::Kind::Int) {
            a.v.i = ~a.v.i;
        }
        return a;
    }
    case ExprKind::Binary: {
        const std::string &op = e.op;
        if (op == "and") {
            Typed a = eval(*e.args[0], ctx);
            if (!a.v.isNull() && a.v.i == 0)
                return makeBool(false);
            Typed b = eval(*e.args[1], ctx);
            if (!b.v.isNull() && b.v.i == 0)
                return makeBool(false);
            if (a.v.isNull() || b.v.isNull())
                return makeNull(TypeInfo{SqlType::Bit, 0, 0, 0});
            return makeBool(true);
        }
        if (op == "or") {
            Typed a = eval(*e.args[0], ctx);
            if (!a.v.isNull() && a.v.i != 0)
                return makeBool(true);
            Typed b = eval(*e.args[1], ctx);
            if (!b.v.isNull() && b.v.i != 0)
                return makeBool(true);
            if (a.v.isNull() || b.v.isNull())
                return makeNull(TypeInfo{SqlType::Bit, 0, 0, 0});
            return makeBool(false);
        }
        Typed a = eval(*e.args[0], ctx);
        Typed b = eval(*e.args[1], ctx);
        if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
            if (a.v.isNull() || b.v.isNull())
                return makeNull(TypeInfo{SqlType::Bit, 0, 0, 0});
            int c = compareValues(a, b, m_conv);
            bool r = op == "="    ? c == 0
                     : op == "<>" ? c != 0
                     : op == "<"  ? c < 0
                     : op == ">"  ? c > 0
                     : op == "<=" ? c <= 0
                                  : c >= 0;
            return makeBool(r);
        }
        return arithmetic(op, std::move(a), std::move(b), m_conv);
    }
    case ExprKind::IsNull: {
        Typed a = eval(*e.args[0], ctx);
        return makeBool(a.v.isNull() != e.negate);
    }
    case ExprKind::Like: {
        Typed a = eval(*e.args[0], ctx);
        Typed p = eval(*e.args[1], ctx);
        if (a.v.isNull() || p.v.isNull())
            return makeNull(TypeInfo{SqlType::Bit, 0, 0, 0});
        char esc = 0;
        if (e.args.size() > 2) {
            Typed es = eval(*e.args[2], ctx);
            if (!es.v.s.empty())
                esc = es.v.s[0];
        }
        std::string s = a.v.kind == Value::Kind::String ? a.v.s : valueToText(a);
        std::string pat = p.v.s;
        return makeBool(likeMatch(s, 0, pat, 0, esc) != e.negate);
    }
    case ExprKind::Between: {
        Typed a = eval(*e.args[0], ctx);
        Typed lo = eval(*e.args[1], ctx);
        Typed hi = eval(*e.args[2], ctx);
        if (a.v.isNull() || lo.v.isNull() || hi.v.isNull())
            return makeNull(TypeInfo{SqlType::Bit, 0, 0, 0});
        bool in = compareValues(a, lo, m_conv) >= 0 && compareValues(a, hi, m_conv) <= 0;
        return makeBool(in != e.negate);
    }
    case ExprKind::In: {
        Typed a = eval(*e.args[0], ctx);
        if (a.v.isNull())
            return makeNull(TypeInfo{SqlType::Bit, 0, 0, 0});
        bool sawNull = false;
        auto check = [&](const Typed &b) {
            if (b.v.isNull()) {
                sawNull = true;
                return false;
            }
            return compareValues(a, b, m_conv) == 0;
        };
        if (e.sub) {
            ResultSet rs = runSelect(*e.sub, &ctx);
            for (auto &row : rs.rows)
                if (check(Typed{row[0], rs.columns[0].type}))
                    return makeBool(!e.negate);
        } else {
            for (size_t i = 1; i < e.args.size(); ++i)
                if (check(eval(*e.args[i], ctx)))
                    return makeBool(!e.negate);
        }
        if (sawNull)
            return makeNull(TypeInfo{SqlType::Bit, 0, 0, 0});
        return makeBool(e.negate);
    }
    case ExprKind::Exists: {
        ResultSet rs = runSelect(*e.sub, &ctx);
        return makeBool(rs.rows.empty() == e.negate);
    }
    case ExprKind::NextValue:
        return nextValueFor(e.names);
    case ExprKind::Subquery: {
        ResultSet rs = runSelect(*e.sub, &ctx);
        if (rs.rows.size() > 1)
            throw SqlError(512, "Subquery returned more than 1 value. This is not permitted when "
                                "the subquery follows =, !=, <, <= , >, >= or when the subquery "
                                "is used as an expression.");
        Typed r;
        r.t = rs.columns.empty() ? TypeInfo{SqlType::Int, 0, 0, 0} : rs.columns[0].type;
        if (!rs.rows.empty())
            r.v = rs.rows[0][0];
        return r;
    }
    case ExprKind::Case: {
        TypeInfo rt = inferType(e, ctx.scope, ctx.outer);
        size_t i = 0;
        Typed operand;
        if (e.hasOperand)
            operand = eval(*e.args[i++], ctx);
        size_t end = e.args.size() - (e.hasElse ? 1 : 0);
        for (; i + 1 < end + 1 && i < end; i += 2) {
            bool hit;
            if (e.hasOperand) {
                Typed w = eval(*e.args[i], ctx);
                hit =
                    !operand.v.isNull() && !w.v.isNull() && compareValues(operand, w, m_conv) == 0;
            } else {
                hit = truth(*e.args[i], ctx);
            }
            if (hit) {
                Typed r = eval(*e.args[i + 1], ctx);
                return Typed{convertValue(r, rt, m_conv), rt};
            }
        }
        if (e.hasElse) {
            Typed r = eval(*e.args.back(), ctx);
            return Typed{convertValue(r, rt, m_conv), rt};
        }
        return makeNull(rt);
    }
    case ExprKind::Func:
        break;
    }

    // Functions.
    const std::string &f = e.op;
    if (e.over && ctx.windowAggregate != &e) {
        // Window values are computed for the query's rows before they are projected.
        auto it = m_windowValues.find(std::make_pair(&e, ctx.row));
        if (it == m_windowValues.end())
            throw SqlError(4108,
                           "Windowed functions can only appear in the SELECT or ORDER BY "
                           "clauses.",
                           ErrorScope::Batch, 15);
        return it->second;
    }
    if (e.names.size() >= 2) {
        // schema.function(...): a user function.
        std::string joined;
        for (size_t i = 0; i < e.names.size(); ++i)
            joined += (i ? "." : "") + e.names[i];
        auto fn = findFunction(joined);
        if (!fn)
            throw SqlError(4121,
                           "Cannot find either column \"" + e.names[e.names.size() - 2] +
                               "\" or the user-defined function or aggregate \"" + joined +
                               "\", or the name is ambiguous.",
                           ErrorScope::Batch);
        return callFunction(*fn, e, ctx);
    }
    if (f == "row_number" || f == "rank" || f == "dense_rank")
        throw SqlError(10753, "The function '" + f + "' must have an OVER clause.",
                       ErrorScope::Batch, 15);
    auto arg = [&](size_t i) {
        if (i >= e.args.size())
            throw SqlError(
                174, "The " + f + " function requires " + std::to_string(i + 1) + " argument(s).",
                ErrorScope::Batch, 15);
        return eval(*e.args[i], ctx);
    };
    auto intArg = [&](size_t i) -> std::optional<int64_t> {
        Typed t = arg(i);
        if (t.v.isNull())
            return std::nullopt;
        return convertValue(t, TypeInfo{SqlType::BigInt, 0, 0, 0}, m_conv).i;
    };
    auto textArg = [&](size_t i) -> std::optional<Typed> {
        Typed t = arg(i);
        if (t.v.isNull())
            return std::nullopt;
        if (t.v.kind != Value::Kind::String) {
            TypeInfo tt{SqlType::VarChar, -1, 0, 0};
            t = Typed{convertValue(t, tt, m_conv), tt};
        }
        return t;
    };

    if (isAggregate(f)) {
        if (!ctx.group)
            throw SqlError(147,
                           "An aggregate may not appear in the WHERE clause unless it is in a "
                           "subquery contained in a HAVING clause or a select list, and the "
                           "column being aggregated is an outer reference.",
                           ErrorScope::Batch);
        TypeInfo rt = inferType(e, ctx.scope, ctx.outer);
        int64_t count = 0;
        std::vector<Typed> values;
        std::set<std::string> distinctSeen;
        for (const auto *row : *ctx.group) {
            if (e.star) {
                ++count;
                continue;
            }
            EvalCtx rc = ctx;
            rc.row = row;
            rc.group = nullptr;
            Typed v = eval(*e.args.at(0), rc);
            if (v.v.isNull())
                continue;
            if (e.negate) {
                std::string key = lowerAscii(valueToText(v));
                if (!distinctSeen.insert(key).second)
                    continue;
            }
            ++count;
            values.push_back(std::move(v));
        }
        if (f == "count" || f == "count_big") {
            if (f == "count" && count > INT32_MAX)
                throw SqlError(8115, "Arithmetic overflow error converting expression to data "
                                     "type int.");
            return makeInt(count, f == "count" ? SqlType::Int : SqlType::BigInt);
        }
        if (values.empty())
            return makeNull(rt);
        if (f == "min" || f == "max") {
            Typed best = values[0];
            for (auto &v : values) {
                int c = compareValues(v, best, m_conv);
                if ((f == "min" && c < 0) || (f == "max" && c > 0))
                    best = v;
            }
            return best;
        }
        Typed sum = values[0];
        sum.v = convertValue(sum, rt, m_conv);
        sum.t = rt;
        for (size_t i = 1; i < values.size(); ++i) {
            Typed nx = arithmetic("+", sum, values[i], m_conv);
            sum.v = convertValue(nx, rt, m_conv);
        }
        if (f == "avg") {
            Typed n = makeInt(static_cast<int64_t>(values.size()));
            Typed q = arithmetic("/", sum, n, m_conv);
            return Typed{convertValue(q, rt, m_conv), rt};
        }
        return sum;
    }
    if (f == "getdate" || f == "current_timestamp" || f == "sysdatetime" || f == "getutcdate" ||
        f == "sysutcdatetime" || f == "sysdatetimeoffset") {
        Typed r;
        r.v.kind = Value::Kind::DateTime;
        r.v.dt = nowLocal();
        if (f == "getutcdate" || f == "sysutcdatetime") {
            auto now = std::chrono::system_clock::now();
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch())
                          .count();
            int64_t t = us * 10 + static_cast<int64_t>(daysFromCivil(1970, 1, 1)) * kTicksPerDay;
            r.v.dt.days = static_cast<int32_t>(t / kTicksPerDay);
            r.v.dt.ticks = t % kTicksPerDay;
        }
        r.t = inferType(e, ctx.scope, ctx.outer);
        Typed src{r.v, TypeInfo{SqlType::DateTime2, 0, 0, 7}};
        r.v = convertValue(src, r.t, m_conv);
        return r;
    }
    if (f == "isnull") {
        Typed a = arg(0);
        TypeInfo rt = a.t.type == SqlType::Null ? arg(1).t : a.t;
        if (!a.v.isNull())
            return a;
        Typed b = arg(1);
        return Typed{convertValue(b, rt, m_conv), rt};
    }
    if (f == "coalesce") {
        TypeInfo rt = inferType(e, ctx.scope, ctx.outer);
        for (size_t i = 0; i < e.args.size(); ++i) {
            Typed a = arg(i);
            if (!a.v.isNull())
                return Typed{convertValue(a, rt, m_conv), rt};
        }
        return makeNull(rt);
    }
    if (f == "nullif") {
        Typed a = arg(0), b = arg(1);
        if (!a.v.isNull() && !b.v.isNull() && compareValues(a, b, m_conv) == 0)
            return makeNull(a.t);
        return a;
    }
    if (f == "iif") {
        TypeInfo rt = inferType(e, ctx.scope, ctx.outer);
        Typed r = truth(*e.args.at(0), ctx) ? arg(1) : arg(2);
        return Typed{convertValue(r, rt, m_conv), rt};
    }
    if (f == "len") {
        auto s = textArg(0);
        if (!s)
            return makeNull(TypeInfo{SqlType::Int, 0, 0, 0});
        std::string v = s->v.s;
        while (!v.empty() && v.back() == ' ')
            v.pop_back();
        return makeInt(static_cast<int64_t>(utf8Length(v)));
    }
    if (f == "datalength") {
        Typed a = arg(0);
        if (a.v.isNull())
            return makeNull(TypeInfo{SqlType::Int, 0, 0, 0});
        switch (a.v.kind) {
        case Value::Kind::String:
            return makeInt(static_cast<int64_t>(isUnicodeType(a.t.type) ? utf16Length(a.v.s) * 2
                                                                        : utf8Length(a.v.s)));
        case Value::Kind::Binary:
        case Value::Kind::Guid:
            return makeInt(static_cast<int64_t>(a.v.s.size()));
        case Value::Kind::Int:
            return makeInt(a.t.type == SqlType::BigInt                                ? 8
                           : a.t.type == SqlType::SmallInt                            ? 2
                           : a.t.type == SqlType::TinyInt || a.t.type == SqlType::Bit ? 1
                                                                                      : 4);
        case Value::Kind::Float:
            return makeInt(a.t.type == SqlType::Real ? 4 : 8);
        default:
            return makeInt(8);
        }
    }
    if (f == "left" || f == "right" || f == "substring") {
        auto s = textArg(0);
        TypeInfo rt = inferType(e, ctx.scope, ctx.outer);
        if (!s)
            return makeNull(rt);
        // Work on code points.
        std::vector<std::string> cps;
        for (size_t i = 0; i < s->v.s.size();) {
            size_t j = i + 1;
            while (j < s->v.s.size() && (static_cast<unsigned char>(s->v.s[j]) & 0xC0) == 0x80)
                ++j;
            cps.push_back(s->v.s.substr(i, j - i));
            i = j;
        }
        int64_t start = 0, len = 0;
        if (f == "substring") {
            auto a = intArg(1), b = intArg(2);
            if (!a || !b)
                return makeNull(rt);
            if (*b < 0)
                throw SqlError(537, "Invalid length parameter passed to the substring function.");
            start = *a - 1;
            len = *b;
            if (start < 0) {
                len += start;
                start = 0;
            }
        } else {
            auto n = intArg(1);
            if (!n)
                return makeNull(rt);
            if (*n < 0)
                throw SqlError(536, "Invalid length parameter passed to the " + f + " function.");
            len = *n;
            start = f == "left" ? 0 : std::max<int64_t>(0, static_cast<int64_t>(cps.size()) - len);
        }
        std::string out;
        for (int64_t i = start; i < start + len && i < static_cast<int64_t>(cps.size()); ++i)
            out += cps[static_cast<size_t>(i)];
        Typed r;
        r.t = rt;
        r.v.kind = Value::Kind::String;
        r.v.s = out;
        return r;
    }
    if (f == "upper" || f == "lower" || f == "ltrim" || f == "rtrim" || f == "trim" ||
        f == "reverse") {
        auto s = textArg(0);
        TypeInfo rt = inferType(e, ctx.scope, ctx.outer);
        if (!s)
            return makeNull(rt);
        std::string v = s->v.s;
        if (f == "upper")
            for (char &c : v)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (f == "lower")
            for (char &c : v)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (f == "ltrim" || f == "trim")
            v.erase(0, v.find_first_not_of(' ') == std::string::npos ? v.size()
                                                                     : v.find_first_not_of(' '));
        if (f == "rtrim" || f == "trim")
            while (!v.empty() && v.back() == ' ')
                v.pop_back();
        if (f == "reverse")
            std::reverse(v.begin(), v.end());
        Typed r;
        r.t = rt;
        r.v.kind = Value::Kind::String;
        r.v.s = v;
        return r;
    }
    if (f == "replace") {
        auto s = textArg(0), a = textArg(1), b = textArg(2);
        TypeInfo rt = inferType(e, ctx.scope, ctx.outer);
        if (!s || !a || !b)
            return makeNull(rt);
        std::string out, src = s->v.s, from = a->v.s;
        if (from.empty())
            return Typed{s->v, rt};
        size_t i = 0;
        while (i < src.size()) {
            if (src.size() - i >= from.size() &&
                compareText(src.substr(i, from.size()), from) == 0 &&
                src.substr(i, from.size()).size() == from.size()) {
                out += b->v.s;
                i += from.size();
            } else {
                out += src[i++];
            }
        }
        Typed r;
        r.t = rt;
        r.v.kind = Value::Kind::String;
        r.v.s = out;
        return r;
    }
    if (f == "charindex") {
        auto needle = textArg(0), hay = textArg(1);
        if (!needle || !hay)
            return makeNull(TypeInfo{SqlType::Int, 0, 0, 0});
        std::string h = lowerAscii(hay->v.s), n = lowerAscii(needle->v.s);
        size_t from = 0;
        if (e.args.size() > 2) {
            auto st = intArg(2);
            if (st && *st > 1)
                from = static_cast<size_t>(*st - 1);
        }
        size_t p = h.find(n, from);
        return makeInt(
            p == std::string::npos ? 0 : static_cast<int64_t>(utf8Length(h.substr(0, p))) + 1);
    }
    if (f == "concat") {
        std::string out;
        for (size_t i = 0; i < e.args.size(); ++i) {
            auto s = textArg(i);
            if (s)
                out += s->v.s;
        }
        TypeInfo rt = inferType(e, ctx.scope, ctx.outer);
        Typed r;
        r.t = rt;
        r.v.kind = Value::Kind::String;
        r.v.s = out;
        return r;
    }
    if (f == "replicate" || f == "space") {
        std::string unit = " ";
        size_t ni = 0;
        if (f == "replicate") {
            auto s = textArg(0);
            if (!s)
                return makeNull(inferType(e, ctx.scope, ctx.outer));
            unit = s->v.s;
            ni = 1;
        }
        auto n = intArg(ni);
        if (!n || *n < 0)
            return makeNull(inferType(e, ctx.scope, ctx.outer));
        std::string out;
        for (int64_t i = 0; i < *n && out.size() < 100000000; ++i)
            out += unit;
        Typed r;
        r.t = inferType(e, ctx.scope, ctx.outer);
        r.v.kind = Value::Kind::String;
        r.v.s = out;
        return r;
    }
    if (f == "abs" || f == "floor" || f == "ceiling" || f == "round" || f == "sign") {
        Typed a = arg(0);
        if (a.v.isNull())
            return a;
        if (isStringType(a.t.type))
            a = Typed{convertValue(a, TypeInfo{SqlType::Float, 0, 53, 0}, m_conv),
                      TypeInfo{SqlType::Float, 0, 53, 0}};
        if (a.v.kind == Value::Kind::Int) {
            if (f == "abs")
                a.v.i = std::llabs(a.v.i);
            if (f == "sign")
                a.v.i = (a.v.i > 0) - (a.v.i < 0);
            return a;
        }
        if (a.v.kind == Value::Kind::Float) {
            double v = a.v.f;
            if (f == "abs")
                v = std::fabs(v);
            else if (f == "floor")
                v = std::floor(v);
            else if (f == "ceiling")
                v = std::ceil(v);
            else if (f == "sign")
                v = (v > 0) - (v < 0);
            else {
                auto d = intArg(1);
                double m = std::pow(10.0, static_cast<double>(d.value_or(0)));
                v = std::round(v * m) / m;
            }
            a.v.f = v;
            return a;
        }
        if (a.v.kind == Value::Kind::Decimal) {
            __int128 u = a.v.dec.unscaled;
            int s = a.v.dec.scale;
            if (f == "abs") {
                if (u < 0)
                    u = -u;
            } else if (f == "sign") {
                u = ((u > 0) - (u < 0)) * p10(s);
            } else if (f == "floor" || f == "ceiling") {
                __int128 d = p10(s), q = u / d;
                if (f == "floor" && u < 0 && u % d)
                    q -= 1;
                if (f == "ceiling" && u > 0 && u % d)
                    q += 1;
                a.v.dec.unscaled = q;
                a.v.dec.scale = 0;
                a.t.scale = 0;
                return a;
            } else {
                int64_t d = intArg(1).value_or(0);
                if (d < s) {
                    __int128 div = p10(s - static_cast<int>(d));
                    __int128 q = u / div, r = u % div;
                    if ((r < 0 ? -r : r) * 2 >= div)
                        q += u < 0 ? -1 : 1;
                    u = q * div;
                }
            }
            a.v.dec.unscaled = u;
            return a;
        }
        return a;
    }
    if (f == "object_id") {
        auto s = textArg(0);
        if (!s)
            return makeNull(TypeInfo{SqlType::Int, 0, 0, 0});
        auto type = e.args.size() > 1 ? textArg(1) : std::nullopt;
        int64_t id = objectIdOf(s->v.s, type ? type->v.s : std::string());
        return id ? makeInt(id) : makeNull(TypeInfo{SqlType::Int, 0, 0, 0});
    }
    if (f == "col_name") {
        auto id = intArg(0);
        auto col = intArg(1);
        if (id && col) {
            auto it = m_cat.tables.find(*id);
            if (it != m_cat.tables.end())
                for (const auto &c : it->second->columns)
                    if (c.columnId == *col)
                        return makeString(c.name, true, 128);
        }
        return makeNull(TypeInfo{SqlType::NVarChar, 128, 0, 0});
    }
    if (f == "object_name") {
        auto id = intArg(0);
        if (id)
            for (const auto &[k, t] : m_cat.tables)
                if (k == *id && iequals(t->db, m_db))
                    return makeString(t->name, true, 128);
        return makeNull(TypeInfo{SqlType::NVarChar, 128, 0, 0});
    }
    if (f == "columnproperty") {
        auto id = intArg(0);
        auto col = textArg(1);
        auto prop = textArg(2);
        TypeInfo it{SqlType::Int, 0, 0, 0};
        if (!id || !col || !prop)
            return makeNull(it);
        auto tIt = m_cat.tables.find(*id);
        if (tIt == m_cat.tables.end())
            return makeNull(it);
        int ci = tIt->second->columnIndex(col->v.s);
        if (ci < 0)
            return makeNull(it);
        const ColumnDef &c = tIt->second->columns[static_cast<size_t>(ci)];
        std::string p = lowerAscii(prop->v.s);
        if (p == "isidentity")
            return makeInt(c.identity ? 1 : 0);
        if (p == "allowsnull")
            return makeInt(c.nullable ? 1 : 0);
        if (p == "iscomputed")
            return makeInt(0);
        if (p == "precision")
            return makeInt(c.type.precision ? c.type.precision : c.type.length);
        if (p == "scale")
            return makeInt(c.type.scale);
        if (p == "columnid")
            return makeInt(c.columnId);
        return makeNull(it);
    }
    // -1: an error inside TRY left the transaction uncommittable.
    if (f == "xact_state")
        return makeInt(m_tranCount == 0 ? 0 : m_doomed ? -1 : 1, SqlType::SmallInt);
    if (f == "error_number" || f == "error_severity" || f == "error_state" || f == "error_line" ||
        f == "error_message" || f == "error_procedure") {
        if (m_caught.empty() || f == "error_procedure")
            return makeNull(inferType(e, ctx.scope, ctx.outer));
        const Message &m = m_caught.back();
        if (f == "error_message")
            return makeString(m.text, true, 4000);
        return makeInt(f == "error_number"     ? m.number
                       : f == "error_severity" ? m.severity
                       : f == "error_state"    ? m.state
                                               : static_cast<int64_t>(m.line));
    }
    if (f == "db_name") {
        if (e.args.empty())
            return makeString(m_db, true, 128);
        auto id = intArg(0);
        if (id)
            for (const auto &d : m_cat.databases)
                if (d.databaseId == *id)
                    return makeString(d.name, true, 128);
        return makeNull(TypeInfo{SqlType::NVarChar, 128, 0, 0});
    }
    if (f == "db_id") {
        std::string n = m_db;
        if (!e.args.empty()) {
            auto s = textArg(0);
            if (!s)
                return makeNull(TypeInfo{SqlType::SmallInt, 0, 0, 0});
            n = s->v.s;
        }
        const DatabaseDef *d = m_cat.database(n);
        return d ? makeInt(d->databaseId, SqlType::SmallInt)
                 : makeNull(TypeInfo{SqlType::SmallInt, 0, 0, 0});
    }
    if (f == "schema_name") {
        if (e.args.empty())
            return makeString("dbo", true, 128);
        auto id = intArg(0);
        if (id) {
            if (*id == 1)
                return makeString("dbo", true, 128);
            for (const auto &s : m_cat.schemas)
                if (iequals(s.db, m_db) && s.schemaId == *id)
                    return makeString(s.name, true, 128);
        }
        return makeNull(TypeInfo{SqlType::NVarChar, 128, 0, 0});
    }
    if (f == "schema_id") {
        std::string n = "dbo";
        if (!e.args.empty()) {
            auto s = textArg(0);
            if (!s)
                return makeNull(TypeInfo{SqlType::Int, 0, 0, 0});
            n = s->v.s;
        }
        if (iequals(n, "dbo"))
            return makeInt(1);
        const SchemaDef *sc = m_cat.schema(m_db, n);
        return sc ? makeInt(sc->schemaId) : makeNull(TypeInfo{SqlType::Int, 0, 0, 0});
    }
    if (f == "user_name" || f == "current_user")
        return makeString("dbo", true, 128);
    if (f == "suser_sname" || f == "suser_name" || f == "system_user" || f == "original_login")
        return makeString(m_engine.config().user, true, 128);
    if (f == "host_name")
        return makeString("localhost", true, 128);
    if (f == "app_name")
        return makeString("", true, 128);
    if (f == "newid") {
        static thread_local std::mt19937_64 rng{std::random_device{}()};
        std::string b(16, '\0');
        for (auto &c : b)
            c = static_cast<char>(rng() & 0xFF);
        b[7] = static_cast<char>((b[7] & 0x0F) | 0x40);
        b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);
        Typed r;
        r.v.kind = Value::Kind::Guid;
        r.v.s = b;
        r.t = TypeInfo{SqlType::UniqueIdentifier, 16, 0, 0};
        return r;
    }
    if (f == "scope_identity")
        return globalVariable("@@identity");
    if (f == "ident_current") {
        auto s = textArg(0);
        Typed r;
        r.t = TypeInfo{SqlType::Numeric, 0, 38, 0};
        if (!s)
            return r;
        int64_t id = objectIdOf(s->v.s);
        auto it = m_cat.tables.find(id);
        if (it == m_cat.tables.end())
            return r;
        int ci = it->second->identityColumn();
        if (ci < 0)
            return r;
        r.v.kind = Value::Kind::Decimal;
        r.v.dec.unscaled = m_engine.currentIdentity(m_sql, *it->second, ci);
        r.v.dec.precision = 38;
        return r;
    }
    if (f == "year" || f == "month" || f == "day" || f == "datepart") {
        size_t di = f == "datepart" ? 1 : 0;
        std::string part = f == "datepart" ? arg(0).v.s : f;
        Typed d = arg(di);
        if (d.v.isNull())
            return makeNull(TypeInfo{SqlType::Int, 0, 0, 0});
        if (!isDateType(d.t.type))
            d = Typed{convertValue(d, TypeInfo{SqlType::DateTime, 0, 0, 3}, m_conv),
                      TypeInfo{SqlType::DateTime, 0, 0, 3}};
        return makeInt(datePartValue(part, d, m_dateFirst));
    }
    if (f == "dateadd") {
        std::string part = arg(0).v.s;
        auto n = intArg(1);
        Typed d = arg(2);
        TypeInfo rt = isDateType(d.t.type) ? d.t : TypeInfo{SqlType::DateTime, 0, 0, 3};
        if (!n || d.v.isNull())
            return makeNull(rt);
        if (!isDateType(d.t.type))
            d = Typed{convertValue(d, rt, m_conv), rt};
        int y, m, dd;
        civilFromDays(d.v.dt.days, y, m, dd);
        int64_t total = d.v.dt.days * kTicksPerDay + d.v.dt.ticks;
        auto addMonths = [&](int64_t months) {
            int64_t mm = y * 12LL + (m - 1) + months;
            int ny = static_cast<int>(mm / 12), nm = static_cast<int>(mm % 12) + 1;
            static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            int maxd = dm[nm - 1] + (nm == 2 && ((ny % 4 == 0 && ny % 100) || ny % 400 == 0));
            total = daysFromCivil(ny, nm, std::min(dd, maxd)) * kTicksPerDay + d.v.dt.ticks;
        };
        if (part == "year" || part == "yy" || part == "yyyy")
            addMonths(*n * 12);
        else if (part == "quarter" || part == "qq" || part == "q")
            addMonths(*n * 3);
        else if (part == "month" || part == "mm" || part == "m")
            addMonths(*n);
        else if (part == "day" || part == "dd" || part == "d" || part == "dayofyear" ||
                 part == "dy" || part == "y" || part == "weekday" || part == "dw")
            total += *n * kTicksPerDay;
        else if (part == "week" || part == "wk" || part == "ww")
            total += *n * 7 * kTicksPerDay;
        else if (part == "hour" || part == "hh")
            total += *n * 36000000000LL;
        else if (part == "minute" || part == "mi" || part == "n")
            total += *n * 600000000LL;
        else if (part == "second" || part == "ss" || part == "s")
            total += *n * 10000000LL;
        else if (part == "millisecond" || part == "ms")
            total += *n * 10000LL;
        else
            throw SqlError(155, "'" + part + "' is not a recognized dateadd option.",
                           ErrorScope::Batch, 15);
        Typed r = d;
        r.v.dt.days = static_cast<int32_t>(total / kTicksPerDay);
        r.v.dt.ticks = total % kTicksPerDay;
        r.v = convertValue(Typed{r.v, TypeInfo{SqlType::DateTime2, 0, 0, 7}}, rt, m_conv);
        r.t = rt;
        return r;
    }
    if (f == "datediff") {
        std::string part = arg(0).v.s;
        Typed a = arg(1), b = arg(2);
        if (a.v.isNull() || b.v.isNull())
            return makeNull(TypeInfo{SqlType::Int, 0, 0, 0});
        TypeInfo dt{SqlType::DateTime2, 0, 0, 7};
        if (!isDateType(a.t.type))
            a = Typed{convertValue(a, dt, m_conv), dt};
        if (!isDateType(b.t.type))
            b = Typed{convertValue(b, dt, m_conv), dt};
        int y1, m1, d1, y2, m2, d2;
        civilFromDays(a.v.dt.days, y1, m1, d1);
        civilFromDays(b.v.dt.days, y2, m2, d2);
        int64_t ta = a.v.dt.days * kTicksPerDay + a.v.dt.ticks;
        int64_t tb = b.v.dt.days * kTicksPerDay + b.v.dt.ticks;
        int64_t r;
        if (part == "year" || part == "yy" || part == "yyyy")
            r = y2 - y1;
        else if (part == "quarter" || part == "qq" || part == "q")
            r = (y2 * 4 + (m2 - 1) / 3) - (y1 * 4 + (m1 - 1) / 3);
        else if (part == "month" || part == "mm" || part == "m")
            r = (y2 * 12 + m2) - (y1 * 12 + m1);
        else if (part == "day" || part == "dd" || part == "d" || part == "dy" || part == "y")
            r = b.v.dt.days - a.v.dt.days;
        else if (part == "week" || part == "wk" || part == "ww")
            r = ((b.v.dt.days + 1) / 7) - ((a.v.dt.days + 1) / 7);
        else if (part == "hour" || part == "hh")
            r = tb / 36000000000LL - ta / 36000000000LL;
        else if (part == "minute" || part == "mi" || part == "n")
            r = tb / 600000000LL - ta / 600000000LL;
        else if (part == "second" || part == "ss" || part == "s")
            r = tb / 10000000LL - ta / 10000000LL;
        else if (part == "millisecond" || part == "ms")
            r = tb / 10000LL - ta / 10000LL;
        else
            throw SqlError(155, "'" + part + "' is not a recognized datediff option.",
                           ErrorScope::Batch, 15);
        if (r > INT32_MAX || r < INT32_MIN)
            throw SqlError(535, "The datediff function resulted in an overflow. The number of "
                                "dateparts separating two date/time instances is too large. Try "
                                "to use datediff with a less precise datepart.");
        return makeInt(r);
    }
    if (f == "isnumeric") {
        Typed a = arg(0);
        if (a.v.isNull())
            return makeInt(0);
        if (isNumericType(a.t.type))
            return makeInt(1);
        try {
            convertValue(a, TypeInfo{SqlType::Float, 0, 53, 0}, m_conv);
            return makeInt(trimmedEmpty(a.v.s) ? 0 : 1);
        } catch (const SqlError &) {
            return makeInt(0);
        }
    }
    if (f == "isdate") {
        Typed a = arg(0);
        if (a.v.isNull())
            return makeInt(0);
        try {
            convertValue(a, TypeInfo{SqlType::DateTime, 0, 0, 3}, m_conv);
            return makeInt(trimmedEmpty(a.v.s) ? 0 : 1);
        } catch (const SqlError &) {
            return makeInt(0);
        }
    }
    if (f == "serverproperty") {
        auto p = textArg(0);
        std::string n = p ? lowerAscii(p->v.s) : "";
        std::string v = m_engine.version();
        if (n == "productversion") {
            size_t dash = v.find(" - ");
            std::string ver = dash == std::string::npos ? "15.0.2000.5" : v.substr(dash + 3);
            ver = ver.substr(0, ver.find(' '));
            return makeString(ver, true, 128);
        }
        if (n == "edition")
            return makeString("Developer Edition (64-bit)", true, 128);
        if (n == "engineedition")
            return makeInt(3);
        if (n == "servername" || n == "machinename")
            return makeString("VELMORA-STANDIN", true, 128);
        if (n == "collation")
            return makeString("SQL_Latin1_General_CP1_CI_AS", true, 128);
        if (n == "productlevel")
            return makeString("RTM", true, 128);
        return makeNull(TypeInfo{SqlType::SqlVariant, 0, 0, 0});
    }
    if (f == "databasepropertyex") {
        auto p = textArg(1);
        std::string n = p ? lowerAscii(p->v.s) : "";
        if (n == "collation")
            return makeString("SQL_Latin1_General_CP1_CI_AS", true, 128);
        if (n == "status")
            return makeString("ONLINE", true, 128);
        return makeNull(TypeInfo{SqlType::SqlVariant, 0, 0, 0});
    }
    if (f == "has_dbaccess")
        return makeInt(1);
    if (f == "quotename") {
        auto s = textArg(0);
        if (!s)
            return makeNull(TypeInfo{SqlType::NVarChar, 258, 0, 0});
        std::string out = "[";
        for (char c : s->v.s) {
            out += c;
            if (c == ']')
                out += ']';
        }
        return makeString(out + "]", true, 258);
    }
    if (f == "eomonth") {
        Typed d = arg(0);
        if (d.v.isNull())
            return makeNull(TypeInfo{SqlType::Date, 0, 0, 0});
        d = Typed{convertValue(d, TypeInfo{SqlType::Date, 0, 0, 0}, m_conv),
                  TypeInfo{SqlType::Date, 0, 0, 0}};
        int y, m, dd;
        civilFromDays(d.v.dt.days, y, m, dd);
        int ny = m == 12 ? y + 1 : y, nm = m == 12 ? 1 : m + 1;
        d.v.dt.days = daysFromCivil(ny, nm, 1) - 1;
        return d;
    }
    throw SqlError(195, "'" + f + "' is not a recognized built-in function name.",
                   ErrorScope::Batch, 15);
}

} // namespace standin
