// Session behaviour that a case table cannot show: login, RPC with typed parameters, several
// sessions at once, bulk load.
#include "engine/Values.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace standin {
namespace {

// Keeps raw Values instead of text, every done record, output parameters by name, and counts of
// transaction begins, commits and rollbacks. Each columns call clears the rows, so rows belong to
// the last result set. Informational messages are dropped.
struct Sink : ResultSink {
    std::vector<std::vector<Value>> rows;
    std::vector<Column> cols;
    std::vector<Message> errors;
    std::vector<Done> dones;
    std::map<std::string, Value> outputs;
    int begun = 0, committed = 0, rolledBack = 0;

    void columns(const std::vector<Column> &c) override {
        cols = c;
        rows.clear();
    }
    bool row(const std::vector<Value> &v) override {
        rows.push_back(v);
        return true;
    }
    void done(const Done &d) override { dones.push_back(d); }
    void message(const Message &m, bool isError) override {
        if (isError)
            errors.push_back(m);
    }
    void databaseChanged(const std::string &, const std::string &) override {}
    void transactionBegun(uint64_t) override { ++begun; }
    void transactionEnded(bool c) override { ++(c ? committed : rolledBack); }
    void returnStatus(int32_t) override {}
    void returnValue(const std::string &n, const TypeInfo &, const Value &v) override {
        outputs[n] = v;
    }
};

Value intValue(int64_t i) {
    Value v;
    v.kind = Value::Kind::Int;
    v.i = i;
    return v;
}

Value textValue(const std::string &s) {
    Value v;
    v.kind = Value::Kind::String;
    v.s = s;
    return v;
}

// Builds an RPC parameter; an empty name makes it positional, and len becomes the type's length
// with the other two TypeInfo fields at 0. A default Value{} is sent as NULL.
RpcParam param(const std::string &name, SqlType t, Value v, int32_t len = 0, bool out = false) {
    RpcParam p;
    p.name = name;
    p.type = TypeInfo{t, len, 0, 0};
    p.value = std::move(v);
    p.output = out;
    return p;
}

// Every test gets a fresh engine with login sa/pw and default database velmora. connect uses
// EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a function that
// returns a value.
class EngineSession : public ::testing::Test {
protected:
    std::unique_ptr<Engine> engine = createEngine(EngineConfig{"sa", "pw", "velmora", "", ""});
    std::unique_ptr<Session> connect() {
        Message err;
        auto s = engine->connect("sa", "pw", "velmora", err);
        EXPECT_TRUE(s);
        return s;
    }
    Sink run(Session &s, const std::string &sql) {
        Sink k;
        s.executeBatch(sql, k);
        return k;
    }
};

// A wrong password gives 18456 with severity 14, and an unknown database gives 4060. An empty
// database name falls back to the configured default.
TEST(EngineLogin, WrongPasswordIsRejectedWith18456) {
    auto engine = createEngine(EngineConfig{"sa", "pw", "velmora", "", ""});
    Message err;
    EXPECT_FALSE(engine->connect("sa", "bad", "velmora", err));
    EXPECT_EQ(err.number, 18456);
    EXPECT_EQ(err.severity, 14);
    EXPECT_EQ(err.text, "Login failed for user 'sa'.");
    EXPECT_FALSE(engine->connect("sa", "pw", "nosuchdb", err));
    EXPECT_EQ(err.number, 4060);
    auto s = engine->connect("sa", "pw", "", err);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->currentDatabase(), "velmora");
}

