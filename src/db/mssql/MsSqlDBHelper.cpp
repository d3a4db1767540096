/*
 * Builds SQL Server statement text for the generic database helper: bracket quoting of names, an
 * upsert that inserts when no row has the key and otherwise updates it, convert() around parameter
 * markers, TOP row limits and the fractional-second precision of date types. Each method only
 * transforms its arguments into text, so they can be called in any order.
 */
#include "MsSqlDBHelper.h"

#include <QRegularExpression>

namespace velmora {

QString TMsSqlDBHelper::QuoteName(const QString &name) const {
    return QuoteWith(name, QLatin1Char('['), QLatin1Char(']'));
}

// The key stays out of the SET list: SQL Server refuses to update an identity key (8102),
// and setting it to the value it was found by changes nothing.
QString TMsSqlDBHelper::GetUpsertSql(const QString &schema, const QString &table,
                                     const TValueSource &values, const QStringList &fieldNames,
                                     const QString &keyField) const {
    const QString qualified = GetQualifiedName(schema, table);
    QStringList v, set;
    QString key;
    // Each value expression is computed once and used twice, in the VALUES list and in its
    // name=value pair. Only the first field whose name matches keyField, ignoring case, becomes
    // the key; a later field of the same name goes into the SET list.
    for (int i = 0; i < fieldNames.size(); ++i) {
        const QString expr = values(i);
        const QString pair = QuoteFieldName(fieldNames[i]) + QLatin1Char('=') + expr;
        v.append(expr);
        if (key.isEmpty() && fieldNames[i].compare(keyField, Qt::CaseInsensitive) == 0)
            key = pair;
        else
            set.append(pair);
    }
    QString sql = QStringLiteral("if not exists (select 1 from ") + qualified +
                  QStringLiteral(" where ") + key + QStringLiteral(")\r\n\tinsert into ") +
                  qualified + QStringLiteral(" (") + JoinQuotedNames(fieldNames) +
                  QStringLiteral(") values (") + v.join(QLatin1Char(',')) + QLatin1Char(')');
    // When the key is the only field there is nothing to update, so the ELSE branch is left out:
    // fields (id) with key id give just the IF NOT EXISTS insert.
    if (!set.isEmpty())
        sql += QStringLiteral("\r\nelse\r\n\tupdate ") + qualified + QStringLiteral(" set ") +
               set.join(QLatin1Char(',')) + QStringLiteral(" where ") + key;
    return sql;
}

QString TMsSqlDBHelper::GetParamExpr(const QString &paramName, const QString &convType) const {
    if (convType.isEmpty())
        return QLatin1Char(':') + paramName;
    return QStringLiteral("convert(") + convType + QStringLiteral(",:") + paramName +
           QLatin1Char(')');
}

QString TMsSqlDBHelper::GetLimitSql(const QString &sql, int n) const {
    const int at = sql.indexOf(QLatin1String("select"));
    // at + 6 skips the six letters of "select", so "select a from t" with n = 5 becomes "select
    // top 5 a from t".
    return QStringLiteral("select top ") + QString::number(n) +
           (at < 0 ? QString() : sql.mid(at + 6));
}

int TMsSqlDBHelper::DateFractionLimit(const QString &dbType) const {
    static const QRegularExpression sized(
        QStringLiteral(R"(^\s*(datetime2|time|datetimeoffset)\s*(?:\(\s*(\d+)\s*\))?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString t = dbType.trimmed();
    if (t.compare(QLatin1String("datetime"), Qt::CaseInsensitive) == 0 ||
        t.compare(QLatin1String("smalldatetime"), Qt::CaseInsensitive) == 0)
        return kDatetimeTicks;
    const QRegularExpressionMatch m = sized.match(t);
    if (!m.hasMatch())
        return -1;
    // A type without a size gets the default of 7 digits, and a given size is clamped to 0..7:
    // "time(9)" gives 7, "datetime2(3)" gives 3 and "datetime2 ( 0 )" gives 0.
    return m.captured(2).isEmpty() ? 7 : qBound(0, m.captured(2).toInt(), 7);
}

} // namespace velmora
