/*
 * Implements the T-SQL text rules on one shared scanner. skipQuotedOrComment lets every pass step
 * over strings, [names] and comments. codeWords turns the remaining code into upper-cased words
 * and single-character tokens, each with its position. SplitMsSqlScript cuts the script at GO
 * lines and hands each batch to splitBatch, which uses the word list to keep module bodies and
 * BEGIN/CASE ... END blocks whole. TranslateMsSqlParams copies the text while rewriting :name
 * markers, and SplitMsSqlInsertValues walks the same word list to find the single VALUES tuple;
 * all positions are QString indices into the text each function receives.
 */
#include "MsSqlScript.h"

#include <QRegularExpression>

namespace velmora {

namespace {

// When sql[i] opens a string, a quoted name or a comment, the index just past its end (the text's
// end when it is not closed); otherwise -1. T-SQL has no backslash escapes; block comments nest.
int skipQuotedOrComment(const QString &sql, int i) {
    const int n = sql.size();
    const QChar c = sql[i];
    // Quoted forms end at the same character, or at ']' for '['. A doubled closer is an escaped
    // one, so in 'it''s' the scan skips the pair and returns the index just after the final quote.
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
        const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        int j = i + 1;
        while (j < n) {
            if (sql[j] == close) {
                if (j + 1 < n && sql[j + 1] == close) { // doubled closing character
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        // An unclosed quote swallows the rest of the text, so nothing after it is seen as code.
        return n;
    }
    // A line comment stops at the newline rather than past it, so the newline is still scanned;
    // SplitMsSqlScript relies on this to notice the next line start.
    if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
        int j = i + 2;
        while (j < n && sql[j] != QLatin1Char('\n'))
            ++j;
        return j;
    }
    if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
        int depth = 1;
        int j = i + 2;
        while (j < n && depth > 0) {
            if (sql[j] == QLatin1Char('/') && j + 1 < n && sql[j + 1] == QLatin1Char('*')) {
                ++depth;
                j += 2;
            } else if (sql[j] == QLatin1Char('*') && j + 1 < n && sql[j + 1] == QLatin1Char('/')) {
                --depth;
                j += 2;
            } else {
                ++j;
            }
        }
        return j;
    }
    // Any other character gives -1, including a lone '-' or '/'.
    return -1;
}

// '@', '#' and '$' count as word characters, so variables such as @x and temporary names such as
// #t stay one word.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') ||
           c == QLatin1Char('#') || c == QLatin1Char('$');
}

// A word of the code (outside quotes and comments) with its position.
struct Word {
    QString text; // upper case
    int pos;
};

// The code words of sql in order; parentheses are reported as words "(" and ")" and ";" as ";".
QVector<Word> codeWords(const QString &sql) {
    QVector<Word> words;
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const int skip = skipQuotedOrComment(sql, i);
        if (skip >= 0) {
            // Each string or quoted name leaves one "'" word at its start, so callers know
            // something stood there without matching keywords inside it; comments leave no word at
            // all.
            if (sql[i] == QLatin1Char('\'') || sql[i] == QLatin1Char('"') ||
                sql[i] == QLatin1Char('['))
                words.append({QStringLiteral("'"), i}); // a literal or quoted name
            i = skip;
            continue;
        }
        const QChar c = sql[i];
        if (isWordChar(c)) {
            int j = i;
            while (j < n && isWordChar(sql[j]))
                ++j;
            // Words are upper-cased so callers can compare them against upper-case keywords.
            words.append({sql.mid(i, j - i).toUpper(), i});
            i = j;
        } else {
            // Only these four marks become words; dots and operators are dropped, so "dbo.t"
            // yields the two words DBO and T.
            if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(';') ||
                c == QLatin1Char(','))
                words.append({QString(c), i});
            ++i;
        }
    }
    return words;
}