// sp_prepare returns the handle in @handle. sp_execute then takes the handle first and the values
// in @P1..@P3 order. "Grüße" fills nvarchar(5) exactly and checks non-ASCII text. "abcd" does not
// fit v varchar(3), and the 2628 text quotes the first three characters. That row is not inserted,
// so only ids 1 and 2 remain.
TEST_F(EngineSession, PreparedInsertConvertsTypedParametersAndKeepsTheHandle) {
    auto s = connect();
    run(*s, "create table t (id int, name nvarchar(5), v varchar(3))");
    std::vector<RpcParam> prep = {
        param("@handle", SqlType::Int, Value{}, 0, true),
        param("@params", SqlType::NVarChar, textValue("@P1 int,@P2 nvarchar(4000),@P3 varchar(10)"),
              4000),
        param("@stmt", SqlType::NVarChar,
              textValue("insert into t (id, name, v) values (convert(int,@P1), "
                        "convert(nvarchar(5),@P2), @P3)"),
              4000),
        param("@options", SqlType::Int, intValue(1))};
    Sink k;
    s->executeRpc("sp_prepare", prep, k);
    // gtest builds the message after << only when the assertion fails, so errors[0] exists
    // whenever it is read.
    ASSERT_TRUE(k.errors.empty()) << k.errors[0].text;
    ASSERT_TRUE(k.outputs.count("@handle"));
    int64_t handle = k.outputs["@handle"].i;

    auto exec = [&](Value a, Value b, Value c) {
        std::vector<RpcParam> p = {param("", SqlType::Int, intValue(handle)),
                                   param("", SqlType::Int, std::move(a)),
                                   param("", SqlType::NVarChar, std::move(b), 4000),
                                   param("", SqlType::VarChar, std::move(c), 10)};
        Sink r;
        s->executeRpc("sp_execute", p, r);
        return r;
    };
    EXPECT_TRUE(exec(intValue(1), textValue("Grüße"), textValue("abc")).errors.empty());
    // convert() cuts silently; a too-long value for the column itself fails with 2628.
    EXPECT_TRUE(exec(intValue(2), textValue("abcdefgh"), Value{}).errors.empty());
    Sink tooLong = exec(intValue(3), textValue("x"), textValue("abcd"));
    ASSERT_EQ(tooLong.errors.size(), 1u);
    EXPECT_EQ(tooLong.errors[0].number, 2628);
    EXPECT_EQ(tooLong.errors[0].text, "String or binary data would be truncated in table "
                                      "'velmora.dbo.t', column 'v'. Truncated value: 'abc'.");
    Sink rows = run(*s, "select id, name, v from t order by id");
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0][1].s, "Grüße");
    EXPECT_EQ(rows.rows[1][1].s, "abcde");
    EXPECT_TRUE(rows.rows[1][2].isNull());
    EXPECT_EQ(rows.cols[1].type.type, SqlType::NVarChar);
    EXPECT_EQ(rows.cols[1].type.length, 5);
}

// For sp_prepexec, the values after the declarations and statement (1 and "a") are @P1 and @P2, so
// the first insert runs at once. After sp_unprepare, the same handle gives 8179, and the table
// holds the two rows inserted before that.
TEST_F(EngineSession, PrepExecRunsAndReturnsAHandleForLaterExecutes) {
    auto s = connect();
    run(*s, "create table pe (id int, v nvarchar(10))");
    std::vector<RpcParam> p = {
        param("@handle", SqlType::Int, Value{}, 0, true),
        param("", SqlType::NVarChar, textValue("@P1 int,@P2 nvarchar(10)"), 4000),
        param("", SqlType::NVarChar, textValue("insert into pe values (@P1, @P2)"), 4000),
        param("", SqlType::Int, intValue(1)), param("", SqlType::NVarChar, textValue("a"), 10)};
    Sink k;
    s->executeRpc("sp_prepexec", p, k);
    ASSERT_TRUE(k.errors.empty()) << k.errors[0].text;
    ASSERT_TRUE(k.outputs.count("@handle"));
    std::vector<RpcParam> e = {param("", SqlType::Int, k.outputs["@handle"]),
                               param("", SqlType::Int, intValue(2)),
                               param("", SqlType::NVarChar, textValue("b"), 10)};
    Sink k2;
    s->executeRpc("sp_execute", e, k2);
    ASSERT_TRUE(k2.errors.empty()) << k2.errors[0].text;
    std::vector<RpcParam> u = {param("", SqlType::Int, k.outputs["@handle"])};
    Sink k3;
    s->executeRpc("sp_unprepare", u, k3);
    Sink k4;
    s->executeRpc("sp_execute", e, k4);
    ASSERT_EQ(k4.errors.size(), 1u);
    EXPECT_EQ(k4.errors[0].number, 8179);
    EXPECT_EQ(run(*s, "select count(*) from pe").rows[0][0].i, 2);
}

