#include "SqlRunner.h"

#include "base/log/Log.h"
#include "db/DBDictionary.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "db/uni/UniConnection.h"

#include <QColor>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTime>

namespace velmora {

namespace {

// Letters, digits and underscore; these make up a macro name, and with @ and $ a word in Tokenize.
bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Calls visit(start, length) for each run of text outside literals, quoted names and comments.
template <class Visit>
void ForEachCodeRun(const QString &text, bool backslashEscapes, Visit visit) {
    // Walks the text once, reporting the code between skipped pieces; runStart marks where the
    // current code run began.
    const int n = int(text.size());
    int i = 0, runStart = 0;
    // Reports the code run that ends at i, then jumps past the skipped piece to end, where the
    // next run begins.
    auto skipTo = [&](int end) {
        visit(runStart, i - runStart);
        i = end;
        runStart = end;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // Brackets close with "]", every other quote character closes with itself.
            const QChar close = c == u'[' ? QChar(u']') : c;
            int j = i + 1;
            while (j < n && text[j] != close) {
                // With backslash escapes on, a backslash inside ' or " skips the next character,
                // so \' does not end the literal; backticks and brackets take no escapes. A
                // doubled quote such as 'it''s' closes and reopens the literal, and both halves
                // are skipped, with the same result.
                if (backslashEscapes && c != u'[' && c != u'`' && text[j] == u'\\')
                    ++j;
                ++j;
            }
            // An unclosed quote runs to the end of the text, and qMin keeps the position at n.
            skipTo(qMin(n, j + 1));
        } else if ((c == u'-' && i + 1 < n && text[i + 1] == u'-') ||
                   (backslashEscapes && c == u'#')) {
            const int end = text.indexOf(u'\n', i);
            skipTo(end < 0 ? n : end);
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const int end = text.indexOf(QLatin1String("*/"), i + 2);
            skipTo(end < 0 ? n : end + 2);
        } else {
            ++i;
        }
    }
    // The final run; it may be empty, e.g. when the text ends in a comment, and skipTo can also
    // report empty runs between adjacent skipped pieces.
    visit(runStart, n - runStart);
}

// Calls found(position, name) for each "&name" (prefix "&") or "&&name" (prefix "&&") in code.
template <class Found>
void ForEachMacro(const QString &text, const QString &prefix, bool backslashEscapes, Found found) {
    // Macros are searched only inside code runs, so "&x" in a literal or comment is left alone.
    ForEachCodeRun(text, backslashEscapes, [&](int start, int length) {
        const int end = start + length;
        int i = start;
        while (i < end) {
            if (text[i] != u'&') {
                ++i;
                continue;
            }
            // Counts the whole run of ampersands: only a run exactly as long as the prefix
            // matches, so with prefix "&" the text "&&x" is not reported, and "a && b" has no name
            // after the ampersands and is skipped.
            int amps = 0;
            while (i + amps < end && text[i + amps] == u'&')
                ++amps;
            int j = i + amps;
            while (j < end && IsNameChar(text[j]))
                ++j;
            if (amps == prefix.size() && j > i + amps)
                found(i, j - i, text.mid(i + amps, j - i - amps));
            // Continues after the name, or after the ampersands when no name followed them.
            i = j > i + amps ? j : i + amps;
        }
    });
}

} // namespace

// Returns the distinct & macro names in order of first appearance, compared without case and kept
// in their first spelling: "&id ... &ID" gives ["id"].
QStringList FindMacros(const QString &text, bool backslashEscapes) {
    QStringList names;
    ForEachMacro(text, QStringLiteral("&"), backslashEscapes, [&](int, int, const QString &name) {
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    });
    return names;
}

