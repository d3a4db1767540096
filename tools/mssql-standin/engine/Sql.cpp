#include "Sql.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace standin::sql {
namespace {

enum class Tok { Ident, QuotedIdent, Number, String, NString, Binary, Var, Global, Op, End };

struct Token {
    Tok kind = Tok::End;
    std::string text; // identifiers unquoted; strings unescaped
    size_t pos = 0;
    int line = 1;
};

const std::set<std::string> kReserved = {"select",     "from",
                                         "where",      "insert",
                                         "update",     "delete",
                                         "create",     "drop",
                                         "table",      "into",
                                         "values",     "set",
                                         "and",        "or",
                                         "not",        "null",
                                         "order",      "by",
                                         "group",      "having",
                                         "join",       "inner",
                                         "left",       "right",
                                         "full",       "outer",
                                         "cross",      "on",
                                         "as",         "top",
                                         "distinct",   "union",
                                         "if",         "else",
                                         "begin",      "end",
                                         "exists",     "in",
                                         "like",       "between",
                                         "is",         "case",
                                         "when",       "then",
                                         "commit",     "rollback",
                                         "save",       "use",
                                         "declare",    "print",
                                         "exec",       "execute",
                                         "truncate",   "while",
                                         "return",     "default",
                                         "primary",    "key",
                                         "constraint", "unique",
                                         "index",      "identity_insert",
                                         "go",         "alter",
                                         "raiserror",  "try",
                                         "catch",      "option"};

std::vector<Token> tokenize(const std::string &s) {
    std::vector<Token> out;
    size_t i = 0;
    int line = 1;
    auto err = [&](size_t p) {
        throw SqlError(102, "Incorrect syntax near '" + s.substr(p, 10) + "'.", ErrorScope::Batch,
                       15);
    };
    while (i < s.size()) {
        char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            int depth = 0;
            do {
                if (s.compare(i, 2, "/*") == 0) {
                    ++depth;
                    i += 2;
                } else if (s.compare(i, 2, "*/") == 0) {
                    --depth;
                    i += 2;
                } else {
                    if (s[i] == '\n')
                        ++line;
                    ++i;
                }
            } while (depth > 0 && i < s.size());
            continue;
        }
        Token t;
        t.pos = i;
        t.line = line;
        if ((c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'') {
            t.kind = Tok::NString;
            ++i;
            c = '\'';
        }
        if (c == '\'') {
            if (t.kind != Tok::NString)
                t.kind = Tok::String;
            ++i;
            std::string v;
            for (;;) {
                if (i >= s.size())
                    throw SqlError(
                        105, "Unclosed quotation mark after the character string '" + v + "'.",
                        ErrorScope::Batch, 15);
                if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        v += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (s[i] == '\n')
                    ++line;
                v += s[i++];
            }
            t.text = v;
            out.push_back(t);
            continue;
        }
        if (c == '[' || c == '"') {
            char close = c == '[' ? ']' : '"';
            ++i;
            std::string v;
            for (;;) {
                if (i >= s.size())
                    err(t.pos);
                if (s[i] == close) {
                    if (i + 1 < s.size() && s[i + 1] == close) {
                        v += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                v += s[i++];
            }
            t.kind = Tok::QuotedIdent;
            t.text = v;
            out.push_back(t);
            continue;
        }
        if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            i += 2;
            std::string h;
            while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])))
                h += s[i++];
            if (h.size() % 2)
                h = "0" + h;
            std::string b;
            for (size_t k = 0; k < h.size(); k += 2)
                b += static_cast<char>(std::stoi(h.substr(k, 2), nullptr, 16));
            t.kind = Tok::Binary;
            t.text = b;
            out.push_back(t);
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            size_t j = i;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            if (j < s.size() && s[j] == '.') {
                ++j;
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                    ++j;
            }
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    j = k;
                    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                        ++j;
                }
            }
            t.kind = Tok::Number;
            t.text = s.substr(i, j - i);
            i = j;
            out.push_back(t);
            continue;
        }
        auto identChar = [](char ch) {
            return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '@' ||
                   ch == '#' || ch == '$' || static_cast<unsigned char>(ch) >= 0x80;
        };
        if (c == '@') {
            size_t j = i + 1;
            bool global = j < s.size() && s[j] == '@';
            if (global)
                ++j;
            while (j < s.size() && identChar(s[j]))
                ++j;
            t.kind = global ? Tok::Global : Tok::Var;
            t.text = global ? lowerAscii(s.substr(i, j - i)) : s.substr(i, j - i);
            i = j;
            out.push_back(t);
            continue;
        }
        if (identChar(c)) {
            size_t j = i;
            while (j < s.size() && identChar(s[j]))
                ++j;
            t.kind = Tok::Ident;
            t.text = s.substr(i, j - i);
            i = j;
            out.push_back(t);
            continue;
        }
        static const char *ops2[] = {"<>", "<=", ">=", "!=", "!<", "!>", "+=", "-=", "*=", "/="};
        bool matched = false;
        for (const char *op : ops2)
            if (s.compare(i, 2, op) == 0) {
                t.kind = Tok::Op;
                t.text = op;
                i += 2;
                matched = true;
                break;
            }
        if (!matched) {
            if (std::string("(),.;=<>+-*/%&|^~:").find(c) == std::string::npos)
                err(i);
            t.kind = Tok::Op;
            t.text = std::string(1, c);
            ++i;
        }
        out.push_back(t);
    }
    Token end;
    end.kind = Tok::End;
    end.pos = s.size();
    end.line = line;
    out.push_back(end);
    return out;
}

class Parser {
public:
    Parser(const std::string &src) : m_src(src), m_toks(tokenize(src)) {}

    std::vector<StmtP> batch() {
        std::vector<StmtP> out;
        while (!atEnd()) {
            if (acceptOp(";"))
                continue;
            out.push_back(statement());
        }
        // A view's or procedure's definition is a batch of its own.
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i]->kind == StmtKind::CreateProc && i > 0)
                throw SqlError(111,
                               std::string("'") + (out[i]->viewMode == 1 ? "ALTER " : "CREATE ") +
                                   (out[i]->isFunction ? "FUNCTION" : "PROCEDURE") +
                                   "' must be the first statement in a query batch.",
                               ErrorScope::Batch, 15);
            if (out[i]->kind == StmtKind::CreateView && out.size() > 1)
                throw SqlError(111,
                               std::string("'") +
                                   (out[i]->viewMode == 1 ? "ALTER VIEW" : "CREATE VIEW") +
                                   "' must be the first statement in a query batch.",
                               ErrorScope::Batch, 15);
        }
        return out;
    }

    ExprP exprOnly() {
        auto e = expr();
        if (!atEnd())
            fail();
        return e;
    }

    TypeInfo typeOnly() {
        auto t = type();
        if (!atEnd())
            fail();
        return t;
    }

    std::vector<std::pair<std::string, TypeInfo>> paramDecls(std::vector<bool> *outputs) {
        std::vector<std::pair<std::string, TypeInfo>> out;
        while (!atEnd()) {
            if (cur().kind != Tok::Var)
                fail();
            std::string n = next().text;
            acceptKw("as");
            TypeInfo t = type();
            bool o = acceptKw("output") || acceptKw("out");
            if (acceptOp("=")) {
                expr();
            }
            if (outputs)
                outputs->push_back(o);
            out.emplace_back(n, t);
            if (!acceptOp(","))
                break;
        }
        if (!atEnd())
            fail();
        return out;
    }

