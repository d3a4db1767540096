/*
 * Base dialect behaviour shared by the helper subclasses: single-quote escaping, ":name"
 * parameters, schema-qualified names built from the virtual quoting hooks, and two quoting
 * routines that subclasses call with their own delimiter pair.
 */
#include "DBHelper.h"

#include <QRegularExpression>

namespace velmora {

QString TDBHelper::EscapeString(const QString &text) const {
    QString s = text;
    return s.replace(QLatin1Char('\''), QLatin1String("''"));
}

QString TDBHelper::GetParamExpr(const QString &paramName, const QString &) const {
    return QLatin1Char(':') + paramName;
}

// The base supplies no conversion, so a dialect that says it needs one must override this;
// otherwise the empty text means no wrapping function.
QString TDBHelper::GetStringToDateFunction(TFieldType) const {
    if (NeedStringToDateFunction())
        throw EVelmora(QStringLiteral("Class: ") + ClassName() +
                       QStringLiteral(" Should implement GetStringToDateFunction"));
    return QString();
}

bool TDBHelper::CanQueryRecordCount(TUniConnection *, const QString &) const {
    return true;
}

void TDBHelper::AdjustColumnTypes(TNameValueList &) const {}

QString TDBHelper::GetQualifiedName(const QString &schema, const QString &table) const {
    const QString s = schema.trimmed();
    const QString t = QuoteTableName(table.trimmed());
    // Both parts are trimmed, and a blank schema gives the quoted table alone; for example, schema
    // " " and table "t" give QuoteTableName("t").
    return s.isEmpty() ? t : QuoteName(s) + QLatin1Char('.') + t;
}

QString TDBHelper::GetExactQualifiedName(const QString &schema, const QString &table) const {
    const QString t = QuoteExactName(table);
    // The trim only decides whether there is a schema part; both names reach QuoteExactName
    // untrimmed.
    return schema.trimmed().isEmpty() ? t : QuoteExactName(schema) + QLatin1Char('.') + t;
}

QString TDBHelper::JoinQuotedNames(const QStringList &names) const {
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString &n : names)
        quoted.append(QuoteName(n));
    return quoted.join(QLatin1Char(','));
}

QString TDBHelper::QuoteString(const QString &text) const {
    return QLatin1Char('\'') + EscapeString(text) + QLatin1Char('\'');
}

// Example with '"': "a""b" comes back unchanged, while "a"b" fails the check and QuoteAlways turns
// it into """a""b""".
QString TDBHelper::QuoteWith(const QString &name, QChar open, QChar close) {
    if (name.size() >= 2 && name.front() == open && name.back() == close) {
        // Wholly quoted only when every close inside is doubled.
        const QString inner = name.mid(1, name.size() - 2);
        bool ok = true;
        for (int i = 0; i < inner.size() && ok; ++i) {
            if (inner[i] == close) {
                // A doubled close is skipped as one escaped character; a lone close means the text
                // is not one quoted name.
                if (i + 1 < inner.size() && inner[i + 1] == close)
                    ++i;
                else
                    ok = false;
            }
        }
        if (ok)
            return name;
    }
    return QuoteAlways(name, open, close);
}

QString TDBHelper::QuoteAlways(const QString &name, QChar open, QChar close) {
    QString inner = name;
    inner.replace(close, QString(2, close));
    return open + inner + close;
}

} // namespace velmora