// Substitutes each macro whose lowercased name is a key of values and leaves the others as
// written; the text between matches is copied unchanged.
QString ReplaceMacros(const QString &text, const QString &prefix,
                      const QHash<QString, QString> &values, bool backslashEscapes) {
    QString result;
    int copied = 0;
    ForEachMacro(text, prefix, backslashEscapes, [&](int pos, int length, const QString &name) {
        auto it = values.constFind(name.toLower());
        if (it == values.constEnd())
            return;
        // Copies the text from the end of the previous match up to this macro's first ampersand.
        result += QStringView(text).mid(copied, pos - copied);
        result += *it;
        copied = pos + length;
    });
    // The text after the last substituted macro, or all of it when none matched.
    result += QStringView(text).mid(copied);
    return result;
}

namespace {

// A token of the select parser; Quoted marks a quoted name, whose text is kept without its quotes.
struct TToken {
    enum TKind { Word, Quoted, Punct, Other };
    TKind kind;
    QString text; // a quoted name without its quotes
};

// Names, quoted names and punctuation of sql; literals and numbers are Other, comments dropped.
QVector<TToken> Tokenize(const QString &sql, bool backslashEscapes) {
    QVector<TToken> tokens;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if ((c == u'-' && i + 1 < n && sql[i + 1] == u'-') ||
                   (backslashEscapes && c == u'#')) {
            const int end = sql.indexOf(u'\n', i);
            i = end < 0 ? n : end;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            QString text;
            int j = i + 1;
            while (j < n) {
                // On MySQL a backslash inside a '...' literal takes the next character literally;
                // other quote kinds only take doubled closers.
                if (backslashEscapes && c == u'\'' && sql[j] == u'\\' && j + 1 < n) {
                    text += sql[j + 1];
                    j += 2;
                    continue;
                }
                if (sql[j] == close) {
                    // A doubled closing character inside quotes stands for one: 'it''s' gives
                    // it's, and [a]]b] gives a]b.
                    if (j + 1 < n && sql[j + 1] == close) {
                        text += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += sql[j++];
            }
            // A double-quoted text is a name on SQL Server, a literal on MySQL.
            const bool name = c != u'\'' && !(backslashEscapes && c == u'"');
            tokens.append({name ? TToken::Quoted : TToken::Other, text});
            i = qMin(n, j + 1);
        } else if (IsNameChar(c) || c == u'@' || c == u'$') {
            int j = i;
            while (j < n && (IsNameChar(sql[j]) || sql[j] == u'@' || sql[j] == u'$'))
                ++j;
            const QString word = sql.mid(i, j - i);
            tokens.append({word[0].isDigit() ? TToken::Other : TToken::Word, word});
            i = j;
        } else {
            // Every other character is its own token, so "<=" becomes two Punct tokens, and "."
            // "," "*" "(" ";" are matched one by one by the parser.
            tokens.append({TToken::Punct, QString(c)});
            ++i;
        }
    }
    return tokens;
}

// Only unquoted words match, without case, so a quoted "select" counts as a name, never as the
// keyword.
bool IsWord(const TToken &t, const char *word) {
    return t.kind == TToken::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsAnyWord(const TToken &t, std::initializer_list<const char *> words) {
    for (const char *w : words)
        if (IsWord(t, w))
            return true;
    return false;
}

// Words that cannot be a plain column or table name in a select of one table.
bool IsClauseWord(const TToken &t) {
    return IsAnyWord(t, {"select",      "from",    "where",   "order",         "limit",
                         "group",       "having",  "union",   "intersect",     "except",
                         "join",        "inner",   "left",    "right",         "cross",
                         "full",        "outer",   "natural", "straight_join", "distinct",
                         "distinctrow", "all",     "top",     "into",          "as",
                         "on",          "using",   "window",  "offset",        "fetch",
                         "for",         "lock",    "with",    "option",        "procedure",
                         "pivot",       "unpivot", "apply"});
}

bool IsName(const TToken &t) {
    return t.kind == TToken::Quoted || (t.kind == TToken::Word && !IsClauseWord(t));
}

} // namespace

// True only for "select" followed by "*" or a list of plain or qualified names, then "from" with
// one table name of at most two parts, an optional alias, and a tail that starts with where, order
// or limit. "select id, t.name from dbo.orders t where id > 5" gives schema dbo and table orders,
// while "select count(*) from t" fails because "(" ends the list where "from" is expected.
bool ParseSingleTableSelect(const QString &sql, bool backslashEscapes, TSelectSource &source) {
    QVector<TToken> tokens = Tokenize(sql, backslashEscapes);
    // Trailing semicolons are dropped so "select * from t;" is accepted, while a semicolon between
    // statements still fails below.
    while (!tokens.isEmpty() && tokens.last().kind == TToken::Punct && tokens.last().text == ";")
        tokens.removeLast();
    const int n = int(tokens.size());
    int i = 0;
    auto punct = [&](const char *p) {
        return i < n && tokens[i].kind == TToken::Punct && tokens[i].text == QLatin1String(p);
    };
    if (i >= n || !IsWord(tokens[i], "select"))
        return false;
    ++i;
    // The select list: "*" alone, or [qualifier.]name items (a qualifier may end in ".*").
    if (punct("*")) {
        ++i;
    } else {
        while (true) {
            if (i >= n || !IsName(tokens[i]))
                return false;
            ++i;
            // A qualified item, such as t.name or t.*.
            if (punct(".")) {
                ++i;
                if (punct("*"))
                    ++i;
                else if (i < n && IsName(tokens[i]))
                    ++i;
                else
                    return false;
            }
            if (!punct(","))
                break;
            ++i;
        }
    }
    if (i >= n || !IsWord(tokens[i], "from"))
        return false;
    ++i;
    QStringList parts;
    while (true) {
        if (i >= n || !IsName(tokens[i]))
            return false;
        parts.append(tokens[i++].text);
        if (!punct("."))
            break;
        ++i;
    }
    // A three-part name such as db.schema.table is rejected.
    if (parts.size() > 2)
        return false;
    // An optional alias.
    if (i < n && IsWord(tokens[i], "as"))
        ++i;
    if (i < n && IsName(tokens[i]))
        ++i;
    if (i < n) {
        if (!IsAnyWord(tokens[i], {"where", "order", "limit"}))
            return false;
        // Whatever follows must not combine or group rows.
        int depth = 0;
        for (; i < n; ++i) {
            const TToken &t = tokens[i];
            if (t.kind == TToken::Punct && t.text == "(")
                ++depth;
            else if (t.kind == TToken::Punct && t.text == ")")
                --depth;
            else if (depth == 0 && (IsAnyWord(t, {"union", "intersect", "except", "group", "having",
                                                  "into", "join"}) ||
                                    (t.kind == TToken::Punct && t.text == ";")))
                return false;
        }
    }
    // An unqualified table leaves schema empty, and FindEditTarget then chooses the schema.
    source.schema = parts.size() == 2 ? parts[0] : QString();
    source.table = parts.last();
    return true;
}

// ---- TSqlResultModel ----

TSqlResultModel::TSqlResultModel(QObject *parent) : QAbstractTableModel(parent) {}

TSqlResultModel::~TSqlResultModel() = default;

// Takes the cursor's fields, then fetches the first chunk straight away so the grid shows rows
// without scrolling; the cursor must not be null.
void TSqlResultModel::Attach(std::unique_ptr<TProviderCursor> cursor) {
    beginResetModel();
    m_rows.clear();
    m_fields = cursor->Fields();
    m_cursor = std::move(cursor);
    endResetModel();
    fetchMore({});
}

// squeeze returns the memory of a large result; clearing the writer makes every cell read-only,
// and failed edits are forgotten.
void TSqlResultModel::Release() {
    beginResetModel();
    m_cursor.reset();
    m_fields.clear();
    m_rows.clear();
    m_rows.squeeze();
    m_writer = nullptr;
    m_pending.clear();
    endResetModel();
}

// Null shows as "(null)"; binary columns, and any value held as bytes, show as "0x" followed by
// the ftBlob text.
QString TSqlResultModel::DisplayText(TFieldType type, const QVariant &v) {
    if (v.isNull())
        return QStringLiteral("(null)");
    if (IsBinaryFieldType(type) || v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("0x") + FieldValueText(ftBlob, v);
    return FieldValueText(type, v);
}

int TSqlResultModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TSqlResultModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TSqlResultModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_fields.size())
        return {};
    const TFieldType type = m_fields[index.column()].dataType;
    auto pending = m_pending.constFind({index.row(), index.column()});
    // A cell whose last write failed shows the text the user typed, on a red background, with the
    // server's message as its tooltip, until a later write of that cell succeeds.
    if (pending != m_pending.constEnd()) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return pending->value.isNull() && role == Qt::DisplayRole ? QStringLiteral("(null)")
                                                                      : pending->value.toString();
        if (role == Qt::ToolTipRole)
            return pending->error;
        if (role == Qt::BackgroundRole)
            return QColor(255, 205, 205);
        if (role == Qt::UserRole)
            return pending->value;
        return {};
    }
    const QVariant &v = m_rows[index.row()][index.column()];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return DisplayText(type, v);
    if (role == Qt::EditRole)
        return v.isNull() ? QString() : FieldValueText(type, v);
    if (role == Qt::ForegroundRole && v.isNull())
        return QColor(Qt::gray);
    // The raw value, as ShowCellInViewer reads it.
    if (role == Qt::UserRole)
        return v;
    return {};
}

