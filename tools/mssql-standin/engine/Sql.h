// Tokenizer, syntax tree and recursive-descent parser for the T-SQL subset of the stand-in.
#pragma once

#include "Values.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standin::sql {

struct Select;
struct Expr;
struct WindowSpec;
using ExprP = std::unique_ptr<Expr>;

enum class ExprKind {
    Literal,
    Column,    // names: [db, schema, table,] column
    Variable,  // name: "@x"
    Global,    // name: "@@trancount" (lower case)
    Unary,     // op: "-", "+", "not", "~"
    Binary,    // op: + - * / % = <> < > <= >= and or & | ^
    Func,      // name lower case, args; star: COUNT(*)
    Cast,      // castType, args[0], args[1] style (CONVERT)
    Case,      // args: [operand or null], when, then, ..., [else]
    IsNull,    // args[0]; negate: IS NOT NULL
    In,        // args[0] in args[1..] or sub; negate
    Like,      // args[0] like args[1]; negate
    Between,   // args[0] between args[1] and args[2]; negate
    Exists,    // sub; negate
    Subquery,  // sub: scalar subquery
    NextValue, // NEXT VALUE FOR names
    Default,   // DEFAULT keyword in VALUES/SET
};

struct Expr {
    ExprKind kind = ExprKind::Literal;
    std::string op;
    std::vector<std::string> names;
    Typed lit;
    std::vector<ExprP> args;
    TypeInfo castType;
    bool negate = false;
    bool star = false;
    bool hasElse = false;
    bool hasOperand = false;
    std::shared_ptr<Select> sub;
    std::string text;                 // source text (defaults are stored as written)
    std::shared_ptr<WindowSpec> over; // Func ... OVER (...): a window function
};

struct TableRef {
    std::vector<std::string> name; // [db, schema,] table
    std::string alias;
    std::shared_ptr<Select> derived;
    bool cteSelf = false; // the recursive member's reference to its own CTE (name[0])
    enum Join { Inner, Left, Right, Full, Cross } join = Inner;
    ExprP on;
};

struct SelectItem {
    ExprP expr;
    std::string alias;
    bool star = false;
    std::string starQualifier;
    std::string assignVar; // SELECT @v = expr
};

struct OrderItem {
    ExprP expr;
    bool desc = false;
};

// OVER ([PARTITION BY ...] [ORDER BY ...]); with ORDER BY an aggregate runs up to the row's
// last peer (SQL Server's default RANGE frame).
struct WindowSpec {
    std::vector<ExprP> partitionBy;
    std::vector<OrderItem> orderBy;
    // ROWS/RANGE BETWEEN start AND end: offsets from the current row, INT64_MIN/INT64_MAX for
    // UNBOUNDED PRECEDING/FOLLOWING; hasFrame false: the default frame.
    bool hasFrame = false;
    bool rows = true; // ROWS; false: RANGE (whole peer groups)
    int64_t start = 0, end = 0;
};

struct Select {
    bool distinct = false;
    ExprP top;
    bool topPercent = false;
    std::vector<SelectItem> items;
    std::vector<TableRef> from;
    ExprP where;
    std::vector<ExprP> groupBy;
    ExprP having;
    std::vector<OrderItem> orderBy;
    ExprP offset; // ORDER BY ... OFFSET n ROWS
    ExprP fetch;  // ... FETCH NEXT n ROWS ONLY
    std::shared_ptr<Select> unionNext;
    bool unionAll = false;
    std::vector<std::string> into; // SELECT ... INTO table: the new table's name parts
    std::string recursiveCte;      // a CTE whose query refers to itself: its name
    int maxRecursion = 100;        // OPTION (MAXRECURSION n); 0: no limit
};

struct ColumnSpec {
    std::string name;
    TypeInfo type;
    bool nullable = true;
    bool explicitNull = false;
    bool identity = false;
    int64_t seed = 1, increment = 1;
    ExprP defaultExpr;
    std::string defaultText;
    std::string defaultName; // CONSTRAINT name of the default; empty: the system names it
    bool withValues = false; // ALTER TABLE ADD ... WITH VALUES: existing rows take the default
    bool primaryKey = false;
    bool unique = false;
    std::string constraintName;
};

// CHECK constraint as written; column is empty for a table-level constraint.
struct CheckSpec {
    std::string name;
    std::string column;
    std::string text;
};

// ALTER TABLE ... ADD [CONSTRAINT name] DEFAULT expr FOR column
struct DefaultSpec {
    std::string name;
    std::string column;
    std::string text;
};

enum class AlterAction { Add, Drop, AlterColumn };

// CREATE/ALTER SEQUENCE options; unset ones keep their defaults (or values).
struct SequenceSpec {
    std::optional<TypeInfo> type;
    std::optional<std::string> start, increment, minValue, maxValue; // numbers as written
    bool noMin = false, noMax = false;
    std::optional<bool> cycle;
    bool restart = false;
    std::optional<std::string> restartWith;
};

