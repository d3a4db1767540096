// The catalog procedures the ODBC driver calls for SQLTables, SQLColumns, SQLPrimaryKeys and
// SQLStatistics.
#include "Session.h"

#include <algorithm>

namespace standin {

namespace {

// LIKE pattern with % and _ only, case-insensitive; an empty or missing pattern matches all.
bool matches(const std::string &pattern, const std::string &s) {
    std::string p = lowerAscii(pattern), v = lowerAscii(s);
    std::vector<std::vector<bool>> dp(p.size() + 1, std::vector<bool>(v.size() + 1, false));
    dp[0][0] = true;
    for (size_t i = 1; i <= p.size(); ++i) {
        if (p[i - 1] == '%')
            dp[i][0] = dp[i - 1][0];
        for (size_t j = 1; j <= v.size(); ++j) {
            if (p[i - 1] == '%')
                dp[i][j] = dp[i - 1][j] || dp[i][j - 1];
            else if (p[i - 1] == '_' || p[i - 1] == v[j - 1])
                dp[i][j] = dp[i - 1][j - 1];
        }
    }
    return dp[p.size()][v.size()];
}

struct Params {
    std::map<std::string, std::string> named;
    std::string get(const std::string &name) const {
        auto it = named.find(name);
        return it == named.end() ? std::string() : it->second;
    }
    bool has(const std::string &name) const { return named.count(name) > 0; }
};

Params readParams(const std::vector<RpcParam> &params, const std::vector<std::string> &order) {
    Params p;
    for (size_t i = 0; i < params.size(); ++i) {
        std::string name = lowerAscii(params[i].name);
        if (name.empty() && i < order.size())
            name = order[i];
        if (params[i].value.isNull())
            continue;
        const Value &v = params[i].value;
        p.named[name] = v.kind == Value::Kind::Int ? std::to_string(v.i) : v.s;
    }
    return p;
}

int odbcType(const TypeInfo &t) {
    switch (t.type) {
    case SqlType::Int:
        return 4;
    case SqlType::BigInt:
        return -5;
    case SqlType::SmallInt:
        return 5;
    case SqlType::TinyInt:
        return -6;
    case SqlType::Bit:
        return -7;
    case SqlType::Decimal:
    case SqlType::Money:
    case SqlType::SmallMoney:
        return 3;
    case SqlType::Numeric:
        return 2;
    case SqlType::Float:
        return 6;
    case SqlType::Real:
        return 7;
    case SqlType::Char:
        return 1;
    case SqlType::VarChar:
        return 12;
    case SqlType::NChar:
        return -8;
    case SqlType::NVarChar:
        return -9;
    case SqlType::Text:
        return -1;
    case SqlType::NText:
    case SqlType::Xml:
        return -10;
    case SqlType::Binary:
    case SqlType::Timestamp:
        return -2;
    case SqlType::VarBinary:
        return -3;
    case SqlType::Image:
        return -4;
    case SqlType::DateTime:
    case SqlType::SmallDateTime:
        return 11;
    case SqlType::UniqueIdentifier:
        return -11;
    case SqlType::SqlVariant:
        return -150;
    default:
        return -9; // date, time, datetime2, datetimeoffset as downlevel clients see them
    }
}

int odbcPrecision(const TypeInfo &t) {
    switch (t.type) {
    case SqlType::Int:
        return 10;
    case SqlType::BigInt:
        return 19;
    case SqlType::SmallInt:
        return 5;
    case SqlType::TinyInt:
        return 3;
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
        return 15;
    case SqlType::Real:
        return 7;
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
    case SqlType::UniqueIdentifier:
        return 36;
    case SqlType::Text:
    case SqlType::Image:
        return 2147483647;
    case SqlType::NText:
    case SqlType::Xml:
        return 1073741823;
    case SqlType::Timestamp:
        return 8;
    default:
        if (t.length < 0)
            return isUnicodeType(t.type) ? 1073741823 : 2147483647;
        return t.length;
    }
}

int odbcLength(const TypeInfo &t) {
    switch (t.type) {
    case SqlType::Int:
    case SqlType::Real:
    case SqlType::SmallMoney:
        return 4;
    case SqlType::BigInt:
    case SqlType::Float:
    case SqlType::Money:
        return 8;
    case SqlType::SmallInt:
        return 2;
    case SqlType::TinyInt:
    case SqlType::Bit:
        return 1;
    case SqlType::Decimal:
    case SqlType::Numeric:
        return t.precision + 2;
    case SqlType::DateTime:
    case SqlType::SmallDateTime:
    case SqlType::UniqueIdentifier:
        return 16;
    case SqlType::NChar:
    case SqlType::NVarChar:
        return t.length < 0 ? 2147483646 : t.length * 2;
    case SqlType::Date:
    case SqlType::Time:
    case SqlType::DateTime2:
    case SqlType::DateTimeOffset:
        return odbcPrecision(t) * 2;
    default:
        return odbcPrecision(t);
    }
}

} // namespace

bool SessionImpl::catalogProc(const std::string &proc, const std::vector<RpcParam> &params,
                              ResultSink &sink) {
    refreshCatalog();
    std::vector<Column> cols;
    std::vector<std::vector<Value>> rows;
    auto col = [&](const std::string &n, TypeInfo t) {
        Column c;
        c.name = n;
        c.type = t;
        cols.push_back(c);
    };
    // Tables (and with views, the shapes of the views after them) the name patterns match.
    auto tablesMatching = [&](const Params &p, const char *nameKey, const char *ownerKey,
                              bool withViews = false) {
        std::vector<std::shared_ptr<TableDef>> out;
        std::string qual = p.get("@table_qualifier");
        auto wanted = [&](const std::string &db, const std::string &schema,
                          const std::string &name) {
            return iequals(db, qual.empty() || qual == "%" ? m_db : qual) &&
                   (!p.has(nameKey) || matches(p.get(nameKey), name)) &&
                   (!p.has(ownerKey) || matches(p.get(ownerKey), schema));
        };
        for (const auto &[id, t] : m_cat.tables)
            if (wanted(t->db, t->schema, t->name))
                out.push_back(t);
        size_t tableCount = out.size();
        if (withViews)
            for (const auto &[id, v] : m_cat.views) {
                auto shape = std::make_shared<TableDef>();
                if (wanted(v->db, v->schema, v->name) && viewShape(*v, *shape))
                    out.push_back(shape);
            }
        auto byName = [](const auto &a, const auto &b) {
            return std::make_pair(lowerAscii(a->schema), lowerAscii(a->name)) <
                   std::make_pair(lowerAscii(b->schema), lowerAscii(b->name));
        };
        std::sort(out.begin(), out.begin() + static_cast<long>(tableCount), byName);
        std::sort(out.begin() + static_cast<long>(tableCount), out.end(), byName);
        return std::make_pair(out, tableCount);
    };
    auto nullValue = [] { return Value{}; };

    if (proc == "sp_tables") {
        Params p = readParams(params, {"@table_name", "@table_owner", "@table_qualifier",
                                       "@table_type", "@fusepattern"});
        col("TABLE_QUALIFIER", kSysname);
        col("TABLE_OWNER", kSysname);
        col("TABLE_NAME", kSysname);
        col("TABLE_TYPE", ti(SqlType::VarChar, 32));
        col("REMARKS", ti(SqlType::VarChar, 254));
        std::string qual = p.get("@table_qualifier"), owner = p.get("@table_owner"),
                    name = p.get("@table_name");
        if (qual == "%" && owner.empty() && name.empty()) {
            for (const auto &d : m_cat.databases)
                rows.push_back({vStr(d.name), nullValue(), nullValue(), nullValue(), nullValue()});
        } else if (owner == "%" && qual.empty() && name.empty()) {
            std::vector<std::string> names = {"dbo", "guest", "INFORMATION_SCHEMA", "sys"};
            for (const auto &s : m_cat.schemas)
                if (iequals(s.db, m_db))
                    names.push_back(s.name);
            for (const auto &n : names)
                rows.push_back({vStr(m_db), vStr(n), nullValue(), nullValue(), nullValue()});
        } else {
            std::string types = lowerAscii(p.get("@table_type"));
            bool wantTables = types.empty() || types.find("'table'") != std::string::npos;
            bool wantViews = types.empty() || types.find("'view'") != std::string::npos;
            auto [found, tableCount] = tablesMatching(p, "@table_name", "@table_owner", wantViews);
            for (size_t i = 0; i < found.size(); ++i) {
                bool view = i >= tableCount;
                if (view ? wantViews : wantTables)
                    rows.push_back({vStr(found[i]->db), vStr(found[i]->schema),
                                    vStr(found[i]->name), vStr(view ? "VIEW" : "TABLE"),
                                    nullValue()});
            }
        }
    } else if (proc == "sp_columns") {
        Params p = readParams(params, {"@table_name", "@table_owner", "@table_qualifier",
                                       "@column_name", "@odbcver"});
        for (const char *n : {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME"})
            col(n, kSysname);
        col("DATA_TYPE", ti(SqlType::SmallInt));
        col("TYPE_NAME", kSysname);
        col("PRECISION", ti(SqlType::Int));
        col("LENGTH", ti(SqlType::Int));
        col("SCALE", ti(SqlType::SmallInt));
        col("RADIX", ti(SqlType::SmallInt));
        col("NULLABLE", ti(SqlType::SmallInt));
        col("REMARKS", ti(SqlType::VarChar, 254));
        col("COLUMN_DEF", ti(SqlType::NVarChar, 4000));
        col("SQL_DATA_TYPE", ti(SqlType::SmallInt));
        col("SQL_DATETIME_SUB", ti(SqlType::SmallInt));
        col("CHAR_OCTET_LENGTH", ti(SqlType::Int));
        col("ORDINAL_POSITION", ti(SqlType::Int));
        col("IS_NULLABLE", ti(SqlType::VarChar, 254));
        col("SS_DATA_TYPE", ti(SqlType::TinyInt));
        for (const auto &t : tablesMatching(p, "@table_name", "@table_owner", true).first) {
            int ord = 0;
            for (const auto &c : t->columns) {
                ++ord;
                if (p.has("@column_name") && !matches(p.get("@column_name"), c.name))
                    continue;
                const TypeInfo &ct = c.type;
                int dt = odbcType(ct);
                bool numeric = isNumericType(ct.type) && ct.type != SqlType::Bit;
                bool exact = isIntegerType(ct.type) || isExactNumeric(ct.type);
                Value scale =
                    exact                          ? vInt(isExactNumeric(ct.type)
                                                              ? (ct.type == SqlType::Money || ct.type == SqlType::SmallMoney
                                                                     ? 4
                                                                     : ct.scale)
                                                              : 0)
                    : ct.type == SqlType::DateTime ? vInt(3)
                    : ct.type == SqlType::Bit      ? vInt(0)
                                                   : nullValue();
                bool chars = isStringType(ct.type) || isBinaryType(ct.type);
                rows.push_back({vStr(t->db), vStr(t->schema), vStr(t->name), vStr(c.name), vInt(dt),
                                vStr(typeName(ct.type) + (c.identity ? " identity" : "")),
                                vInt(odbcPrecision(ct)), vInt(odbcLength(ct)), scale,
                                numeric ? vInt(10) : nullValue(), vInt(c.nullable ? 1 : 0),
                                nullValue(),
                                c.defaultText.empty() ? nullValue() : vStr(c.defaultText),
                                vInt(dt == 11 ? 9 : dt), dt == 11 ? vInt(3) : nullValue(),
                                chars ? vInt(odbcLength(ct)) : nullValue(), vInt(ord),
                                vStr(c.nullable ? "YES" : "NO"), nullValue()});
            }
        }
    } else if (proc == "sp_pkeys") {
        Params p = readParams(params, {"@table_name", "@table_owner", "@table_qualifier"});
        for (const char *n : {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME"})
            col(n, kSysname);
        col("KEY_SEQ", ti(SqlType::SmallInt));
        col("PK_NAME", kSysname);
        for (const auto &t : tablesMatching(p, "@table_name", "@table_owner").first)
            for (const auto &ix : t->indexes)
                if (ix.primary)
                    for (size_t k = 0; k < ix.columns.size(); ++k)
                        rows.push_back({vStr(t->db), vStr(t->schema), vStr(t->name),
                                        vStr(t->columns[static_cast<size_t>(ix.columns[k])].name),
                                        vInt(static_cast<int64_t>(k + 1)), vStr(ix.name)});
    } else if (proc == "sp_statistics") {
        Params p = readParams(params, {"@table_name", "@table_owner", "@table_qualifier",
                                       "@index_name", "@is_unique", "@accuracy"});
        for (const char *n : {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME"})
            col(n, kSysname);
        col("NON_UNIQUE", ti(SqlType::SmallInt));
        col("INDEX_QUALIFIER", kSysname);
        col("INDEX_NAME", kSysname);
        col("TYPE", ti(SqlType::SmallInt));
        col("SEQ_IN_INDEX", ti(SqlType::SmallInt));
        col("COLUMN_NAME", kSysname);
        col("COLLATION", ti(SqlType::Char, 1));
        col("CARDINALITY", ti(SqlType::Int));
        col("PAGES", ti(SqlType::Int));
        col("FILTER_CONDITION", ti(SqlType::VarChar, 128));
        bool uniqueOnly = p.get("@is_unique") == "Y";
        for (const auto &t : tablesMatching(p, "@table_name", "@table_owner").first) {
            rows.push_back({vStr(t->db), vStr(t->schema), vStr(t->name), nullValue(), nullValue(),
                            nullValue(), vInt(0), nullValue(), nullValue(), nullValue(),
                            nullValue(), nullValue(), nullValue()});
            for (const auto &ix : t->indexes) {
                if (uniqueOnly && !ix.unique)
                    continue;
                for (size_t k = 0; k < ix.columns.size(); ++k)
                    rows.push_back({vStr(t->db), vStr(t->schema), vStr(t->name),
                                    vInt(ix.unique ? 0 : 1), vStr(t->name), vStr(ix.name),
                                    vInt(ix.indexId == 1 ? 1 : 3),
                                    vInt(static_cast<int64_t>(k + 1)),
                                    vStr(t->columns[static_cast<size_t>(ix.columns[k])].name),
                                    vStr(k < ix.desc.size() && ix.desc[k] ? "D" : "A"), nullValue(),
                                    nullValue(), nullValue()});
            }
        }
    } else {
        return false;
    }
    sink.columns(cols);
    for (const auto &r : rows)
        if (!sink.row(r))
            break;
    sink.done(Done{true, false, false, 0xC1, rows.size()});
    sink.returnStatus(0);
    return true;
}

} // namespace standin