QVariant TSqlResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_fields.size() ? m_fields[section].name : QVariant();
    // Row headers count from 1.
    return section + 1;
}

QString TSqlResultModel::EditError(const QModelIndex &index) const {
    // An empty text means the cell has no failed edit.
    return m_pending.value({index.row(), index.column()}).error;
}

Qt::ItemFlags TSqlResultModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // A cell is editable only while a writer is set (an edit target was found) and its column is
    // not binary.
    if (m_writer && index.isValid() && !IsBinaryFieldType(m_fields[index.column()].dataType))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TSqlResultModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    // Refuses other roles, read-only cells and rows past the fetched ones.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) ||
        index.row() >= m_rows.size())
        return false;
    const TFieldDef &field = m_fields[index.column()];
    const QString text = value.toString();
    const bool textColumn = field.dataType == ftString || field.dataType == ftWideString ||
                            field.dataType == ftFixedChar || field.dataType == ftFixedWideChar ||
                            field.dataType == ftMemo || field.dataType == ftWideMemo ||
                            field.dataType == ftFmtMemo;
    // Emptied text stays an empty string in text columns but becomes null in others: clearing an
    // integer cell writes NULL, clearing a varchar cell writes ''.
    const QVariant newValue = text.isEmpty() && !textColumn ? QVariant() : QVariant(text);
    const int row = index.row();
    try {
        // The writer throws when the server refuses the edit or no row matched; the typed value is
        // then kept as pending with its message, so the cell stays red and setData returns false.
        m_writer(m_rows[row], index.column(), newValue);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        m_pending.insert({row, index.column()}, {newValue, message});
        emit dataChanged(index, index);
        emit EditFailed(message);
        return false;
    }
    // A write that succeeded clears any earlier failure of this cell.
    m_pending.remove({row, index.column()});
    // The value as the server took it is read back by the next run; until then the text shows.
    // A column listed twice shows the new value in both places.
    for (int c = 0; c < m_fields.size(); ++c) {
        if (m_fields[c].name.compare(field.name, Qt::CaseInsensitive) != 0)
            continue;
        m_rows[row][c] = newValue;
        emit dataChanged(this->index(row, c), this->index(row, c));
    }
    return true;
}

