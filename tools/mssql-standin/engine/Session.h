// One client session of the stand-in: its SQLite connection, cached catalog, SET options,
// transaction, variables and prepared handles, and the executor of its batches.
#pragma once

#include "Storage.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace standin {

class EngineImpl;

// Sets a variable for a scope and puts its value back when the scope ends.
template <class T> struct ScopedValue {
    ScopedValue(T &target, T value) : ref(target), saved(std::move(target)) {
        ref = std::move(value);
    }
    ~ScopedValue() { ref = std::move(saved); }
    ScopedValue(const ScopedValue &) = delete;
    ScopedValue &operator=(const ScopedValue &) = delete;
    T &ref;
    T saved;
};

// The message of error 134: a variable declared twice in a batch or procedure.
inline SqlError variableDeclaredTwice(const std::string &name) {
    return SqlError(134,
                    "The variable name '" + name +
                        "' has already been declared. Variable names must be unique within a "
                        "query batch or stored procedure.",
                    ErrorScope::Batch, 15);
}

// RETURN: the status of a procedure, the value of a function.
struct ReturnRequested {
    int32_t status = 0;
    std::optional<Typed> value;
};

// How long a write waits for another session's transaction before 1222 (SQL Server waits
// forever unless SET LOCK_TIMEOUT says otherwise).
constexpr int kLockWaitMs = 20000;

bool containsAggregate(const sql::Expr &e);
// The local time as the catalog keeps creation dates ("2024-01-31T12:00:00").
std::string nowText();

// One column of a row source in a query (a table, a catalog view, a derived table, a join).
struct ScopeColumn {
    std::string table; // table name as stored
    std::string alias; // alias or table name used to qualify
    std::string name;
    TypeInfo type;
    bool nullable = true;
    bool identity = false;
};

struct Scope {
    std::vector<ScopeColumn> cols;
};

struct Row {
    std::vector<Value> values;
    int64_t rowid = 0;
};

struct EvalCtx {
    const Scope *scope = nullptr;
    const std::vector<Value> *row = nullptr;
    const EvalCtx *outer = nullptr;
    // Rows of the current group when aggregates are evaluated.
    const std::vector<const std::vector<Value> *> *group = nullptr;
    // Output columns and values of the projection, for ORDER BY on aliases.
    const std::vector<std::string> *aliases = nullptr;
    const std::vector<Typed> *projected = nullptr;
    // The window aggregate being computed over `group` (its OVER is then ignored).
    const sql::Expr *windowAggregate = nullptr;
};

struct Variable {
    TypeInfo type;
    Value value;
};

// Variable names compare without regard to ASCII case, so a name is found as it is written
// without lowering a copy of it first; the map's keys are kept lower-case all the same.
struct VarNameHash {
    size_t operator()(const std::string &s) const {
        size_t h = 14695981039346656037ULL;
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c)) *
                1099511628211ULL;
        return h;
    }
};
struct VarNameEqual {
    bool operator()(const std::string &a, const std::string &b) const { return iequals(a, b); }
};
using VarMap = std::unordered_map<std::string, Variable, VarNameHash, VarNameEqual>;

struct ResultSet {
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
};

class SessionImpl : public Session {
public:
    SessionImpl(EngineImpl &engine, std::string db);
    ~SessionImpl() override;

    std::string currentDatabase() const override { return m_db; }
    uint64_t transactionDescriptor() const override { return m_tranCount ? m_tranDescriptor : 0; }
    void executeBatch(const std::string &sql, ResultSink &sink) override;
    void executeRpc(const std::string &procName, std::vector<RpcParam> &params,
                    ResultSink &sink) override;
    void beginTransaction(ResultSink &sink) override;
    void commitTransaction(bool beginNew, ResultSink &sink) override;
    void rollbackTransaction(bool beginNew, ResultSink &sink) override;
    void bulkBegin(const std::vector<Column> &clientColumns, ResultSink &sink) override;
    void bulkRow(const std::vector<Value> &values) override;
    void bulkEnd(ResultSink &sink) override;
    void disconnect() override;