// sp_executesql takes the statement, then the declarations, then named values. @id comes back as 1
// because the insert generates the table's first identity, and the first done record counts the
// insert's one row.
TEST_F(EngineSession, ExecuteSqlReturnsOutputParameters) {
    auto s = connect();
    run(*s, "create table t (id int identity, v int)");
    std::vector<RpcParam> p = {
        param("", SqlType::NVarChar,
              textValue("insert into t (v) values (@v); set @id = scope_identity()"), 4000),
        param("", SqlType::NVarChar, textValue("@v int, @id int output"), 4000),
        param("@v", SqlType::Int, intValue(7)), param("@id", SqlType::Int, Value{}, 0, true)};
    Sink k;
    s->executeRpc("sp_executesql", p, k);
    ASSERT_TRUE(k.errors.empty()) << k.errors[0].text;
    EXPECT_EQ(k.outputs["@id"].i, 1);
    ASSERT_FALSE(k.dones.empty());
    EXPECT_EQ(k.dones[0].rowCount, 1u);
}

// Every sp_executesql call runs in its own scope. The 42 passed for @o is visible in the first
// call; later calls that leave @o out see NULL; and @x from the first call is unknown afterwards
// (137).
TEST_F(EngineSession, RepeatedExecuteSqlSeesOnlyItsOwnParametersAndVariables) {
    auto s = connect();
    const std::string decls = "@v int, @o int output";
    auto exec = [&](const std::string &sql, std::vector<RpcParam> args) {
        std::vector<RpcParam> p = {param("", SqlType::NVarChar, textValue(sql), 4000),
                                   param("", SqlType::NVarChar, textValue(decls), 4000)};
        for (auto &a : args)
            p.push_back(std::move(a));
        Sink k;
        s->executeRpc("sp_executesql", p, k);
        return k;
    };
    Sink k1 = exec(
        "declare @x int = 5; set @v = @v + 1; select @v, @o, @x",
        {param("@v", SqlType::Int, intValue(1)), param("@o", SqlType::Int, intValue(42), 0, true)});
    ASSERT_TRUE(k1.errors.empty()) << k1.errors[0].text;
    ASSERT_EQ(k1.rows.size(), 1u);
    EXPECT_EQ(k1.rows[0][0].i, 2);
    EXPECT_EQ(k1.rows[0][1].i, 42);
    // Same declarations again: new values, an OUTPUT parameter left out starts NULL.
    for (int64_t v : {10, 11}) {
        Sink k = exec("set @v = @v * 2; select @v, @o", {param("@v", SqlType::Int, intValue(v))});
        ASSERT_TRUE(k.errors.empty()) << k.errors[0].text;
        ASSERT_EQ(k.rows.size(), 1u);
        EXPECT_EQ(k.rows[0][0].i, v * 2);
        EXPECT_TRUE(k.rows[0][1].isNull());
    }
    // A variable the first batch declared is gone.
    Sink k3 = exec("select @x", {param("@v", SqlType::Int, intValue(1))});
    ASSERT_EQ(k3.errors.size(), 1u);
    EXPECT_EQ(k3.errors[0].number, 137);
}

