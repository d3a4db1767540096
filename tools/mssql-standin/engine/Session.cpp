// Batches, statements, transactions, RPC and bulk load of a session; the engine that owns the
// shared SQLite file.
#include "Session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <unistd.h>
#include <utility>

namespace standin {

using sql::Expr;
using sql::ExprKind;
using sql::Stmt;
using sql::StmtKind;

namespace {

const char *kDefaultVersion =
    "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64) \n\tSep 24 2019 13:48:23 \n\tCopyright "
    "(C) 2019 Microsoft Corporation\n\tDeveloper Edition (64-bit) on Linux (Debian GNU/Linux "
    "12) <X64>";

// Thrown to stop the rest of a batch after an error that ends it.
struct BatchAborted {};
// An error inside TRY, on its way to the CATCH block.
struct CaughtError {
    Message message;
};

} // namespace

std::string nowText() {
    std::time_t t = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&t, &tmv);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S", &tmv);
    return b;
}

namespace {

std::string hex16(uint64_t v) {
    char b[20];
    std::snprintf(b, sizeof b, "%016llX", static_cast<unsigned long long>(v));
    return b;
}

bool isKeyType(const TypeInfo &t) {
    if (t.type == SqlType::Text || t.type == SqlType::NText || t.type == SqlType::Image ||
        t.type == SqlType::Xml)
        return false;
    if ((t.type == SqlType::VarChar || t.type == SqlType::NVarChar ||
         t.type == SqlType::VarBinary) &&
        t.length < 0)
        return false;
    return true;
}

// SQL Server keeps a default as text: numbers in double parentheses, the rest in one pair.
std::string storedDefault(const std::string &written) {
    std::string t = written;
    auto trim = [](std::string &s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
            s.erase(s.begin());
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
            s.pop_back();
    };
    trim(t);
    // Strip parentheses that enclose the whole text.
    for (;;) {
        if (t.size() < 2 || t.front() != '(' || t.back() != ')')
            break;
        int depth = 0;
        bool whole = true;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '(')
                ++depth;
            else if (t[i] == ')')
                --depth;
            if (depth == 0 && i + 1 < t.size()) {
                whole = false;
                break;
            }
        }
        if (!whole)
            break;
        t = t.substr(1, t.size() - 2);
        trim(t);
    }
    bool numeric = !t.empty();
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' ||
              ((c == '-' || c == '+') && i == 0)))
            numeric = false;
    }
    if (numeric)
        return "((" + t + "))";
    std::string l = lowerAscii(t);
    size_t paren = l.find('(');
    if (paren != std::string::npos && l.back() == ')' && l.find('\'') == std::string::npos) {
        std::string fn = l.substr(0, paren);
        bool ident = std::all_of(fn.begin(), fn.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        });
        if (ident)
            return "(" + fn + t.substr(paren) + ")";
    }
    if (iequals(t, "null"))
        return "(NULL)";
    if (iequals(t, "current_timestamp"))
        return "(getdate())";
    return "(" + t + ")";
}

std::string declText(const std::vector<std::pair<std::string, TypeInfo>> &decls) {
    std::string s;
    for (size_t i = 0; i < decls.size(); ++i)
        s += (i ? "," : "") + decls[i].first + " " + typeText(decls[i].second);
    return s;
}

// Key expressions of a unique index in SQLite. SQL Server lets a unique index hold one NULL
// only, SQLite any number: nullable columns are indexed with NULL mapped to a marker value.
std::string uniqueKey(const TableDef &t, const IndexDef &ix) {
    std::string cols;
    for (size_t k = 0; k < ix.columns.size(); ++k) {
        const ColumnDef &c = t.columns[static_cast<size_t>(ix.columns[k])];
        std::string col = "c" + std::to_string(c.columnId);
        if (c.nullable)
            col = "coalesce(" + col + ", x'7f4e554c4c7f')" +
                  (isStringType(c.type.type) ? " COLLATE CI" : "");
        cols += (k ? ", " : "") + col;
    }
    return cols;
}

// Throws 207 for a column name in e (outside subqueries) that the table does not have.
void requireColumns(const Expr &e, const TableDef &t) {
    if (e.kind == ExprKind::Column && t.columnIndex(e.names.back()) < 0 &&
        !(e.names.size() == 1 && iequals(e.names[0], "current_timestamp")))
        throw SqlError(207, "Invalid column name '" + e.names.back() + "'.", ErrorScope::Batch);
    for (const auto &a : e.args)
        if (a)
            requireColumns(*a, t);
}

Message withLine(Message m, const Stmt *s) {
    if (s)
        m.line = s->line;
    return m;
}

} // namespace

// ---------------------------------------------------------------- engine

EngineImpl::EngineImpl(EngineConfig cfg) : m_cfg(std::move(cfg)) {
    if (m_cfg.dataFile.empty()) {
        // Kept in shared memory where the system has it, so that commits cost no disk writes.
        char shm[] = "/dev/shm/mssql-standin-XXXXXX";
        char tmp[] = "/tmp/mssql-standin-XXXXXX";
        char *tmpl = access("/dev/shm", W_OK) == 0 ? shm : tmp;
        int fd = mkstemp(tmpl);
        if (fd < 0 && tmpl == shm) {
            tmpl = tmp;
            fd = mkstemp(tmpl);
        }
        if (fd >= 0)
            close(fd);
        m_path = tmpl;
        m_ownsFile = true;
    } else {
        m_path = m_cfg.dataFile;
    }
    sqlite3 *db = openConnection();
    execSqlite(db, "PRAGMA journal_mode=WAL");
    initCatalogStorage(db);
    Catalog cat = loadCatalog(db);
    const char *system[] = {"master", "tempdb", "model", "msdb"};
    int id = 1;
    for (const char *n : system) {
        if (!cat.database(n))
            saveDatabase(db, DatabaseDef{n, id, "2003-04-08T09:13:36"});
        ++id;
    }
    if (!m_cfg.defaultDatabase.empty() && !cat.database(m_cfg.defaultDatabase)) {
        int next = 5;
        for (const auto &d : cat.databases)
            next = std::max(next, d.databaseId + 1);
        saveDatabase(db, DatabaseDef{m_cfg.defaultDatabase, next, nowText()});
    }
    sqlite3_close(db);
}

EngineImpl::~EngineImpl() {
    if (m_ownsFile) {
        std::remove(m_path.c_str());
        std::remove((m_path + "-wal").c_str());
        std::remove((m_path + "-shm").c_str());
    }
}

sqlite3 *EngineImpl::openConnection() {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(m_path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        "unix-excl") != SQLITE_OK) {
        std::string m = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        throw SqlError(5120, "Unable to open the data file \"" + m_path + "\": " + m);
    }
    sqlite3_busy_timeout(db, kLockWaitMs);
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    registerCollation(db);
    return db;
}

std::string EngineImpl::version() const {
    return m_cfg.versionText.empty() ? kDefaultVersion : m_cfg.versionText;
}

int EngineImpl::majorVersion() const {
    // The first "a.b.c" of the version text, as the login acknowledgement reports it.
    std::string v = version();
    for (size_t i = 0; i < v.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(v[i])))
            continue;
        size_t j = i;
        while (j < v.size() && std::isdigit(static_cast<unsigned char>(v[j])))
            ++j;
        if (j < v.size() && v[j] == '.' && j + 1 < v.size() &&
            std::isdigit(static_cast<unsigned char>(v[j + 1])))
            return std::atoi(v.c_str() + i);
        i = j;
    }
    return 15;
}

std::unique_ptr<Session> EngineImpl::connect(const std::string &user, const std::string &password,
                                             const std::string &database, Message &err) {
    if (user != m_cfg.user || password != m_cfg.password) {
        err = Message{18456, 1, 14, "Login failed for user '" + user + "'.", "", 1};
        return nullptr;
    }
    std::string dbName = database.empty() ? m_cfg.defaultDatabase : database;
    if (dbName.empty())
        dbName = "master";
    sqlite3 *db = openConnection();
    Catalog cat = loadCatalog(db);
    sqlite3_close(db);
    const DatabaseDef *d = cat.database(dbName);
    if (!d) {
        err = Message{
            4060,
            1,
            11,
            "Cannot open database \"" + dbName + "\" requested by the login. The login failed.",
            "",
            1};
        return nullptr;
    }
    return std::make_unique<SessionImpl>(*this, d->name);
}

void EngineImpl::initIdentity(sqlite3 *db, const TableDef &t, int col) {
    if (m_identity.count(t.objectId))
        return;
    const ColumnDef &c = t.columns[static_cast<size_t>(col)];
    std::string q = std::string("SELECT ") + (c.increment > 0 ? "max" : "min") + "(c" +
                    std::to_string(c.columnId) + ") FROM " + t.sqliteName();
    SqliteStmt st(db, q);
    int64_t last = c.seed - c.increment;
    if (sqlite3_step(st.stmt) == SQLITE_ROW && sqlite3_column_type(st.stmt, 0) != SQLITE_NULL)
        last = sqlite3_column_int64(st.stmt, 0);
    m_identity[t.objectId] = last;
}

int64_t EngineImpl::nextIdentity(sqlite3 *db, const TableDef &t, int col) {
    std::lock_guard<std::mutex> lock(m_mutex);
    initIdentity(db, t, col);
    int64_t &last = m_identity[t.objectId];
    last += t.columns[static_cast<size_t>(col)].increment;
    return last;
}

void EngineImpl::seenIdentity(sqlite3 *db, const TableDef &t, int col, int64_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    initIdentity(db, t, col);
    int64_t &last = m_identity[t.objectId];
    if (t.columns[static_cast<size_t>(col)].increment > 0 ? value > last : value < last)
        last = value;
}

int64_t EngineImpl::currentIdentity(sqlite3 *db, const TableDef &t, int col) {
    std::lock_guard<std::mutex> lock(m_mutex);
    initIdentity(db, t, col);
    int64_t last = m_identity[t.objectId];
    const ColumnDef &c = t.columns[static_cast<size_t>(col)];
    return last == c.seed - c.increment ? c.seed : last;
}

void EngineImpl::resetIdentity(int64_t objectId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identity.erase(objectId);
}