    // Expression evaluation (Eval.cpp).
    Typed eval(const sql::Expr &e, const EvalCtx &ctx);
    TypeInfo inferType(const sql::Expr &e, const Scope *scope, const EvalCtx *outer);
    // 4104 or 207 for a column name the query's tables do not have.
    [[noreturn]] void unresolvedColumn(const std::vector<std::string> &names, const Scope *scope,
                                       const EvalCtx *outer);
    bool truth(const sql::Expr &e, const EvalCtx &ctx);
    ResultSet runSelect(const sql::Select &sel, const EvalCtx *outer);
    // A recursive CTE: the anchor rows, then round after round the rows the recursive members
    // make from the previous round's, until a round makes none (530 past MAXRECURSION).
    ResultSet runRecursive(const sql::Select &sel, const EvalCtx *outer);
    // Computes every window function of the select list and ORDER BY for the rows.
    std::vector<const sql::Expr *> computeWindows(const sql::Select &sel, const Scope &scope,
                                                  const std::vector<Row> &rows,
                                                  const EvalCtx *outer);
    // FROM with joins and WHERE; rows carry the rowid of the first table.
    void buildSource(const std::vector<sql::TableRef> &from, const sql::Expr *where,
                     const EvalCtx *outer, Scope &scope, std::vector<Row> &rows);

private:
    friend class EngineImpl;

    // A parsed parameter declaration list, kept by its text: clients send the same list with
    // every call of a statement.
    struct ParamDecls {
        std::vector<std::pair<std::string, TypeInfo>> decls;
        std::vector<std::string> lowerNames; // the declared names in lower case, as variables
        std::vector<bool> outputs;
        bool uniqueNames = false; // no name declared twice (case-insensitive)
    };
    // Shared with the declaration cache and the parse cache: an execution copies no part.
    struct Prepared {
        std::shared_ptr<const ParamDecls> decls;
        std::shared_ptr<std::vector<sql::StmtP>> stmts;
    };
    struct BulkState {
        std::shared_ptr<TableDef> table;
        std::vector<int> target; // client column -> table column (-1: ignored)
        std::vector<TypeInfo> clientTypes;
        bool keepIdentity = false;
        bool keepNulls = false;
        bool checkConstraints = false; // CHECK constraints apply only with CHECK_CONSTRAINTS
        bool active = false;
        bool failed = false;
        SqlError error{0, ""};
        uint64_t rows = 0;
        // Per-row buffers, reused.
        std::vector<int> rowTarget;    // table columns the rows fill
        std::vector<size_t> rowSource; // client column of each of them
        bool explicitIdentity = false;
        // Rows to be written: the first `waiting` of them; the others are kept for reuse.
        std::vector<std::vector<Typed>> rowValues;
        size_t waiting = 0;
    };
    struct InsertPlan {
        int64_t objectId = 0;
        uint64_t catalogVersion = 0;
        SqliteStmt stmt;
    };
    // findTable's last answer; cleared whenever the catalog is loaded again.
    struct FoundTable {
        std::vector<std::string> parts;
        std::string db;
        std::shared_ptr<TableDef> table;
    };
    FoundTable m_foundTable;
    std::unordered_map<int64_t, std::string> m_insertNames; // insertRows' names, by table

    // The column positions the last INSERT column list named, for the next execution of it.
    struct InsertColumns {
        int64_t objectId = 0;
        uint64_t catalogVersion = ~0ULL;
        std::vector<std::string> names;
        std::vector<int> positions;
        bool checked = false; // positions are all valid and distinct
        bool explicitIdentity = false;
    };

    // Batch control (Session.cpp).
    void runStatements(const std::vector<sql::StmtP> &stmts, ResultSink &sink);
    void runStatement(const sql::Stmt &s, ResultSink &sink);
    bool singleWrite(const sql::Stmt &s);
    void execute(const sql::Stmt &s, ResultSink &sink);
    void handleError(const SqlError &e, const sql::Stmt *s, ResultSink &sink, bool &abort);
    void refreshCatalog();
    // SET LOCK_TIMEOUT: how long a write waits for another transaction (-1: kLockWaitMs).
    void setLockTimeout(int64_t ms);
    void catalogChanged();
    bool writes(const sql::Stmt &s) const;