bool TSqlResultModel::canFetchMore(const QModelIndex &parent) const {
    // True while a cursor is held; the view calls fetchMore as it scrolls toward the last row.
    return !parent.isValid() && m_cursor != nullptr;
}

void TSqlResultModel::fetchMore(const QModelIndex &parent) {
    if (parent.isValid() || !m_cursor)
        return;
    QVector<TRow> chunk;
    QString error;
    bool more = false;
    try {
        // Fetch appends up to kChunk rows and returns whether more remain; a throw leaves more
        // false, so the cursor is dropped.
        more = m_cursor->Fetch(kChunk, chunk);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!more)
        m_cursor.reset(); // the connection is free again
    if (!chunk.isEmpty()) {
        // New rows go after the existing ones: 100 rows plus a chunk of 50 insert rows 100 to 149.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + chunk.size() - 1));
        m_rows += chunk;
        endInsertRows();
    }
    // Emitted after any rows from the chunk were inserted; the form then shows the memo.
    if (!error.isEmpty())
        emit FetchFailed(error);
}

// ---- TSqlRunner ----

TSqlRunner::TSqlRunner(TDBObjectFactory *factory, QObject *parent)
    : QObject(parent), m_factory(factory), m_model(new TSqlResultModel(this)) {}

TSqlRunner::~TSqlRunner() {
    // Closes both connections if the owner did not release them first.
    Release();
}

