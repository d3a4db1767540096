// Minimal engine: login check, current database, and the few statements clients send on
// connect. The full T-SQL executor replaces the statement handling below.
#include "Engine.h"

#include <algorithm>
#include <cctype>

namespace standin {
namespace {

const char *kDefaultVersion = "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)";

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string normalise(const std::string &sql)
{
    std::string out;
    for (char c : lower(sql)) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ';')
            continue;
        out += c;
    }
    return out;
}

class MinimalSession : public Session {
public:
    MinimalSession(const EngineConfig &cfg, std::string db) : m_cfg(cfg), m_db(std::move(db)) {}

    std::string currentDatabase() const override { return m_db; }
    uint64_t transactionDescriptor() const override { return 0; }

    void executeBatch(const std::string &sql, ResultSink &sink) override
    {
        std::string n = normalise(sql);
        if (n == "select1") {
            Column c;
            c.name = "";
            c.type.type = SqlType::Int;
            c.nullable = false;
            sink.columns({c});
            Value v;
            v.kind = Value::Kind::Int;
            v.i = 1;
            sink.row({v});
            sink.done(Done{true, false, false, 0xC1, 1});
            return;
        }
        if (n == "select@@version") {
            Column c;
            c.type.type = SqlType::NVarChar;
            c.type.length = 300;
            c.nullable = false;
            sink.columns({c});
            Value v;
            v.kind = Value::Kind::String;
            v.s = m_cfg.versionText.empty() ? kDefaultVersion : m_cfg.versionText;
            sink.row({v});
            sink.done(Done{true, false, false, 0xC1, 1});
            return;
        }
        Message m;
        m.number = 102;
        m.severity = 15;
        m.text = "Incorrect syntax near '" + sql.substr(0, 20) + "'.";
        sink.message(m, true);
        Done d;
        d.error = true;
        sink.done(d);
    }
    void executeRpc(const std::string &, std::vector<RpcParam> &, ResultSink &sink) override
    {
        sink.returnStatus(0);
        sink.done(Done{});
    }
    void beginTransaction(ResultSink &sink) override { sink.done(Done{}); }
    void commitTransaction(bool, ResultSink &sink) override { sink.done(Done{}); }
    void rollbackTransaction(bool, ResultSink &sink) override { sink.done(Done{}); }
    void bulkBegin(const std::vector<Column> &, ResultSink &) override {}
    void bulkRow(const std::vector<Value> &) override {}
    void bulkEnd(ResultSink &sink) override { sink.done(Done{}); }
    void disconnect() override {}

private:
    const EngineConfig &m_cfg;
    std::string m_db;
};

class MinimalEngine : public Engine {
public:
    explicit MinimalEngine(EngineConfig cfg) : m_cfg(std::move(cfg)) {}
    std::unique_ptr<Session> connect(const std::string &user, const std::string &password,
                                     const std::string &database, Message &err) override
    {
        if (user != m_cfg.user || password != m_cfg.password) {
            err = Message{18456, 1, 14, "Login failed for user '" + user + "'.", "", 1};
            return nullptr;
        }
        std::string db = database.empty() ? m_cfg.defaultDatabase : database;
        if (lower(db) != lower(m_cfg.defaultDatabase) && lower(db) != "master") {
            err = Message{4060, 1, 11,
                          "Cannot open database \"" + db +
                              "\" requested by the login. The login failed.",
                          "", 1};
            return nullptr;
        }
        return std::make_unique<MinimalSession>(m_cfg, db);
    }
    const EngineConfig &config() const override { return m_cfg; }

private:
    EngineConfig m_cfg;
};

} // namespace

std::unique_ptr<Engine> createEngine(const EngineConfig &config)
{
    return std::make_unique<MinimalEngine>(config);
}

} // namespace standin