    // Statements.
    void doSelectInto(const sql::Select &sel, ResultSink &sink);
    void doSelect(const sql::Stmt &s, ResultSink &sink);
    void doInsert(const sql::Stmt &s, ResultSink &sink);
    void doUpdate(const sql::Stmt &s, ResultSink &sink);
    void doDelete(const sql::Stmt &s, ResultSink &sink);
    void doMerge(const sql::Stmt &s, ResultSink &sink);
    // 109/110 when a VALUES row has fewer or more values than the column list.
    static void requireValueCount(size_t values, size_t columns);
    // The table columns an INSERT column list fills (207, 264, 8101, 544, 545).
    std::vector<int> insertTarget(const TableDef &table, const std::vector<std::string> &columns,
                                  bool defaultValues, bool &explicitIdentity);
    // UPDATE's parts, shared with MERGE: the SET columns (207, 8102, 272), a row's new values
    // with the value rules and checks, the rows written with their foreign keys and references,
    // and rows deleted with theirs.
    std::vector<std::pair<int, const sql::Expr *>>
    resolveSets(const TableDef &table, const std::vector<std::pair<std::string, sql::ExprP>> &sets);
    std::vector<Value> updatedRow(const TableDef &table, const std::vector<Value> &current,
                                  const std::vector<std::pair<int, const sql::Expr *>> &sets,
                                  const EvalCtx &c, const Scope &ckScope);
    void applyUpdates(const TableDef &table,
                      const std::vector<std::pair<int64_t, std::vector<Value>>> &changes,
                      bool checkForeign);
    void applyDeletes(const TableDef &t, const std::vector<int64_t> &ids);
    bool setsForeignKey(const TableDef &table,
                        const std::vector<std::pair<int, const sql::Expr *>> &sets) const;
    std::shared_ptr<TableDef> targetTable(const sql::Stmt &s);
    // Rows of the UPDATE/DELETE target; true when s.where was already applied.
    bool loadTarget(const sql::Stmt &s, const TableDef &t, Scope &scope, std::vector<Row> &rows);
    void doCreateTable(const sql::Stmt &s);
    void doCreateIndex(const sql::Stmt &s);
    void doAlterTable(const sql::Stmt &s);
    void doCreateView(const sql::Stmt &s);
    void doCreateProc(const sql::Stmt &s);
    // Sequences (Sequences.cpp).
    void doCreateSequence(const sql::Stmt &s);
    void doAlterSequence(const sql::Stmt &s);
    void doDropSequence(const sql::Stmt &s);
    std::shared_ptr<SequenceDef> findSequence(const std::vector<std::string> &parts);
    // The options of CREATE/ALTER SEQUENCE with SQL Server's checks (11700-11706).
    void applySequenceSpec(SequenceDef &q, const sql::SequenceSpec &spec, bool creating);
    Typed nextValueFor(const std::vector<std::string> &name);
    void doTryCatch(const sql::Stmt &s, ResultSink &sink);
    // RAISERROR: a message (severity up to 10) or an error that ends the statement.
    void doRaiseError(const sql::Stmt &s, ResultSink &sink);
    [[noreturn]] void doThrow(const sql::Stmt &s);
    // CREATE/ALTER VIEW and PROCEDURE: the schema of the new object (166, 117, 2760 as SQL
    // Server says), and its name checked for the statement's mode (208, 2714).
    std::string moduleSchema(const sql::Stmt &s, const std::string &what);
    void requireModuleName(const sql::Stmt &s, const std::string &name, bool exists);
    void doDropProc(const sql::Stmt &s);
    // The stored procedure a name ("p", "dbo.p", "db.dbo.p") means in this session.
    std::shared_ptr<ProcDef> findProc(const std::string &name);
    std::shared_ptr<ProcDef> findFunction(const std::string &name);
    std::shared_ptr<ProcDef> findModule(const std::string &name);
    // 443/444 for statements a function may not contain.
    void requireNoSideEffects(const sql::Stmt &s);
    // A scalar user function's value for a call (313, 8144, 217).
    Typed callFunction(const ProcDef &fn, const sql::Expr &call, const EvalCtx &ctx);
    // 117 for a name with more than database and schema before it.
    void requireAtMostTwoPrefixes(const std::vector<std::string> &name) const;
    void doDropView(const sql::Stmt &s);
    // Parts of a table definition, with SQL Server's checks and system names.
    void addColumn(TableDef &t, const sql::ColumnSpec &cs);
    // specs: the CREATE TABLE columns (a key column is then NOT NULL unless declared NULL).
    void addIndex(TableDef &t, const sql::IndexSpec &is,
                  const std::vector<sql::ColumnSpec> *specs = nullptr);
    void addCheck(TableDef &t, const sql::CheckSpec &cs);
    void setDefault(const TableDef &t, ColumnDef &c, const std::string &written,
                    const std::string &constraintName);
    // 2714 when another object of the database (or of t) has the name.
    void requireNewObjectName(const TableDef &t, const std::string &name);
    // The SQLite table of t (under another name when given) and its unique indexes.
    void createStorage(const TableDef &t, const std::string &storageName = "");
    // 1505 naming the first duplicate key when the rows break it.
    void createUniqueIndex(const TableDef &t, const IndexDef &ix);
    // Rewrites the rows of t into the shape of `to`: column k of `to` takes column from[k] of t
    // (converted by assignment) or, where from[k] < 0, its identity value, its default (when
    // NOT NULL or fill[k]) or NULL; newChecks are checked on every row.
    void rewriteRows(const TableDef &t, TableDef &to, const std::vector<int> &from,
                     const std::vector<bool> &fill, const std::vector<CheckDef> &newChecks,
                     const std::vector<ForeignKeyDef> &newForeignKeys);
    void doDropTable(const sql::Stmt &s);
    void dropTable(const TableDef &t);
    // A name with its temporary table (#t, ##t) mapped into tempdb; other names as they are.
    std::vector<std::string> localName(const std::vector<std::string> &parts) const;
    void dropTemporaryTables();
    void dropTableVariables(); // at the end of a batch
    // DROP TABLE/VIEW/PROCEDURE [IF EXISTS] a, b: drop(name) is false when there is no such
    // object (3701 unless IF EXISTS).
    void dropEach(const sql::Stmt &s, const std::string &what,
                  const std::function<bool(const std::vector<std::string> &)> &drop);
    void doTruncate(const sql::Stmt &s);
    void doSetOption(const sql::Stmt &s);
    void doSetIdentityInsert(const sql::Stmt &s);
    void doExec(const sql::Stmt &s, ResultSink &sink);
    void doInsertBulk(const sql::Stmt &s);
    // sp_tables, sp_columns, sp_pkeys, sp_statistics; false for other names.
    bool catalogProc(const std::string &proc, const std::vector<RpcParam> &params,
                     ResultSink &sink);
    void bulkFlush();
    // A prepared SQLite statement kept for the session, reset and without bindings.
    sqlite3_stmt *cached(const std::string &sql);