bool TSqlRunner::IsQueryText(const QString &text) {
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("select"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("pragma"), Qt::CaseInsensitive);
}

bool TSqlRunner::Prepare(QString &text) {
    // MySQL turns on backslash escapes and # comments for the macro scan.
    const bool mysql = m_factory->Connection()->ProviderName().compare(QLatin1String("MySQL"),
                                                                       Qt::CaseInsensitive) == 0;
    // Matches a line that begins with DEFINE; the rest of the line holds name=value pairs.
    static const QRegularExpression defineLine(QStringLiteral("^\\s*DEFINE\\b(.*)$"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::MultilineOption);
    QHash<QString, QString> defined;
    QString body;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = defineLine.match(line);
        if (!m.hasMatch()) {
            // Lines without DEFINE form the body, each with its line break restored.
            body += line + QLatin1Char('\n');
            continue;
        }
        QString definitions = m.captured(1);
        // Spaces around "=" are removed before splitting on spaces, so "DEFINE a = 1 b=2" gives
        // a=1 and b=2; a value therefore cannot contain a space.
        definitions.replace(QLatin1String(" ="), QLatin1String("="));
        definitions.replace(QLatin1String("= "), QLatin1String("="));
        for (const QString &word : definitions.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const int eq = word.indexOf(QLatin1Char('='));
            // A word without a name before "=" is skipped; names are lowercased, and a later
            // definition of a name replaces an earlier one.
            if (eq > 0)
                defined.insert(word.left(eq).trimmed().toLower(), word.mid(eq + 1).trimmed());
        }
    }
    // Removes the line break added after the last line.
    body.chop(1);
    if (!defined.isEmpty())
        body = ReplaceMacros(body, QStringLiteral("&&"), defined, mysql);
    QHash<QString, QString> answers;
    // One prompt per distinct & name; a missing prompt or a Cancel ends Prepare with text
    // unchanged.
    for (const QString &name : FindMacros(body, mysql)) {
        QString value;
        if (!m_prompt || !m_prompt(name, value))
            return false;
        answers.insert(name.toLower(), value);
    }
    if (!answers.isEmpty())
        body = ReplaceMacros(body, QStringLiteral("&"), answers, mysql);
    // text is rewritten only when every prompt was answered.
    text = body;
    return true;
}

// The new connection copies server, port, user, password, specific options and current database of
// the side's connection, which must be connected.
std::unique_ptr<TUniConnection> TSqlRunner::OpenLikeSide() const {
    TUniConnection *side = m_factory->Connection();
    if (!side || !side->Connected())
        throw EUniError(QStringLiteral("Connection is not connected"));
    // The side's settings as the logon left them (through its tunnel, if any), on the database
    // the side is using now.
    auto connection = TDBObjectFactory::CreateConnection(m_factory->DBTypeName());
    connection->SetServer(side->Server());
    connection->SetPort(side->Port());
    connection->SetUsername(side->Username());
    connection->SetPassword(side->Password());
    connection->SpecificOptions() = side->Settings().specificOptions;
    connection->SetDatabase(side->Database());
    // Login prompting is turned off, so the copied credentials are used as they are.
    connection->SetLoginPrompt(false);
    connection->Connect();
    return connection;
}

void TSqlRunner::EnsureConnected() {
    // A live connection is reused between runs.
    if (m_connection && m_connection->Connected())
        return;
    m_connection = OpenLikeSide();
}

