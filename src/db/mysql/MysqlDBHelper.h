// MySQL dialect: backquoted names, backslash escaping, ON DUPLICATE KEY UPDATE upserts.
#pragma once

#include "db/DBHelper.h"

namespace velmora {

class TMysqlDBHelper : public TDBHelper {
public:
    // Wrapped in backquotes with inner backquotes doubled, unless already wholly quoted.
    QString QuoteName(const QString &name) const override;
    QString QuoteExactName(const QString &name) const override {
        return QuoteAlways(name, u'`', u'`');
    }
    // "\" doubled, then "'" written as "\'"; also NUL, line breaks and ^Z escaped so a
    // literal survives any client.
    QString EscapeString(const QString &text) const override;
    int GetCommitInterval() const override { return 50; }
    QString GetUpsertSql(const QString &schema, const QString &table, const TValueSource &values,
                         const QStringList &fieldNames, const QString &keyField) const override;
    bool NeedStringToDateFunction() const override { return true; }
    QString GetStringToDateFunction(TFieldType) const override {
        return QStringLiteral("str_to_date");
    }
    QString GetClockSql() const override { return QStringLiteral("select now()"); }
    QString GetLimitSql(const QString &sql, int n) const override {
        return sql + QStringLiteral(" limit ") + QString::number(n);
    }
    QString GetClobTypeNames() const override { return QStringLiteral("TEXT"); }
    // True when the lower-cased text holds the word "select" at most once.
    bool CanQueryRecordCount(TUniConnection *connection, const QString &sql) const override;
    // When the varchar lengths add up to more than 20000, every varchar above 250 becomes text.
    void AdjustColumnTypes(TNameValueList &columnTypes) const override;
};

} // namespace velmora