    // Transactions.
    void beginTran(ResultSink &sink);
    // Transaction control statements, prepared once per session; SQLITE_OK or the failure.
    // The savepoint of each statement inside a transaction is "stmt" (nested ones stack).
    enum class Tx { Begin, Commit, Rollback, Savepoint, Release, RollbackTo, Count };
    int tx(Tx which);
    // Starts the storage write transaction of an open transaction at its first write.
    void ensureWriteTx();
    void commitTran(ResultSink &sink);
    void rollbackTran(ResultSink &sink);

    // Rows into a table with the value rules of assignment.
    // OUTPUT of INSERT, UPDATE or DELETE: the rows before (deleted) and after (inserted), as a
    // result or into a table.
    void emitOutput(const sql::Stmt &s, const TableDef &t,
                    const std::vector<std::vector<Value>> *deleted,
                    const std::vector<std::vector<Value>> *inserted, ResultSink &sink);
    void insertRows(TableDef &t, const std::vector<int> &targetCols,
                    std::vector<std::vector<Typed>> &rows, bool explicitIdentity, const char *verb,
                    bool checkConstraints = true,
                    std::vector<std::vector<Value>> *stored = nullptr);
    // Scope of a table's columns in which its CHECK constraints are evaluated.
    static Scope checkScope(const TableDef &t);
    // Throws 547 when a CHECK constraint of the table is false for the row (NULL passes).
    void checkRow(const TableDef &t, const Scope &scope, const std::vector<Value> &values,
                  const char *verb);
    void writeRow(TableDef &t, std::vector<Value> &values);
    // SQL Server's size limits: 1701/1702 for a table's columns, 1944 for an index whose
    // fixed-length key is too long, 1946 for a row whose key is.
    void requireRowSize(const TableDef &t) const;
    int keyLimit(const IndexDef &ix) const;
    void requireKeyLength(const TableDef &t, const IndexDef &ix) const;
    void checkKeyLengths(const TableDef &t, const std::vector<Value> &values) const;
    // FOREIGN KEYs (ForeignKeys.cpp): defined from their spec (1767, 1769, 1770, 1773, 1776,
    // 1778, 8139), checked for a written row (547), applied to the rows that refer to changed or
    // deleted rows (547, CASCADE, SET NULL, SET DEFAULT).
    void addForeignKey(TableDef &t, const sql::ForeignKeySpec &fs);
    bool parentHasKey(const TableDef &parent, const std::vector<int> &refColumnIds,
                      const std::vector<Value> &key);
    void checkForeignKeys(const TableDef &t, const std::vector<Value> &values, const char *verb);
    // Whether a FOREIGN KEY refers to t (byOthersOnly: from another table).
    bool isReferenced(const TableDef &t, bool byOthersOnly) const;
    // newRows: the rows after an UPDATE; null for a DELETE.
    void applyReferences(const TableDef &parent, const std::vector<std::vector<Value>> &oldRows,
                         const std::vector<std::vector<Value>> *newRows, const char *verb,
                         int depth);
    // The values of a stored row.
    std::vector<Value> storedRow(const TableDef &t, int64_t rowid);
    [[noreturn]] void constraintError(const TableDef &t, const std::vector<Value> &values);
    std::string fullName(const TableDef &t) const { return t.db + "." + t.schema + "." + t.name; }

public:
    // Views (Views.cpp): the view a name means, its rows, and its columns as a table shape
    // (false when its query no longer runs).
    std::shared_ptr<ViewDef> findView(const std::vector<std::string> &parts);
    // The database and schema a name of at most three parts means; false when the database
    // does not exist.
    bool resolveName(const std::vector<std::string> &parts, std::string &db, std::string &schema);
    ResultSet runView(const ViewDef &v);
    bool viewShape(const ViewDef &v, TableDef &shape);
    // Name resolution.
    std::shared_ptr<TableDef> findTable(const std::vector<std::string> &parts, bool required);
    bool catalogView(const std::vector<std::string> &parts, Scope &scope, std::vector<Row> &rows);
    // Rows of a table; equality conditions of `where` on its columns are given to SQLite (the
    // caller still applies the whole condition).
    void loadTable(const TableDef &t, const std::string &alias, Scope &scope,
                   std::vector<Row> &rows, const sql::Expr *where = nullptr);
    void pushdownFilters(const TableDef &t, const std::string &alias, const sql::Expr *where,
                         std::vector<std::pair<int, Value>> &out);
    std::string resolveDb(const std::vector<std::string> &parts) const;
    // OBJECT_ID: a table, or a constraint of a table; type ("U", "PK", "C", ...) narrows it.
    int64_t objectIdOf(const std::string &name, const std::string &type = "");
    std::string nameOf(const std::vector<std::string> &parts) const;