// Splits one batch at ";" where that is safe.
void splitBatch(const QString &batch, QStringList &out) {
    const QVector<Word> words = codeWords(batch);
    // A module definition runs to the end of its batch.
    for (int w = 0; w + 1 < words.size(); ++w) {
        if (words[w].text != QLatin1String("CREATE") && words[w].text != QLatin1String("ALTER"))
            continue;
        int k = w + 1;
        // "OR ALTER" is accepted only when a further word follows it, because k + 2 must still be
        // inside the list.
        if (k + 2 < words.size() && words[k].text == QLatin1String("OR") &&
            words[k + 1].text == QLatin1String("ALTER"))
            k += 2;
        static const QStringList modules = {QStringLiteral("PROCEDURE"), QStringLiteral("PROC"),
                                            QStringLiteral("FUNCTION"), QStringLiteral("TRIGGER")};
        if (k < words.size() && modules.contains(words[k].text)) {
            // Statements before the module (rare, and an error for the server) still go alone.
            const QString before = batch.left(words[w].pos);
            QStringList head;
            // The text before holds no CREATE or ALTER word, so this recursive call goes straight
            // to the semicolon split below.
            splitBatch(before, head);
            out.append(head);
            const QString module = batch.mid(words[w].pos).trimmed();
            if (!module.isEmpty())
                out.append(module);
            return;
        }
        break; // only the first CREATE/ALTER decides
    }
    int depth = 0; // BEGIN/CASE ... END nesting
    int start = 0;
    for (int w = 0; w < words.size(); ++w) {
        const QString &t = words[w].text;
        // BEGIN opens a block unless it begins a transaction or dialog, stands before ";", or is
        // the last word. For example, "BEGIN TRAN; UPDATE t ...; COMMIT;" still splits into three
        // statements.
        if (t == QLatin1String("BEGIN")) {
            const QString next = w + 1 < words.size() ? words[w + 1].text : QString();
            static const QStringList notBlocks = {
                QStringLiteral("TRAN"),         QStringLiteral("TRANSACTION"),
                QStringLiteral("DISTRIBUTED"),  QStringLiteral("DIALOG"),
                QStringLiteral("CONVERSATION"), QStringLiteral(";")};
            if (!notBlocks.contains(next) && !(w + 1 == words.size()))
                ++depth;
        } else if (t == QLatin1String("CASE")) {
            ++depth;
        } else if (t == QLatin1String("END")) {
            // END CONVERSATION is a statement, not a block end. Depth never drops below zero, so a
            // stray END does not stop later splits.
            const QString next = w + 1 < words.size() ? words[w + 1].text : QString();
            if (next != QLatin1String("CONVERSATION") && depth > 0)
                --depth;
        } else if (t == QLatin1String(";") && depth == 0) {
            // "IF ... ; ELSE ..." is one statement.
            if (w + 1 < words.size() && words[w + 1].text == QLatin1String("ELSE"))
                continue;
            // The terminator stays: MERGE must end with one.
            if (!batch.mid(start, words[w].pos - start).trimmed().isEmpty())
                out.append(batch.mid(start, words[w].pos + 1 - start).trimmed());
            // start moves past every ";" at depth zero, including one that closed an empty piece,
            // so ";;" adds no statement.
            start = words[w].pos + 1;
        }
    }
    // Text after the last splitting ";", such as a statement without a terminator, becomes the
    // final statement.
    const QString rest = batch.mid(start).trimmed();
    if (!rest.isEmpty())
        out.append(rest);
}

} // namespace