// Failures are only logged, so RunScript still returns the statement's own error, and the next Run
// tries to connect again through EnsureConnected.
void TSqlRunner::Reconnect() {
    try {
        if (m_connection)
            m_connection->Disconnect();
        EnsureConnected();
    } catch (const std::exception &e) {
        TLog::GlobalLogger()->error(QStringLiteral("SQL window reconnect failed: ") +
                                    QString::fromUtf8(e.what()));
    }
}

void TSqlRunner::Release() {
    m_model->Release();
    m_editTarget = {};
    // Both the run connection and the edit connection are disconnected and freed.
    for (auto *connection : {&m_connection, &m_editConnection}) {
        if (*connection)
            (*connection)->Disconnect();
        connection->reset();
    }
}

// Returns editable with the table, schema, column names and key indices, or read-only with the
// reason shown in the status bar.
TEditTarget TSqlRunner::FindEditTarget(const QString &sql) const {
    TEditTarget target;
    const bool mysql = m_factory->Connection()->ProviderName().compare(QLatin1String("MySQL"),
                                                                       Qt::CaseInsensitive) == 0;
    TSelectSource source;
    if (!ParseSingleTableSelect(sql, mysql, source)) {
        target.reason = QStringLiteral("the query is not a select of plain columns from one table");
        return target;
    }
    TDBDictionary *dictionary = m_factory->Dictionary();
    target.table = source.table;
    // An explicit schema wins; otherwise MySQL uses the current database of the window's
    // connection, and other servers the dictionary's default schema.
    target.schema = !source.schema.isEmpty() ? source.schema
                    : mysql                  ? m_connection->Backend().CurrentDatabase()
                                             : dictionary->GetDefaultSchema();
    std::unique_ptr<TTableInfo> info;
    try {
        info = dictionary->GetTableInfo(target.schema, target.table);
    } catch (const std::exception &e) {
        target.reason =
            QStringLiteral("the table's keys could not be read: ") + QString::fromUtf8(e.what());
        return target;
    }
    if (!info || info->FieldNames.isEmpty()) {
        target.reason = QStringLiteral("table ") + target.table + QStringLiteral(" was not found");
        return target;
    }
    const QVector<TFieldDef> &fields = m_model->Fields();
    // Each result field must name a table column, matched without case and stored in the table's
    // spelling; an expression or unknown alias makes the whole result read-only.
    for (const TFieldDef &field : fields) {
        QString column;
        for (const QString &name : std::as_const(info->FieldNames))
            if (name.compare(field.name, Qt::CaseInsensitive) == 0)
                column = name;
        if (column.isEmpty()) {
            target.reason =
                field.name + QStringLiteral(" is not a column of table ") + target.table;
            return target;
        }
        target.columns.append(column);
    }
    // The result columns of a key, or empty when one of its columns is not in the result.
    auto keyInResult = [&](const QStringList &keyColumns) {
        QVector<int> key;
        for (const QString &k : keyColumns) {
            const int at = int(target.columns.indexOf(k));
            if (at < 0)
                return QVector<int>();
            key.append(at);
        }
        return key;
    };
    // The primary key is tried first, when all its columns are in the result.
    target.key = keyInResult(info->PrimaryKeys.Names());
    // Else a unique key whose columns are all in the result, one of NOT NULL columns first
    // (a row whose unique key holds a null is not identified by it).
    for (int pass = 0; pass < 2 && target.key.isEmpty(); ++pass) {
        for (int i = 0; i < info->IndexKinds.Count() && target.key.isEmpty(); ++i) {
            if (info->IndexKinds.ValueFromIndex(i) != QLatin1String("UNIQUE"))
                continue;
            const QStringList columns =
                info->IndexFields.Value(info->IndexKinds.Name(i)).split(QLatin1Char(','));
            bool notNull = true;
            for (const QString &c : columns)
                notNull = notNull && info->NotNulls.Value(c) == QLatin1String("-1");
            if (pass == 0 && !notNull)
                continue;
            target.key = keyInResult(columns);
        }
    }
    if (target.key.isEmpty()) {
        target.reason = QStringLiteral("table ") + target.table +
                        QStringLiteral(" has no primary or unique key whose columns are all in "
                                       "the result");
        return target;
    }
    target.editable = true;
    return target;
}