    ConvertContext convertContext() const { return m_conv; }
    const Variable *variable(const std::string &name) const;
    Typed globalVariable(const std::string &name);
    const Catalog &catalog() const { return m_cat; }
    EngineImpl &engine() { return m_engine; }

private:
    EngineImpl &m_engine;
    sqlite3 *m_sql = nullptr;
    Catalog m_cat;
    uint64_t m_catVersion = ~0ULL;
    InsertColumns m_insertColumns;
    std::string m_db;
    ConvertContext m_conv;
    int m_tranCount = 0;
    bool m_writeTx = false; // the open transaction holds a storage write transaction
    uint64_t m_tranDescriptor = 0;
    std::vector<std::string> m_savepoints;
    int64_t m_identityInsert = 0; // object id with IDENTITY_INSERT ON
    bool m_xactAbort = false;
    bool m_implicitTx = false;
    bool m_fmtOnly = false;
    bool m_noCount = false;
    int64_t m_rowCountLimit = 0;
    int64_t m_lockTimeout = -1;
    int m_dateFirst = 7;
    std::string m_language = "us_english";
    int64_t m_rowCount = 0;
    int m_lastError = 0;
    Value m_identity;                      // @@IDENTITY / SCOPE_IDENTITY()
    VarMap m_vars;                         // lower-case names
    VarMap m_spareVars;                    // the last RPC's, reused by the next
    std::vector<std::string> m_spareNames; // the parameters m_spareVars was made for
    std::vector<Variable *> m_spareSlots;  // m_spareVars' entry of each of them
    std::map<int32_t, Prepared> m_prepared;
    int32_t m_nextHandle = 1;
    std::unordered_map<std::string, std::shared_ptr<std::vector<sql::StmtP>>> m_parseCache;
    std::unordered_map<std::string, std::shared_ptr<const ParamDecls>> m_declCache;
    std::unordered_map<int64_t, std::unique_ptr<InsertPlan>> m_insertPlans;
    std::unordered_map<std::string, std::unique_ptr<SqliteStmt>> m_stmtCache;
    std::array<SqliteStmt, static_cast<size_t>(Tx::Count)> m_txStmts;
    BulkState m_bulk;
    ResultSink *m_sink = nullptr;
    // The previous round's rows of the recursive CTEs being run, by name.
    std::map<std::string, const ResultSet *> m_cteWorking;
    int m_spid = 0;
    std::vector<std::string> m_globalTemps; // ##tables this session made
    std::vector<std::string> m_tableVars;   // tables of DECLARE @t TABLE in this batch
    int m_execDepth = 0;                    // EXEC statements running inside a batch
    int m_functionDepth = 0;                // user functions running
    int m_tryDepth = 0;                     // TRY blocks running: errors go to their CATCH
    std::vector<Message> m_caught;          // the errors the running CATCH blocks handle
    bool m_doomed = false;                  // the open transaction can only be rolled back
    int32_t m_returnStatus = 0;             // of the last procedure run
    // OUTPUT values of the last procedure run, by argument position (false: none).
    std::vector<std::pair<bool, Typed>> m_outputValues;
    // Window function values by function and source row.
    std::map<std::pair<const sql::Expr *, const std::vector<Value> *>, Typed> m_windowValues;
    int m_stmtDepth = 0;
    bool m_returnRequested = false;
};