// While a's transaction is open, b counts 0 rows and a counts 1, and a's descriptor is non-zero.
// Disconnecting a rolls the insert back, so b still counts 0.
TEST_F(EngineSession, OpenTransactionIsInvisibleToOthersAndRolledBackOnDisconnect) {
    auto a = connect();
    auto b = connect();
    run(*a, "create table t (id int)");
    Sink begin = run(*a, "begin tran insert into t values (1)");
    EXPECT_EQ(begin.begun, 1);
    EXPECT_NE(a->transactionDescriptor(), 0u);
    EXPECT_EQ(run(*b, "select count(*) from t").rows[0][0].i, 0);
    EXPECT_EQ(run(*a, "select count(*) from t").rows[0][0].i, 1);
    a->disconnect();
    a.reset();
    EXPECT_EQ(run(*b, "select count(*) from t").rows[0][0].i, 0);
    EXPECT_EQ(b->transactionDescriptor(), 0u);
}

// b's transaction starts with a read, then a's uncommitted insert stays invisible to it. The
// thread's insert of 3 must block on b's lock until b commits after a 300 ms sleep; the 250 ms
// bound leaves room for scheduling. Row 5 times out with 1222, so the final count of 4 covers rows
// 1 to 4.
TEST_F(EngineSession, TransactionsReadCommittedDataAndWritersWaitForTheLock) {
    auto a = connect();
    auto b = connect();
    run(*a, "create table t (id int)");
    EXPECT_EQ(run(*b, "begin tran select count(*) from t").rows[0][0].i, 0);
    EXPECT_TRUE(run(*a, "begin tran insert into t values (1)").errors.empty());
    EXPECT_EQ(run(*b, "select count(*) from t").rows[0][0].i, 0);
    run(*a, "commit");
    // Read committed: the open transaction sees what was committed since it began, and may
    // write after it.
    EXPECT_EQ(run(*b, "select count(*) from t").rows[0][0].i, 1);
    Sink w = run(*b, "insert into t values (2)");
    ASSERT_TRUE(w.errors.empty()) << w.errors[0].text;
    // Another writer waits for the transaction instead of failing.
    auto start = std::chrono::steady_clock::now();
    std::chrono::milliseconds waited{0};
    std::thread other([&] {
        Sink k = run(*a, "insert into t values (3)");
        EXPECT_TRUE(k.errors.empty());
        waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run(*b, "commit");
    other.join();
    EXPECT_GE(waited.count(), 250);
    EXPECT_EQ(run(*a, "select count(*) from t").rows[0][0].i, 3);
    // SET LOCK_TIMEOUT bounds the wait.
    run(*b, "begin tran insert into t values (4)");
    EXPECT_EQ(run(*a, "set lock_timeout 100 select @@lock_timeout").rows[0][0].i, 100);
    start = std::chrono::steady_clock::now();
    Sink timedOut = run(*a, "insert into t values (5)");
    ASSERT_EQ(timedOut.errors.size(), 1u);
    EXPECT_EQ(timedOut.errors[0].number, 1222);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    run(*b, "commit");
    EXPECT_EQ(run(*a, "select count(*) from t").rows[0][0].i, 4);
}

// Each session's #work is its own: a reads 1 and b reads 2. ##shared is visible to b while a is
// connected, and after a disconnects it is gone (208).
TEST_F(EngineSession, TemporaryTablesBelongToTheirSession) {
    auto a = connect();
    auto b = connect();
    Sink made = run(*a, "create table #work (id int primary key) insert into #work values (1)");
    ASSERT_TRUE(made.errors.empty()) << made.errors[0].text;
    // Another session has a #work of its own, and does not see the first one.
    EXPECT_EQ(run(*b, "select object_id('tempdb..#work')").rows[0][0].kind, Value::Kind::Null);
    EXPECT_TRUE(run(*b, "select id into #work from (select 2 as id) x").errors.empty());
    EXPECT_EQ(run(*a, "select id from #work").rows[0][0].i, 1);
    EXPECT_EQ(run(*b, "select id from #work").rows[0][0].i, 2);
    EXPECT_EQ(
        run(*a, "if object_id('tempdb..#work') is not null select 1 else select 0").rows[0][0].i,
        1);
    // A ##global table is seen by all, and goes with the session that made it.
    EXPECT_TRUE(
        run(*a, "create table ##shared (v int) insert into ##shared values (7)").errors.empty());
    EXPECT_EQ(run(*b, "select v from ##shared").rows[0][0].i, 7);
    a->disconnect();
    a.reset();
    EXPECT_EQ(
        run(*b, "select count(*) from tempdb.sys.tables where name like '#work%'").rows[0][0].i, 1);
    Sink gone = run(*b, "select v from ##shared");
    ASSERT_EQ(gone.errors.size(), 1u);
    EXPECT_EQ(gone.errors[0].number, 208);
}

// IDENTITY_INSERT set on a does not apply to b, which gets 544. b's dateformat dmy reads
// '01/02/2023' as February, while a still reads month 1.
TEST_F(EngineSession, SessionStateIsPerSession) {
    auto a = connect();
    auto b = connect();
    run(*a, "create table t (id int identity, v int)");
    EXPECT_TRUE(run(*a, "set identity_insert t on").errors.empty());
    Sink other = run(*b, "insert into t (id, v) values (5, 1)");
    ASSERT_EQ(other.errors.size(), 1u);
    EXPECT_EQ(other.errors[0].number, 544);
    EXPECT_TRUE(run(*a, "insert into t (id, v) values (5, 1)").errors.empty());
    run(*b, "set dateformat dmy");
    EXPECT_EQ(run(*a, "select month(convert(datetime, '01/02/2023'))").rows[0][0].i, 1);
    EXPECT_EQ(run(*b, "select month(convert(datetime, '01/02/2023'))").rows[0][0].i, 2);
}

// Each load announces the columns with an INSERT BULK batch, then streams rows through bulkBegin,
// bulkRow and bulkEnd, which report to their own sink. Without KEEP_IDENTITY the sent ids 100 and
// 200 are replaced by 1 and 2. The failing batch keeps neither of its rows, and KEEP_IDENTITY
// keeps 50, giving 3 rows in all.
TEST_F(EngineSession, BulkLoadChecksTypesAndIsAllOrNothingPerBatch) {
    auto s = connect();
    run(*s, "create table b (id int identity primary key, name varchar(3) not null, n int)");
    auto load = [&](std::vector<std::vector<Value>> rows, const std::string &opts) {
        Sink k;
        s->executeBatch("insert bulk b (id int, name varchar(3), n int)" + opts, k);
        EXPECT_TRUE(k.errors.empty());
        std::vector<Column> cols(3);
        cols[0].name = "id";
        cols[0].type = TypeInfo{SqlType::Int, 0, 0, 0};
        cols[1].name = "name";
        cols[1].type = TypeInfo{SqlType::VarChar, 3, 0, 0};
        cols[2].name = "n";
        cols[2].type = TypeInfo{SqlType::Int, 0, 0, 0};
        Sink r;
        s->bulkBegin(cols, r);
        for (auto &row : rows)
            s->bulkRow(row);
        s->bulkEnd(r);
        return r;
    };
    Sink ok = load(
        {{intValue(100), textValue("a"), intValue(1)}, {intValue(200), textValue("b"), Value{}}},
        "");
    ASSERT_TRUE(ok.errors.empty());
    EXPECT_EQ(ok.dones.back().rowCount, 2u);
    Sink bad = load({{intValue(0), textValue("c"), intValue(1)},
                     {intValue(0), textValue("toolong"), intValue(1)}},
                    "");
    ASSERT_EQ(bad.errors.size(), 1u);
    EXPECT_EQ(bad.errors[0].number, 2628);
    Sink keep = load({{intValue(50), textValue("k"), intValue(1)}}, " with (KEEP_IDENTITY)");
    ASSERT_TRUE(keep.errors.empty());
    Sink rows = run(*s, "select id, name from b order by id");
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows[0][0].i, 1); // identities generated without KEEP_IDENTITY
    EXPECT_EQ(rows.rows[1][0].i, 2);
    EXPECT_EQ(rows.rows[2][0].i, 50);
}

// An unnamed column CHECK gets a generated name of which only the "CK__ck1__qty__" prefix is
// fixed, so only that prefix and the ending are compared; a column-level check names its column.
// The named table-level ck_lo fails on UPDATE (9 is not below 5), and its message has no column
// part.
TEST_F(EngineSession, CheckConstraintErrorsNameConstraintTableAndColumn) {
    auto s = connect();
    run(*s, "create table ck1 (id int not null, qty int not null check (qty >= 0), "
            "lo int, constraint ck_lo check (lo < id))");
    Sink ins = run(*s, "insert into ck1 values (1, -1, 0)");
    ASSERT_EQ(ins.errors.size(), 1u);
    EXPECT_EQ(ins.errors[0].number, 547);
    EXPECT_EQ(ins.errors[0].severity, 16);
    EXPECT_EQ(ins.errors[0].state, 0);
    const std::string &text = ins.errors[0].text;
    const std::string head =
        "The INSERT statement conflicted with the CHECK constraint \"CK__ck1__qty__";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_NE(text.find("\". The conflict occurred in database \"velmora\", table \"dbo.ck1\", "
                        "column 'qty'."),
              std::string::npos)
        << text;
    run(*s, "insert into ck1 values (5, 1, 0)");
    Sink upd = run(*s, "update ck1 set lo = 9");
    ASSERT_EQ(upd.errors.size(), 1u);
    EXPECT_EQ(upd.errors[0].text,
              "The UPDATE statement conflicted with the CHECK constraint \"ck_lo\". The conflict "
              "occurred in database \"velmora\", table \"dbo.ck1\".");
}

// Without CHECK_CONSTRAINTS both rows are loaded, including qty -1. With it the whole batch is
// refused with 547, so the count stays at 2.
TEST_F(EngineSession, BulkLoadChecksConstraintsOnlyWhenAsked) {
    auto s = connect();
    run(*s, "create table bk (id int, qty int check (qty >= 0))");
    auto load = [&](const std::string &opts) {
        Sink k;
        s->executeBatch("insert bulk bk (id int, qty int)" + opts, k);
        EXPECT_TRUE(k.errors.empty());
        std::vector<Column> cols(2);
        cols[0].name = "id";
        cols[0].type = TypeInfo{SqlType::Int, 0, 0, 0};
        cols[1].name = "qty";
        cols[1].type = TypeInfo{SqlType::Int, 0, 0, 0};
        Sink r;
        s->bulkBegin(cols, r);
        s->bulkRow({intValue(1), intValue(1)});
        s->bulkRow({intValue(2), intValue(-1)});
        s->bulkEnd(r);
        return r;
    };
    EXPECT_TRUE(load("").errors.empty()); // without CHECK_CONSTRAINTS the checks are skipped
    Sink checked = load(" with (TABLOCK, CHECK_CONSTRAINTS)");
    ASSERT_EQ(checked.errors.size(), 1u);
    EXPECT_EQ(checked.errors[0].number, 547);
    Sink rows = run(*s, "select count(*) from bk");
    EXPECT_EQ(rows.rows[0][0].i, 2); // the checked batch left nothing
}

// The first engine is destroyed at the end of its scope before a second one opens the same file,
// and the file is removed before and after the test. The decimal(38,10) value reads back in full,
// the identity continues at 2, and the sequence, which returned 7 before, resumes at 8.
TEST(EngineDataFile, TablesRowsAndIdentityPersistInTheDataFile) {
    std::string path = ::testing::TempDir() + "standin-persist.db";
    std::remove(path.c_str());
    EngineConfig cfg{"sa", "pw", "velmora", path, ""};
    Message err;
    {
        auto engine = createEngine(cfg);
        auto s = engine->connect("sa", "pw", "velmora", err);
        Sink k;
        s->executeBatch("create table p (id int identity primary key, d decimal(38,10), "
                        "t datetime2(7) default sysdatetime(), check (d <> 7)) "
                        "insert into p (d) values (1234567890123456789012345678.0123456789)",
                        k);
        ASSERT_TRUE(k.errors.empty()) << k.errors[0].text;
        Sink v;
        s->executeBatch("create view pv (big) as select d from p where d > 100", v);
        s->executeBatch("create table pc (pid int references p (id))", v);
        s->executeBatch("create sequence ps start with 7 select next value for ps", v);
        ASSERT_TRUE(v.errors.empty()) << v.errors[0].text;
    }
    auto engine = createEngine(cfg);
    auto s = engine->connect("sa", "pw", "velmora", err);
    Sink k;
    s->executeBatch("insert into p (d) values (1) select id, convert(varchar(50), d) from p "
                    "order by id",
                    k);
    ASSERT_TRUE(k.errors.empty()) << k.errors[0].text;
    ASSERT_EQ(k.rows.size(), 2u);
    EXPECT_EQ(k.rows[0][1].s, "1234567890123456789012345678.0123456789");
    Sink ck;
    s->executeBatch("insert into p (d) values (7)", ck);
    ASSERT_EQ(ck.errors.size(), 1u);
    EXPECT_EQ(ck.errors[0].number, 547); // the CHECK constraint persists too
    EXPECT_EQ(k.rows[1][0].i, 2);
    Sink view;
    s->executeBatch("select count(big) from pv", view); // and so does the view
    ASSERT_TRUE(view.errors.empty()) << view.errors[0].text;
    EXPECT_EQ(view.rows.at(0)[0].i, 1);
    Sink fk;
    s->executeBatch("insert into pc values (99)", fk); // and so does the foreign key
    ASSERT_EQ(fk.errors.size(), 1u);
    EXPECT_EQ(fk.errors[0].number, 547);
    Sink seq;
    s->executeBatch("select next value for ps", seq); // a sequence resumes after its last value
    ASSERT_TRUE(seq.errors.empty()) << seq.errors[0].text;
    EXPECT_EQ(seq.rows.at(0)[0].i, 8);
    std::remove(path.c_str());
}

// The configured version string selects the older truncation error, 8152 with a message that names
// no table or value, and is returned as-is by @@version.
TEST(EngineVersion, OlderVersionsReportTruncationAs8152) {
    auto engine = createEngine(EngineConfig{
        "sa", "pw", "velmora", "", "Microsoft SQL Server 2017 (RTM) - 14.0.1000.169 (X64)"});
    Message err;
    auto s = engine->connect("sa", "pw", "velmora", err);
    Sink k;
    s->executeBatch("create table t (v varchar(2)) insert into t values ('abc')", k);
    ASSERT_EQ(k.errors.size(), 1u);
    EXPECT_EQ(k.errors[0].number, 8152);
    EXPECT_EQ(k.errors[0].text, "String or binary data would be truncated.");
    Sink v;
    s->executeBatch("select @@version", v);
    EXPECT_EQ(v.rows[0][0].s, "Microsoft SQL Server 2017 (RTM) - 14.0.1000.169 (X64)");
}

// Result columns follow the ODBC SQLColumns and SQLTables layout: for sp_columns, index 3 is the
// column name, 4 the data type, 5 the type name and 12 the default; for sp_tables, index 2 is the
// table name and 3 the table type. The pattern cat% matches cat1 and leaves out other. An unknown
// procedure gives 2812.
TEST_F(EngineSession, CatalogProceduresAnswerTheOdbcCatalogFunctions) {
    auto s = connect();
    run(*s, "create table cat1 (id int identity primary key, n nvarchar(10) default 'x')");
    run(*s, "create table other (a int)");
    std::vector<RpcParam> p = {param("@table_name", SqlType::NVarChar, textValue("cat%"), 128),
                               param("@table_owner", SqlType::NVarChar, textValue("dbo"), 128),
                               param("@ODBCVer", SqlType::Int, intValue(3))};
    Sink cols;
    s->executeRpc("sp_columns", p, cols);
    ASSERT_TRUE(cols.errors.empty());
    ASSERT_EQ(cols.rows.size(), 2u);
    EXPECT_EQ(cols.rows[0][3].s, "id");
    EXPECT_EQ(cols.rows[0][5].s, "int identity");
    EXPECT_EQ(cols.rows[1][4].i, -9); // SQL_WVARCHAR
    EXPECT_EQ(cols.rows[1][12].s, "('x')");
    std::vector<RpcParam> k = {param("@table_name", SqlType::NVarChar, textValue("cat1"), 128)};
    Sink keys;
    s->executeRpc("sp_pkeys", k, keys);
    ASSERT_EQ(keys.rows.size(), 1u);
    EXPECT_EQ(keys.rows[0][3].s, "id");
    // Views are listed after the tables, with their columns.
    run(*s, "create view cat_view as select n from cat1");
    std::vector<RpcParam> t = {param("@table_name", SqlType::NVarChar, textValue("cat%"), 128)};
    Sink tables;
    s->executeRpc("sp_tables", t, tables);
    ASSERT_EQ(tables.rows.size(), 2u);
    EXPECT_EQ(tables.rows[0][2].s + " " + tables.rows[0][3].s, "cat1 TABLE");
    EXPECT_EQ(tables.rows[1][2].s + " " + tables.rows[1][3].s, "cat_view VIEW");
    std::vector<RpcParam> v = {param("@table_name", SqlType::NVarChar, textValue("cat_view"), 128)};
    Sink viewCols;
    s->executeRpc("sp_columns", v, viewCols);
    ASSERT_EQ(viewCols.rows.size(), 1u);
    EXPECT_EQ(viewCols.rows[0][3].s, "n");
    Sink none;
    std::vector<RpcParam> q;
    s->executeRpc("sp_nosuchproc", q, none);
    ASSERT_EQ(none.errors.size(), 1u);
    EXPECT_EQ(none.errors[0].number, 2812);
}

TEST_F(EngineSession, ConcurrentSessionsInsertWithoutLosingRows) {
    auto setup = connect();
    run(*setup, "create table c (id int identity primary key, who int)");
    // An ASSERT failure inside the lambda returns only from the lambda, ending that thread's loop.
    auto work = [&](int who) {
        auto s = connect();
        for (int i = 0; i < 300; ++i) {
            Sink k =
                run(*s, i % 3 == 0 ? "begin tran insert into c (who) values (" +
                                         std::to_string(who) + ") commit"
                                   : "insert into c (who) values (" + std::to_string(who) + ")");
            ASSERT_TRUE(k.errors.empty()) << k.errors[0].text;
        }
    };
    // Two sessions insert 300 rows each, every third inside an explicit transaction. A count,
    // distinct count and max id of 600 each mean no row was lost and identities have no gaps or
    // duplicates.
    std::thread a(work, 1), b(work, 2);
    a.join();
    b.join();
    Sink k = run(*setup, "select count(*), count(distinct id), max(id) from c");
    EXPECT_EQ(k.rows[0][0].i, 600);
    EXPECT_EQ(k.rows[0][1].i, 600);
    EXPECT_EQ(k.rows[0][2].i, 600);
}

// With FMTONLY ON the select reports its columns, including datetime2 with scale 3, but sends no
// rows.
TEST_F(EngineSession, FmtOnlyGivesMetadataWithoutRows) {
    auto s = connect();
    run(*s, "create table f (id int, d datetime2(3))");
    run(*s, "insert into f values (1, getdate())");
    Sink k = run(*s, "SET FMTONLY ON select * from f SET FMTONLY OFF");
    ASSERT_EQ(k.cols.size(), 2u);
    EXPECT_EQ(k.cols[1].type.type, SqlType::DateTime2);
    EXPECT_EQ(k.cols[1].type.scale, 3);
    EXPECT_TRUE(k.rows.empty());
}

} // namespace
} // namespace standin