private:
    const std::string &m_src;
    std::vector<Token> m_toks;
    size_t m_p = 0;
    // The column being defined, for the messages about its type.
    std::string m_columnName;
    std::vector<ForeignKeySpec> *m_fks = nullptr; // where REFERENCES clauses go
    int m_columnOrdinal = 0;
    // The common table expressions of the statement being read, by lower-case name.
    std::vector<std::pair<std::string, std::shared_ptr<Select>>> m_ctes;
    std::string m_cteInProgress; // the CTE whose query is being read
    int m_cteSelfRefs = 0;
    std::vector<std::shared_ptr<Select>> m_recursiveCtes; // of the statement, for OPTION

    const Token &cur() const { return m_toks[m_p]; }
    const Token &peek(size_t n = 1) const { return m_toks[std::min(m_p + n, m_toks.size() - 1)]; }
    const Token &next() { return m_toks[m_p < m_toks.size() - 1 ? m_p++ : m_p]; }
    bool atEnd() const { return cur().kind == Tok::End; }

    bool isKw(const char *kw, size_t ahead = 0) const {
        const Token &t = peek(ahead);
        return t.kind == Tok::Ident && iequals(t.text, kw);
    }
    bool acceptKw(const char *kw) {
        if (isKw(kw)) {
            ++m_p;
            return true;
        }
        return false;
    }
    void expectKw(const char *kw) {
        if (!acceptKw(kw))
            fail();
    }
    bool isOp(const char *op, size_t ahead = 0) const {
        const Token &t = peek(ahead);
        return t.kind == Tok::Op && t.text == op;
    }
    bool acceptOp(const char *op) {
        if (isOp(op)) {
            ++m_p;
            return true;
        }
        return false;
    }
    void expectOp(const char *op) {
        if (!acceptOp(op))
            fail();
    }

    [[noreturn]] void fail() const {
        const Token &t = cur();
        if (t.kind == Tok::End)
            throw SqlError(102, "Incorrect syntax near '" + lastText() + "'.", ErrorScope::Batch,
                           15);
        if (t.kind == Tok::Ident && kReserved.count(lowerAscii(t.text)))
            throw SqlError(156, "Incorrect syntax near the keyword '" + lowerAscii(t.text) + "'.",
                           ErrorScope::Batch, 15);
        throw SqlError(102, "Incorrect syntax near '" + t.text + "'.", ErrorScope::Batch, 15);
    }
    std::string lastText() const { return m_p > 0 ? m_toks[m_p - 1].text : std::string(); }

    bool isIdent() const {
        return cur().kind == Tok::QuotedIdent ||
               (cur().kind == Tok::Ident && !kReserved.count(lowerAscii(cur().text)));
    }
    std::string ident() {
        if (cur().kind == Tok::QuotedIdent || cur().kind == Tok::Ident)
            return next().text;
        fail();
    }
    // Multi-part name: a.b.c, with empty parts allowed (db..t).
    std::vector<std::string> multiName() {
        std::vector<std::string> parts;
        // A table variable where a table is named.
        if (cur().kind == Tok::Var)
            return {"#" + next().text};
        parts.push_back(ident());
        while (isOp(".")) {
            ++m_p;
            if (isOp(".")) {
                parts.push_back("");
                continue;
            }
            parts.push_back(ident());
        }
        return parts;
    }

    TypeInfo type() {
        std::vector<std::string> name = multiName();
        std::string n = name.back();
        if (iequals(n, "double"))
            acceptKw("precision");
        if (iequals(n, "char") || iequals(n, "character")) {
            if (acceptKw("varying"))
                n = "varchar";
        }
        if (iequals(n, "national")) {
            n = ident();
            if (acceptKw("varying"))
                n = "nvarchar";
            else
                n = "nchar";
        }
        SqlType st;
        if (!typeFromName(n, st))
            throw SqlError(2715,
                           "Column, parameter, or variable #1: Cannot find data type " + n + ".",
                           ErrorScope::Batch);
        TypeInfo t = defaultTypeInfo(st, false);
        if (iequals(n, "sysname")) {
            t.length = 128;
            return t;
        }
        if (acceptOp("(")) {
            if (acceptKw("max")) {
                t.length = -1;
            } else {
                if (cur().kind != Tok::Number)
                    fail();
                int a = std::stoi(next().text);
                int b = -1;
                if (acceptOp(",")) {
                    if (cur().kind != Tok::Number)
                        fail();
                    b = std::stoi(next().text);
                }
                switch (st) {
                case SqlType::Decimal:
                case SqlType::Numeric:
                    if (a < 1 || a > 38)
                        throw SqlError(2750,
                                       "Column or parameter #" +
                                           std::to_string(std::max(m_columnOrdinal, 1)) +
                                           ": Specified column precision " + std::to_string(a) +
                                           " is greater than the maximum precision of 38.",
                                       ErrorScope::Batch, 16);
                    t.precision = static_cast<uint8_t>(a);
                    t.scale = static_cast<uint8_t>(b < 0 ? 0 : b);
                    if (b > a)
                        throw SqlError(192,
                                       "The scale must be less than or equal to the "
                                       "precision.",
                                       ErrorScope::Batch);
                    break;
                case SqlType::Float:
                    t.type = a <= 24 ? SqlType::Real : SqlType::Float;
                    t.precision = a <= 24 ? 24 : 53;
                    break;
                case SqlType::Time:
                case SqlType::DateTime2:
                case SqlType::DateTimeOffset:
                    if (a > 7)
                        throw SqlError(1002,
                                       "Specified scale " + std::to_string(a) + " is invalid. '" +
                                           n + "' datatype must have scale between 0 and 7.",
                                       ErrorScope::Batch, 15);
                    t.scale = static_cast<uint8_t>(a);
                    break;
                default: {
                    int maxLen = isUnicodeType(st) ? 4000 : 8000;
                    if (a > maxLen || a < 1)
                        throw SqlError(a < 1 ? 1001 : 131,
                                       "The size (" + std::to_string(a) + ") given to the " +
                                           (m_columnName.empty() ? "type '" + lowerAscii(n)
                                                                 : "column '" + m_columnName) +
                                           "' exceeds the maximum allowed for any data type (" +
                                           std::to_string(maxLen) + ").",
                                       ErrorScope::Batch, 15);
                    t.length = a;
                }
                }
            }
            expectOp(")");
        }
        return t;
    }

    // ---- statements ----

    // Statements up to END <what> (or END when what is empty), which is consumed.
    std::vector<StmtP> statementsUntilEnd(const char *what) {
        std::vector<StmtP> out;
        while (!(isKw("end") && (!*what || isKw(what, 1)))) {
            if (atEnd())
                fail();
            if (!acceptOp(";"))
                out.push_back(statement());
        }
        next();
        if (*what)
            next();
        return out;
    }

    StmtP statement() {
        int line = cur().line;
        StmtP s = statementInner();
        s->line = line;
        queryOptions();
        acceptOp(";");
        return s;
    }

    // OPTION (MAXRECURSION n, RECOMPILE, ...) at the end of a statement: MAXRECURSION applies
    // to the statement's recursive CTEs, the other hints are accepted and ignored.
    void queryOptions() {
        if (!(isKw("option") && isOp("(", 1))) {
            m_recursiveCtes.clear();
            return;
        }
        next();
        next();
        do {
            std::string opt = lowerAscii(ident());
            if (opt == "maxrecursion") {
                int n = std::stoi(next().text);
                for (auto &q : m_recursiveCtes)
                    q->maxRecursion = n;
            }
            while (!isOp(",") && !isOp(")") && !atEnd())
                next();
        } while (acceptOp(","));
        expectOp(")");
        m_recursiveCtes.clear();
    }

    StmtP make(StmtKind k) {
        auto s = std::make_unique<Stmt>();
        s->kind = k;
        return s;
    }

    StmtP statementInner() {
        if (isOp("("))
            return selectStmt();
        if (cur().kind != Tok::Ident)
            fail();
        std::string kw = lowerAscii(cur().text);
        if (kw == "with") {
            // WITH name [(columns)] AS (query), ... before SELECT, INSERT, UPDATE or DELETE:
            // each name reads as a derived table of its query in that one statement.
            next();
            commonTableExpressions();
            StmtP s = statementInner();
            queryOptions();
            m_ctes.clear();
            return s;
        }
        if (kw == "select")
            return selectStmt();
        if (kw == "insert")
            return insertStmt();
        if (kw == "update")
            return updateStmt();
        if (kw == "merge")
            return mergeStmt();
        if (kw == "delete")
            return deleteStmt();
        if (kw == "create")
            return createStmt();
        if (kw == "drop")
            return dropStmt();
        if (kw == "alter")
            return alterStmt();
        if (kw == "truncate") {
            next();
            expectKw("table");
            auto s = make(StmtKind::Truncate);
            s->table = multiName();
            return s;
        }
        if (kw == "use") {
            next();
            auto s = make(StmtKind::Use);
            s->name = ident();
            return s;
        }
        if (kw == "if")
            return ifStmt();
        if (kw == "while") {
            next();
            auto s = make(StmtKind::While);
            s->cond = expr();
            s->body.push_back(statement());
            return s;
        }
        if (kw == "begin" && isKw("try", 1)) {
            next();
            next();
            auto s = make(StmtKind::TryCatch);
            s->body = statementsUntilEnd("try");
            expectKw("begin");
            expectKw("catch");
            auto c = make(StmtKind::Block);
            c->body = statementsUntilEnd("catch");
            s->elseBody = std::move(c);
            return s;
        }
        if (kw == "raiserror") {
            next();
            auto s = make(StmtKind::RaiseError);
            expectOp("(");
            do
                s->execArgs.emplace_back("", expr());
            while (acceptOp(","));
            expectOp(")");
            if (acceptKw("with"))
                do
                    ident();
                while (acceptOp(","));
            return s;
        }
        if (kw == "throw") {
            next();
            auto s = make(StmtKind::Throw);
            if (!atEnd() && !isOp(";") &&
                !(cur().kind == Tok::Ident && kReserved.count(lowerAscii(cur().text)))) {
                s->execArgs.emplace_back("", expr());
                expectOp(",");
                s->execArgs.emplace_back("", expr());
                expectOp(",");
                s->execArgs.emplace_back("", expr());
            }
            return s;
        }
        if (kw == "begin") {
            if (isKw("tran", 1) || isKw("transaction", 1)) {
                next();
                next();
                auto s = make(StmtKind::BeginTran);
                if (isIdent() || cur().kind == Tok::Var)
                    s->name = next().text;
                return s;
            }
            if (isKw("distributed", 1))
                fail();
            next();
            auto s = make(StmtKind::Block);
            s->body = statementsUntilEnd("");
            return s;
        }
        if (kw == "commit" || kw == "rollback") {
            next();
            auto s = make(kw == "commit" ? StmtKind::Commit : StmtKind::Rollback);
            if (acceptKw("tran") || acceptKw("transaction") || acceptKw("work")) {
                if (isIdent() || cur().kind == Tok::Var)
                    s->name = next().text;
            }
            return s;
        }
        if (kw == "save") {
            next();
            if (!acceptKw("tran"))
                expectKw("transaction");
            auto s = make(StmtKind::Save);
            s->name = ident();
            return s;
        }
        if (kw == "set")
            return setStmt();
        if (kw == "declare")
            return declareStmt();
        if (kw == "print") {
            next();
            auto s = make(StmtKind::Print);
            s->cond = expr();
            return s;
        }
        if (kw == "exec" || kw == "execute")
            return execStmt();
        if (kw == "return") {
            next();
            auto s = make(StmtKind::Return);
            if (!atEnd() && !isOp(";") &&
                !(cur().kind == Tok::Ident && kReserved.count(lowerAscii(cur().text))))
                s->cond = expr();
            return s;
        }
        if (kw == "go") {
            next();
            return make(StmtKind::Noop);
        }
        fail();
    }

    StmtP ifStmt() {
        next();
        auto s = make(StmtKind::If);
        s->cond = expr();
        s->body.push_back(statement());
        if (acceptKw("else"))
            s->elseBody = statement();
        return s;
    }

    StmtP selectStmt() {
        auto s = make(StmtKind::Select);
        s->select = selectQuery();
        return s;
    }

    std::shared_ptr<Select> selectQuery() {
        std::shared_ptr<Select> first;
        if (acceptOp("(")) {
            first = selectQuery();
            expectOp(")");
        } else {
            first = selectCore();
        }
        Select *last = first.get();
        while (isKw("union")) {
            next();
            bool all = acceptKw("all");
            std::shared_ptr<Select> n;
            if (acceptOp("(")) {
                n = selectQuery();
                expectOp(")");
            } else {
                n = selectCore();
            }
            last->unionAll = all;
            last->unionNext = n;
            last = n.get();
        }
        if (isKw("order")) {
            next();
            first->orderBy = orderItems();
            if (acceptKw("offset")) {
                first->offset = expr();
                if (!acceptKw("rows"))
                    expectKw("row");
                if (acceptKw("fetch")) {
                    if (!acceptKw("next"))
                        expectKw("first");
                    first->fetch = expr();
                    if (!acceptKw("rows"))
                        expectKw("row");
                    expectKw("only");
                }
            }
        }
        return first;
    }

    // BY expr [ASC|DESC], ... (after ORDER)
    std::vector<OrderItem> orderItems() {
        expectKw("by");
        std::vector<OrderItem> items;
        do {
            OrderItem o;
            o.expr = expr();
            if (acceptKw("desc"))
                o.desc = true;
            else
                acceptKw("asc");
            items.push_back(std::move(o));
        } while (acceptOp(","));
        return items;
    }

    std::shared_ptr<WindowSpec> windowSpec() {
        auto w = std::make_shared<WindowSpec>();
        expectOp("(");
        if (acceptKw("partition")) {
            expectKw("by");
            do
                w->partitionBy.push_back(expr());
            while (acceptOp(","));
        }
        if (acceptKw("order"))
            w->orderBy = orderItems();
        if (isKw("rows") || isKw("range")) {
            w->hasFrame = true;
            w->rows = acceptKw("rows");
            if (!w->rows)
                next();
            auto bound = [&]() -> int64_t {
                if (acceptKw("unbounded")) {
                    if (acceptKw("preceding"))
                        return INT64_MIN;
                    expectKw("following");
                    return INT64_MAX;
                }
                if (acceptKw("current")) {
                    expectKw("row");
                    return 0;
                }
                int64_t n = std::stoll(next().text);
                if (acceptKw("preceding"))
                    return -n;
                expectKw("following");
                return n;
            };
            if (acceptKw("between")) {
                w->start = bound();
                expectKw("and");
                w->end = bound();
            } else {
                w->start = bound();
                w->end = 0;
            }
        }
        expectOp(")");
        return w;
    }

    // The items of a select list (and of OUTPUT).
    void selectItems(std::vector<SelectItem> &items) {
        do {
            SelectItem it;
            if (isOp("*")) {
                next();
                it.star = true;
            } else if ((cur().kind == Tok::Ident || cur().kind == Tok::QuotedIdent) &&
                       isOp(".", 1) && isOp("*", 2)) {
                it.starQualifier = next().text;
                next();
                next();
                it.star = true;
            } else if (cur().kind == Tok::Var && isOp("=", 1)) {
                it.assignVar = next().text;
                next();
                it.expr = expr();
            } else if ((cur().kind == Tok::Ident || cur().kind == Tok::QuotedIdent ||
                        cur().kind == Tok::String) &&
                       isOp("=", 1) && !kReserved.count(lowerAscii(cur().text))) {
                it.alias = next().text;
                next();
                it.expr = expr();
            } else {
                it.expr = expr();
                if (acceptKw("as")) {
                    if (cur().kind == Tok::String)
                        it.alias = next().text;
                    else
                        it.alias = ident();
                } else if (isIdent() || cur().kind == Tok::String) {
                    it.alias = next().text;
                }
            }
            items.push_back(std::move(it));
        } while (acceptOp(","));
    }

    // OUTPUT items [INTO target [(columns)]]
    void outputClause(Stmt &s) {
        if (!acceptKw("output"))
            return;
        s.output = std::make_shared<Select>();
        selectItems(s.output->items);
        if (acceptKw("into")) {
            s.output->into = multiName();
            if (isOp("(") && !isKw("select", 1)) {
                next();
                do
                    s.outputColumns.push_back(ident());
                while (acceptOp(","));
                expectOp(")");
            }
        }
    }

    std::shared_ptr<Select> selectCore() {
        expectKw("select");
        auto sel = std::make_shared<Select>();
        if (acceptKw("distinct"))
            sel->distinct = true;
        else
            acceptKw("all");
        if (acceptKw("top")) {
            if (acceptOp("(")) {
                sel->top = expr();
                expectOp(")");
            } else {
                sel->top = primary();
            }
            if (acceptKw("percent"))
                sel->topPercent = true;
            if (acceptKw("with"))
                expectKw("ties");
        }
        selectItems(sel->items);
        if (acceptKw("into"))
            sel->into = multiName();
        if (acceptKw("from"))
            sel->from = fromList();
        if (acceptKw("where"))
            sel->where = expr();
        if (isKw("group")) {
            next();
            expectKw("by");
            do
                sel->groupBy.push_back(expr());
            while (acceptOp(","));
        }
        if (acceptKw("having"))
            sel->having = expr();
        return sel;
    }

    void commonTableExpressions() {
        do {
            std::string name = ident();
            std::vector<std::string> columns;
            if (acceptOp("(")) {
                do
                    columns.push_back(ident());
                while (acceptOp(","));
                expectOp(")");
            }
            expectKw("as");
            expectOp("(");
            m_cteInProgress = lowerAscii(name);
            m_cteSelfRefs = 0;
            std::shared_ptr<Select> q = selectQuery();
            m_cteInProgress.clear();
            if (m_cteSelfRefs > 0) {
                q->recursiveCte = lowerAscii(name);
                m_recursiveCtes.push_back(q);
            }
            expectOp(")");
            const bool star = std::any_of(q->items.begin(), q->items.end(),
                                          [](const SelectItem &it) { return it.star; });
            if (!columns.empty() && !star) {
                if (columns.size() < q->items.size())
                    throw SqlError(8158, "'" + name +
                                             "' has more columns than were specified in the "
                                             "column list.");
                if (columns.size() > q->items.size())
                    throw SqlError(8159, "'" + name +
                                             "' has fewer columns than were specified in the "
                                             "column list.");
                for (size_t i = 0; i < columns.size(); ++i)
                    q->items[i].alias = columns[i];
            }
            m_ctes.emplace_back(lowerAscii(name), std::move(q));
        } while (acceptOp(","));
    }

    std::shared_ptr<Select> commonTableExpression(const std::vector<std::string> &name) const {
        if (name.size() != 1)
            return nullptr;
        const std::string n = lowerAscii(name[0]);
        for (const auto &[cteName, q] : m_ctes)
            if (cteName == n)
                return q;
        return nullptr;
    }

    TableRef tableRef() {
        TableRef r;
        if (acceptOp("(")) {
            r.derived = selectQuery();
            expectOp(")");
        } else {
            r.name = multiName();
            if (r.name.size() == 1 && !m_cteInProgress.empty() &&
                lowerAscii(r.name[0]) == m_cteInProgress) {
                r.cteSelf = true;
                r.alias = r.name[0];
                ++m_cteSelfRefs;
            } else if (std::shared_ptr<Select> cte = commonTableExpression(r.name)) {
                r.derived = cte;
                r.alias = r.name[0];
                r.name.clear();
            }
        }
        if (acceptKw("as"))
            r.alias = ident();
        else if (isIdent() && !isKw("with"))
            r.alias = ident();
        skipTableHints();
        return r;
    }

    std::vector<TableRef> fromList() {
        std::vector<TableRef> refs;
        refs.push_back(tableRef());
        for (;;) {
            TableRef::Join j;
            if (acceptOp(",")) {
                j = TableRef::Cross;
            } else if (acceptKw("cross")) {
                expectKw("join");
                j = TableRef::Cross;
            } else if (acceptKw("join")) {
                j = TableRef::Inner;
            } else if (acceptKw("inner")) {
                expectKw("join");
                j = TableRef::Inner;
            } else if (isKw("left") || isKw("right") || isKw("full")) {
                std::string k = lowerAscii(next().text);
                acceptKw("outer");
                expectKw("join");
                j = k == "left" ? TableRef::Left : k == "right" ? TableRef::Right : TableRef::Full;
            } else {
                break;
            }
            TableRef r = tableRef();
            r.join = j;
            if (j != TableRef::Cross) {
                expectKw("on");
                r.on = expr();
            }
            refs.push_back(std::move(r));
        }
        return refs;
    }

    StmtP insertStmt() {
        next();
        if (acceptKw("bulk")) {
            auto s = make(StmtKind::InsertBulk);
            s->table = multiName();
            if (acceptOp("(")) {
                do {
                    ColumnSpec c;
                    c.name = ident();
                    c.type = type();
                    if (acceptKw("collate"))
                        ident();
                    if (acceptKw("null"))
                        c.nullable = true;
                    else if (acceptKw("not")) {
                        expectKw("null");
                        c.nullable = false;
                    }
                    s->columnSpecs.push_back(std::move(c));
                } while (acceptOp(","));
                expectOp(")");
            }
            if (acceptKw("with")) {
                expectOp("(");
                do {
                    std::string opt = lowerAscii(ident());
                    if (acceptOp("=")) {
                        opt += "=" + next().text;
                    } else if (acceptOp("(")) {
                        while (!acceptOp(")"))
                            opt += " " + next().text;
                    }
                    s->values.push_back(opt);
                } while (acceptOp(","));
                expectOp(")");
            }
            return s;
        }
        auto s = make(StmtKind::Insert);
        if (acceptKw("top")) {
            expectOp("(");
            s->top = expr();
            expectOp(")");
        }
        acceptKw("into");
        s->table = multiName();
        skipTableHints();
        if (isOp("(") && !isKw("select", 1)) {
            next();
            do
                s->columns.push_back(ident());
            while (acceptOp(","));
            expectOp(")");
        }
        outputClause(*s);
        if (acceptKw("default")) {
            expectKw("values");
            s->defaultValues = true;
            return s;
        }
        if (acceptKw("values")) {
            do {
                expectOp("(");
                std::vector<ExprP> row;
                do {
                    if (acceptKw("default")) {
                        auto e = std::make_unique<Expr>();
                        e->kind = ExprKind::Default;
                        row.push_back(std::move(e));
                    } else {
                        row.push_back(expr());
                    }
                } while (acceptOp(","));
                expectOp(")");
                s->rows.push_back(std::move(row));
            } while (acceptOp(","));
            return s;
        }
        if (isKw("select") || isOp("(") || isKw("with")) {
            s->select = selectQuery();
            return s;
        }
        if (isKw("exec") || isKw("execute"))
            fail();
        fail();
    }

    StmtP updateStmt() {
        next();
        auto s = make(StmtKind::Update);
        if (acceptKw("top")) {
            expectOp("(");
            s->top = expr();
            expectOp(")");
        }
        s->table = multiName();
        skipTableHints();
        expectKw("set");
        setList(s->sets);
        outputClause(*s);
        if (acceptKw("from"))
            s->from = fromList();
        if (acceptKw("where"))
            s->where = expr();
        return s;
    }

    // col = expr, col += expr, ... of UPDATE and MERGE
    void setList(std::vector<std::pair<std::string, ExprP>> &out) {
        do {
            std::vector<std::string> col;
            if (cur().kind == Tok::Var)
                col.push_back(next().text);
            else
                col = multiName();
            std::string op = "=";
            if (isOp("+=") || isOp("-=") || isOp("*=") || isOp("/="))
                op = next().text;
            else
                expectOp("=");
            ExprP e;
            if (acceptKw("default")) {
                e = std::make_unique<Expr>();
                e->kind = ExprKind::Default;
            } else {
                e = expr();
            }
            if (op != "=") {
                auto b = std::make_unique<Expr>();
                b->kind = ExprKind::Binary;
                b->op = op.substr(0, 1);
                auto c = std::make_unique<Expr>();
                c->kind = ExprKind::Column;
                c->names = col;
                b->args.push_back(std::move(c));
                b->args.push_back(std::move(e));
                e = std::move(b);
            }
            out.emplace_back(col.back(), std::move(e));
        } while (acceptOp(","));
    }

    // WITH (NOLOCK, HOLDLOCK, ...) after a table name: accepted and ignored.
    void skipTableHints() {
        if (!(isKw("with") && isOp("(", 1)))
            return;
        next();
        next();
        while (!acceptOp(")")) {
            if (atEnd())
                fail();
            next();
        }
    }

    // MERGE [INTO] target [AS alias] USING source ON cond WHEN ... ;
    StmtP mergeStmt() {
        next();
        acceptKw("into");
        auto s = make(StmtKind::Merge);
        s->table = multiName();
        skipTableHints();
        if (acceptKw("as"))
            s->alias = ident();
        else if (isIdent() && !isKw("using"))
            s->alias = ident();
        expectKw("using");
        s->from.push_back(tableRef());
        expectKw("on");
        s->cond = expr();
        while (acceptKw("when")) {
            MergeClause c;
            if (acceptKw("not")) {
                expectKw("matched");
                c.kind = MergeClause::NotMatchedByTarget;
                if (acceptKw("by")) {
                    if (acceptKw("source"))
                        c.kind = MergeClause::NotMatchedBySource;
                    else
                        expectKw("target");
                }
            } else {
                expectKw("matched");
            }
            if (acceptKw("and"))
                c.cond = expr();
            expectKw("then");
            if (acceptKw("update")) {
                expectKw("set");
                setList(c.sets);
            } else if (acceptKw("delete")) {
                c.action = MergeClause::Delete;
            } else {
                expectKw("insert");
                c.action = MergeClause::Insert;
                if (acceptOp("(")) {
                    do
                        c.columns.push_back(ident());
                    while (acceptOp(","));
                    expectOp(")");
                }
                if (acceptKw("default")) {
                    expectKw("values");
                    c.defaultValues = true;
                } else {
                    expectKw("values");
                    expectOp("(");
                    do
                        c.values.push_back(expr());
                    while (acceptOp(","));
                    expectOp(")");
                }
            }
            if ((c.kind == MergeClause::NotMatchedByTarget) != (c.action == MergeClause::Insert))
                fail();
            s->merge.push_back(std::move(c));
        }
        if (s->merge.empty())
            fail();
        if (!isOp(";"))
            throw SqlError(10713, "A MERGE statement must be terminated by a semi-colon (;).",
                           ErrorScope::Batch, 15);
        return s;
    }

    StmtP deleteStmt() {
        next();
        auto s = make(StmtKind::Delete);
        if (acceptKw("top")) {
            expectOp("(");
            s->top = expr();
            expectOp(")");
        }
        acceptKw("from");
        s->table = multiName();
        outputClause(*s);
        if (acceptKw("from"))
            s->from = fromList();
        if (acceptKw("where"))
            s->where = expr();
        return s;
    }

    std::string sourceFrom(size_t startTok) {
        size_t a = m_toks[startTok].pos;
        size_t b = m_toks[m_p].pos;
        if (m_p > 0) {
            // end of the last consumed token
            b = m_toks[m_p].pos;
        }
        std::string t = m_src.substr(a, b - a);
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
            t.pop_back();
        return t;
    }

    void columnConstraints(ColumnSpec &c, std::vector<IndexSpec> &indexes,
                           std::vector<CheckSpec> &checks) {
        for (;;) {
            if (acceptKw("null")) {
                c.nullable = true;
                c.explicitNull = true;
            } else if (isKw("not") && isKw("null", 1)) {
                next();
                next();
                c.nullable = false;
            } else if (acceptKw("identity")) {
                c.identity = true;
                if (acceptOp("(")) {
                    bool neg = acceptOp("-");
                    c.seed = std::stoll(next().text) * (neg ? -1 : 1);
                    expectOp(",");
                    neg = acceptOp("-");
                    c.increment = std::stoll(next().text) * (neg ? -1 : 1);
                    expectOp(")");
                }
            } else if (acceptKw("default")) {
                size_t start = m_p;
                c.defaultExpr = defaultValueExpr();
                c.defaultText = sourceFrom(start);
                c.defaultName = c.constraintName;
                c.constraintName.clear();
            } else if (acceptKw("constraint")) {
                c.constraintName = ident();
            } else if (isKw("primary") || isKw("unique")) {
                IndexSpec ix;
                ix.constraint = true;
                ix.name = c.constraintName;
                c.constraintName.clear();
                if (acceptKw("primary")) {
                    expectKw("key");
                    ix.primary = ix.unique = true;
                    c.nullable = false;
                } else {
                    next();
                    ix.unique = true;
                }
                acceptKw("clustered") || acceptKw("nonclustered");
                ix.columns.push_back(c.name);
                ix.desc.push_back(false);
                indexes.push_back(std::move(ix));
            } else if (acceptKw("collate")) {
                ident();
            } else if (acceptKw("rowguidcol") || acceptKw("sparse")) {
            } else if (acceptKw("check")) {
                checks.push_back(checkClause(c.constraintName, c.name));
                c.constraintName.clear();
            } else if (acceptKw("references")) {
                ForeignKeySpec fk;
                fk.name = c.constraintName;
                c.constraintName.clear();
                fk.columns.push_back(c.name);
                references(fk);
            } else if (isKw("foreign") && isKw("key", 1)) {
                next();
                next();
                expectKw("references");
                ForeignKeySpec fk;
                fk.name = c.constraintName;
                c.constraintName.clear();
                fk.columns.push_back(c.name);
                references(fk);
            } else {
                break;
            }
        }
    }

    ExprP defaultValueExpr() {
        if (acceptOp("(")) {
            auto e = defaultValueExpr();
            expectOp(")");
            return e;
        }
        return expr();
    }

    // After CHECK: "(expr)", kept as source text.
    CheckSpec checkClause(const std::string &name, const std::string &column) {
        if (acceptKw("not")) {
            expectKw("for");
            expectKw("replication");
        }
        expectOp("(");
        size_t start = m_p;
        expr();
        CheckSpec ck{name, column, sourceFrom(start)};
        expectOp(")");
        return ck;
    }

    // REFERENCES table [(columns)] [ON DELETE action] [ON UPDATE action] [NOT FOR REPLICATION];
    // the foreign key goes to the statement being parsed.
    void references(ForeignKeySpec &fk) {
        fk.refTable = multiName();
        if (acceptOp("(")) {
            do
                fk.refColumns.push_back(ident());
            while (acceptOp(","));
            expectOp(")");
        }
        while (isKw("on") && (isKw("delete", 1) || isKw("update", 1))) {
            next();
            bool del = acceptKw("delete");
            if (!del)
                expectKw("update");
            RefAction a = RefAction::NoAction;
            if (acceptKw("cascade")) {
                a = RefAction::Cascade;
            } else if (acceptKw("set")) {
                a = acceptKw("null") ? RefAction::SetNull : RefAction::SetDefault;
                if (a == RefAction::SetDefault)
                    expectKw("default");
            } else {
                expectKw("no");
                expectKw("action");
            }
            (del ? fk.onDelete : fk.onUpdate) = a;
        }
        if (isKw("not") && isKw("for", 1)) {
            next();
            next();
            expectKw("replication");
        }
        if (!m_fks)
            fail();
        m_fks->push_back(std::move(fk));
    }

    void tableConstraint(std::vector<IndexSpec> &indexes, std::vector<CheckSpec> &checks,
                         std::string name) {
        IndexSpec ix;
        ix.constraint = true;
        ix.name = name;
        if (acceptKw("primary")) {
            expectKw("key");
            ix.primary = ix.unique = true;
        } else if (acceptKw("unique")) {
            ix.unique = true;
        } else if (acceptKw("check")) {
            checks.push_back(checkClause(name, ""));
            return;
        } else if (acceptKw("foreign")) {
            expectKw("key");
            ForeignKeySpec fk;
            fk.name = name;
            expectOp("(");
            do
                fk.columns.push_back(ident());
            while (acceptOp(","));
            expectOp(")");
            expectKw("references");
            references(fk);
            return;
        } else {
            fail();
        }
        acceptKw("clustered") || acceptKw("nonclustered");
        expectOp("(");
        do {
            ix.columns.push_back(ident());
            bool d = acceptKw("desc");
            if (!d)
                acceptKw("asc");
            ix.desc.push_back(d);
        } while (acceptOp(","));
        expectOp(")");
        indexes.push_back(std::move(ix));
    }

    // ALTER TABLE name [WITH CHECK | WITH NOCHECK] ADD ... | DROP ... | ALTER COLUMN ...
    StmtP alterStmt() {
        size_t start = m_p;
        next();
        if (acceptKw("view"))
            return viewStmt(start, 1);
        if (acceptKw("proc") || acceptKw("procedure"))
            return procStmt(start, 1);
        if (acceptKw("function"))
            return procStmt(start, 1, true);
        if (acceptKw("sequence"))
            return sequenceStmt(StmtKind::AlterSequence);
        expectKw("table");
        auto s = make(StmtKind::AlterTable);
        s->table = multiName();
        if (acceptKw("with")) {
            if (acceptKw("nocheck"))
                s->flag = true;
            else
                expectKw("check");
        }
        if (acceptKw("add")) {
            s->alter = AlterAction::Add;
            m_fks = &s->foreignKeys;
            do {
                std::string cname;
                if (acceptKw("constraint"))
                    cname = ident();
                if (isKw("primary") || isKw("unique") || isKw("foreign") || isKw("check")) {
                    tableConstraint(s->indexes, s->checks, cname);
                    continue;
                }
                if (acceptKw("default")) {
                    DefaultSpec d;
                    d.name = cname;
                    size_t start = m_p;
                    defaultValueExpr();
                    d.text = sourceFrom(start);
                    expectKw("for");
                    d.column = ident();
                    s->defaults.push_back(std::move(d));
                    continue;
                }
                if (!cname.empty())
                    fail();
                ColumnSpec c;
                c.name = ident();
                m_columnName = c.name;
                c.type = type();
                m_columnName.clear();
                columnConstraints(c, s->indexes, s->checks);
                if (acceptKw("with")) {
                    expectKw("values");
                    c.withValues = true;
                }
                s->columnSpecs.push_back(std::move(c));
            } while (acceptOp(","));
            return s;
        }
        if (acceptKw("drop")) {
            s->alter = AlterAction::Drop;
            bool column = false;
            do {
                if (acceptKw("column"))
                    column = true;
                else if (acceptKw("constraint"))
                    column = false;
                if (isKw("if") && isKw("exists", 1)) {
                    next();
                    next();
                }
                (column ? s->columns : s->values).push_back(ident());
            } while (acceptOp(","));
            return s;
        }
        expectKw("alter");
        expectKw("column");
        s->alter = AlterAction::AlterColumn;
        ColumnSpec c;
        c.name = ident();
        m_columnName = c.name;
        c.type = type();
        m_columnName.clear();
        if (acceptKw("collate"))
            ident();
        if (acceptKw("null")) {
            c.explicitNull = true;
        } else if (isKw("not") && isKw("null", 1)) {
            next();
            next();
            c.nullable = false;
        }
        s->columnSpecs.push_back(std::move(c));
        return s;
    }

    // [CREATE | ALTER | CREATE OR ALTER] VIEW name [(columns)] [WITH ...] AS select
    // [WITH CHECK OPTION]; `start` is the first token of the statement.
    StmtP viewStmt(size_t start, int mode) {
        auto s = make(StmtKind::CreateView);
        s->viewMode = mode;
        s->table = multiName();
        if (acceptOp("(")) {
            do
                s->columns.push_back(ident());
            while (acceptOp(","));
            expectOp(")");
        }
        if (acceptKw("with")) {
            do
                ident();
            while (acceptOp(","));
        }
        expectKw("as");
        size_t queryStart = m_p;
        if (!isKw("select") && !isOp("("))
            fail();
        StmtP q = selectStmt();
        s->select = q->select;
        s->values = {sourceFrom(start), sourceFrom(queryStart)};
        if (isKw("with") && isKw("check", 1)) {
            next();
            next();
            expectKw("option");
        }
        return s;
    }

    // [CREATE | ALTER | CREATE OR ALTER] PROCEDURE name [(] @p type [= default] [OUTPUT], ...
    // [)] [WITH ...] AS statements: the body runs to the end of the batch.
    // A scalar FUNCTION: (parameters) RETURNS type AS BEGIN statements END.
    StmtP procStmt(size_t start, int mode, bool function = false) {
        auto s = make(StmtKind::CreateProc);
        s->viewMode = mode;
        s->isFunction = function;
        s->table = multiName();
        bool paren = acceptOp("(");
        if (cur().kind == Tok::Var) {
            do {
                std::string name = next().text;
                acceptKw("as");
                TypeInfo t = type();
                acceptKw("varying");
                ExprP def;
                if (acceptOp("="))
                    def = expr();
                bool out = acceptKw("output") || acceptKw("out");
                acceptKw("readonly");
                s->declares.emplace_back(name, t);
                s->declareInits.push_back(std::move(def));
                s->execOutput.push_back(out);
            } while (acceptOp(","));
        }
        if (paren)
            expectOp(")");
        if (function) {
            if (!paren)
                fail();
            expectKw("returns");
            s->returns = type();
        }
        if (acceptKw("with"))
            while (!isKw("as") && !atEnd())
                next();
        if (function)
            acceptKw("as");
        else
            expectKw("as");
        if (function) {
            expectKw("begin");
            s->body = statementsUntilEnd("");
            acceptOp(";");
            if (!atEnd())
                fail();
        } else {
            while (!atEnd()) {
                if (acceptOp(";"))
                    continue;
                s->body.push_back(statement());
            }
        }
        s->values = {sourceFrom(start)};
        return s;
    }

    // CREATE SEQUENCE name [AS type] [START WITH n] [INCREMENT BY n] [MINVALUE n | NO MINVALUE]
    // [MAXVALUE n | NO MAXVALUE] [CYCLE | NO CYCLE] [CACHE n | NO CACHE]; ALTER SEQUENCE also
    // RESTART [WITH n].
    StmtP sequenceStmt(StmtKind kind) {
        auto s = make(kind);
        s->table = multiName();
        SequenceSpec &q = s->sequence;
        auto number = [&]() {
            std::string t;
            if (acceptOp("-"))
                t = "-";
            else
                acceptOp("+");
            return t + next().text;
        };
        for (;;) {
            if (kind == StmtKind::CreateSequence && acceptKw("as")) {
                q.type = type();
            } else if (acceptKw("start")) {
                expectKw("with");
                q.start = number();
            } else if (acceptKw("increment")) {
                expectKw("by");
                q.increment = number();
            } else if (acceptKw("minvalue")) {
                q.minValue = number();
            } else if (acceptKw("maxvalue")) {
                q.maxValue = number();
            } else if (acceptKw("cycle")) {
                q.cycle = true;
            } else if (acceptKw("cache")) {
                if (cur().kind == Tok::Number)
                    next();
            } else if (kind == StmtKind::AlterSequence && acceptKw("restart")) {
                q.restart = true;
                if (acceptKw("with"))
                    q.restartWith = number();
            } else if (acceptKw("no")) {
                if (acceptKw("minvalue"))
                    q.noMin = true;
                else if (acceptKw("maxvalue"))
                    q.noMax = true;
                else if (acceptKw("cycle"))
                    q.cycle = false;
                else
                    expectKw("cache");
            } else {
                break;
            }
        }
        return s;
    }

    StmtP createStmt() {
        size_t start = m_p;
        next();
        int viewMode = 0;
        if (isKw("or") && isKw("alter", 1)) {
            next();
            next();
            viewMode = 2;
            if (acceptKw("proc") || acceptKw("procedure"))
                return procStmt(start, viewMode);
            if (acceptKw("function"))
                return procStmt(start, viewMode, true);
            expectKw("view");
            return viewStmt(start, viewMode);
        }
        if (acceptKw("proc") || acceptKw("procedure"))
            return procStmt(start, viewMode);
        if (acceptKw("function"))
            return procStmt(start, viewMode, true);
        if (acceptKw("sequence"))
            return sequenceStmt(StmtKind::CreateSequence);
        if (acceptKw("view"))
            return viewStmt(start, viewMode);
        if (acceptKw("table")) {
            auto s = make(StmtKind::CreateTable);
            s->table = multiName();
            tableElements(*s);
            if (acceptKw("on"))
                ident();
            return s;
        }
        bool unique = acceptKw("unique");
        acceptKw("clustered") || acceptKw("nonclustered");
        if (acceptKw("index")) {
            auto s = make(StmtKind::CreateIndex);
            IndexSpec ix;
            ix.unique = unique;
            ix.name = ident();
            expectKw("on");
            s->table = multiName();
            expectOp("(");
            do {
                ix.columns.push_back(ident());
                bool d = acceptKw("desc");
                if (!d)
                    acceptKw("asc");
                ix.desc.push_back(d);
            } while (acceptOp(","));
            expectOp(")");
            if (acceptKw("include")) {
                expectOp("(");
                do
                    ix.included.push_back(ident());
                while (acceptOp(","));
                expectOp(")");
            }
            if (acceptKw("with")) {
                expectOp("(");
                while (!acceptOp(")"))
                    next();
            }
            if (acceptKw("on"))
                ident();
            s->indexes.push_back(std::move(ix));
            return s;
        }
        if (unique)
            fail();
        if (acceptKw("schema")) {
            auto s = make(StmtKind::CreateSchema);
            s->name = ident();
            if (acceptKw("authorization"))
                ident();
            return s;
        }
        if (acceptKw("database")) {
            auto s = make(StmtKind::CreateDatabase);
            s->name = ident();
            return s;
        }
        fail();
    }

    StmtP dropStmt() {
        next();
        if (isKw("view") || isKw("table") || isKw("proc") || isKw("procedure") ||
            isKw("function") || isKw("sequence")) {
            bool function = isKw("function");
            auto s = make(acceptKw("view")       ? StmtKind::DropView
                          : acceptKw("sequence") ? StmtKind::DropSequence
                          : acceptKw("proc") || acceptKw("procedure") || acceptKw("function")
                              ? StmtKind::DropProc
                              : StmtKind::DropTable);
            s->isFunction = function;
            acceptKw("table");
            if (isKw("if") && isKw("exists", 1)) {
                next();
                next();
                s->flag = true;
            }
            s->table = multiName();
            while (acceptOp(","))
                s->moreTables.push_back(multiName());
            return s;
        }
        if (acceptKw("index")) {
            auto s = make(StmtKind::DropIndex);
            if (isKw("if") && isKw("exists", 1)) {
                next();
                next();
                s->flag = true;
            }
            std::vector<std::string> n = multiName();
            if (acceptKw("on")) {
                s->name = n.back();
                s->table = multiName();
            } else {
                s->name = n.back();
                n.pop_back();
                s->table = n;
            }
            return s;
        }
        if (acceptKw("database")) {
            auto s = make(StmtKind::DropDatabase);
            if (isKw("if") && isKw("exists", 1)) {
                next();
                next();
                s->flag = true;
            }
            s->name = ident();
            return s;
        }
        fail();
    }

    StmtP setStmt() {
        next();
        if (cur().kind == Tok::Var) {
            auto s = make(StmtKind::SetVar);
            std::string v = next().text;
            std::string op = "=";
            if (isOp("+=") || isOp("-=") || isOp("*=") || isOp("/="))
                op = next().text;
            else
                expectOp("=");
            ExprP e = expr();
            if (op != "=") {
                auto b = std::make_unique<Expr>();
                b->kind = ExprKind::Binary;
                b->op = op.substr(0, 1);
                auto c = std::make_unique<Expr>();
                c->kind = ExprKind::Variable;
                c->names = {v};
                b->args.push_back(std::move(c));
                b->args.push_back(std::move(e));
                e = std::move(b);
            }
            s->sets.emplace_back(v, std::move(e));
            return s;
        }
        if (acceptKw("identity_insert")) {
            auto s = make(StmtKind::SetIdentityInsert);
            s->table = multiName();
            if (acceptKw("on"))
                s->flag = true;
            else
                expectKw("off");
            return s;
        }
        if (isKw("transaction")) {
            next();
            expectKw("isolation");
            expectKw("level");
            auto s = make(StmtKind::SetOption);
            s->name = "transaction isolation level";
            while (isKw("read") || isKw("committed") || isKw("uncommitted") || isKw("repeatable") ||
                   isKw("serializable") || isKw("snapshot"))
                s->values.push_back(lowerAscii(next().text));
            return s;
        }
        auto s = make(StmtKind::SetOption);
        std::vector<std::string> names;
        names.push_back(lowerAscii(ident()));
        while (acceptOp(","))
            names.push_back(lowerAscii(ident()));
        std::string val;
        if (cur().kind == Tok::Ident || cur().kind == Tok::Number || cur().kind == Tok::String ||
            cur().kind == Tok::NString || cur().kind == Tok::QuotedIdent || isOp("-")) {
            if (acceptOp("-"))
                val = "-";
            val += next().text;
        }
        s->name = names[0];
        s->columns = names;
        s->values.push_back(lowerAscii(val));
        return s;
    }

    // ( column definitions and table constraints ) of CREATE TABLE and DECLARE @t TABLE
    void tableElements(Stmt &st) {
        Stmt *s = &st;
        m_fks = &s->foreignKeys;
        expectOp("(");
        do {
            if (isOp(")"))
                break;
            if (acceptKw("constraint")) {
                std::string n = ident();
                tableConstraint(s->indexes, s->checks, n);
                continue;
            }
            if (isKw("primary") || isKw("unique") || isKw("foreign") || isKw("check")) {
                tableConstraint(s->indexes, s->checks, "");
                continue;
            }
            ColumnSpec c;
            c.name = ident();
            if (acceptKw("as"))
                throw SqlError(102, "Incorrect syntax near 'as'.", ErrorScope::Batch, 15);
            m_columnName = c.name;
            m_columnOrdinal = static_cast<int>(s->columnSpecs.size()) + 1;
            c.type = type();
            m_columnName.clear();
            m_columnOrdinal = 0;
            columnConstraints(c, s->indexes, s->checks);
            s->columnSpecs.push_back(std::move(c));
        } while (acceptOp(","));
        expectOp(")");
    }

    StmtP declareStmt() {
        next();
        // DECLARE @t TABLE (...): a table of the batch, kept as a temporary table "#@t".
        if (cur().kind == Tok::Var && (isKw("table", 1) || (isKw("as", 1) && isKw("table", 2)))) {
            auto s = make(StmtKind::CreateTable);
            s->table = {"#" + next().text};
            s->flag = true;
            acceptKw("as");
            next();
            tableElements(*s);
            return s;
        }
        auto s = make(StmtKind::Declare);
        do {
            if (cur().kind != Tok::Var)
                fail();
            std::string n = next().text;
            acceptKw("as");
            if (isKw("table"))
                fail();
            TypeInfo t = type();
            ExprP init;
            if (acceptOp("="))
                init = expr();
            s->declares.emplace_back(n, t);
            s->declareInits.push_back(std::move(init));
        } while (acceptOp(","));
        return s;
    }

    StmtP execStmt() {
        next();
        auto s = make(StmtKind::Exec);
        // EXEC @status = procedure ...
        if (cur().kind == Tok::Var && isOp("=", 1)) {
            s->alias = next().text;
            next();
        }
        if (acceptOp("(")) {
            s->cond = expr();
            expectOp(")");
            s->flag = true; // dynamic SQL
            return s;
        }
        std::vector<std::string> n = multiName();
        for (size_t i = 0; i < n.size(); ++i)
            s->name += (i ? "." : "") + n[i];
        if (atEnd() || isOp(";") ||
            (cur().kind == Tok::Ident && kReserved.count(lowerAscii(cur().text)) &&
             !isKw("default")))
            return s;
        do {
            std::string pname;
            if (cur().kind == Tok::Var && isOp("=", 1)) {
                pname = next().text;
                next();
            }
            ExprP e;
            if (acceptKw("default")) {
                e = std::make_unique<Expr>();
                e->kind = ExprKind::Default;
            } else if (isIdent() && !isOp("(", 1) && !isOp(".", 1)) {
                // bare words are strings in EXEC arguments
                e = std::make_unique<Expr>();
                e->kind = ExprKind::Literal;
                e->lit.v.kind = Value::Kind::String;
                e->lit.v.s = next().text;
                e->lit.t =
                    TypeInfo{SqlType::NVarChar, static_cast<int32_t>(e->lit.v.s.size()), 0, 0};
            } else {
                e = expr();
            }
            bool out = acceptKw("output") || acceptKw("out");
            s->execArgs.emplace_back(pname, std::move(e));
            s->execOutput.push_back(out);
        } while (acceptOp(","));
        return s;
    }

    // ---- expressions ----

    ExprP binary(const std::string &op, ExprP a, ExprP b) {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Binary;
        e->op = op;
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        return e;
    }

    ExprP expr() { return orExpr(); }

    ExprP orExpr() {
        auto a = andExpr();
        while (acceptKw("or"))
            a = binary("or", std::move(a), andExpr());
        return a;
    }
    ExprP andExpr() {
        auto a = notExpr();
        while (acceptKw("and"))
            a = binary("and", std::move(a), notExpr());
        return a;
    }
    ExprP notExpr() {
        if (acceptKw("not")) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Unary;
            e->op = "not";
            e->args.push_back(notExpr());
            return e;
        }
        return predicate();
    }

    ExprP predicate() {
        if (isKw("exists")) {
            next();
            expectOp("(");
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Exists;
            e->sub = selectQuery();
            expectOp(")");
            return e;
        }
        auto a = additive();
        for (;;) {
            static const char *cmp[] = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"};
            bool done = true;
            for (const char *op : cmp)
                if (isOp(op)) {
                    std::string o = next().text;
                    if (o == "!=")
                        o = "<>";
                    if (o == "!<")
                        o = ">=";
                    if (o == "!>")
                        o = "<=";
                    a = binary(o, std::move(a), additive());
                    done = false;
                    break;
                }
            if (!done)
                continue;
            bool neg = false;
            size_t save = m_p;
            if (acceptKw("not"))
                neg = true;
            if (acceptKw("is")) {
                if (neg)
                    fail();
                auto e = std::make_unique<Expr>();
                e->kind = ExprKind::IsNull;
                e->negate = acceptKw("not");
                expectKw("null");
                e->args.push_back(std::move(a));
                a = std::move(e);
                continue;
            }
            if (acceptKw("in")) {
                auto e = std::make_unique<Expr>();
                e->kind = ExprKind::In;
                e->negate = neg;
                e->args.push_back(std::move(a));
                expectOp("(");
                if (isKw("select")) {
                    e->sub = selectQuery();
                } else {
                    do
                        e->args.push_back(expr());
                    while (acceptOp(","));
                }
                expectOp(")");
                a = std::move(e);
                continue;
            }
            if (acceptKw("like")) {
                auto e = std::make_unique<Expr>();
                e->kind = ExprKind::Like;
                e->negate = neg;
                e->args.push_back(std::move(a));
                e->args.push_back(additive());
                if (acceptKw("escape"))
                    e->args.push_back(additive());
                a = std::move(e);
                continue;
            }
            if (acceptKw("between")) {
                auto e = std::make_unique<Expr>();
                e->kind = ExprKind::Between;
                e->negate = neg;
                e->args.push_back(std::move(a));
                e->args.push_back(additive());
                expectKw("and");
                e->args.push_back(additive());
                a = std::move(e);
                continue;
            }
            m_p = save;
            break;
        }
        return a;
    }

    ExprP additive() {
        auto a = multiplicative();
        for (;;) {
            if (isOp("+") || isOp("-") || isOp("&") || isOp("|") || isOp("^")) {
                std::string op = next().text;
                a = binary(op, std::move(a), multiplicative());
            } else {
                break;
            }
        }
        return a;
    }
    ExprP multiplicative() {
        auto a = unary();
        while (isOp("*") || isOp("/") || isOp("%")) {
            std::string op = next().text;
            a = binary(op, std::move(a), unary());
        }
        return a;
    }
    ExprP unary() {
        if (isOp("-") || isOp("+") || isOp("~")) {
            std::string op = next().text;
            auto inner = unary();
            if (op == "-" && inner->kind == ExprKind::Literal &&
                inner->lit.v.kind != Value::Kind::String) {
                Value &v = inner->lit.v;
                if (v.kind == Value::Kind::Int)
                    v.i = -v.i;
                else if (v.kind == Value::Kind::Float)
                    v.f = -v.f;
                else if (v.kind == Value::Kind::Decimal)
                    v.dec.unscaled = -v.dec.unscaled;
                if (v.kind == Value::Kind::Decimal && inner->lit.t.type == SqlType::Numeric &&
                    inner->text == "2147483648") {
                    inner->lit.t = TypeInfo{SqlType::Int, 0, 0, 0};
                    v.kind = Value::Kind::Int;
                    v.i = INT32_MIN;
                }
                return inner;
            }
            if (op == "+")
                return inner;
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Unary;
            e->op = op;
            e->args.push_back(std::move(inner));
            return e;
        }
        return primary();
    }

    ExprP literal(Typed t) {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Literal;
        e->lit = std::move(t);
        return e;
    }

    ExprP numberLiteral(const std::string &text) {
        Typed t;
        if (text.find_first_of("eE") != std::string::npos) {
            t.v.kind = Value::Kind::Float;
            t.v.f = std::stod(text);
            t.t = TypeInfo{SqlType::Float, 0, 53, 0};
        } else if (text.find('.') == std::string::npos && text.size() <= 10 &&
                   std::stoll(text) <= INT32_MAX) {
            t.v.kind = Value::Kind::Int;
            t.v.i = std::stoll(text);
            t.t = TypeInfo{SqlType::Int, 0, 0, 0};
        } else {
            std::string digits;
            int scale = 0;
            bool dot = false;
            for (char c : text) {
                if (c == '.') {
                    dot = true;
                    continue;
                }
                digits += c;
                if (dot)
                    ++scale;
            }
            size_t nz = digits.find_first_not_of('0');
            std::string sig = nz == std::string::npos ? "" : digits.substr(nz);
            if (sig.size() > 38)
                throw SqlError(1007,
                               "The number '" + text +
                                   "' is out of the range for numeric "
                                   "representation (maximum precision 38).",
                               ErrorScope::Batch, 15);
            __int128 u = 0;
            for (char c : sig)
                u = u * 10 + (c - '0');
            int prec = std::max<int>(static_cast<int>(sig.size()), scale);
            if (prec == 0)
                prec = 1;
            t.v.kind = Value::Kind::Decimal;
            t.v.dec.unscaled = u;
            t.v.dec.scale = static_cast<uint8_t>(scale);
            t.v.dec.precision = static_cast<uint8_t>(prec);
            t.t = TypeInfo{SqlType::Numeric, 0, static_cast<uint8_t>(prec),
                           static_cast<uint8_t>(scale)};
        }
        auto e = literal(std::move(t));
        e->text = text;
        return e;
    }

    ExprP primary() {
        const Token &t = cur();
        switch (t.kind) {
        case Tok::Number:
            return numberLiteral(next().text);
        case Tok::String:
        case Tok::NString: {
            bool n = t.kind == Tok::NString;
            Typed v;
            v.v.kind = Value::Kind::String;
            v.v.s = n ? next().text : toCodePage(next().text);
            size_t len = n ? utf16Length(v.v.s) : utf8Length(v.v.s);
            v.t = TypeInfo{n ? SqlType::NVarChar : SqlType::VarChar,
                           static_cast<int32_t>(std::max<size_t>(len, 1)), 0, 0};
            if (len > (n ? 4000u : 8000u))
                v.t.length = -1;
            return literal(std::move(v));
        }
        case Tok::Binary: {
            Typed v;
            v.v.kind = Value::Kind::Binary;
            v.v.s = next().text;
            v.t = TypeInfo{SqlType::VarBinary,
                           static_cast<int32_t>(std::max<size_t>(v.v.s.size(), 1)), 0, 0};
            return literal(std::move(v));
        }
        case Tok::Var: {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Variable;
            e->names = {next().text};
            return e;
        }
        case Tok::Global: {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Global;
            e->names = {next().text};
            return e;
        }
        case Tok::Op:
            if (t.text == "(") {
                next();
                if (isKw("select")) {
                    auto e = std::make_unique<Expr>();
                    e->kind = ExprKind::Subquery;
                    e->sub = selectQuery();
                    expectOp(")");
                    return e;
                }
                auto e = expr();
                expectOp(")");
                return e;
            }
            fail();
        case Tok::Ident:
        case Tok::QuotedIdent: {
            std::string kw = lowerAscii(t.text);
            if (t.kind == Tok::Ident) {
                if (kw == "null") {
                    next();
                    Typed v;
                    v.t = TypeInfo{SqlType::Null, 0, 0, 0};
                    return literal(std::move(v));
                }
                if (kw == "case")
                    return caseExpr();
                if (kw == "next" && isKw("value", 1) && isKw("for", 2)) {
                    next();
                    next();
                    next();
                    auto e = std::make_unique<Expr>();
                    e->kind = ExprKind::NextValue;
                    e->names = multiName();
                    return e;
                }
                if ((kw == "cast" || kw == "try_cast") && isOp("(", 1)) {
                    next();
                    next();
                    auto e = std::make_unique<Expr>();
                    e->kind = ExprKind::Cast;
                    e->args.push_back(expr());
                    expectKw("as");
                    e->castType = castType();
                    expectOp(")");
                    return e;
                }
                if ((kw == "convert" || kw == "try_convert") && isOp("(", 1)) {
                    next();
                    next();
                    auto e = std::make_unique<Expr>();
                    e->kind = ExprKind::Cast;
                    e->castType = castType();
                    expectOp(",");
                    e->args.push_back(expr());
                    if (acceptOp(","))
                        e->args.push_back(expr());
                    expectOp(")");
                    return e;
                }
                if (kReserved.count(kw) && kw != "left" && kw != "right")
                    fail();
            }
            std::vector<std::string> parts = multiName();
            if (isOp("(")) {
                next();
                auto e = std::make_unique<Expr>();
                e->kind = ExprKind::Func;
                e->names = parts;
                e->op = lowerAscii(parts.back());
                if (acceptOp("*")) {
                    e->star = true;
                } else if (!isOp(")")) {
                    if (acceptKw("distinct"))
                        e->negate = true; // COUNT(DISTINCT x)
                    if (e->op == "datepart" || e->op == "dateadd" || e->op == "datediff" ||
                        e->op == "datename") {
                        Typed v;
                        v.v.kind = Value::Kind::String;
                        v.v.s = lowerAscii(ident());
                        v.t = TypeInfo{SqlType::VarChar, 30, 0, 0};
                        e->args.push_back(literal(std::move(v)));
                        if (acceptOp(",")) {
                            do
                                e->args.push_back(expr());
                            while (acceptOp(","));
                        }
                    } else {
                        do {
                            if (parts.size() >= 2 && acceptKw("default")) {
                                // a user function's parameter default
                                auto d = std::make_unique<Expr>();
                                d->kind = ExprKind::Default;
                                e->args.push_back(std::move(d));
                            } else {
                                e->args.push_back(expr());
                            }
                        } while (acceptOp(","));
                    }
                }
                expectOp(")");
                if (acceptKw("over"))
                    e->over = windowSpec();
                return e;
            }
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Column;
            e->names = parts;
            return e;
        }
        default:
            fail();
        }
    }

    TypeInfo castType() {
        // Types in CAST/CONVERT default to length 30 when written without one.
        size_t save = m_p;
        TypeInfo t = type();
        bool hadParen = false;
        for (size_t i = save; i < m_p; ++i)
            if (m_toks[i].kind == Tok::Op && m_toks[i].text == "(")
                hadParen = true;
        if (!hadParen &&
            (t.type == SqlType::Char || t.type == SqlType::VarChar || t.type == SqlType::NChar ||
             t.type == SqlType::NVarChar || t.type == SqlType::Binary ||
             t.type == SqlType::VarBinary) &&
            !iequals(m_toks[save].text, "sysname"))
            t.length = 30;
        return t;
    }

    ExprP caseExpr() {
        next();
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Case;
        if (!isKw("when")) {
            e->hasOperand = true;
            e->args.push_back(expr());
        }
        while (acceptKw("when")) {
            e->args.push_back(expr());
            expectKw("then");
            e->args.push_back(expr());
        }
        if (acceptKw("else")) {
            e->hasElse = true;
            e->args.push_back(expr());
        }
        expectKw("end");
        return e;
    }
};

} // namespace

std::vector<StmtP> parseBatch(const std::string &sql) {
    Parser p(sql);
    return p.batch();
}

TypeInfo parseTypeText(const std::string &text) {
    Parser p(text);
    return p.typeOnly();
}

std::vector<std::pair<std::string, TypeInfo>> parseParamDecls(const std::string &text,
                                                              std::vector<bool> *outputs) {
    Parser p(text);
    return p.paramDecls(outputs);
}

ExprP parseExpression(const std::string &text) {
    Parser p(text);
    return p.exprOnly();
}

} // namespace standin::sql