class EngineImpl : public Engine {
public:
    explicit EngineImpl(EngineConfig cfg);
    ~EngineImpl() override;
    std::unique_ptr<Session> connect(const std::string &user, const std::string &password,
                                     const std::string &database, Message &err) override;
    const EngineConfig &config() const override { return m_cfg; }

    sqlite3 *openConnection();
    uint64_t catalogVersion() const { return m_catalogVersion.load(); }
    void bumpCatalog() { ++m_catalogVersion; }
    // Next identity value for a table; `current` tracks the last value handed out.
    int64_t nextIdentity(sqlite3 *db, const TableDef &t, int col);
    void seenIdentity(sqlite3 *db, const TableDef &t, int col, int64_t value);
    void resetIdentity(int64_t objectId);
    // Sequence values, handed out outside transactions.
    int64_t nextSequenceValue(const SequenceDef &q);
    std::optional<int64_t> sequenceCurrent(const SequenceDef &q);
    void resetSequence(int64_t objectId);
    int64_t currentIdentity(sqlite3 *db, const TableDef &t, int col);
    std::string nextRowVersion();
    uint64_t nextTranDescriptor() { return ++m_tranSeq; }
    int spidFor() { return ++m_spidSeq; }
    std::string version() const;
    int majorVersion() const;

private:
    void initIdentity(sqlite3 *db, const TableDef &t, int col);
    EngineConfig m_cfg;
    std::string m_path;
    bool m_ownsFile = false;
    std::atomic<uint64_t> m_catalogVersion{1};
    std::mutex m_mutex;
    std::map<int64_t, int64_t> m_identity;
    std::map<int64_t, int64_t> m_sequences; // last value handed out, by object id
    uint64_t m_rowVersion = 2000;
    std::atomic<uint64_t> m_tranSeq{0};
    std::atomic<int> m_spidSeq{50};
};

} // namespace standin
