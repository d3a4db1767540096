/*
 * MySQL text rules for the shared helper: backtick quoting, backslash escaping of string contents
 * and upserts through ON DUPLICATE KEY UPDATE. It also holds a check on when a record count may be
 * queried and a rule that turns long varchar columns into text.
 */
#include "MysqlDBHelper.h"

#include <QRegularExpression>

namespace velmora {

QString TMysqlDBHelper::QuoteName(const QString &name) const {
    return QuoteWith(name, u'`', u'`');
}

QString TMysqlDBHelper::EscapeString(const QString &text) const {
    QString s;
    s.reserve(text.size() + 8);
    // Backslash, quote, NUL, newline, carriage return and Ctrl-Z each become a backslash escape,
    // so a'b gives a\'b; no surrounding quotes are added.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            s += QLatin1String("\\\\");
            break;
        case '\'':
            s += QLatin1String("\\'");
            break;
        case 0:
            s += QLatin1String("\\0");
            break;
        case '\n':
            s += QLatin1String("\\n");
            break;
        case '\r':
            s += QLatin1String("\\r");
            break;
        case 0x1a:
            s += QLatin1String("\\Z");
            break;
        default:
            s += c;
        }
    }
    return s;
}

QString TMysqlDBHelper::GetUpsertSql(const QString &schema, const QString &table,
                                     const TValueSource &values, const QStringList &fieldNames,
                                     const QString &keyField) const {
    QStringList v, u;
    // values(i) supplies the expression for field i. Every field goes into VALUES, and every field
    // except keyField, compared case-insensitively, goes into the UPDATE list; fields id and name
    // with key id update only name.
    for (int i = 0; i < fieldNames.size(); ++i) {
        const QString expr = values(i);
        v.append(expr);
        if (fieldNames[i].compare(keyField, Qt::CaseInsensitive) != 0)
            u.append(QuoteFieldName(fieldNames[i]) + QLatin1Char('=') + expr);
    }
    return QStringLiteral("INSERT INTO ") + GetQualifiedName(schema, table) + QStringLiteral(" (") +
           JoinQuotedNames(fieldNames) + QStringLiteral(")\r\nVALUES (") +
           v.join(QLatin1Char(',')) + QStringLiteral(")\r\nON DUPLICATE KEY UPDATE ") +
           u.join(QLatin1Char(','));
}

bool TMysqlDBHelper::CanQueryRecordCount(TUniConnection *, const QString &sql) const {
    // Allowed only when the lower-cased text holds the whole word "select" at most once, so a
    // subquery or a UNION of selects gives false.
    static const QRegularExpression word(QStringLiteral("\\bselect\\b"));
    return sql.toLower().count(word) <= 1;
}

void TMysqlDBHelper::AdjustColumnTypes(TNameValueList &columnTypes) const {
    // lengthOf reads n from the first "varchar(n)"; it gives 0 when there is none or no closing
    // parenthesis.
    auto lengthOf = [](const QString &type) {
        const int open = type.indexOf(QLatin1String("varchar("));
        if (open < 0)
            return 0;
        const int start = open + 8;
        const int close = type.indexOf(u')', start);
        return close < 0 ? 0 : type.mid(start, close - start).trimmed().toInt();
    };
    int sum = 0;
    for (int i = 0; i < columnTypes.Count(); ++i) {
        const QString type = columnTypes.ValueFromIndex(i).toLower();
        if (type.contains(QLatin1String("varchar")))
            sum += lengthOf(type);
    }
    // Columns are changed only when the declared varchar lengths add up to more than 20000. Then
    // each varchar longer than 250 becomes text; for example, 100 varchar(255) columns sum to
    // 25500 and all become text, while varchar(200) columns stay.
    if (sum <= 20000)
        return;
    for (int i = 0; i < columnTypes.Count(); ++i) {
        const QString type = columnTypes.ValueFromIndex(i).toLower();
        if (type.contains(QLatin1String("varchar")) && lengthOf(type) > 250)
            columnTypes.SetValue(columnTypes.Name(i), QStringLiteral("text"));
    }
}

} // namespace velmora