// Turns one cell edit into "update table set column = :new_value where key columns = :key_0 and
// ...", run on the edit connection; every refusal is thrown so the model keeps the cell pending.
void TSqlRunner::WriteCell(const TRow &row, int column, const QVariant &value) {
    if (!m_editTarget.editable)
        throw EVelmora(QStringLiteral("The rows cannot be edited: ") + m_editTarget.reason);
    const QVector<TFieldDef> &fields = m_model->Fields();
    TDBHelper *helper = m_factory->Dictionary()->Helper();
    QString sql = QStringLiteral("update ") +
                  helper->GetExactQualifiedName(m_editTarget.schema, m_editTarget.table) +
                  QStringLiteral(" set ") + helper->QuoteExactName(m_editTarget.columns[column]) +
                  QStringLiteral(" = :new_value where ");
    // A non-null value is sent as wide-string text for the server to convert; a null is typed with
    // the column's own type.
    const TFieldType valueType = value.isNull() ? fields[column].dataType : ftWideString;
    QVector<TParamValue> params{{QStringLiteral("new_value"), valueType, {value}, {}}};
    // Key parameters are numbered key_0, key_1, ... in key order and carry the row's values as
    // they were read.
    for (int i = 0; i < m_editTarget.key.size(); ++i) {
        const int k = m_editTarget.key[i];
        // A null key value cannot be matched by "=", so the update is refused before it is sent.
        if (row.value(k).isNull())
            throw EVelmora(QStringLiteral("The row cannot be updated: its key column ") +
                           m_editTarget.columns[k] + QStringLiteral(" is null."));
        const QString name = QStringLiteral("key_") + QString::number(i);
        if (i > 0)
            sql += QStringLiteral(" and ");
        sql += helper->QuoteExactName(m_editTarget.columns[k]) + QStringLiteral(" = :") + name;
        params.append({name, fields[k].dataType, {row.value(k)}, {}});
    }
    // Edits use a second connection, so they do not run on the connection whose result cursor may
    // still be fetching.
    if (!m_editConnection || !m_editConnection->Connected())
        m_editConnection = OpenLikeSide();
    TLog::GlobalLogger()->info(QStringLiteral("SQL window edit: ") + sql);
    qint64 affected = 0;
    m_editConnection->Backend().Execute(sql, params, 1, affected);
    // Zero rows means no row still held the key values that were read, so the edit is reported as
    // failed.
    if (affected == 0)
        throw EVelmora(QStringLiteral("No row was updated: the row was changed or deleted since "
                                      "it was read."));
}

void TSqlRunner::KeepResponsive() {
    // Processes events at most every 40 ms, keeping the window responsive without slowing the run
    // with constant event handling.
    if (m_lastEvents.elapsed() < 40)
        return;
    QCoreApplication::processEvents();
    m_lastEvents.restart();
}

TSqlRunner::TOutcome TSqlRunner::Run(const QString &text) {
    // Refused when a run is already going, which processEvents during a run can allow.
    if (m_running) {
        TOutcome refused;
        refused.refused = true;
        return refused;
    }
    m_running = true;
    m_stopRequested = false;
    QElapsedTimer clock;
    clock.start();
    m_lastEvents.start();
    TOutcome outcome;
    // The previous result is dropped, and a new run starts with no edit target.
    m_model->Release();
    m_editTarget = {};
    TLog::GlobalLogger()->info(QStringLiteral("Run SQL: ") + text);
    try {
        // A connection failure is thrown here and becomes the outcome's error below.
        EnsureConnected();
        outcome = IsQueryText(text) ? RunQuery(text) : RunScript(text);
    } catch (const std::exception &e) {
        outcome.ok = false;
        outcome.error = QString::fromUtf8(e.what());
    }
    // The time includes the connection, the count query and the first fetched chunk.
    outcome.seconds = clock.elapsed() / 1000.0;
    m_running = false;
    return outcome;
}