std::string EngineImpl::nextRowVersion() {
    std::lock_guard<std::mutex> lock(m_mutex);
    uint64_t v = ++m_rowVersion;
    std::string b(8, '\0');
    for (int i = 7; i >= 0; --i) {
        b[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
    return b;
}

std::unique_ptr<Engine> createEngine(const EngineConfig &config) {
    return std::make_unique<EngineImpl>(config);
}

// ---------------------------------------------------------------- session basics

SessionImpl::SessionImpl(EngineImpl &engine, std::string db)
    : m_engine(engine), m_sql(engine.openConnection()), m_db(std::move(db)),
      m_spid(engine.spidFor()) {
    m_conv.namedTruncation = engine.majorVersion() >= 15;
}

SessionImpl::~SessionImpl() {
    disconnect();
    m_insertPlans.clear();
    m_insertColumns = InsertColumns{};
    m_stmtCache.clear();
    for (auto &t : m_txStmts)
        t = SqliteStmt();
    sqlite3_close(m_sql);
}

void SessionImpl::dropTemporaryTables() {
    refreshCatalog();
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%012X", static_cast<unsigned>(m_spid));
    std::vector<std::shared_ptr<TableDef>> mine;
    for (const auto &[id, t] : m_cat.tables) {
        if (!iequals(t->db, "tempdb") || t->name.empty() || t->name[0] != '#')
            continue;
        bool local = t->name.size() > 12 && t->name[1] != '#' &&
                     t->name.compare(t->name.size() - 12, 12, suffix) == 0;
        bool global =
            std::find(m_globalTemps.begin(), m_globalTemps.end(), t->name) != m_globalTemps.end();
        if (local || global)
            mine.push_back(t);
    }
    for (const auto &t : mine) {
        try {
            dropTable(*t);
        } catch (const std::exception &) {
            // Still referenced: it stays, as a table another session made refer to it.
        }
    }
    m_globalTemps.clear();
}

void SessionImpl::dropTableVariables() {
    if (m_tableVars.empty())
        return;
    std::vector<std::string> names;
    names.swap(m_tableVars);
    refreshCatalog();
    for (const auto &n : names)
        if (auto t = m_cat.table("tempdb", "dbo", n)) {
            try {
                dropTable(*t);
            } catch (const std::exception &) {
                // Left for the next DECLARE of the name, or the end of the session.
            }
        }
}

void SessionImpl::disconnect() {
    if (m_tranCount > 0) {
        if (m_writeTx)
            tx(Tx::Rollback);
        m_writeTx = false;
        m_doomed = false;
        m_tranCount = 0;
        refreshCatalog();
    }
    // Temporary tables end with their session.
    dropTemporaryTables();
    m_prepared.clear();
    m_identityInsert = 0;
}

void SessionImpl::setLockTimeout(int64_t ms) {
    m_lockTimeout = ms;
    // Waiting forever would hang a test whose own connections block each other.
    sqlite3_busy_timeout(m_sql,
                         static_cast<int>(ms < 0 ? kLockWaitMs : std::min<int64_t>(ms, INT32_MAX)));
}

void SessionImpl::refreshCatalog() {
    uint64_t v = m_engine.catalogVersion();
    if (v == m_catVersion)
        return;
    m_cat = loadCatalog(m_sql);
    m_catVersion = v;
    m_insertPlans.clear();
    m_insertColumns = InsertColumns{};
    m_foundTable = FoundTable{};
    m_insertNames.clear();
    m_stmtCache.clear();
}

int SessionImpl::tx(Tx which) {
    static const char *const kText[] = {"BEGIN IMMEDIATE", "COMMIT",       "ROLLBACK",
                                        "SAVEPOINT stmt",  "RELEASE stmt", "ROLLBACK TO stmt"};
    SqliteStmt &st = m_txStmts[static_cast<size_t>(which)];
    if (!st.stmt)
        st = SqliteStmt(m_sql, kText[static_cast<size_t>(which)]);
    int rc = sqlite3_step(st.stmt);
    sqlite3_reset(st.stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

sqlite3_stmt *SessionImpl::cached(const std::string &sql) {
    auto &slot = m_stmtCache[sql];
    if (!slot) {
        if (m_stmtCache.size() > 500) {
            m_stmtCache.clear();
            return cached(sql);
        }
        slot = std::make_unique<SqliteStmt>(m_sql, sql);
    }
    sqlite3_reset(slot->stmt);
    sqlite3_clear_bindings(slot->stmt);
    return slot->stmt;
}

void SessionImpl::catalogChanged() {
    m_engine.bumpCatalog();
    refreshCatalog();
}

// ---------------------------------------------------------------- transactions

// A transaction reads committed data statement by statement and holds no storage transaction
// until its first write; from then on it holds the storage's single write lock until it ends,
// so that its reads see its own writes and the latest commits of others, and other writers
// wait for it (up to the lock timeout) instead of failing.
void SessionImpl::ensureWriteTx() {
    if (m_writeTx)
        return;
    if (tx(Tx::Begin) != SQLITE_OK)
        throw SqlError(1222, "Lock request time out period exceeded.", ErrorScope::Statement);
    m_writeTx = true;
    refreshCatalog();
}

void SessionImpl::beginTran(ResultSink &sink) {
    if (m_tranCount == 0) {
        m_tranDescriptor = m_engine.nextTranDescriptor();
        m_tranCount = 1;
        sink.transactionBegun(m_tranDescriptor);
        return;
    }
    ++m_tranCount;
}

void SessionImpl::commitTran(ResultSink &sink) {
    if (m_tranCount == 0)
        throw SqlError(3902,
                       "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    if (m_doomed) {
        ++m_tranCount;
        throw SqlError(3930, "The current transaction cannot be committed and cannot support "
                             "operations that write to the log file. Roll back the transaction.");
    }
    if (--m_tranCount == 0) {
        int rc = m_writeTx ? tx(Tx::Commit) : SQLITE_OK;
        bool wrote = m_writeTx;
        m_writeTx = false;
        if (rc != SQLITE_OK && wrote) {
            tx(Tx::Rollback);
            m_savepoints.clear();
            sink.transactionEnded(false);
            catalogChanged();
            throw SqlError(1205,
                           "Transaction was deadlocked on lock resources with another "
                           "process and has been chosen as the deadlock victim. Rerun "
                           "the transaction.",
                           ErrorScope::BatchRollback, 13, 51);
        }
        m_savepoints.clear();
        sink.transactionEnded(true);
    }
}

void SessionImpl::rollbackTran(ResultSink &sink) {
    if (m_tranCount == 0)
        throw SqlError(3903,
                       "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    if (m_writeTx)
        tx(Tx::Rollback);
    m_writeTx = false;
    m_doomed = false;
    m_tranCount = 0;
    m_savepoints.clear();
    // DDL may have been undone; other sessions never saw it, only this one reloads.
    m_catVersion = ~0ULL;
    refreshCatalog();
    sink.transactionEnded(false);
}

void SessionImpl::beginTransaction(ResultSink &sink) {
    try {
        beginTran(sink);
    } catch (const SqlError &e) {
        sink.message(e.message, true);
        sink.done(Done{false, true, false, 0, 0});
    }
}

void SessionImpl::commitTransaction(bool beginNew, ResultSink &sink) {
    try {
        commitTran(sink);
        while (m_tranCount > 0)
            commitTran(sink);
        if (beginNew)
            beginTran(sink);
    } catch (const SqlError &e) {
        sink.message(e.message, true);
        sink.done(Done{false, true, false, 0, 0});
    }
}

void SessionImpl::rollbackTransaction(bool beginNew, ResultSink &sink) {
    try {
        rollbackTran(sink);
        if (beginNew)
            beginTran(sink);
    } catch (const SqlError &e) {
        sink.message(e.message, true);
        sink.done(Done{false, true, false, 0, 0});
    }
}

// ---------------------------------------------------------------- batches

void SessionImpl::executeBatch(const std::string &sqlText, ResultSink &sink) {
    m_sink = &sink;
    m_vars.clear();
    std::shared_ptr<std::vector<sql::StmtP>> stmts;
    auto cached = m_parseCache.find(sqlText);
    if (cached != m_parseCache.end()) {
        stmts = cached->second;
    } else {
        try {
            stmts = std::make_shared<std::vector<sql::StmtP>>(sql::parseBatch(sqlText));
        } catch (const SqlError &e) {
            m_lastError = e.message.number;
            sink.message(e.message, true);
            sink.done(Done{false, true, false, 0, 0});
            return;
        }
        if (m_parseCache.size() > 2000)
            m_parseCache.clear();
        m_parseCache[sqlText] = stmts;
    }
    try {
        runStatements(*stmts, sink);
    } catch (const BatchAborted &) {
    } catch (const ReturnRequested &) {
    }
    dropTableVariables();
    if (m_doomed && m_tranCount > 0) {
        Message m;
        m.number = 3998;
        m.severity = 16;
        m.state = 1;
        m.text = "Uncommittable transaction is detected at the end of the batch. The "
                 "transaction is rolled back.";
        sink.message(m, true);
        rollbackTran(sink);
    }
}

void SessionImpl::runStatements(const std::vector<sql::StmtP> &stmts, ResultSink &sink) {
    for (const auto &s : stmts)
        runStatement(*s, sink);
}

bool SessionImpl::writes(const Stmt &s) const {
    if (s.kind == StmtKind::Select && s.select && !s.select->into.empty())
        return true;
    switch (s.kind) {
    case StmtKind::Insert:
    case StmtKind::Update:
    case StmtKind::Delete:
    case StmtKind::Merge:
    case StmtKind::CreateSequence:
    case StmtKind::AlterSequence:
    case StmtKind::DropSequence:
    case StmtKind::CreateTable:
    case StmtKind::CreateIndex:
    case StmtKind::AlterTable:
    case StmtKind::CreateView:
    case StmtKind::DropView:
    case StmtKind::CreateProc:
    case StmtKind::DropProc:
    case StmtKind::DropTable:
    case StmtKind::DropIndex:
    case StmtKind::CreateSchema:
    case StmtKind::CreateDatabase:
    case StmtKind::DropDatabase:
    case StmtKind::Truncate:
        return true;
    default:
        return false;
    }
}

void SessionImpl::runStatement(const Stmt &s, ResultSink &sink) {
    bool atomic = writes(s);
    if (atomic && m_doomed && m_tranCount > 0) {
        bool abort = false;
        handleError(SqlError(3930, "The current transaction cannot be committed and cannot "
                                   "support operations that write to the log file. Roll back "
                                   "the transaction."),
                    &s, sink, abort);
        return;
    }
    bool sp = false;
    bool ownTx = false;
    try {
        refreshCatalog();
        if (m_implicitTx && m_tranCount == 0 &&
            (atomic || (s.kind == StmtKind::Select && s.select && !s.select->from.empty())))
            beginTran(sink);
        if (atomic) {
            if (m_tranCount == 0) {
                if (tx(Tx::Begin) != SQLITE_OK)
                    throw SqlError(1222, "Lock request time out period exceeded.",
                                   ErrorScope::Statement);
                ownTx = true;
                refreshCatalog();
            } else {
                ensureWriteTx();
                if (!singleWrite(s)) {
                    if (tx(Tx::Savepoint) != SQLITE_OK)
                        throw SqlError(50000,
                                       std::string("Storage error: ") + sqlite3_errmsg(m_sql));
                    sp = true;
                }
            }
        }
        execute(s, sink);
        if (ownTx) {
            if (tx(Tx::Commit) != SQLITE_OK) {
                tx(Tx::Rollback);
                throw SqlError(1205,
                               "Transaction was deadlocked on lock resources with another "
                               "process and has been chosen as the deadlock victim. Rerun "
                               "the transaction.",
                               ErrorScope::Statement, 13, 51);
            }
        } else if (sp) {
            tx(Tx::Release);
        }
    } catch (const std::exception &ex) {
        // Anything else (a storage failure, a bad number) ends the statement like an error.
        const SqlError *known = dynamic_cast<const SqlError *>(&ex);
        SqlError e = known ? *known : SqlError(50000, ex.what(), ErrorScope::Batch);
        bool catalogTouched = false;
        if (ownTx) {
            tx(Tx::Rollback);
            catalogTouched = true;
        } else if (sp && m_tranCount > 0) {
            tx(Tx::RollbackTo);
            tx(Tx::Release);
            catalogTouched = true;
        }
        if (catalogTouched && (s.kind != StmtKind::Insert && s.kind != StmtKind::Update &&
                               s.kind != StmtKind::Delete)) {
            m_catVersion = ~0ULL;
            refreshCatalog();
        }
        if (m_tryDepth > 0 && e.message.severity >= 11) {
            m_lastError = e.message.number;
            m_rowCount = 0;
            if (m_tranCount > 0 && (m_xactAbort || e.scope == ErrorScope::BatchRollback))
                m_doomed = true;
            throw CaughtError{withLine(e.message, &s)};
        }
        bool abort = false;
        handleError(e, &s, sink, abort);
        if (abort)
            throw BatchAborted{};
    }
}

// A statement whose only write is one storage insert, with nothing after it that can fail,
// needs no savepoint: the storage undoes a failed insert by itself. That is an INSERT of one
// VALUES row without OUTPUT into a table without foreign keys (checked once the row is in).
bool SessionImpl::singleWrite(const Stmt &s) {
    if (s.kind != StmtKind::Insert || s.select || s.output || s.rows.size() != 1)
        return false;
    auto t = findTable(s.table, false);
    return t && t->foreignKeys.empty();
}

void SessionImpl::handleError(const SqlError &e, const Stmt *s, ResultSink &sink, bool &abort) {
    m_lastError = e.message.number;
    m_rowCount = 0;
    sink.message(withLine(e.message, s), true);
    for (const auto &m : e.more)
        sink.message(withLine(m, s), true);
    switch (e.message.number) {
    case 2627:
    case 2601:
    case 515:
    case 2628:
    case 8152:
    case 8115:
    case 220:
    case 8134:
    case 547: {
        Message info;
        info.number = 3621;
        info.severity = 0;
        info.state = 0;
        info.text = "The statement has been terminated.";
        sink.message(withLine(info, s), false);
        break;
    }
    default:
        break;
    }
    sink.done(Done{false, true, false, 0, 0});
    bool rollback = m_xactAbort || e.scope == ErrorScope::BatchRollback;
    abort = rollback || e.scope == ErrorScope::Batch;
    if (rollback && m_tranCount > 0)
        rollbackTran(sink);
}

void SessionImpl::execute(const Stmt &s, ResultSink &sink) {
    Done d;
    switch (s.kind) {
    case StmtKind::SetOption:
    case StmtKind::SetIdentityInsert:
    case StmtKind::Use:
    case StmtKind::Print:
    case StmtKind::BeginTran:
    case StmtKind::Commit:
    case StmtKind::Save:
        m_rowCount = 0;
        break;
    default:
        break;
    }
    switch (s.kind) {
    case StmtKind::Select:
        doSelect(s, sink);
        return;
    case StmtKind::Insert:
        doInsert(s, sink);
        return;
    case StmtKind::Update:
        doUpdate(s, sink);
        return;
    case StmtKind::Delete:
        doDelete(s, sink);
        return;
    case StmtKind::CreateTable:
        doCreateTable(s);
        break;
    case StmtKind::CreateIndex:
        doCreateIndex(s);
        break;
    case StmtKind::AlterTable:
        doAlterTable(s);
        break;
    case StmtKind::CreateView:
        doCreateView(s);
        break;
    case StmtKind::CreateProc:
        doCreateProc(s);
        break;
    case StmtKind::TryCatch:
        doTryCatch(s, sink);
        return;
    case StmtKind::Merge:
        doMerge(s, sink);
        return;
    case StmtKind::CreateSequence:
        doCreateSequence(s);
        break;
    case StmtKind::AlterSequence:
        doAlterSequence(s);
        break;
    case StmtKind::DropSequence:
        doDropSequence(s);
        break;
    case StmtKind::RaiseError:
        doRaiseError(s, sink);
        return;
    case StmtKind::Throw:
        doThrow(s);
    case StmtKind::DropProc:
        doDropProc(s);
        break;
    case StmtKind::DropView:
        doDropView(s);
        break;
    case StmtKind::DropTable:
        doDropTable(s);
        break;
    case StmtKind::DropIndex: {
        auto t = findTable(s.table, false);
        int found = -1;
        if (t)
            for (size_t i = 0; i < t->indexes.size(); ++i)
                if (iequals(t->indexes[i].name, s.name) && !t->indexes[i].constraint)
                    found = static_cast<int>(i);
        if (found < 0) {
            if (s.flag)
                break;
            throw SqlError(3701, "Cannot drop the index '" + nameOf(s.table) + "." + s.name +
                                     "', because it does not exist or you do not have "
                                     "permission.");
        }
        execSqlite(m_sql, "DROP INDEX IF EXISTS " + t->sqliteName() + "_i" +
                              std::to_string(t->indexes[static_cast<size_t>(found)].indexId));
        TableDef copy = *t;
        copy.indexes.erase(copy.indexes.begin() + found);
        saveTable(m_sql, copy);
        catalogChanged();
        break;
    }
    case StmtKind::CreateSchema: {
        if (m_cat.schema(m_db, s.name) || iequals(s.name, "dbo") || iequals(s.name, "sys") ||
            iequals(s.name, "guest") || iequals(s.name, "INFORMATION_SCHEMA"))
            throw SqlError(2714,
                           "There is already an object named '" + s.name + "' in the database.");
        int id = 5;
        for (const auto &sc : m_cat.schemas)
            if (iequals(sc.db, m_db))
                id = std::max(id, sc.schemaId + 1);
        saveSchema(m_sql, SchemaDef{m_db, s.name, id});
        catalogChanged();
        break;
    }
    case StmtKind::CreateDatabase: {
        if (m_cat.database(s.name))
            throw SqlError(1801, "Database '" + s.name +
                                     "' already exists. Choose a different database name.");
        int id = 5;
        for (const auto &db : m_cat.databases)
            id = std::max(id, db.databaseId + 1);
        saveDatabase(m_sql, DatabaseDef{s.name, id, nowText()});
        catalogChanged();
        break;
    }
    case StmtKind::DropDatabase: {
        const DatabaseDef *db = m_cat.database(s.name);
        if (!db) {
            if (s.flag)
                break;
            throw SqlError(3701, "Cannot drop the database '" + s.name +
                                     "', because it does not exist or you do not have "
                                     "permission.");
        }
        if (iequals(db->name, m_db) || db->databaseId <= 4)
            throw SqlError(3702, "Cannot drop database \"" + s.name +
                                     "\" because it is currently in use.");
        std::string name = db->name;
        for (const auto &[id, t] : m_cat.tables)
            if (iequals(t->db, name)) {
                execSqlite(m_sql, "DROP TABLE IF EXISTS " + t->sqliteName());
                deleteTable(m_sql, id);
            }
        deleteDatabase(m_sql, name);
        catalogChanged();
        break;
    }
    case StmtKind::Truncate:
        doTruncate(s);
        break;
    case StmtKind::Use: {
        const DatabaseDef *db = m_cat.database(s.name);
        if (!db)
            throw SqlError(911,
                           "Database '" + s.name +
                               "' does not exist. Make sure that the name is entered "
                               "correctly.",
                           ErrorScope::Batch);
        if (db->name != m_db) {
            std::string old = m_db;
            m_db = db->name;
            sink.databaseChanged(old, m_db);
        }
        return;
    }
    case StmtKind::If: {
        EvalCtx c;
        bool cond = truth(*s.cond, c);
        if (cond)
            runStatement(*s.body[0], sink);
        else if (s.elseBody)
            runStatement(*s.elseBody, sink);
        return;
    }
    case StmtKind::While: {
        EvalCtx c;
        int guard = 0;
        while (truth(*s.cond, c)) {
            runStatement(*s.body[0], sink);
            if (++guard > 1000000)
                break;
        }
        return;
    }
    case StmtKind::Block:
        runStatements(s.body, sink);
        return;
    case StmtKind::BeginTran:
        beginTran(sink);
        return;
    case StmtKind::Commit:
        commitTran(sink);
        return;
    case StmtKind::Rollback: {
        if (!s.name.empty() && m_tranCount > 0) {
            auto it = std::find_if(m_savepoints.rbegin(), m_savepoints.rend(),
                                   [&](const std::string &n) { return iequals(n, s.name); });
            if (it != m_savepoints.rend()) {
                execSqlite(m_sql, "ROLLBACK TO \"sp_" + lowerAscii(s.name) + "\"");
                m_savepoints.erase(std::next(it).base() + 1, m_savepoints.end());
                m_catVersion = ~0ULL;
                refreshCatalog();
                return;
            }
            // A name that is not a savepoint names the outer transaction.
        }
        rollbackTran(sink);
        return;
    }
    case StmtKind::Save: {
        if (m_tranCount == 0)
            throw SqlError(628, "Cannot issue SAVE TRANSACTION when there is no active "
                                "transaction.");
        ensureWriteTx();
        execSqlite(m_sql, "SAVEPOINT \"sp_" + lowerAscii(s.name) + "\"");
        m_savepoints.push_back(s.name);
        return;
    }
    case StmtKind::SetOption:
        doSetOption(s);
        return;
    case StmtKind::SetIdentityInsert:
        doSetIdentityInsert(s);
        return;
    case StmtKind::SetVar: {
        auto it = m_vars.find(lowerAscii(s.sets[0].first));
        if (it == m_vars.end())
            throw SqlError(137, "Must declare the scalar variable \"" + s.sets[0].first + "\".",
                           ErrorScope::Batch, 15);
        EvalCtx c;
        Typed v = eval(*s.sets[0].second, c);
        it->second.value = convertValue(v, it->second.type, m_conv);
        m_rowCount = 1;
        return;
    }
    case StmtKind::Declare: {
        for (size_t i = 0; i < s.declares.size(); ++i) {
            std::string key = lowerAscii(s.declares[i].first);
            if (m_vars.count(key))
                throw variableDeclaredTwice(s.declares[i].first);
            Variable v;
            v.type = s.declares[i].second;
            m_vars[key] = v;
            if (s.declareInits[i]) {
                EvalCtx c;
                Typed x = eval(*s.declareInits[i], c);
                m_vars[key].value = convertValue(x, v.type, m_conv);
            }
        }
        return;
    }
    case StmtKind::Print: {
        EvalCtx c;
        Typed v = eval(*s.cond, c);
        Message m;
        m.number = 0;
        m.severity = 0;
        m.state = 1;
        m.text = v.v.isNull() ? "" : valueToText(v);
        sink.message(withLine(m, &s), false);
        return;
    }
    case StmtKind::Exec:
        doExec(s, sink);
        return;
    case StmtKind::InsertBulk:
        doInsertBulk(s);
        return;
    case StmtKind::Return: {
        ReturnRequested r;
        if (s.cond) {
            EvalCtx c;
            Typed v = eval(*s.cond, c);
            r.value = v;
            if (!v.v.isNull() && m_functionDepth == 0)
                r.status = static_cast<int32_t>(convertValue(v, ti(SqlType::Int), m_conv).i);
        }
        throw r;
    }
    case StmtKind::Noop:
        return;
    }
    // DDL: a DONE without a count.
    d.curCmd = s.kind == StmtKind::CreateTable ? 0xC6 : 0;
    sink.done(d);
}

void SessionImpl::doSetOption(const Stmt &s) {
    std::string v = s.values.empty() ? "" : s.values[0];
    bool on = v == "on";
    bool off = v == "off";
    for (const std::string &name : s.columns) {
        if (name == "nocount")
            m_noCount = on;
        else if (name == "xact_abort")
            m_xactAbort = on;
        else if (name == "implicit_transactions")
            m_implicitTx = on;
        else if (name == "fmtonly")
            m_fmtOnly = on;
        else if (name == "lock_timeout") {
            char *end = nullptr;
            long long ms = std::strtoll(v.c_str(), &end, 10);
            if (v.empty() || *end)
                throw SqlError(102, "Incorrect syntax near '" + v + "'.", ErrorScope::Batch, 15);
            setLockTimeout(ms < 0 ? -1 : ms);
        } else if (name == "dateformat") {
            static const std::pair<const char *, DateOrder> orders[] = {
                {"mdy", DateOrder::mdy}, {"dmy", DateOrder::dmy}, {"ymd", DateOrder::ymd},
                {"ydm", DateOrder::ydm}, {"myd", DateOrder::myd}, {"dym", DateOrder::dym}};
            bool ok = false;
            for (const auto &[n, o] : orders)
                if (v == n) {
                    m_conv.dateOrder = o;
                    ok = true;
                }
            if (!ok)
                throw SqlError(2741, "SET DATEFORMAT date order '" + v + "' is invalid.");
        } else if (name == "datefirst") {
            int n = std::atoi(v.c_str());
            if (n < 1 || n > 7)
                throw SqlError(2742, "SET DATEFIRST " + v + " is out of range.");
            m_dateFirst = n;
        } else if (name == "rowcount") {
            m_rowCountLimit = std::atoll(v.c_str());
        } else if (name == "language") {
            std::string l = lowerAscii(v);
            if (l == "us_english" || l == "english") {
                m_language = "us_english";
                m_conv.dateOrder = DateOrder::mdy;
                m_dateFirst = 7;
            } else if (l == "british") {
                m_language = "British";
                m_conv.dateOrder = DateOrder::dmy;
                m_dateFirst = 1;
            } else if (l == "deutsch" || l == "german" || l == "français" || l == "french") {
                m_language = l;
                m_conv.dateOrder = DateOrder::dmy;
                m_dateFirst = 1;
            } else {
                throw SqlError(2732,
                               "Error number 2732: '" + v + "' is not an official language name.");
            }
        } else if (name == "ansi_nulls" || name == "ansi_warnings" || name == "ansi_padding" ||
                   name == "ansi_null_dflt_on" || name == "ansi_null_dflt_off" ||
                   name == "quoted_identifier" || name == "arithabort" || name == "arithignore" ||
                   name == "concat_null_yields_null" || name == "numeric_roundabort" ||
                   name == "cursor_close_on_commit" || name == "textsize" ||
                   name == "deadlock_priority" || name == "ansi_defaults" || name == "statistics" ||
                   name == "showplan_all" || name == "showplan_text" || name == "showplan_xml" ||
                   name == "noexec" || name == "parseonly" || name == "query_governor_cost_limit" ||
                   name == "transaction isolation level" || name == "no_browsetable" ||
                   name == "forceplan" || name == "remote_proc_transactions" ||
                   name == "context_info") {
            (void)off;
        } else {
            throw SqlError(195, "'" + name + "' is not a recognized SET option.", ErrorScope::Batch,
                           15);
        }
    }
}

void SessionImpl::doSetIdentityInsert(const Stmt &s) {
    auto t = findTable(s.table, false);
    if (!t)
        throw SqlError(1088, "Cannot find the object \"" + nameOf(s.table) +
                                 "\" because it does not exist or you do not have "
                                 "permissions.");
    if (t->identityColumn() < 0)
        throw SqlError(8106, "Table '" + nameOf(s.table) +
                                 "' does not have the identity property. Cannot perform SET "
                                 "operation.");
    if (s.flag) {
        if (m_identityInsert && m_identityInsert != t->objectId) {
            auto it = m_cat.tables.find(m_identityInsert);
            if (it != m_cat.tables.end())
                throw SqlError(8107, "IDENTITY_INSERT is already ON for table '" +
                                         fullName(*it->second) +
                                         "'. Cannot perform SET operation for table '" +
                                         nameOf(s.table) + "'.");
        }
        m_identityInsert = t->objectId;
    } else if (m_identityInsert == t->objectId) {
        m_identityInsert = 0;
    }
}

// ---------------------------------------------------------------- SELECT

void SessionImpl::doSelectInto(const sql::Select &sel, ResultSink &sink) {
    ResultSet rs = runSelect(sel, nullptr);
    Stmt create;
    create.kind = StmtKind::CreateTable;
    create.table = sel.into;
    // An identity column selected as it is from one table stays an identity column (not
    // through a join, a UNION, an expression, or when selected twice).
    int identityColumn = -1;
    const ColumnDef *sourceIdentity = nullptr;
    std::shared_ptr<TableDef> source;
    if (sel.from.size() == 1 && !sel.unionNext && !sel.from[0].derived && !sel.from[0].cteSelf) {
        source = findTable(sel.from[0].name, false);
        int ci = source ? source->identityColumn() : -1;
        if (ci >= 0)
            sourceIdentity = &source->columns[static_cast<size_t>(ci)];
        int seen = 0;
        for (size_t i = 0; i < rs.columns.size(); ++i)
            if (rs.columns[i].identity) {
                identityColumn = static_cast<int>(i);
                ++seen;
            }
        if (seen != 1 || !sourceIdentity)
            identityColumn = -1;
    }
    for (size_t i = 0; i < rs.columns.size(); ++i) {
        const Column &c = rs.columns[i];
        if (c.name.empty())
            throw SqlError(1038,
                           "An object or column name is missing or empty. For SELECT INTO "
                           "statements, verify each column has a name. For other statements, "
                           "look for empty alias names. Aliases defined as \"\" or [] are "
                           "not allowed. Change the alias to a valid name.",
                           ErrorScope::Batch, 15);
        sql::ColumnSpec spec;
        spec.name = c.name;
        spec.type = c.type;
        spec.nullable = c.nullable;
        if (static_cast<int>(i) == identityColumn) {
            spec.identity = true;
            spec.seed = sourceIdentity->seed;
            spec.increment = sourceIdentity->increment;
        }
        create.columnSpecs.push_back(std::move(spec));
    }
    doCreateTable(create);
    auto t = findTable(sel.into, true);
    std::vector<int> target;
    for (size_t i = 0; i < rs.columns.size(); ++i)
        target.push_back(static_cast<int>(i));
    std::vector<std::vector<Typed>> rows;
    rows.reserve(rs.rows.size());
    for (const auto &row : rs.rows) {
        std::vector<Typed> typed;
        for (size_t i = 0; i < row.size(); ++i)
            typed.push_back(Typed{row[i], rs.columns[i].type});
        rows.push_back(std::move(typed));
    }
    insertRows(*t, target, rows, identityColumn >= 0, "INSERT", false);
    m_rowCount = static_cast<int64_t>(rows.size());
    sink.done(Done{!m_noCount, false, false, 0xC1, rows.size()});
}

void SessionImpl::doSelect(const Stmt &s, ResultSink &sink) {
    const sql::Select &sel = *s.select;
    if (!sel.into.empty()) {
        doSelectInto(sel, sink);
        return;
    }
    bool assigns = false;
    for (const auto &it : sel.items)
        if (!it.assignVar.empty())
            assigns = true;
    if (m_fmtOnly && !assigns) {
        // Metadata only: the query runs over no rows (tables read none under FMTONLY).
        ResultSet rs = runSelect(sel, nullptr);
        sink.columns(rs.columns);
        sink.done(Done{false, false, false, 0xC1, 0});
        return;
    }
    ResultSet rs = runSelect(sel, nullptr);
    if (m_rowCountLimit > 0 && rs.rows.size() > static_cast<size_t>(m_rowCountLimit))
        rs.rows.resize(static_cast<size_t>(m_rowCountLimit));
    if (assigns) {
        for (const auto &row : rs.rows)
            for (size_t i = 0; i < sel.items.size() && i < row.size(); ++i) {
                const auto &name = sel.items[i].assignVar;
                if (name.empty())
                    continue;
                auto it = m_vars.find(lowerAscii(name));
                if (it == m_vars.end())
                    throw SqlError(137, "Must declare the scalar variable \"" + name + "\".",
                                   ErrorScope::Batch, 15);
                it->second.value =
                    convertValue(Typed{row[i], rs.columns[i].type}, it->second.type, m_conv);
            }
        m_rowCount = static_cast<int64_t>(rs.rows.size());
        return;
    }
    sink.columns(rs.columns);
    uint64_t n = 0;
    for (const auto &row : rs.rows) {
        if (!sink.row(row))
            break;
        ++n;
    }
    m_rowCount = static_cast<int64_t>(n);
    sink.done(Done{!m_noCount, false, false, 0xC1, n});
}

// ---------------------------------------------------------------- INSERT

std::vector<int> SessionImpl::insertTarget(const TableDef &table,
                                           const std::vector<std::string> &columns,
                                           bool defaultValues, bool &explicitIdentity) {
    std::vector<int> target;
    int idCol = table.identityColumn();
    explicitIdentity = false;
    if (columns.empty()) {
        for (size_t i = 0; i < table.columns.size(); ++i)
            if (!table.columns[i].identity)
                target.push_back(static_cast<int>(i));
        if (idCol >= 0 && m_identityInsert == table.objectId && !defaultValues)
            throw SqlError(8101, "An explicit value for the identity column in table '" +
                                     fullName(table) +
                                     "' can only be specified when a column list is used and "
                                     "IDENTITY_INSERT is ON.");
    } else {
        // Positions depend only on the table's definition and the names: the same list for
        // the same table in the same catalog version resolves as last time.
        InsertColumns &known = m_insertColumns;
        if (known.objectId != table.objectId || known.catalogVersion != m_catVersion ||
            known.names != columns) {
            known.objectId = table.objectId;
            known.catalogVersion = m_catVersion;
            known.names = columns;
            known.positions.clear();
            known.checked = false;
            for (const auto &c : columns)
                known.positions.push_back(table.columnIndex(c));
        }
        if (known.checked) {
            target = known.positions;
            explicitIdentity = known.explicitIdentity;
        }
        target.reserve(columns.size());
        for (size_t k = 0; !known.checked && k < columns.size(); ++k) {
            const std::string &c = columns[k];
            int ci = known.positions[k];
            if (ci < 0)
                throw SqlError(207, "Invalid column name '" + c + "'.", ErrorScope::Batch);
            if (std::find(target.begin(), target.end(), ci) != target.end())
                throw SqlError(264,
                               "The column name '" + c +
                                   "' is specified more than once in the SET clause or "
                                   "column list of an INSERT. A column cannot be assigned "
                                   "more than one value in the same clause. Modify the "
                                   "clause to make sure that a column is updated only "
                                   "once. If this statement updates or inserts columns "
                                   "into a view, column aliasing can conceal the "
                                   "duplication in your code.",
                               ErrorScope::Batch, 15);
            if (ci == idCol)
                explicitIdentity = true;
            target.push_back(ci);
        }
        // The list names each column once and all of them exist: the next statement with the
        // same list skips these checks.
        known.checked = true;
        known.explicitIdentity = explicitIdentity;
    }
    if (explicitIdentity && m_identityInsert != table.objectId)
        throw SqlError(544, "Cannot insert explicit value for identity column in table '" +
                                table.name + "' when IDENTITY_INSERT is set to OFF.");
    if (!explicitIdentity && idCol >= 0 && m_identityInsert == table.objectId)
        throw SqlError(545, "Explicit value must be specified for identity column in table '" +
                                table.name +
                                "' either when IDENTITY_INSERT is set to ON or when a "
                                "replication user is inserting into a NOT FOR REPLICATION "
                                "identity column.");

    return target;
}

void SessionImpl::requireValueCount(size_t values, size_t columns) {
    if (values == columns)
        return;
    throw SqlError(values > columns ? 110 : 109,
                   values > columns
                       ? "There are fewer columns in the INSERT statement than values specified "
                         "in the VALUES clause. The number of values in the VALUES clause must "
                         "match the number of columns specified in the INSERT statement."
                       : "There are more columns in the INSERT statement than values specified "
                         "in the VALUES clause. The number of values in the VALUES clause must "
                         "match the number of columns specified in the INSERT statement.",
                   ErrorScope::Batch, 15);
}

void SessionImpl::doInsert(const Stmt &s, ResultSink &sink) {
    auto t = findTable(s.table, true);
    TableDef &table = *t;
    bool explicitIdentity = false;
    std::vector<int> target = insertTarget(table, s.columns, s.defaultValues, explicitIdentity);

    std::vector<std::vector<Typed>> rows;
    if (s.select) {
        ResultSet rs = runSelect(*s.select, nullptr);
        if (!rs.columns.empty() && rs.columns.size() != target.size())
            throw SqlError(rs.columns.size() > target.size() ? 121 : 120,
                           rs.columns.size() > target.size()
                               ? "The select list for the INSERT statement contains more items "
                                 "than the insert list. The number of SELECT values must match "
                                 "the number of INSERT columns."
                               : "The select list for the INSERT statement contains fewer items "
                                 "than the insert list. The number of SELECT values must match "
                                 "the number of INSERT columns.",
                           ErrorScope::Batch, 15);
        if (m_fmtOnly)
            return;
        for (auto &r : rs.rows) {
            std::vector<Typed> row;
            for (size_t i = 0; i < r.size(); ++i)
                row.push_back(Typed{std::move(r[i]), rs.columns[i].type});
            rows.push_back(std::move(row));
        }
    } else if (s.defaultValues) {
        rows.emplace_back();
    } else {
        if (s.rows.size() > 1000)
            throw SqlError(10738,
                           "The number of row value expressions in the INSERT statement "
                           "exceeds the maximum allowed number of 1000 row values.",
                           ErrorScope::Batch, 15);
        for (const auto &r : s.rows)
            requireValueCount(r.size(), target.size());
        if (m_fmtOnly)
            return;
        EvalCtx c;
        rows.reserve(s.rows.size());
        for (const auto &r : s.rows) {
            std::vector<Typed> row;
            row.reserve(r.size());
            for (size_t i = 0; i < r.size(); ++i) {
                if (r[i]->kind == ExprKind::Default) {
                    Typed d;
                    d.t.type = SqlType::Null;
                    d.v.kind = Value::Kind::Null;
                    d.t.length = -7; // marker: use the column default
                    row.push_back(std::move(d));
                    continue;
                }
                row.push_back(eval(*r[i], c));
            }
            rows.push_back(std::move(row));
        }
    }
    std::vector<std::vector<Value>> stored;
    insertRows(table, target, rows, explicitIdentity, "INSERT", true, s.output ? &stored : nullptr);
    if (s.output)
        emitOutput(s, table, nullptr, &stored, sink);
    m_rowCount = static_cast<int64_t>(rows.size());
    sink.done(Done{!m_noCount, false, false, 0xC3, rows.size()});
}

void SessionImpl::insertRows(TableDef &t, const std::vector<int> &targetCols,
                             std::vector<std::vector<Typed>> &rows, bool explicitIdentity,
                             const char *verb, bool checkConstraints,
                             std::vector<std::vector<Value>> *stored) {
    int idCol = t.identityColumn();
    bool checkForeign = checkConstraints && !t.foreignKeys.empty();
    std::vector<std::vector<Value>> written;
    checkConstraints = checkConstraints && !t.checks.empty();
    Scope ckScope;
    if (checkConstraints)
        ckScope = checkScope(t);
    std::vector<int> posOf(t.columns.size(), -1);
    for (size_t i = 0; i < targetCols.size(); ++i)
        posOf[static_cast<size_t>(targetCols[i])] = static_cast<int>(i);
    // Spelled for the error messages once per table and catalog, not once per statement.
    std::string &tableName = m_insertNames[t.objectId];
    if (tableName.empty())
        tableName = fullName(t);
    std::vector<Value> values(t.columns.size());
    for (auto &row : rows) {
        if (row.size() != targetCols.size())
            throw SqlError(50000, "Row has " + std::to_string(row.size()) + " values for " +
                                      std::to_string(targetCols.size()) + " columns.");
        for (size_t ci = 0; ci < t.columns.size(); ++ci) {
            const ColumnDef &c = t.columns[ci];
            int p = posOf[ci];
            bool useDefault = p < 0 || (row[static_cast<size_t>(p)].t.type == SqlType::Null &&
                                        row[static_cast<size_t>(p)].t.length == -7);
            if (c.type.type == SqlType::Timestamp) {
                if (!useDefault && !row[static_cast<size_t>(p)].v.isNull())
                    throw SqlError(273, "Cannot insert an explicit value into a timestamp column. "
                                        "Use INSERT with a column list to exclude the timestamp "
                                        "column, or insert a DEFAULT into the timestamp column.");
                values[ci].kind = Value::Kind::Binary;
                values[ci].s = m_engine.nextRowVersion();
                continue;
            }
            if (static_cast<int>(ci) == idCol && !explicitIdentity)
                continue;
            if (useDefault) {
                if (c.defaultExpr) {
                    EvalCtx ec;
                    Typed d = eval(*c.defaultExpr, ec);
                    values[ci] = assignValue(d, c.type, m_conv, tableName, c.name);
                } else {
                    values[ci] = Value{};
                }
            } else {
                values[ci] =
                    assignValue(row[static_cast<size_t>(p)], c.type, m_conv, tableName, c.name);
            }
            if (values[ci].isNull() && !c.nullable)
                throw SqlError(515,
                               "Cannot insert the value NULL into column '" + c.name +
                                   "', table '" + tableName + "'; column does not allow nulls. " +
                                   verb + " fails.",
                               ErrorScope::Statement, 16, 2);
        }
        if (idCol >= 0) {
            Value &iv = values[static_cast<size_t>(idCol)];
            const ColumnDef &c = t.columns[static_cast<size_t>(idCol)];
            if (explicitIdentity) {
                if (iv.isNull())
                    throw SqlError(339,
                                   "DEFAULT or NULL are not allowed as explicit identity "
                                   "values.",
                                   ErrorScope::Statement);
                int64_t x =
                    iv.kind == Value::Kind::Decimal ? static_cast<int64_t>(iv.dec.unscaled) : iv.i;
                m_engine.seenIdentity(m_sql, t, idCol, x);
            } else {
                int64_t next = m_engine.nextIdentity(m_sql, t, idCol);
                Typed nv{Value{}, TypeInfo{SqlType::BigInt, 0, 0, 0}};
                nv.v.kind = Value::Kind::Int;
                nv.v.i = next;
                try {
                    iv = convertValue(nv, c.type, m_conv);
                } catch (const SqlError &) {
                    throw SqlError(8115, "Arithmetic overflow error converting IDENTITY to data "
                                         "type " +
                                             typeName(c.type.type) + ".");
                }
                m_identity.kind = Value::Kind::Int;
                m_identity.i = next;
            }
        }
        if (checkConstraints)
            checkRow(t, ckScope, values, verb);
        writeRow(t, values);
        if (checkForeign)
            written.push_back(values);
        if (stored)
            stored->push_back(values);
    }
    // Foreign keys are checked when the statement's rows are in, so that a row may refer to
    // another row of the same statement.
    for (const auto &v : written)
        checkForeignKeys(t, v, verb);
}

Scope SessionImpl::checkScope(const TableDef &t) {
    Scope scope;
    for (const auto &c : t.columns) {
        ScopeColumn sc;
        sc.table = t.name;
        sc.alias = t.name;
        sc.name = c.name;
        sc.type = c.type;
        sc.nullable = c.nullable;
        sc.identity = c.identity;
        scope.cols.push_back(std::move(sc));
    }
    return scope;
}

void SessionImpl::checkRow(const TableDef &t, const Scope &scope, const std::vector<Value> &values,
                           const char *verb) {
    EvalCtx ctx;
    ctx.scope = &scope;
    ctx.row = &values;
    for (const auto &ck : t.checks) {
        if (!ck.expr)
            continue;
        Typed r = eval(*ck.expr, ctx);
        // Only FALSE violates the constraint; UNKNOWN (NULL) passes.
        if (r.v.isNull() || r.v.kind != Value::Kind::Int || r.v.i != 0)
            continue;
        std::string text = std::string("The ") + verb +
                           " statement conflicted with the CHECK constraint \"" + ck.name +
                           "\". The conflict occurred in database \"" + t.db + "\", table \"" +
                           t.schema + "." + t.name + "\"";
        if (!ck.column.empty())
            text += ", column '" + ck.column + "'";
        throw SqlError(547, text + ".", ErrorScope::Statement, 16, 0);
    }
}

int SessionImpl::keyLimit(const IndexDef &ix) const {
    return ix.indexId == 1 || m_engine.majorVersion() < 13 ? 900 : 1700;
}

void SessionImpl::checkKeyLengths(const TableDef &t, const std::vector<Value> &values) const {
    for (const auto &ix : t.indexes) {
        int limit = keyLimit(ix);
        int declared = 0;
        for (int ci : ix.columns)
            declared += maxLength(t.columns[static_cast<size_t>(ci)].type);
        if (declared <= limit)
            continue;
        int length = 0;
        for (int ci : ix.columns)
            length +=
                keyBytes(t.columns[static_cast<size_t>(ci)].type, values[static_cast<size_t>(ci)]);
        if (length > limit)
            throw SqlError(
                1946, "Operation failed. The index entry of length " + std::to_string(length) +
                          " bytes for the index '" + ix.name + "' exceeds the maximum length of " +
                          std::to_string(limit) + " bytes for " +
                          (ix.indexId == 1 ? "clustered" : "nonclustered") + " indexes.");
    }
}

void SessionImpl::requireKeyLength(const TableDef &t, const IndexDef &ix) const {
    int fixed = 0;
    for (int ci : ix.columns)
        fixed += std::max(0, fixedStorageBytes(t.columns[static_cast<size_t>(ci)].type));
    if (fixed > keyLimit(ix))
        throw SqlError(1944, "Index '" + ix.name +
                                 "' was not created. This index has a key length of at least " +
                                 std::to_string(fixed) +
                                 " bytes. The maximum permissible key length is " +
                                 std::to_string(keyLimit(ix)) + " bytes.");
}

void SessionImpl::requireRowSize(const TableDef &t) const {
    if (t.columns.size() > 1024)
        throw SqlError(1702, "CREATE TABLE failed because column '" + t.columns[1024].name +
                                 "' in table '" + t.name +
                                 "' exceeds the maximum of 1024 columns.");
    // Fixed-length data, bits packed eight to a byte, and the row header with its null bitmap.
    int fixed = 0, bits = 0;
    for (const auto &c : t.columns) {
        if (c.type.type == SqlType::Bit)
            ++bits;
        else
            fixed += std::max(0, fixedStorageBytes(c.type));
    }
    int overhead = 4 + 2 + static_cast<int>((t.columns.size() + 7) / 8);
    int size = fixed + (bits + 7) / 8 + overhead;
    if (size > 8060)
        throw SqlError(1701, "Creating or altering table '" + t.name +
                                 "' failed because the minimum row size would be " +
                                 std::to_string(size) + ", including " + std::to_string(overhead) +
                                 " bytes of internal overhead. This exceeds the maximum allowable "
                                 "table row size of 8060 bytes.");
}

void SessionImpl::writeRow(TableDef &t, std::vector<Value> &values) {
    checkKeyLengths(t, values);
    auto &plan = m_insertPlans[t.objectId];
    if (!plan || plan->catalogVersion != m_catVersion) {
        plan = std::make_unique<InsertPlan>();
        std::string q = "INSERT INTO " + t.sqliteName() + "(";
        std::string v;
        for (size_t i = 0; i < t.columns.size(); ++i) {
            q += (i ? "," : "") + std::string("c") + std::to_string(t.columns[i].columnId);
            v += i ? ",?" : "?";
        }
        q += ") VALUES (" + v + ")";
        plan->stmt = SqliteStmt(m_sql, q);
        plan->objectId = t.objectId;
        plan->catalogVersion = m_catVersion;
    }
    sqlite3_stmt *st = plan->stmt.stmt;
    for (size_t i = 0; i < values.size(); ++i)
        bindValue(st, static_cast<int>(i + 1), values[i], t.columns[i].type, true);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc == SQLITE_DONE)
        return;
    if ((rc & 0xFF) == SQLITE_CONSTRAINT)
        constraintError(t, values);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        throw SqlError(1222, "Lock request time out period exceeded.");
    throw SqlError(50000, std::string("Storage error: ") + sqlite3_errmsg(m_sql));
}

void SessionImpl::constraintError(const TableDef &t, const std::vector<Value> &values) {
    std::string objName = t.schema + "." + t.name;
    for (const auto &ix : t.indexes) {
        if (!ix.unique)
            continue;
        std::string q = "SELECT 1 FROM " + t.sqliteName() + " WHERE ";
        for (size_t k = 0; k < ix.columns.size(); ++k)
            q += (k ? " AND " : "") + std::string("c") +
                 std::to_string(t.columns[static_cast<size_t>(ix.columns[k])].columnId) + " IS ?";
        q += " LIMIT 1";
        SqliteStmt st(m_sql, q);
        for (size_t k = 0; k < ix.columns.size(); ++k) {
            size_t ci = static_cast<size_t>(ix.columns[k]);
            bindValue(st.stmt, static_cast<int>(k + 1), values[ci], t.columns[ci].type);
        }
        if (sqlite3_step(st.stmt) != SQLITE_ROW)
            continue;
        std::string key;
        for (size_t k = 0; k < ix.columns.size(); ++k) {
            size_t ci = static_cast<size_t>(ix.columns[k]);
            key += (k ? ", " : "") + valueForMessage(Typed{values[ci], t.columns[ci].type});
        }
        if (ix.constraint)
            throw SqlError(2627,
                           std::string("Violation of ") +
                               (ix.primary ? "PRIMARY KEY" : "UNIQUE KEY") + " constraint '" +
                               ix.name + "'. Cannot insert duplicate key in object '" + objName +
                               "'. The duplicate key value is (" + key + ").",
                           ErrorScope::Statement, 14, 1);
        throw SqlError(2601,
                       "Cannot insert duplicate key row in object '" + objName +
                           "' with unique index '" + ix.name + "'. The duplicate key value is (" +
                           key + ").",
                       ErrorScope::Statement, 14, 1);
    }
    throw SqlError(50000, std::string("Storage error: ") + sqlite3_errmsg(m_sql));
}

// ---------------------------------------------------------------- UPDATE / DELETE

std::shared_ptr<TableDef> SessionImpl::targetTable(const Stmt &s) {
    // With a FROM clause the target may be an alias of one of its tables.
    if (s.table.size() == 1)
        for (const auto &ref : s.from)
            if (!ref.derived && iequals(ref.alias, s.table[0]))
                return findTable(ref.name, true);
    return findTable(s.table, true);
}

bool SessionImpl::loadTarget(const Stmt &s, const TableDef &t, Scope &scope,
                             std::vector<Row> &rows) {
    if (s.from.empty()) {
        loadTable(t, s.alias, scope, rows, s.where.get());
        return false;
    }
    // UPDATE/DELETE ... FROM: the target must be the first table of the FROM clause, named by
    // its alias or its name; its columns then lead every joined row.
    const sql::TableRef &first = s.from[0];
    const std::string &target = s.table.back();
    bool match =
        first.derived == nullptr &&
        (iequals(first.alias, target) ||
         (s.table.size() == 1 && first.alias.empty() && iequals(first.name.back(), target)) ||
         (first.name.size() == s.table.size() &&
          findTable(first.name, false) == findTable(s.table, false)));
    if (!match)
        throw SqlError(50000,
                       "The stand-in needs the target of UPDATE/DELETE ... FROM to be the "
                       "first table of the FROM clause.",
                       ErrorScope::Batch);
    buildSource(s.from, s.where.get(), nullptr, scope, rows);
    (void)t;
    return true;
}

std::vector<std::pair<int, const Expr *>>
SessionImpl::resolveSets(const TableDef &table,
                         const std::vector<std::pair<std::string, sql::ExprP>> &sets) {
    std::vector<std::pair<int, const Expr *>> out;
    for (const auto &[col, e] : sets) {
        if (!col.empty() && col[0] == '@')
            throw SqlError(50000,
                           "Variable assignment in UPDATE is not supported by this "
                           "server.",
                           ErrorScope::Batch);
        int ci = table.columnIndex(col);
        if (ci < 0)
            throw SqlError(207, "Invalid column name '" + col + "'.", ErrorScope::Batch);
        const ColumnDef &c = table.columns[static_cast<size_t>(ci)];
        if (c.identity)
            throw SqlError(8102, "Cannot update identity column '" + c.name + "'.",
                           ErrorScope::Batch);
        if (c.type.type == SqlType::Timestamp)
            throw SqlError(272, "Cannot update a timestamp column.", ErrorScope::Batch);
        out.emplace_back(ci, e.get());
    }
    return out;
}

std::vector<Value> SessionImpl::updatedRow(const TableDef &table, const std::vector<Value> &current,
                                           const std::vector<std::pair<int, const Expr *>> &sets,
                                           const EvalCtx &c, const Scope &ckScope) {
    std::string tableName = fullName(table);
    std::vector<Value> nv(current.begin(),
                          current.begin() + static_cast<long>(table.columns.size()));
    for (const auto &[ci, e] : sets) {
        const ColumnDef &col = table.columns[static_cast<size_t>(ci)];
        Typed v;
        if (e->kind == ExprKind::Default) {
            if (col.defaultExpr) {
                EvalCtx ec;
                v = eval(*col.defaultExpr, ec);
            } else {
                v.t.type = SqlType::Null;
            }
        } else {
            v = eval(*e, c);
        }
        nv[static_cast<size_t>(ci)] = assignValue(v, col.type, m_conv, tableName, col.name);
        if (nv[static_cast<size_t>(ci)].isNull() && !col.nullable)
            throw SqlError(515,
                           "Cannot insert the value NULL into column '" + col.name + "', table '" +
                               tableName + "'; column does not allow nulls. UPDATE fails.",
                           ErrorScope::Statement, 16, 2);
    }
    for (size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].type.type == SqlType::Timestamp) {
            nv[i].kind = Value::Kind::Binary;
            nv[i].s = m_engine.nextRowVersion();
        }
    checkRow(table, ckScope, nv, "UPDATE");
    checkKeyLengths(table, nv);
    return nv;
}

void SessionImpl::applyUpdates(const TableDef &table,
                               const std::vector<std::pair<int64_t, std::vector<Value>>> &changes,
                               bool checkForeign) {
    if (changes.empty())
        return;
    // Rows that other rows refer to: their old keys, for the references after the update.
    std::vector<std::vector<Value>> oldRows, newRows;
    if (isReferenced(table, false)) {
        for (const auto &[rowid, vals] : changes) {
            oldRows.push_back(storedRow(table, rowid));
            newRows.push_back(vals);
        }
    }
    {
        std::string q = "UPDATE " + table.sqliteName() + " SET ";
        for (size_t i = 0; i < table.columns.size(); ++i)
            q += (i ? "," : "") + std::string("c") + std::to_string(table.columns[i].columnId) +
                 "=?";
        q += " WHERE rowid=?";
        sqlite3_stmt *st = cached(q);
        StmtReset guard{st};
        for (auto &[rowid, vals] : changes) {
            for (size_t i = 0; i < vals.size(); ++i)
                bindValue(st, static_cast<int>(i + 1), vals[i], table.columns[i].type);
            sqlite3_bind_int64(st, static_cast<int>(vals.size() + 1), rowid);
            int rc = sqlite3_step(st);
            sqlite3_reset(st);
            if ((rc & 0xFF) == SQLITE_CONSTRAINT)
                constraintError(table, vals);
            if (rc != SQLITE_DONE)
                throw SqlError(50000, std::string("Storage error: ") + sqlite3_errmsg(m_sql));
        }
    }
    if (checkForeign)
        for (const auto &[rowid, vals] : changes)
            checkForeignKeys(table, vals, "UPDATE");
    if (!oldRows.empty())
        applyReferences(table, oldRows, &newRows, "UPDATE", 0);
}

void SessionImpl::applyDeletes(const TableDef &t, const std::vector<int64_t> &ids) {
    std::vector<std::vector<Value>> deleted;
    if (!ids.empty() && isReferenced(t, false))
        for (int64_t id : ids)
            deleted.push_back(storedRow(t, id));
    {
        sqlite3_stmt *st = cached("DELETE FROM " + t.sqliteName() + " WHERE rowid=?");
        StmtReset guard{st};
        for (int64_t id : ids) {
            sqlite3_bind_int64(st, 1, id);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    }
    if (!deleted.empty())
        applyReferences(t, deleted, nullptr, "DELETE", 0);
}

bool SessionImpl::setsForeignKey(const TableDef &table,
                                 const std::vector<std::pair<int, const Expr *>> &sets) const {
    for (const auto &fk : table.foreignKeys)
        for (int id : fk.columnIds)
            for (const auto &[ci, e] : sets)
                if (table.columns[static_cast<size_t>(ci)].columnId == id)
                    return true;
    return false;
}

void SessionImpl::doUpdate(const Stmt &s, ResultSink &sink) {
    if (m_fmtOnly)
        return;
    auto t = targetTable(s);
    TableDef &table = *t;
    auto sets = resolveSets(table, s.sets);
    Scope scope;
    std::vector<Row> rows;
    bool filtered = loadTarget(s, table, scope, rows);
    std::set<int64_t> seen;
    std::vector<std::pair<int64_t, std::vector<Value>>> changes;
    int64_t limit = -1;
    if (s.top) {
        EvalCtx c;
        limit = convertValue(eval(*s.top, c), TypeInfo{SqlType::BigInt, 0, 0, 0}, m_conv).i;
    }
    if (m_rowCountLimit > 0 && (limit < 0 || limit > m_rowCountLimit))
        limit = m_rowCountLimit;
    Scope ckScope = checkScope(table);
    std::vector<std::vector<Value>> before; // for OUTPUT deleted.*
    for (auto &r : rows) {
        if (limit >= 0 && static_cast<int64_t>(changes.size()) >= limit)
            break;
        EvalCtx c;
        c.scope = &scope;
        c.row = &r.values;
        if (!filtered && s.where && !truth(*s.where, c))
            continue;
        if (!seen.insert(r.rowid).second)
            continue; // a row joined more than once is updated once
        changes.emplace_back(r.rowid, updatedRow(table, r.values, sets, c, ckScope));
        if (s.output)
            before.emplace_back(r.values.begin(),
                                r.values.begin() + static_cast<long>(table.columns.size()));
    }
    applyUpdates(table, changes, setsForeignKey(table, sets));
    if (s.output) {
        std::vector<std::vector<Value>> after;
        for (const auto &ch : changes)
            after.push_back(ch.second);
        emitOutput(s, table, &before, &after, sink);
    }
    m_rowCount = static_cast<int64_t>(changes.size());
    sink.done(Done{!m_noCount, false, false, 0xC5, changes.size()});
}

void SessionImpl::doDelete(const Stmt &s, ResultSink &sink) {
    if (m_fmtOnly)
        return;
    auto t = targetTable(s);
    Scope scope;
    std::vector<Row> rows;
    bool filtered = loadTarget(s, *t, scope, rows);
    std::set<int64_t> seen;
    int64_t limit = -1;
    if (s.top) {
        EvalCtx c;
        limit = convertValue(eval(*s.top, c), TypeInfo{SqlType::BigInt, 0, 0, 0}, m_conv).i;
    }
    if (m_rowCountLimit > 0 && (limit < 0 || limit > m_rowCountLimit))
        limit = m_rowCountLimit;
    std::vector<int64_t> ids;
    for (auto &r : rows) {
        if (limit >= 0 && static_cast<int64_t>(ids.size()) >= limit)
            break;
        EvalCtx c;
        c.scope = &scope;
        c.row = &r.values;
        if ((filtered || !s.where || truth(*s.where, c)) && seen.insert(r.rowid).second)
            ids.push_back(r.rowid);
    }
    std::vector<std::vector<Value>> deleted;
    if (s.output)
        for (int64_t id : ids)
            deleted.push_back(storedRow(*t, id));
    applyDeletes(*t, ids);
    if (s.output)
        emitOutput(s, *t, &deleted, nullptr, sink);
    m_rowCount = static_cast<int64_t>(ids.size());
    sink.done(Done{!m_noCount, false, false, 0xC4, ids.size()});
}

void SessionImpl::doTruncate(const Stmt &s) {
    auto t = findTable(s.table, false);
    if (!t)
        throw SqlError(4701, "Cannot find the object \"" + nameOf(s.table) +
                                 "\" because it does not exist or you do not have "
                                 "permissions.");
    if (isReferenced(*t, false))
        throw SqlError(4712, "Cannot truncate table '" + nameOf(s.table) +
                                 "' because it is being referenced by a FOREIGN KEY constraint.");
    execSqlite(m_sql, "DELETE FROM " + t->sqliteName());
    m_engine.resetIdentity(t->objectId);
}

// ---------------------------------------------------------------- DDL

void SessionImpl::requireAtMostTwoPrefixes(const std::vector<std::string> &name) const {
    if (name.size() > 3)
        throw SqlError(117,
                       "The object name '" + nameOf(name) +
                           "' contains more than the maximum number of prefixes. The "
                           "maximum is 2.",
                       ErrorScope::Batch, 15);
}

void SessionImpl::doCreateTable(const Stmt &create) {
    requireAtMostTwoPrefixes(create.table);
    // A temporary table is made in tempdb under its session's name for it.
    const bool temporary =
        !create.table.empty() && !create.table.back().empty() && create.table.back()[0] == '#';
    std::vector<std::string> tableName = localName(create.table);
    if (create.flag) {
        // A table variable: one of the batch, replacing what a rolled-back batch left.
        if (auto stale = findTable(create.table, false))
            dropTable(*stale);
        m_tableVars.push_back(tableName.back());
    }
    std::string dbName = resolveDb(tableName);
    const DatabaseDef *db = m_cat.database(dbName);
    if (!db)
        throw SqlError(2702, "Database '" + dbName + "' does not exist.", ErrorScope::Batch);
    std::string schema = tableName.size() >= 2 && !tableName[tableName.size() - 2].empty()
                             ? tableName[tableName.size() - 2]
                             : "dbo";
    if (!iequals(schema, "dbo") && !m_cat.schema(db->name, schema))
        throw SqlError(2760,
                       "The specified schema name \"" + schema +
                           "\" either does not exist or you do not have permission to "
                           "use it.",
                       ErrorScope::Statement);
    if (iequals(schema, "dbo"))
        schema = "dbo";
    else
        schema = m_cat.schema(db->name, schema)->name;
    const std::string &name = tableName.back();
    if (name.size() > 128)
        throw SqlError(103,
                       "The identifier that starts with '" + name.substr(0, 128) +
                           "' is too long. Maximum length is 128.",
                       ErrorScope::Batch, 15);
    if (m_cat.table(db->name, schema, name) || m_cat.view(db->name, schema, name) ||
        m_cat.proc(db->name, schema, name))
        throw SqlError(2714, "There is already an object named '" + name + "' in the database.");
    if (create.columnSpecs.empty())
        throw SqlError(102, "Incorrect syntax near ')'.", ErrorScope::Batch, 15);
    auto t = std::make_shared<TableDef>();
    t->objectId = m_cat.nextObjectId();
    t->db = db->name;
    t->schema = schema;
    t->name = name;
    t->created = nowText();
    for (const auto &cs : create.columnSpecs)
        addColumn(*t, cs);
    for (const auto &is : create.indexes)
        addIndex(*t, is, &create.columnSpecs);
    for (const auto &cs : create.checks)
        addCheck(*t, cs);
    for (const auto &fk : create.foreignKeys)
        addForeignKey(*t, fk);
    requireRowSize(*t);
    createStorage(*t);
    saveTable(m_sql, *t);
    catalogChanged();
    if (temporary && name.size() > 1 && name[1] == '#')
        m_globalTemps.push_back(name);
}

void SessionImpl::createStorage(const TableDef &t, const std::string &storageName) {
    std::string n = storageName.empty() ? t.sqliteName() : storageName;
    std::string ddl = "CREATE TABLE " + n + " (";
    for (size_t i = 0; i < t.columns.size(); ++i)
        ddl += (i ? ", c" : "c") + std::to_string(t.columns[i].columnId) + " " +
               storageDecl(t.columns[i].type);
    ddl += ")";
    execSqlite(m_sql, ddl);
    if (storageName.empty())
        for (const auto &ix : t.indexes)
            createUniqueIndex(t, ix);
}

void SessionImpl::createUniqueIndex(const TableDef &t, const IndexDef &ix) {
    if (!ix.unique)
        return;
    std::string q = "CREATE UNIQUE INDEX " + t.sqliteName() + "_i" + std::to_string(ix.indexId) +
                    " ON " + t.sqliteName() + "(" + uniqueKey(t, ix) + ")";
    char *err = nullptr;
    if (sqlite3_exec(m_sql, q.c_str(), nullptr, nullptr, &err) == SQLITE_OK)
        return;
    sqlite3_free(err);
    // Find the first duplicate key for the message.
    std::string cols;
    for (size_t k = 0; k < ix.columns.size(); ++k)
        cols += (k ? ", c" : "c") +
                std::to_string(t.columns[static_cast<size_t>(ix.columns[k])].columnId);
    std::string dq = "SELECT " + cols + " FROM " + t.sqliteName() + " GROUP BY " + cols +
                     " HAVING count(*) > 1 LIMIT 1";
    std::string key;
    SqliteStmt st(m_sql, dq);
    if (sqlite3_step(st.stmt) == SQLITE_ROW)
        for (size_t k = 0; k < ix.columns.size(); ++k) {
            const ColumnDef &c = t.columns[static_cast<size_t>(ix.columns[k])];
            Value v = readValue(st.stmt, static_cast<int>(k), c.type);
            key += (k ? ", " : "") + valueForMessage(Typed{v, c.type});
        }
    throw SqlError(1505, "The CREATE UNIQUE INDEX statement terminated because a duplicate key "
                         "was found for the object name '" +
                             t.schema + "." + t.name + "' and the index name '" + ix.name +
                             "'. The duplicate key value is (" + key + ").");
}

void SessionImpl::addColumn(TableDef &t, const sql::ColumnSpec &cs) {
    const std::string &name = t.name;
    for (const auto &c : t.columns)
        if (iequals(c.name, cs.name))
            throw SqlError(2705, "Column names in each table must be unique. Column name '" +
                                     cs.name + "' in table '" + name +
                                     "' is specified more than once.");
    ColumnDef c;
    c.name = cs.name;
    c.type = cs.type;
    c.nullable = cs.nullable;
    c.identity = cs.identity;
    c.seed = cs.seed;
    c.increment = cs.increment;
    int colId = 0;
    for (const auto &o : t.columns)
        colId = std::max(colId, o.columnId);
    c.columnId = colId + 1;
    if (cs.identity) {
        if (t.identityColumn() >= 0)
            throw SqlError(2744, "Multiple identity columns specified for table '" + name +
                                     "'. Only one identity column per table is allowed.");
        bool okType = isIntegerType(c.type.type) ||
                      ((c.type.type == SqlType::Decimal || c.type.type == SqlType::Numeric) &&
                       c.type.scale == 0);
        if (!okType)
            throw SqlError(2749, "Identity column '" + c.name +
                                     "' must be of data type int, bigint, smallint, tinyint, "
                                     "or decimal or numeric with a scale of 0, and "
                                     "constrained to be nonnullable.");
        if (cs.explicitNull)
            throw SqlError(8147, "Could not create IDENTITY attribute on nullable column '" +
                                     c.name + "', table '" + name + "'.");
        c.nullable = false;
    }
    if (c.type.type == SqlType::Timestamp)
        c.nullable = false;
    if (cs.defaultExpr) {
        if (cs.identity)
            throw SqlError(1754, "Defaults cannot be created on columns with an identity "
                                 "property. Table '" +
                                     name + "', column '" + c.name + "'.");
        setDefault(t, c, cs.defaultText, cs.defaultName);
    }
    t.columns.push_back(std::move(c));
}

void SessionImpl::setDefault(const TableDef &t, ColumnDef &c, const std::string &written,
                             const std::string &constraintName) {
    std::string name =
        !constraintName.empty()
            ? constraintName
            : "DF__" + t.name.substr(0, 9) + "__" + c.name.substr(0, 5) + "__" +
                  hex16(static_cast<uint64_t>(t.objectId) * 31 + c.columnId).substr(8);
    requireNewObjectName(t, name);
    c.defaultName = name;
    c.defaultText = storedDefault(written);
    try {
        c.defaultExpr = sql::parseExpression(c.defaultText);
    } catch (const SqlError &) {
        throw SqlError(128,
                       "The name \"" + written +
                           "\" is not permitted in this context. Valid expressions "
                           "are constants, constant expressions, and (in some "
                           "contexts) variables. Column names are not permitted.",
                       ErrorScope::Batch, 15);
    }
    if (c.defaultExpr->kind == ExprKind::Column)
        throw SqlError(128,
                       "The name \"" + written +
                           "\" is not permitted in this context. Valid expressions "
                           "are constants, constant expressions, and (in some "
                           "contexts) variables. Column names are not permitted.",
                       ErrorScope::Batch, 15);
}

void SessionImpl::requireNewObjectName(const TableDef &t, const std::string &name) {
    auto taken = [&](const TableDef &other) {
        if (iequals(other.name, name))
            return true;
        for (const auto &o : constraintObjects(other))
            if (iequals(o.name, name))
                return true;
        return false;
    };
    bool inCatalog = false;
    for (const auto &[id, v] : m_cat.views)
        if (iequals(v->db, t.db) && iequals(v->name, name))
            inCatalog = true;
    for (const auto &[id, p] : m_cat.procs)
        if (iequals(p->db, t.db) && iequals(p->name, name))
            inCatalog = true;
    for (const auto &[id, q] : m_cat.sequences)
        if (iequals(q->db, t.db) && iequals(q->name, name))
            inCatalog = true;
    for (const auto &[id, other] : m_cat.tables)
        if (iequals(other->db, t.db) && other->objectId != t.objectId && taken(*other))
            inCatalog = true;
    if (inCatalog || taken(t))
        throw SqlError(2714, "There is already an object named '" + name + "' in the database.");
}

void SessionImpl::addIndex(TableDef &t, const sql::IndexSpec &is,
                           const std::vector<sql::ColumnSpec> *specs) {
    const std::string &name = t.name;
    IndexDef ix;
    ix.unique = is.unique;
    ix.primary = is.primary;
    ix.constraint = is.constraint;
    int nextIndexId = 2;
    for (const auto &o : t.indexes) {
        if (is.primary && o.primary)
            throw SqlError(8110,
                           "Cannot add multiple PRIMARY KEY constraints to table '" + name + "'.");
        nextIndexId = std::max(nextIndexId, o.indexId + 1);
    }
    ix.indexId = is.primary ? 1 : nextIndexId;
    uint64_t h = static_cast<uint64_t>(t.objectId) * 2654435761u + ix.indexId;
    ix.name = !is.name.empty() ? is.name
              : is.primary     ? "PK__" + name.substr(0, 8) + "__" + hex16(h)
                               : "UQ__" + name.substr(0, 8) + "__" + hex16(h);
    for (size_t k = 0; k < is.columns.size(); ++k) {
        int ci = t.columnIndex(is.columns[k]);
        if (ci < 0)
            throw SqlError(1911, "Column name '" + is.columns[k] +
                                     "' does not exist in the target table or view.");
        ColumnDef &c = t.columns[static_cast<size_t>(ci)];
        if (!isKeyType(c.type))
            throw SqlError(1919, "Column '" + c.name + "' in table '" + name +
                                     "' is of a type that is invalid for use as a key "
                                     "column in an index.");
        if (is.primary) {
            // In CREATE TABLE a key column is NOT NULL unless declared NULL; an existing
            // column must already be NOT NULL.
            bool nullable = specs ? (*specs)[static_cast<size_t>(ci)].explicitNull : c.nullable;
            if (nullable)
                throw SqlError(8111, "Cannot define PRIMARY KEY constraint on nullable "
                                     "column in table '" +
                                         name + "'.");
            c.nullable = false;
        }
        ix.columns.push_back(ci);
        ix.desc.push_back(k < is.desc.size() && is.desc[k]);
    }
    // Constraint names are objects of the database.
    if (ix.constraint)
        requireNewObjectName(t, ix.name);
    requireKeyLength(t, ix);
    t.indexes.push_back(std::move(ix));
}

void SessionImpl::addCheck(TableDef &t, const sql::CheckSpec &cs) {
    const std::string &name = t.name;
    CheckDef ck;
    ck.column = cs.column;
    ck.text = "(" + cs.text + ")";
    uint64_t h = static_cast<uint64_t>(t.objectId) * 40503u + t.checks.size() + 977;
    ck.name = !cs.name.empty()    ? cs.name
              : cs.column.empty() ? "CK__" + name.substr(0, 9) + "__" + hex16(h).substr(8)
                                  : "CK__" + name.substr(0, 9) + "__" + cs.column.substr(0, 5) +
                                        "__" + hex16(h).substr(8);
    ck.expr = sql::parseExpression(ck.text);
    // Unknown columns in the condition fail here (207), not at the first insert.
    requireColumns(*ck.expr, t);
    requireNewObjectName(t, ck.name);
    t.checks.push_back(std::move(ck));
}

void SessionImpl::doCreateIndex(const Stmt &s) {
    auto t = findTable(s.table, false);
    if (!t)
        throw SqlError(1088, "Cannot find the object \"" + nameOf(s.table) +
                                 "\" because it does not exist or you do not have "
                                 "permissions.");
    const sql::IndexSpec &is = s.indexes[0];
    for (const auto &ix : t->indexes)
        if (iequals(ix.name, is.name))
            throw SqlError(1913, "The operation failed because an index or statistics with name "
                                 "'" +
                                     is.name + "' already exists on table '" + t->schema + "." +
                                     t->name + "'.");
    TableDef copy = *t;
    IndexDef ix;
    ix.name = is.name;
    ix.unique = is.unique;
    int nextId = 2;
    for (const auto &o : copy.indexes)
        nextId = std::max(nextId, o.indexId + 1);
    ix.indexId = nextId;
    for (size_t k = 0; k < is.columns.size(); ++k) {
        int ci = copy.columnIndex(is.columns[k]);
        if (ci < 0)
            throw SqlError(1911, "Column name '" + is.columns[k] +
                                     "' does not exist in the target table or view.");
        if (!isKeyType(copy.columns[static_cast<size_t>(ci)].type))
            throw SqlError(1919, "Column '" + copy.columns[static_cast<size_t>(ci)].name +
                                     "' in table '" + nameOf(s.table) +
                                     "' is of a type that is invalid for use as a key column in "
                                     "an index.");
        ix.columns.push_back(ci);
        ix.desc.push_back(k < is.desc.size() && is.desc[k]);
    }
    for (const auto &n : is.included) {
        int ci = copy.columnIndex(n);
        if (ci < 0)
            throw SqlError(1911,
                           "Column name '" + n + "' does not exist in the target table or view.");
        ix.included.push_back(ci);
    }
    createUniqueIndex(copy, ix);
    requireKeyLength(copy, ix);
    copy.indexes.push_back(std::move(ix));
    saveTable(m_sql, copy);
    catalogChanged();
}

void SessionImpl::doDropTable(const Stmt &s) {
    dropEach(s, "table", [&](const std::vector<std::string> &n) {
        auto t = findTable(n, false);
        if (!t && findView(n))
            throw SqlError(3705, "Cannot use DROP TABLE with '" + nameOf(n) + "' because '" +
                                     nameOf(n) + "' is a view. Use DROP VIEW.");
        if (t)
            dropTable(*t);
        return t != nullptr;
    });
}

void SessionImpl::dropEach(const Stmt &s, const std::string &what,
                           const std::function<bool(const std::vector<std::string> &)> &drop) {
    std::vector<std::vector<std::string>> names = {s.table};
    names.insert(names.end(), s.moreTables.begin(), s.moreTables.end());
    for (const auto &n : names) {
        if (drop(n)) {
            catalogChanged();
            continue;
        }
        if (!s.flag)
            throw SqlError(3701, "Cannot drop the " + what + " '" + nameOf(n) +
                                     "', because it does not exist or you do not have "
                                     "permission.");
    }
}

void SessionImpl::doTryCatch(const Stmt &s, ResultSink &sink) {
    std::optional<Message> caught;
    ++m_tryDepth;
    try {
        runStatements(s.body, sink);
    } catch (const CaughtError &c) {
        caught = c.message;
    } catch (...) {
        --m_tryDepth;
        throw;
    }
    --m_tryDepth;
    if (!caught)
        return;
    m_caught.push_back(*caught);
    try {
        runStatements(s.elseBody->body, sink);
    } catch (...) {
        m_caught.pop_back();
        throw;
    }
    m_caught.pop_back();
}

void SessionImpl::doRaiseError(const Stmt &s, ResultSink &sink) {
    EvalCtx c;
    std::vector<Typed> a;
    for (const auto &arg : s.execArgs)
        a.push_back(eval(*arg.second, c));
    if (a.size() < 3)
        throw SqlError(102, "Incorrect syntax near ')'.", ErrorScope::Batch, 15);
    auto number = [&](const Typed &t) {
        return t.v.isNull() ? 0 : convertValue(t, ti(SqlType::Int), m_conv).i;
    };
    int64_t severity = number(a[1]), state = number(a[2]);
    std::string format = a[0].v.kind == Value::Kind::String ? a[0].v.s : std::string();
    int32_t errorNumber = 50000;
    if (a[0].v.kind != Value::Kind::String) {
        errorNumber = static_cast<int32_t>(number(a[0]));
        format = "Error " + std::to_string(errorNumber) + ", severity " + std::to_string(severity) +
                 ", state " + std::to_string(state) +
                 " was raised, but no message with that error number was found in "
                 "sys.messages. If error is larger than 50000, make sure the user-defined "
                 "message is added using sp_addmessage.";
        errorNumber = 18054;
    }
    // printf-style: %s, %d, %i, %u with the arguments in order; %% is a percent sign.
    std::string text;
    size_t next = 3;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            text += format[i];
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0123456789.*lhI", format[j]))
            ++j;
        if (j < format.size() && format[j] == '%') {
            text += '%';
        } else if (j < format.size() && std::strchr("sdiuoxX", format[j])) {
            if (next < a.size()) {
                const Typed &v = a[next++];
                text += v.v.isNull() ? "(null)" : valueToText(v);
            } else {
                text += "(null)";
            }
        } else {
            text += format.substr(i, j - i + 1);
        }
        i = j;
    }
    severity = std::max<int64_t>(0, std::min<int64_t>(severity, 25));
    if (severity <= 10) {
        Message m;
        m.number = errorNumber == 50000 ? 50000 : errorNumber;
        m.severity = static_cast<uint8_t>(severity);
        m.state = static_cast<uint8_t>(std::max<int64_t>(0, std::min<int64_t>(state, 255)));
        m.text = text;
        sink.message(withLine(m, &s), false);
        return;
    }
    throw SqlError(errorNumber, text, ErrorScope::Statement, static_cast<uint8_t>(severity),
                   static_cast<uint8_t>(std::max<int64_t>(0, std::min<int64_t>(state, 255))));
}

void SessionImpl::doThrow(const Stmt &s) {
    if (s.execArgs.empty()) {
        if (m_caught.empty())
            throw SqlError(10704,
                           "To rethrow an error, a THROW statement must be used inside a CATCH "
                           "block. Insert the THROW statement inside a CATCH block, or add error "
                           "parameters to the THROW statement.",
                           ErrorScope::Batch, 15);
        const Message &m = m_caught.back();
        throw SqlError(m.number, m.text, ErrorScope::Batch, m.severity, m.state);
    }
    EvalCtx c;
    Typed number = eval(*s.execArgs[0].second, c);
    Typed message = eval(*s.execArgs[1].second, c);
    Typed state = eval(*s.execArgs[2].second, c);
    int64_t n = number.v.isNull() ? 0 : convertValue(number, ti(SqlType::Int), m_conv).i;
    if (n < 50000)
        throw SqlError(35100,
                       "Error number " + std::to_string(n) +
                           " in the THROW statement is outside the valid range. Specify "
                           "an error number in the valid range of 50000 to 2147483647.",
                       ErrorScope::Batch);
    int64_t st = state.v.isNull() ? 1 : convertValue(state, ti(SqlType::Int), m_conv).i;
    throw SqlError(static_cast<int32_t>(n), message.v.isNull() ? "" : valueToText(message),
                   ErrorScope::Batch, 16,
                   static_cast<uint8_t>(std::max<int64_t>(0, std::min<int64_t>(st, 255))));
}

std::vector<Value> SessionImpl::storedRow(const TableDef &t, int64_t rowid) {
    std::string cols;
    for (const auto &c : t.columns)
        cols += (cols.empty() ? "c" : ", c") + std::to_string(c.columnId);
    sqlite3_stmt *st = cached("SELECT " + cols + " FROM " + t.sqliteName() + " WHERE rowid=?");
    StmtReset guard{st};
    sqlite3_bind_int64(st, 1, rowid);
    std::vector<Value> v;
    if (sqlite3_step(st) == SQLITE_ROW)
        for (size_t i = 0; i < t.columns.size(); ++i)
            v.push_back(readValue(st, static_cast<int>(i), t.columns[i].type));
    return v;
}

void SessionImpl::emitOutput(const Stmt &s, const TableDef &t,
                             const std::vector<std::vector<Value>> *deleted,
                             const std::vector<std::vector<Value>> *inserted, ResultSink &sink) {
    // The rows are read through two copies of the table's columns: deleted, then inserted.
    Scope scope;
    for (const char *alias : {"deleted", "inserted"})
        for (const auto &c : t.columns) {
            ScopeColumn sc;
            sc.table = sc.alias = alias;
            sc.name = c.name;
            sc.type = c.type;
            sc.nullable = true;
            sc.identity = c.identity;
            scope.cols.push_back(sc);
        }
    const size_t width = t.columns.size();
    size_t count = deleted ? deleted->size() : inserted->size();
    std::vector<Column> cols;
    std::vector<std::pair<int, const Expr *>> items; // column in scope, or expression
    for (const auto &it : s.output->items) {
        if (it.star) {
            bool del = iequals(it.starQualifier, "deleted");
            if (!del && !iequals(it.starQualifier, "inserted"))
                throw SqlError(4104,
                               "The multi-part identifier \"" + it.starQualifier +
                                   "\" could not be bound.",
                               ErrorScope::Batch);
            for (size_t i = 0; i < width; ++i) {
                Column c;
                c.name = t.columns[i].name;
                c.type = t.columns[i].type;
                cols.push_back(c);
                items.emplace_back(static_cast<int>((del ? 0 : width) + i), nullptr);
            }
            continue;
        }
        Column c;
        c.name = !it.alias.empty()                   ? it.alias
                 : it.expr->kind == ExprKind::Column ? it.expr->names.back()
                                                     : std::string();
        c.type = inferType(*it.expr, &scope, nullptr);
        cols.push_back(c);
        items.emplace_back(-1, it.expr.get());
    }
    std::vector<std::vector<Typed>> rows;
    for (size_t r = 0; r < count; ++r) {
        std::vector<Value> row = deleted ? (*deleted)[r] : std::vector<Value>(width);
        const std::vector<Value> &ins = inserted ? (*inserted)[r] : std::vector<Value>(width);
        row.insert(row.end(), ins.begin(), ins.end());
        EvalCtx c;
        c.scope = &scope;
        c.row = &row;
        std::vector<Typed> out;
        for (size_t k = 0; k < items.size(); ++k)
            out.push_back(items[k].second
                              ? eval(*items[k].second, c)
                              : Typed{row[static_cast<size_t>(items[k].first)], cols[k].type});
        rows.push_back(std::move(out));
    }
    if (!s.output->into.empty()) {
        auto target = findTable(s.output->into, true);
        bool explicitIdentity = false;
        std::vector<int> targetCols =
            insertTarget(*target, s.outputColumns, false, explicitIdentity);
        for (const auto &r : rows)
            requireValueCount(r.size(), targetCols.size());
        insertRows(*target, targetCols, rows, explicitIdentity, "INSERT");
        return;
    }
    sink.columns(cols);
    for (auto &r : rows) {
        std::vector<Value> v;
        for (size_t k = 0; k < r.size(); ++k)
            v.push_back(convertValue(r[k], cols[k].type, m_conv));
        sink.row(v);
    }
}

void SessionImpl::dropTable(const TableDef &t) {
    if (isReferenced(t, true))
        throw SqlError(3726, "Could not drop object '" + t.schema + "." + t.name +
                                 "' because it is referenced by a FOREIGN KEY constraint.");
    execSqlite(m_sql, "DROP TABLE IF EXISTS " + t.sqliteName());
    deleteTable(m_sql, t.objectId);
    if (m_identityInsert == t.objectId)
        m_identityInsert = 0;
    m_engine.resetIdentity(t.objectId);
    m_insertPlans.erase(t.objectId);
    catalogChanged();
}

// ---------------------------------------------------------------- EXEC and RPC

void SessionImpl::doExec(const Stmt &s, ResultSink &sink) {
    EvalCtx c;
    if (s.flag) {
        Typed text = eval(*s.cond, c);
        auto saved = m_vars;
        std::vector<sql::StmtP> stmts = sql::parseBatch(text.v.s);
        m_vars.clear();
        try {
            runStatements(stmts, sink);
        } catch (...) {
            m_vars = saved;
            throw;
        }
        m_vars = saved;
        return;
    }
    std::vector<RpcParam> params;
    for (size_t i = 0; i < s.execArgs.size(); ++i) {
        RpcParam p;
        p.name = s.execArgs[i].first;
        if (s.execArgs[i].second->kind != ExprKind::Default) {
            Typed v = eval(*s.execArgs[i].second, c);
            p.value = v.v;
            p.type = v.t;
        }
        p.output = s.execOutput[i];
        params.push_back(std::move(p));
    }
    // Inside a batch, an error that ends the batch ends the caller's batch too.
    ++m_execDepth;
    m_returnStatus = 0;
    m_outputValues.clear();
    try {
        executeRpc(s.name, params, sink);
    } catch (...) {
        --m_execDepth;
        throw;
    }
    --m_execDepth;
    if (!s.alias.empty()) {
        auto it = m_vars.find(lowerAscii(s.alias));
        if (it == m_vars.end())
            throw SqlError(137, "Must declare the scalar variable \"" + s.alias + "\".",
                           ErrorScope::Batch, 15);
        Typed status{Value{}, ti(SqlType::Int)};
        status.v.kind = Value::Kind::Int;
        status.v.i = m_returnStatus;
        it->second.value = convertValue(status, it->second.type, m_conv);
    }
    // OUTPUT arguments that name variables take the procedure's values.
    for (size_t i = 0; i < s.execArgs.size(); ++i) {
        const Expr *a = s.execArgs[i].second.get();
        if (!s.execOutput[i] || a->kind != ExprKind::Variable || i >= m_outputValues.size())
            continue;
        auto it = m_vars.find(lowerAscii(a->names[0]));
        if (it != m_vars.end() && m_outputValues[i].first)
            it->second.value = convertValue(m_outputValues[i].second, it->second.type, m_conv);
    }
}

void SessionImpl::executeRpc(const std::string &procName, std::vector<RpcParam> &params,
                             ResultSink &sink) {
    m_sink = &sink;
    std::string proc = lowerAscii(procName);
    size_t dot = proc.rfind('.');
    if (dot != std::string::npos)
        proc = proc.substr(dot + 1);
    auto textParam = [&](size_t i) -> std::string {
        if (i >= params.size() || params[i].value.isNull())
            return "";
        return params[i].value.s;
    };
    auto fail = [&](const SqlError &e) {
        m_lastError = e.message.number;
        Message m = e.message;
        m.procName = proc;
        sink.message(m, true);
        sink.done(Done{false, true, false, 0, 0});
    };

    // Runs statements with the declared parameters bound from params[first..].
    // handleOut: sp_prepexec's handle, the first OUTPUT value after the return status.
    // defaults: a stored procedure's parameter defaults (then a missing parameter without one is
    // error 201).
    auto run = [&](const std::vector<std::pair<std::string, TypeInfo>> &decls,
                   const std::vector<bool> &outputs, const std::vector<sql::StmtP> &stmts,
                   size_t first, const std::string &stmtText, const Value *handleOut = nullptr,
                   const std::vector<sql::ExprP> *defaults = nullptr, bool uniqueNames = false,
                   const std::vector<std::string> *lowerNames = nullptr) {
        auto saved = std::move(m_vars);
        // The previous execution's map: when it holds exactly the declared names, its entries
        // and buckets are assigned again instead of being freed and allocated for every row.
        // m_spareNames lists the names it was made for, so checking it needs no lookups.
        m_vars = std::move(m_spareVars);
        m_spareVars.clear();
        bool reuse =
            !defaults && m_vars.size() == decls.size() && m_spareNames.size() == decls.size();
        for (size_t k = 0; reuse && k < decls.size(); ++k)
            reuse = iequals(decls[k].first, m_spareNames[k]);
        if (!reuse) {
            m_vars.clear();
            m_spareNames.clear();
            m_spareSlots.clear();
            for (const auto &d : decls)
                m_spareNames.push_back(d.first);
        }
        std::vector<int> bound(decls.size(), -1);
        size_t paramVars = 0; // distinct parameter names
        try {
            for (size_t i = first; i < params.size(); ++i) {
                size_t di = i - first;
                // Clients name their parameters in declaration order: with no name declared
                // twice, the one in the same place is the only match.
                if (!params[i].name.empty() && !(uniqueNames && di < decls.size() &&
                                                 iequals(decls[di].first, params[i].name))) {
                    di = decls.size();
                    for (size_t k = 0; k < decls.size(); ++k)
                        if (iequals(decls[k].first, params[i].name))
                            di = k;
                    if (di == decls.size())
                        throw SqlError(8145, params[i].name + " is not a parameter for procedure " +
                                                 proc + ".");
                }
                if (di >= decls.size())
                    throw SqlError(8144, "Procedure or function " + proc +
                                             " has too many arguments specified.");
                bound[di] = static_cast<int>(i);
            }
            for (size_t k = 0; k < decls.size(); ++k) {
                Variable v;
                v.type = decls[k].second;
                if (bound[k] < 0 && defaults) {
                    const sql::ExprP &d = (*defaults)[k];
                    if (!d)
                        throw SqlError(201, "Procedure or function '" + proc +
                                                "' expects parameter '" + decls[k].first +
                                                "', which was not supplied.");
                    EvalCtx dc;
                    v.value = convertValue(eval(*d, dc), v.type, m_conv);
                } else if (bound[k] < 0) {
                    if (!(k < outputs.size() && outputs[k]))
                        throw SqlError(8178, "The parameterized query '(" + declText(decls) + ")" +
                                                 stmtText.substr(0, 100) +
                                                 "' expects the parameter '" + decls[k].first +
                                                 "', which was not supplied.");
                } else {
                    // The parameter's value is not read again: it moves instead of being copied.
                    RpcParam &p = params[static_cast<size_t>(bound[k])];
                    Typed given{std::move(p.value), p.type};
                    v.value = keepsItsValue(given, v.type) ? std::move(given.v)
                                                           : convertValue(given, v.type, m_conv);
                }
                // A reused map's entries stay where they were: no lookup by name.
                if (!reuse)
                    m_spareSlots.push_back(lowerNames ? &m_vars[(*lowerNames)[k]]
                                                      : &m_vars[lowerAscii(decls[k].first)]);
                Variable &slot = *m_spareSlots[k];
                slot.type = v.type;
                slot.value = std::move(v.value);
            }
            paramVars = m_vars.size();
        } catch (const SqlError &e) {
            m_vars = std::move(saved);
            fail(e);
            return;
        }
        m_returnStatus = 0;
        try {
            runStatements(stmts, sink);
        } catch (const BatchAborted &) {
            if (m_execDepth > 0) {
                m_vars = std::move(saved);
                throw;
            }
        } catch (const ReturnRequested &r) {
            m_returnStatus = r.status;
        } catch (const CaughtError &) {
            m_vars = std::move(saved);
            throw;
        }
        sink.returnStatus(m_returnStatus);
        // Read back only for OUTPUT arguments.
        m_outputValues.clear();
        if (std::any_of(params.begin(), params.end(), [](const RpcParam &p) { return p.output; }))
            m_outputValues.assign(params.size(), {false, Typed{}});
        if (handleOut && !params.empty())
            sink.returnValue(params[0].name, TypeInfo{SqlType::Int, 0, 0, 0}, *handleOut);
        for (size_t k = 0; k < decls.size(); ++k) {
            if (bound[k] < 0)
                continue;
            const RpcParam &p = params[static_cast<size_t>(bound[k])];
            if (!p.output)
                continue;
            const Variable &v = m_vars[lowerAscii(decls[k].first)];
            m_outputValues[static_cast<size_t>(bound[k])] = {true, Typed{v.value, v.type}};
            Value out = v.value;
            try {
                out = convertValue(Typed{v.value, v.type}, p.type, m_conv);
            } catch (const SqlError &) {
            }
            sink.returnValue(p.name, p.type, out);
        }
        // Kept for the next execution only when the batch declared no variables of its own.
        if (m_vars.size() == paramVars)
            m_spareVars = std::move(m_vars);
        m_vars = std::move(saved);
    };

    auto parse = [&](const std::string &text) {
        auto it = m_parseCache.find(text);
        if (it != m_parseCache.end())
            return it->second;
        auto p = std::make_shared<std::vector<sql::StmtP>>(sql::parseBatch(text));
        if (m_parseCache.size() > 2000)
            m_parseCache.clear();
        m_parseCache[text] = p;
        return p;
    };
    auto parseDecls = [&](const std::string &text) {
        auto it = m_declCache.find(text);
        if (it != m_declCache.end())
            return it->second;
        auto d = std::make_shared<ParamDecls>();
        d->decls = sql::parseParamDecls(text, &d->outputs);
        std::vector<std::string> names;
        names.reserve(d->decls.size());
        for (const auto &decl : d->decls)
            names.push_back(lowerAscii(decl.first));
        d->lowerNames = names;
        std::sort(names.begin(), names.end());
        d->uniqueNames = std::adjacent_find(names.begin(), names.end()) == names.end();
        if (m_declCache.size() > 2000)
            m_declCache.clear();
        m_declCache[text] = d;
        return std::shared_ptr<const ParamDecls>(d);
    };

    try {
        if (proc == "sp_executesql") {
            std::string stmt = textParam(0);
            std::string declText;
            size_t first = 1;
            if (params.size() > 1 &&
                (params[1].name.empty() || iequals(params[1].name, "@params")) &&
                params[1].value.kind == Value::Kind::String) {
                declText = params[1].value.s;
                first = 2;
            }
            auto decls = parseDecls(declText);
            auto stmts = parse(stmt);
            run(decls->decls, decls->outputs, *stmts, first, stmt, nullptr, nullptr,
                decls->uniqueNames, &decls->lowerNames);
            return;
        }
        if (proc == "sp_prepare" || proc == "sp_prepexec") {
            std::string declText = textParam(1), stmt = textParam(2);
            Prepared p;
            p.decls = parseDecls(declText);
            p.stmts = parse(stmt);
            int32_t handle = m_nextHandle++;
            m_prepared[handle] = p;
            Value hv;
            hv.kind = Value::Kind::Int;
            hv.i = handle;
            if (!params.empty())
                params[0].value = hv;
            if (proc == "sp_prepare") {
                sink.returnStatus(0);
                if (!params.empty())
                    sink.returnValue(params[0].name, TypeInfo{SqlType::Int, 0, 0, 0}, hv);
                return;
            }
            // sp_prepexec: the handle comes back first, then the statement's results.
            run(p.decls->decls, p.decls->outputs, *p.stmts, 3, stmt, &hv, nullptr,
                p.decls->uniqueNames, &p.decls->lowerNames);
            return;
        }
        if (proc == "sp_execute") {
            int32_t handle = params.empty() || params[0].value.isNull()
                                 ? -1
                                 : static_cast<int32_t>(params[0].value.i);
            auto it = m_prepared.find(handle);
            if (it == m_prepared.end())
                throw SqlError(8179, "Could not find prepared statement with handle " +
                                         std::to_string(handle) + ".");
            const Prepared p = it->second; // the statement may unprepare its own handle
            run(p.decls->decls, p.decls->outputs, *p.stmts, 1, "", nullptr, nullptr,
                p.decls->uniqueNames, &p.decls->lowerNames);
            return;
        }
        if (proc == "sp_unprepare") {
            if (!params.empty() && !params[0].value.isNull())
                m_prepared.erase(static_cast<int32_t>(params[0].value.i));
            sink.returnStatus(0);
            return;
        }
        if (proc == "sp_reset_connection" || proc == "sp_resetconnection") {
            if (m_tranCount > 0)
                rollbackTran(sink);
            m_identityInsert = 0;
            m_noCount = m_xactAbort = m_implicitTx = m_fmtOnly = false;
            setLockTimeout(-1);
            m_conv.dateOrder = DateOrder::mdy;
            m_rowCountLimit = 0;
            sink.returnStatus(0);
            return;
        }
        if (catalogProc(proc, params, sink))
            return;
        if (auto user = findProc(procName)) {
            const Stmt &def = *user->stmt;
            std::vector<bool> outputs = def.execOutput;
            proc = user->name;
            run(def.declares, outputs, def.body, 0, "", nullptr, &def.declareInits);
            return;
        }
        throw SqlError(2812, "Could not find stored procedure '" + procName + "'.");
    } catch (const SqlError &e) {
        fail(e);
    }
}

// ---------------------------------------------------------------- bulk load

void SessionImpl::doInsertBulk(const Stmt &s) {
    auto t = findTable(s.table, true);
    m_bulk = BulkState{};
    m_bulk.table = t;
    for (const auto &o : s.values) {
        if (o == "keep_identity")
            m_bulk.keepIdentity = true;
        if (o == "keep_nulls")
            m_bulk.keepNulls = true;
        if (o == "check_constraints")
            m_bulk.checkConstraints = true;
    }
    // Clients that switch IDENTITY_INSERT on for the table keep their identity values too.
    if (m_identityInsert == t->objectId)
        m_bulk.keepIdentity = true;
    m_bulk.active = true;
}

void SessionImpl::bulkBegin(const std::vector<Column> &clientColumns, ResultSink &) {
    if (!m_bulk.active || !m_bulk.table)
        return;
    refreshCatalog();
    TableDef &t = *m_bulk.table;
    m_bulk.target.clear();
    m_bulk.clientTypes.clear();
    m_bulk.rowTarget.clear();
    m_bulk.rowSource.clear();
    m_bulk.rowValues.clear();
    m_bulk.waiting = 0;
    m_bulk.explicitIdentity = false;
    m_bulk.rows = 0;
    m_bulk.failed = false;
    int idCol = t.identityColumn();
    for (size_t i = 0; i < clientColumns.size(); ++i) {
        int ci = t.columnIndex(clientColumns[i].name);
        m_bulk.target.push_back(ci);
        m_bulk.clientTypes.push_back(clientColumns[i].type);
        if (ci < 0 || t.columns[static_cast<size_t>(ci)].type.type == SqlType::Timestamp)
            continue;
        // Without KEEP_IDENTITY the identity values sent are ignored and new ones generated.
        if (ci == idCol && !m_bulk.keepIdentity)
            continue;
        if (ci == idCol)
            m_bulk.explicitIdentity = true;
        m_bulk.rowTarget.push_back(ci);
        m_bulk.rowSource.push_back(i);
    }
    try {
        if (m_tranCount == 0) {
            if (sqlite3_exec(m_sql, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                throw SqlError(1222, "Lock request time out period exceeded.",
                               ErrorScope::Statement);
        } else {
            ensureWriteTx();
        }
    } catch (const SqlError &e) {
        // Reported when the load ends; its rows are dropped.
        m_bulk.failed = true;
        m_bulk.error = e;
        return;
    }
    execSqlite(m_sql, "SAVEPOINT bulkload");
}

void SessionImpl::bulkFlush() {
    const size_t waiting = std::exchange(m_bulk.waiting, 0);
    if (waiting == 0 || m_bulk.failed)
        return;
    m_bulk.rowValues.resize(waiting); // shorter only for the last rows of a load
    try {
        insertRows(*m_bulk.table, m_bulk.rowTarget, m_bulk.rowValues, m_bulk.explicitIdentity,
                   "INSERT", m_bulk.checkConstraints);
        m_bulk.rows += waiting;
    } catch (const SqlError &e) {
        m_bulk.failed = true;
        m_bulk.error = e;
    }
}

void SessionImpl::bulkRow(const std::vector<Value> &values) {
    if (!m_bulk.active || m_bulk.failed)
        return;
    TableDef &t = *m_bulk.table;
    // The rows of the previous flush are assigned again: their buffers are reused.
    if (m_bulk.waiting == m_bulk.rowValues.size())
        m_bulk.rowValues.emplace_back();
    std::vector<Typed> &row = m_bulk.rowValues[m_bulk.waiting++];
    row.resize(m_bulk.rowTarget.size());
    for (size_t k = 0; k < m_bulk.rowTarget.size(); ++k) {
        size_t src = m_bulk.rowSource[k];
        const ColumnDef &c = t.columns[static_cast<size_t>(m_bulk.rowTarget[k])];
        if (src >= values.size() || (values[src].isNull() && !m_bulk.keepNulls && c.defaultExpr)) {
            // NULL takes the column default unless KEEP_NULLS.
            row[k].t = TypeInfo{};
            row[k].t.type = SqlType::Null;
            row[k].t.length = -7;
            row[k].v.kind = Value::Kind::Null;
            continue;
        }
        row[k].v = values[src];
        row[k].t = m_bulk.clientTypes[src];
    }
    if (m_bulk.waiting >= 1000)
        bulkFlush();
}

void SessionImpl::bulkEnd(ResultSink &sink) {
    if (!m_bulk.active) {
        sink.done(Done{});
        return;
    }
    bulkFlush();
    m_bulk.active = false;
    if (m_bulk.failed) {
        sqlite3_exec(m_sql, "ROLLBACK TO bulkload", nullptr, nullptr, nullptr);
        sqlite3_exec(m_sql, "RELEASE bulkload", nullptr, nullptr, nullptr);
        if (m_tranCount == 0)
            sqlite3_exec(m_sql, "COMMIT", nullptr, nullptr, nullptr);
        m_lastError = m_bulk.error.message.number;
        sink.message(m_bulk.error.message, true);
        sink.done(Done{false, true, false, 0, 0});
        return;
    }
    execSqlite(m_sql, "RELEASE bulkload");
    if (m_tranCount == 0)
        execSqlite(m_sql, "COMMIT");
    m_rowCount = static_cast<int64_t>(m_bulk.rows);
    sink.done(Done{true, false, false, 0xF0, m_bulk.rows});
}

} // namespace standin