QStringList SplitMsSqlScript(const QString &script) {
    // GO must stand alone on its line, with optional blanks, an optional repeat count and an
    // optional trailing -- comment, in any letter case; for example "go 3" adds the batch's
    // statements three times.
    static const QRegularExpression goLine(
        QStringLiteral(R"(^[ \t]*GO(?:[ \t]+(\d+))?[ \t]*(?:--.*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    const int n = script.size();
    int batchStart = 0;
    auto endBatch = [&](int end, int repeat) {
        QStringList statements;
        splitBatch(script.mid(batchStart, end - batchStart), statements);
        for (int r = 0; r < repeat; ++r)
            out.append(statements);
    };
    // Only a line that starts outside strings and comments can be a GO line.
    bool atLineStart = true;
    int i = 0;
    while (i < n) {
        if (atLineStart) {
            atLineStart = false;
            // The whole line is tested before any scanning. This can happen only at a position
            // reached outside strings and comments.
            int eol = script.indexOf(QLatin1Char('\n'), i);
            if (eol < 0)
                eol = n;
            QString line = script.mid(i, eol - i);
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            const auto m = goLine.match(line);
            if (m.hasMatch()) {
                // A missing count means 1, and "GO 0" is raised to 1 by qMax, so a batch is never
                // dropped.
                endBatch(i, m.captured(1).isEmpty() ? 1 : qMax(1, m.captured(1).toInt()));
                // The next batch starts after the GO line and its newline. qMin keeps it at n when
                // GO is the last line and has no newline.
                batchStart = qMin(n, eol + 1);
                i = eol + 1;
                atLineStart = true;
                continue;
            }
        }
        // Strings and comments are jumped over whole, so a newline inside them never sets
        // atLineStart and a GO there is not a separator.
        const int skip = skipQuotedOrComment(script, i);
        if (skip >= 0) {
            i = skip;
            continue;
        }
        if (script[i] == QLatin1Char('\n'))
            atLineStart = true;
        ++i;
    }
    // The text after the last GO, or the whole script when there is no GO, is one more batch. A
    // script ending in a GO line leaves batchStart at n and adds nothing.
    if (batchStart < n)
        endBatch(n, 1);
    return out;
}

QString TranslateMsSqlParams(const QString &sql, QStringList &markers) {
    QString out;
    out.reserve(sql.size());
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const int skip = skipQuotedOrComment(sql, i);
        if (skip >= 0) {
            // Quoted text and comments are copied unchanged, so the ':' in 'a:b' is not a marker.
            out += QStringView(sql).mid(i, skip - i);
            i = skip;
            continue;
        }
        const QChar c = sql[i];
        // A ':' followed by letters, digits or '_' becomes "?", so "id = :id or p = :id" gives
        // markers ["id", "id"]. A ':' followed by anything else is copied as it is.
        if (c == QLatin1Char(':')) {
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                out += QLatin1String("::");
                i += 2;
                continue;
            }
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            if (j > i + 1) {
                markers.append(sql.mid(i + 1, j - i - 1));
                out += QLatin1Char('?');
                i = j;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

bool SplitMsSqlInsertValues(const QString &sql, QString &head, QString &tuple) {
    const QVector<Word> words = codeWords(sql);
    // INSERT must be the first code word; comments before it leave no word.
    if (words.isEmpty() || words[0].text != QLatin1String("INSERT"))
        return false;
    int depth = 0;
    int valuesAt = -1;
    // Words after INSERT are scanned at parenthesis depth zero, so the column list is stepped
    // over. Any of the listed keywords marks a form that has no single repeatable tuple.
    for (int w = 1; w < words.size(); ++w) {
        const QString &t = words[w].text;
        if (t == QLatin1String("("))
            ++depth;
        else if (t == QLatin1String(")"))
            --depth;
        else if (depth == 0 && (t == QLatin1String("SELECT") || t == QLatin1String("OUTPUT") ||
                                t == QLatin1String("EXEC") || t == QLatin1String("EXECUTE") ||
                                t == QLatin1String("DEFAULT") || t == QLatin1String("WITH")))
            return false;
        else if (depth == 0 && t == QLatin1String("VALUES")) {
            valuesAt = w;
            break;
        }
    }
    // VALUES must be followed directly by "(".
    if (valuesAt < 0 || valuesAt + 1 >= words.size() || words[valuesAt + 1].text != "(")
        return false;
    depth = 0;
    int close = -1;
    // Finds the parenthesis that closes the first tuple; a SELECT inside it means a subquery.
    for (int w = valuesAt + 1; w < words.size(); ++w) {
        const QString &t = words[w].text;
        if (t == QLatin1String("(")) {
            ++depth;
        } else if (t == QLatin1String(")")) {
            if (--depth == 0) {
                close = w;
                break;
            }
        } else if (t == QLatin1String("SELECT")) {
            return false;
        }
    }
    if (close < 0)
        return false;
    // Only ";" may follow the tuple, so a second row, which begins with a "," word, makes the
    // result false.
    for (int w = close + 1; w < words.size(); ++w)
        if (words[w].text != QLatin1String(";"))
            return false;
    const int tupleStart = words[valuesAt + 1].pos;
    const int tupleEnd = words[close].pos + 1;
    // head ends after the six letters of VALUES. For "insert into t (a,b) values (:a,:b);" head is
    // "insert into t (a,b) values" and tuple is "(:a,:b)", with the ";" dropped.
    head = sql.left(words[valuesAt].pos + 6);
    tuple = sql.mid(tupleStart, tupleEnd - tupleStart);
    return true;
}

} // namespace velmora