// WHEN [NOT] MATCHED [BY TARGET | BY SOURCE] [AND cond] THEN UPDATE | DELETE | INSERT
struct MergeClause {
    enum Kind { Matched, NotMatchedByTarget, NotMatchedBySource } kind = Matched;
    enum Action { Update, Delete, Insert } action = Update;
    std::unique_ptr<Expr> cond;
    std::vector<std::pair<std::string, std::unique_ptr<Expr>>> sets;
    std::vector<std::string> columns;
    std::vector<std::unique_ptr<Expr>> values;
    bool defaultValues = false;
};

enum class RefAction { NoAction, Cascade, SetNull, SetDefault };

// FOREIGN KEY (columns) REFERENCES table (refColumns; empty: its primary key)
struct ForeignKeySpec {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::string> refTable;
    std::vector<std::string> refColumns;
    RefAction onDelete = RefAction::NoAction;
    RefAction onUpdate = RefAction::NoAction;
};

struct IndexSpec {
    std::string name;
    bool unique = false;
    bool primary = false;
    bool constraint = false;
    std::vector<std::string> columns;
    std::vector<bool> desc;
    std::vector<std::string> included;
};

enum class StmtKind {
    Select,
    Insert,
    Update,
    Delete,
    CreateTable,
    CreateIndex,
    AlterTable,
    CreateView, // viewMode: 0 CREATE, 1 ALTER, 2 CREATE OR ALTER; values: {statement, query}
    DropView,
    // viewMode as for views; declares/declareInits/execOutput: parameters, their defaults and
    // OUTPUT flags; body: the statements; values: {statement}
    CreateProc,     // also CREATE FUNCTION (isFunction; returns: its type)
    DropProc,       // also DROP FUNCTION (isFunction)
    TryCatch,       // body: TRY statements; elseBody: a Block of the CATCH statements
    RaiseError,     // args in execArgs (message, severity, state, arguments...)
    Throw,          // execArgs: number, message, state; none: rethrow in CATCH
    Merge,          // table/alias: target; from[0]: source; cond: ON; merge: the WHEN clauses
    CreateSequence, // table: name; sequence: the options given
    AlterSequence,
    DropSequence,
    DropTable,
    DropIndex,
    CreateSchema,
    CreateDatabase,
    DropDatabase,
    Truncate,
    Use,
    If,
    Block,
    While,
    BeginTran,
    Commit,
    Rollback,
    Save,
    SetOption,
    SetIdentityInsert,
    SetVar,
    Declare,
    Print,
    Exec,
    InsertBulk,
    Return,
    Noop,
};

struct Stmt;
using StmtP = std::unique_ptr<Stmt>;

struct Stmt {
    StmtKind kind = StmtKind::Noop;
    int line = 1;
    std::shared_ptr<Select> select;
    std::vector<std::string> table;                   // target table name parts
    std::vector<std::vector<std::string>> moreTables; // DROP TABLE a, b: the names after the first
    std::string alias;
    std::vector<std::string> columns;
    std::vector<std::vector<ExprP>> rows; // INSERT VALUES
    bool defaultValues = false;
    std::vector<std::pair<std::string, ExprP>> sets; // UPDATE SET col = expr / SET @v
    std::vector<TableRef> from;                      // UPDATE/DELETE ... FROM
    ExprP where;
    ExprP top;
    std::vector<ColumnSpec> columnSpecs;
    std::vector<IndexSpec> indexes;
    std::vector<CheckSpec> checks;
    std::string name;                // index/schema/db/savepoint/option/proc name
    std::vector<std::string> values; // SET option values, bulk options
    bool flag = false;               // ON/OFF, IF EXISTS, NOT
    ExprP cond;
    std::vector<StmtP> body; // IF then/else, block, TRY
    StmtP elseBody;
    std::vector<std::pair<std::string, TypeInfo>> declares;
    std::vector<ExprP> declareInits;
    std::vector<std::pair<std::string, ExprP>> execArgs;
    std::vector<bool> execOutput;
    // ALTER TABLE: ADD uses columnSpecs, indexes, checks and defaults (flag: WITH NOCHECK);
    // DROP names columns in `columns` and constraints in `values`;
    // ALTER COLUMN has the new definition in columnSpecs[0].
    AlterAction alter = AlterAction::Add;
    std::vector<DefaultSpec> defaults;
    std::vector<ForeignKeySpec> foreignKeys; // CREATE TABLE, ALTER TABLE ADD
    std::vector<MergeClause> merge;
    // OUTPUT items [INTO table [(columns)]] of INSERT, UPDATE and DELETE: output->items and
    // output->into; outputColumns: the INTO column list.
    std::shared_ptr<Select> output;
    std::vector<std::string> outputColumns;
    SequenceSpec sequence;
    int viewMode = 0;
    bool isFunction = false;
    TypeInfo returns;
};

// Parses a batch; throws SqlError(102/156, ...) on syntax errors.
std::vector<StmtP> parseBatch(const std::string &sql);
// Parses a type such as "nvarchar(50)"; throws on unknown types.
TypeInfo parseTypeText(const std::string &text);
// Parses "@P1 int, @P2 nvarchar(4000) OUTPUT".
std::vector<std::pair<std::string, TypeInfo>> parseParamDecls(const std::string &text,
                                                              std::vector<bool> *outputs);
ExprP parseExpression(const std::string &text);

} // namespace standin::sql