TSqlRunner::TOutcome TSqlRunner::RunQuery(const QString &text) {
    TOutcome outcome;
    outcome.query = true;
    QString sql = text.trimmed();
    // All trailing semicolons go, so the text can be wrapped in a count query.
    while (sql.endsWith(QLatin1Char(';')))
        sql = sql.chopped(1).trimmed();
    TDBHelper *helper = m_factory->Dictionary()->Helper();
    const bool count = helper->CanQueryRecordCount(m_connection.get(), sql) &&
                       !sql.startsWith(QLatin1String("pragma"), Qt::CaseInsensitive) &&
                       !sql.contains(QLatin1String(" pivot"), Qt::CaseInsensitive);
    TProviderConnection &backend = m_connection->Backend();
    if (count) {
        // A count the server can give is shown; one it cannot give switches counting off.
        try {
            qint64 affected = 0;
            // The query becomes a derived table: "select * from t" is counted as "select count(*)
            // from (select * from t) velmora_count".
            auto cursor = backend.Execute(QStringLiteral("select count(*) from (") + sql +
                                              QStringLiteral(") velmora_count"),
                                          {}, 1, affected);
            QVector<TRow> rows;
            if (cursor) {
                // Fetches one row at a time until a row arrives or the cursor has no more.
                while (cursor->Fetch(1, rows) && rows.isEmpty()) {
                }
                if (!rows.isEmpty())
                    outcome.recordCount = rows[0].value(0).toLongLong();
            }
        } catch (const std::exception &) {
            // A failed count is marked -1, and RunNow then leaves it out.
            outcome.recordCount = -1;
        }
    }
    qint64 affected = 0;
    // The main query fetches in chunks of the model's size.
    auto cursor = backend.Execute(sql, {}, TSqlResultModel::kChunk, affected);
    if (cursor) {
        m_model->Attach(std::move(cursor));
        // The edit target is searched after Attach because FindEditTarget matches the model's
        // fields against the table.
        m_editTarget = FindEditTarget(sql);
        if (m_editTarget.editable)
            m_model->SetWriter([this](const TRow &row, int column, const QVariant &value) {
                WriteCell(row, column, value);
            });
    } else
        outcome.affected = affected;
    outcome.ok = true;
    return outcome;
}

TSqlRunner::TOutcome TSqlRunner::RunScript(const QString &text) {
    TOutcome outcome;
    TProviderConnection &backend = m_connection->Backend();
    // The backend splits the script into statements.
    const QStringList statements = backend.SplitScript(text);
    outcome.statements = int(statements.size());
    for (const QString &statement : statements) {
        // A stop is checked only between statements, so the statement that is running finishes.
        if (m_stopRequested) {
            outcome.stopped = true;
            return outcome;
        }
        try {
            qint64 affected = 0;
            auto cursor = backend.Execute(statement, {}, TSqlResultModel::kChunk, affected);
            // A statement with rows counts nothing; its rows are not shown by a script.
            cursor.reset();
            if (affected > 0) {
                const qint64 before = outcome.affected;
                outcome.affected += affected;
                // Progress is reported when the total crosses a multiple of 1000: 900 plus 250
                // gives 1150 and reports 1000, while a further 300 giving 1450 reports nothing.
                if (outcome.affected / 1000 != before / 1000) {
                    emit Progress(outcome.affected / 1000 * 1000);
                    QCoreApplication::processEvents();
                    m_lastEvents.restart();
                }
            }
            ++outcome.ran;
        } catch (const std::exception &e) {
            outcome.error = QString::fromUtf8(e.what());
            // The failed statement may have left the session in a state of its own (an open
            // transaction on some servers): start over on a fresh connection.
            Reconnect();
            return outcome;
        }
        // Lets the Stop button and repaints through between statements.
        KeepResponsive();
    }
    outcome.ok = true;
    return outcome;
}

} // namespace velmora
