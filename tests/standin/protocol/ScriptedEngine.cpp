/*
 * Simulates a database engine for protocol tests. ScriptedEngine::connect checks the login against
 * its fixed config and returns a ScriptedSession. The session answers a small set of batch texts
 * and RPC names by pushing columns, rows, messages and done records into a ResultSink. Every
 * session writes its call trace, last RPC parameters, bulk-load columns and rows, row counts and
 * disconnect flag into the engine's shared Recorded state under the engine mutex. Tests read that
 * state with snapshot() and reset it with clear(). typeCases, bulkTargetColumns and bulkTargetRows
 * are fixed data shared by the session's replies and the tests that check them.
 */
#include "ScriptedEngine.h"

#include <cctype>
#include <cstring>

namespace standin::test {

namespace {

// Value builders: each one sets the kind tag and fills only the matching member, leaving the
// others at Value's defaults.
Value intValue(int64_t i) {
    Value v;
    v.kind = Value::Kind::Int;
    v.i = i;
    return v;
}

Value floatValue(double f) {
    Value v;
    v.kind = Value::Kind::Float;
    v.f = f;
    return v;
}

Value decValue(__int128 unscaled, uint8_t precision, uint8_t scale) {
    Value v;
    v.kind = Value::Kind::Decimal;
    v.dec = {unscaled, precision, scale};
    return v;
}

// The kind parameter lets the same string member carry Binary and Guid bytes as well as text.
Value strValue(std::string s, Value::Kind kind = Value::Kind::String) {
    Value v;
    v.kind = kind;
    v.s = std::move(s);
    return v;
}

// 2024-02-29 13:45:10.1234567
Value dtValue(int16_t offset = 0) {
    Value v;
    v.kind = Value::Kind::DateTime;
    v.dt.days = 738944;
    // Ticks are 100-ns units since midnight: 13*3600+45*60+10 = 49510 seconds, times 10^7 gives
    // 495,100,000,000, plus 1,234,567 fraction ticks.
    v.dt.ticks = (13 * 3600 + 45 * 60 + 10) * 10000000LL + 1234567;
    v.dt.offsetMinutes = offset;
    return v;
}

// Same moment with the sub-second part replaced. For example, 1230000 ticks gives .123 and 0 drops
// the fraction; this is used for types that store less precision.
Value dtRounded(int64_t fractionTicks) {
    Value v = dtValue();
    v.dt.ticks = (13 * 3600 + 45 * 60 + 10) * 10000000LL + fractionTicks;
    return v;
}

// A length of -1 is used below for the max and large-object types.
TypeInfo ti(SqlType t, int32_t length = 0, uint8_t precision = 0, uint8_t scale = 0) {
    TypeInfo info;
    info.type = t;
    info.length = length;
    info.precision = precision;
    info.scale = scale;
    return info;
}

// Each byte goes through unsigned char, because passing a negative char to std::tolower is
// undefined behaviour.
std::string lowerText(std::string s) {
    for (char &ch : s)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Per-connection session that holds the current database and transaction id and reports into the
// owning engine, which must outlive it.
class ScriptedSession : public Session {
public:
    ScriptedSession(ScriptedEngine &engine, std::string db) : m_engine(engine), m_db(db) {}

    std::string currentDatabase() const override { return m_db; }
    uint64_t transactionDescriptor() const override { return m_tran; }

    // Trailing whitespace is trimmed before matching, so "types\n" still matches. Exact commands
    // are case-sensitive, while the table-name checks use lowercased text. Any unknown text gets
    // only an empty done.
    void executeBatch(const std::string &batch, ResultSink &sink) override {
        record("batch:" + batch);
        std::string sql = batch;
        while (!sql.empty() && std::isspace(static_cast<unsigned char>(sql.back())))
            sql.pop_back();
        // One result set with a column per type case: the first row carries each case's value, the
        // second an all-null row of default Values, and the done count is 2.
        if (sql == "types") {
            std::vector<Column> cols;
            std::vector<Value> values, nulls;
            for (const TypeCase &c : typeCases()) {
                Column col;
                col.name = c.column;
                col.type = c.type;
                cols.push_back(col);
                values.push_back(c.value);
                nulls.emplace_back();
            }
            sink.columns(cols);
            sink.row(values);
            sink.row(nulls);
            sink.done(Done{true, false, false, 0xC1, 2});
        } else if (sql.rfind("rows ", 0) == 0) {
            // std::stoull throws on a non-numeric count. The loop stops early when sink.row
            // returns false. For example, "rows 10" with a sink refusing the fourth row leaves
            // k=3: that becomes rowsProduced, and the done carries k<n true with count 3.
            uint64_t n = std::stoull(sql.substr(5)), k = 0;
            Column col;
            col.name = "n";
            col.type = ti(SqlType::Int);
            sink.columns({col});
            std::vector<Value> row(1);
            for (; k < n; ++k) {
                row[0] = intValue(int64_t(k));
                if (!sink.row(row))
                    break;
            }
            {
                std::lock_guard lock(m_engine.mutex);
                m_engine.recorded.rowsProduced = k;
            }
            sink.done(Done{true, false, k < n, 0xC1, k});
        } else if (sql == "error") {
            Message m;
            m.number = 245;
            m.state = 1;
            m.severity = 16;
            m.text = "Conversion failed when converting the varchar value 'abc' to data type int.";
            sink.message(m, true);
            sink.done(Done{false, true, false, 0xC3, 0});
        } else if (sql == "two") {
            Column col;
            col.name = "a";
            col.type = ti(SqlType::Int);
            sink.columns({col});
            sink.row({intValue(1)});
            sink.done(Done{true, false, false, 0xC1, 1});
            col.name = "b";
            col.type = ti(SqlType::NVarChar, 10);
            sink.columns({col});
            sink.row({strValue("x")});
            sink.row({strValue("y")});
            sink.done(Done{true, false, false, 0xC1, 2});
        } else if (sql.rfind("use ", 0) == 0) {
            std::string old = m_db;
            m_db = sql.substr(4);
            sink.databaseChanged(old, m_db);
            sink.done(Done{});
        } else if (lowerText(sql).find("bulk_target") != std::string::npos &&
                   lowerText(sql).find("insert bulk") == std::string::npos) {
            // The bulk-load target's metadata (clients ask before a load); rows unless the
            // query only asks for metadata.
            std::vector<Column> cols = bulkTargetColumns();
            sink.columns(cols);
            std::string l = lowerText(sql);
            uint64_t n = 0;
            // Any of "fmtonly", "0=1" or "0 = 1" in the text suppresses the rows, so n stays 0 and
            // the done reports zero.
            if (l.find("fmtonly") == std::string::npos && l.find("0=1") == std::string::npos &&
                l.find("0 = 1") == std::string::npos) {
                for (const auto &row : bulkTargetRows()) {
                    sink.row(row);
                    ++n;
                }
            }
            sink.done(Done{true, false, false, 0xC1, n});
        } else if (lowerText(sql).find("bench_narrow") != std::string::npos) {
            // The benchmark's table: metadata for its bulk load, any other statement succeeds.
            if (lowerText(sql).find("fmtonly") != std::string::npos) {
                // Only a FMTONLY query gets this three-column layout; other statements on this
                // table get a bare done.
                auto col = [](const char *name, TypeInfo t) {
                    Column c;
                    c.name = name;
                    c.type = t;
                    return c;
                };
                sink.columns({col("id", ti(SqlType::Int)), col("name", ti(SqlType::NVarChar, 20)),
                              col("amount", ti(SqlType::Decimal, 0, 12, 2))});
                sink.done(Done{true, false, false, 0xC1, 0});
            } else {
                sink.done(Done{});
            }
        } else if (sql == "begin tran") {
            // These exact texts call the same methods as the dedicated transaction requests, so
            // the trace holds both the batch entry and the begin/commit/rollback entry.
            beginTransaction(sink);
        } else if (sql == "commit") {
            commitTransaction(false, sink);
        } else if (sql == "rollback") {
            rollbackTransaction(false, sink);
        } else {
            sink.done(Done{});
        }
    }

    // Records the call and a copy of params, then branches on the procedure name. first is the
    // index of the first parameter echoed back as a column.
    void executeRpc(const std::string &procName, std::vector<RpcParam> &params,
                    ResultSink &sink) override {
        record("rpc:" + procName);
        {
            std::lock_guard lock(m_engine.mutex);
            m_engine.recorded.lastParams = params;
        }
        size_t first = 0;
        if (procName == "sp_executesql")
            first = 2;
        else if (procName == "sp_prepexec")
            first = 3;
        else if (procName == "sp_execute")
            first = 1;
        else if (procName == "sp_prepare") {
            // sp_prepare only hands back handle 7 through its first parameter; nothing is
            // executed.
            sink.returnStatus(0);
            sink.returnValue(params.at(0).name, ti(SqlType::Int), intValue(7));
            return;
        } else {
            // A user procedure: every OUTPUT parameter comes back as 7.
            sink.returnStatus(0);
            for (const RpcParam &p : params)
                if (p.output)
                    sink.returnValue(p.name, p.type, intValue(7));
            return;
        }
        // sp_prepexec also returns handle 7 through params[0] before the statement is answered.
        if (procName == "sp_prepexec")
            sink.returnValue(params.at(0).name, ti(SqlType::Int), intValue(7));
        // Statements other than SELECT (the benchmark's INSERT) only report a row count.
        if (procName != "sp_execute") {
            // The statement text is params[0] for sp_executesql and params[2] for sp_prepexec.
            // Only its first six characters are compared, in lowercase, so a statement starting
            // with INSERT turns echo off. sp_execute has no text and reuses m_echo from the last
            // sp_executesql or sp_prepexec on this session.
            const Value &stmt = params.at(procName == "sp_prepexec" ? 2 : 0).value;
            m_echo = lowerText(stmt.s.substr(0, 6)) != "insert";
        }
        // The non-echo path sends a done with count 1 and no result set, followed by the return
        // status.
        if (!m_echo) {
            sink.done(Done{true, false, false, 0xC3, 1});
            sink.returnStatus(0);
            return;
        }
        std::vector<Column> cols;
        std::vector<Value> values;
        for (size_t k = first; k < params.size(); ++k) {
            Column c;
            c.name = params[k].name;
            c.type = params[k].type;
            // A parameter sent with Null type is reported as an Int column, so the result set has
            // a concrete type.
            if (c.type.type == SqlType::Null)
                c.type.type = SqlType::Int;
            cols.push_back(c);
            values.push_back(params[k].value);
        }
        // With no parameters past first (for example, sp_execute with only the handle), no result
        // set is sent, just a done.
        if (!cols.empty()) {
            sink.columns(cols);
            sink.row(values);
            sink.done(Done{true, false, false, 0xC1, 1});
        } else {
            sink.done(Done{true, false, false, 0xC3, 1});
        }
        sink.returnStatus(0);
    }

    void beginTransaction(ResultSink &sink) override {
        record("begin");
        // Transaction ids start at 0x1001 for the first begin on a session and rise by one per
        // begin; an m_tran of 0 means no open transaction.
        m_tran = ++m_nextTran;
        sink.transactionBegun(m_tran);
        sink.done(Done{});
    }
    void commitTransaction(bool beginNew, ResultSink &sink) override {
        record(beginNew ? "commit+begin" : "commit");
        endTransaction(true, beginNew, sink);
    }
    void rollbackTransaction(bool beginNew, ResultSink &sink) override {
        record(beginNew ? "rollback+begin" : "rollback");
        endTransaction(false, beginNew, sink);
    }

    // Starts a bulk load: stores the client's columns and empties the previous load's recorded
    // rows and its counter.
    void bulkBegin(const std::vector<Column> &clientColumns, ResultSink &) override {
        record("bulkBegin");
        std::lock_guard lock(m_engine.mutex);
        m_engine.recorded.bulkColumns = clientColumns;
        m_engine.recorded.bulkRows.clear();
        m_bulkRows = 0;
    }
    void bulkRow(const std::vector<Value> &values) override {
        ++m_bulkRows;
        // Keep the first rows only: the benchmark sends millions.
        if (m_bulkRows <= 1000) {
            std::lock_guard lock(m_engine.mutex);
            m_engine.recorded.bulkRows.push_back(values);
        }
    }
    void bulkEnd(ResultSink &sink) override {
        record("bulkEnd");
        sink.done(Done{true, false, false, 0xC3, m_bulkRows});
    }

    // Only marks the engine's record; the session's own state is left unchanged.
    void disconnect() override {
        std::lock_guard lock(m_engine.mutex);
        m_engine.recorded.disconnected = true;
    }

private:
    void record(std::string call) {
        std::lock_guard lock(m_engine.mutex);
        m_engine.recorded.calls.push_back(std::move(call));
    }
    // Ending with no open transaction still sends a done but no transactionEnded. With beginNew, a
    // fresh id follows: for example, commit+begin on 0x1001 ends it and begins 0x1002.
    void endTransaction(bool commit, bool beginNew, ResultSink &sink) {
        if (m_tran) {
            m_tran = 0;
            sink.transactionEnded(commit);
        }
        if (beginNew) {
            m_tran = ++m_nextTran;
            sink.transactionBegun(m_tran);
        }
        sink.done(Done{});
    }

    ScriptedEngine &m_engine;
    std::string m_db;
    uint64_t m_tran = 0;
    // Seed for transaction ids; each begin pre-increments it, so 0x1000 itself is never handed
    // out.
    uint64_t m_nextTran = 0x1000;
    uint64_t m_bulkRows = 0;
    // Kept between RPCs so that sp_execute follows the echo decision of the statement run before
    // it.
    bool m_echo = true;
};

} // namespace

// Built once by a static initializer on first call and returned by reference, so every caller sees
// the same cases in the same order.
const std::vector<TypeCase> &typeCases() {
    static const std::vector<TypeCase> cases = [] {
        std::string guid("\xFF\x19\x96\x6F\x86\x8B\x11\xD0\xB4\x2D\x00\xC0\x4F\xC9\x64\xFF", 16);
        // Computed in __int128 because the product is far beyond the int64 range.
        __int128 big = static_cast<__int128>(1234567890123456789LL) * 100000000000000000LL +
                       23456789012345678LL; // 38 digits with scale 4
        // The sql_variant case carries a plain Int value.
        Value variant = intValue(7);
        return std::vector<TypeCase>{
            {"c_int", ti(SqlType::Int), intValue(-2147483647 - 1)},
            {"c_bigint", ti(SqlType::BigInt), intValue(-9000000000LL)},
            {"c_smallint", ti(SqlType::SmallInt), intValue(-3)},
            {"c_tinyint", ti(SqlType::TinyInt), intValue(255)},
            {"c_bit", ti(SqlType::Bit), intValue(1)},
            {"c_decimal", ti(SqlType::Decimal, 0, 10, 2), decValue(-1234567, 10, 2)},
            {"c_numeric", ti(SqlType::Numeric, 0, 38, 4), decValue(big, 38, 4)},
            {"c_money", ti(SqlType::Money), decValue(-9223372036854775807LL, 19, 4)},
            {"c_smallmoney", ti(SqlType::SmallMoney), decValue(-15000, 10, 4)},
            {"c_float", ti(SqlType::Float, 0, 53), floatValue(1.5)},
            {"c_real", ti(SqlType::Real, 0, 24), floatValue(0.25)},
            {"c_char", ti(SqlType::Char, 5), strValue("ab\xC3\xA9  ")},
            {"c_varchar", ti(SqlType::VarChar, 20),
             strValue("Gr\xC3\xBC\xC3\x9F"
                      "e \xE2\x82\xAC")},
            {"c_varcharmax", ti(SqlType::VarChar, -1), strValue(std::string(10000, 'x'))},
            {"c_nchar", ti(SqlType::NChar, 3), strValue("\xE6\x97\xA5  ")},
            {"c_nvarchar", ti(SqlType::NVarChar, 10), strValue("\xE6\x97\xA5\xE6\x9C\xAC")},
            {"c_nvarcharmax", ti(SqlType::NVarChar, -1), strValue(std::string(9000, 'y'))},
            {"c_text", ti(SqlType::Text, -1), strValue("text \xC3\xA9")},
            {"c_ntext", ti(SqlType::NText, -1), strValue("ntext \xCE\xA9")},
            {"c_binary", ti(SqlType::Binary, 4), strValue("\xDE\xAD\xBE\xEF", Value::Kind::Binary)},
            {"c_varbinary", ti(SqlType::VarBinary, 10),
             strValue(std::string("\x00\x01\x02", 3), Value::Kind::Binary)},
            {"c_varbinarymax", ti(SqlType::VarBinary, -1),
             strValue(std::string(9000, '\x5A'), Value::Kind::Binary)},
            {"c_image", ti(SqlType::Image, -1), strValue("\x01\x02", Value::Kind::Binary)},
            {"c_date", ti(SqlType::Date), dtValue()},
            {"c_time", ti(SqlType::Time, 0, 0, 7), dtValue()},
            {"c_datetime", ti(SqlType::DateTime), dtRounded(1230000)},
            {"c_datetime2", ti(SqlType::DateTime2, 0, 0, 7), dtValue()},
            {"c_datetime2_3", ti(SqlType::DateTime2, 0, 0, 3), dtRounded(1230000)},
            {"c_smalldatetime", ti(SqlType::SmallDateTime), dtRounded(0)},
            {"c_datetimeoffset", ti(SqlType::DateTimeOffset, 0, 0, 7), dtValue(120)},
            {"c_guid", ti(SqlType::UniqueIdentifier), strValue(guid, Value::Kind::Guid)},
            {"c_xml", ti(SqlType::Xml, -1), strValue("<a>\xC3\xBC</a>")},
            {"c_variant", ti(SqlType::SqlVariant), variant},
            {"c_timestamp", ti(SqlType::Timestamp, 8),
             strValue(std::string("\0\0\0\0\0\0\0\x01", 8), Value::Kind::Binary)},
            {"c_null", ti(SqlType::Null), Value{}},
        };
    }();
    return cases;
}

// Columns of the table that clients load with bulk copy; only id is declared non-nullable.
std::vector<Column> bulkTargetColumns() {
    auto col = [](const char *name, TypeInfo t, bool nullable) {
        Column c;
        c.name = name;
        c.type = t;
        c.nullable = nullable;
        return c;
    };
    return {col("id", ti(SqlType::Int), false),
            col("name", ti(SqlType::NVarChar, 50), true),
            col("amount", ti(SqlType::Decimal, 0, 10, 2), true),
            col("created", ti(SqlType::DateTime), true),
            col("note", ti(SqlType::VarChar, -1), true),
            col("data", ti(SqlType::VarBinary, -1), true)};
}

// Two rows in the column order of bulkTargetColumns: one with every column filled, and one where
// every column but id is a default, null Value.
std::vector<std::vector<Value>> bulkTargetRows() {
    return {{intValue(1), strValue("\xC3\xA9t\xC3\xA9"), decValue(-1050, 10, 2), dtRounded(0),
             strValue("note"), strValue("\x01\x02", Value::Kind::Binary)},
            {intValue(2), Value{}, Value{}, Value{}, Value{}, Value{}}};
}

// The fixed login the engine accepts, plus the database used when connect gets an empty name.
ScriptedEngine::ScriptedEngine() {
    m_config.user = "tester";
    m_config.password = "S3cret!pw";
    m_config.defaultDatabase = "velmora";
    m_config.versionText = "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)";
}

std::unique_ptr<Session> ScriptedEngine::connect(const std::string &user,
                                                 const std::string &password,
                                                 const std::string &database, Message &err) {
    // Credentials are checked first, so a wrong password fails with the login error even for
    // "missing". The failure text echoes the user name.
    if (user != m_config.user || password != m_config.password) {
        err.number = 18456;
        err.state = 1;
        err.severity = 14;
        err.text = "Login failed for user '" + user + "'.";
        return nullptr;
    }
    // "missing" is the only database name that is refused.
    if (database == "missing") {
        err.number = 4060;
        err.state = 1;
        err.severity = 11;
        err.text = "Cannot open database \"missing\" requested by the login. The login failed.";
        return nullptr;
    }
    {
        // Only successful connects are recorded, with the requested name, which may be empty even
        // though the session then uses the default database.
        std::lock_guard lock(mutex);
        recorded.calls.push_back("connect:" + database);
    }
    return std::make_unique<ScriptedSession>(*this, database.empty() ? m_config.defaultDatabase
                                                                     : database);
}

// Returns a copy taken under the lock, so tests can inspect it while sessions keep writing.
Recorded ScriptedEngine::snapshot() {
    std::lock_guard lock(mutex);
    return recorded;
}

// Resets every recorded field, including the call trace, rowsProduced and the disconnect flag.
void ScriptedEngine::clear() {
    std::lock_guard lock(mutex);
    recorded = Recorded{};
}

} // namespace standin::test
