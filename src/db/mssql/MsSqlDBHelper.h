// SQL Server dialect: [bracketed] names, quote doubling, IF NOT EXISTS ... ELSE UPDATE upserts,
// TOP row limits and convert() parameter expressions.
#pragma once

#include "db/DBHelper.h"

namespace velmora {

class TMsSqlDBHelper : public TDBHelper {
public:
    // Wrapped in [ ] with inner "]" doubled, unless already wholly bracketed.
    QString QuoteName(const QString &name) const override;
    QString QuoteExactName(const QString &name) const override {
        return QuoteAlways(name, u'[', u']');
    }
    int GetCommitInterval() const override { return 100; }
    // datetime2(p), time(p), datetimeoffset(p): p (7 without a size); datetime and
    // smalldatetime: kDatetimeTicks.
    int DateFractionLimit(const QString &dbType) const override;
    QString GetUpsertSql(const QString &schema, const QString &table, const TValueSource &values,
                         const QStringList &fieldNames, const QString &keyField) const override;
    // "convert(type,:name)"; a plain ":name" when there is no conversion type.
    QString GetParamExpr(const QString &paramName, const QString &convType) const override;
    bool NeedStringToDateFunction() const override { return false; }
    // N'...': a literal keeps characters outside the database code page.
    QString QuoteString(const QString &text) const override {
        return QStringLiteral("N") + TDBHelper::QuoteString(text);
    }
    QString GetClockSql() const override { return QStringLiteral("select getdate()"); }
    // "select top n" + the text after the first lower-case "select" (empty when there is none).
    QString GetLimitSql(const QString &sql, int n) const override;
    QString GetBlobTypeNames() const override { return QStringLiteral("IMAGE, VARBINARY(MAX)"); }
    QString GetClobTypeNames() const override { return QStringLiteral("[N]TEXT, [N]VARCHAR(MAX)"); }
};

} // namespace velmora
