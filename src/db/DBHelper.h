// The SQL dialect object: quoting, escaping, qualified names, row limits, upsert text, the
// clock query and a few switches readers and writers consult. One subclass per dialect.
#pragma once

#include "TableInfo.h"
#include "base/RttiUtil.h"
#include "uni/FieldTypes.h"

#include <functional>

namespace velmora {

class TUniConnection;

class TDBHelper : public TObject {
public:
    // The value expression of field i of an upsert (a parameter reference and the like).
    using TValueSource = std::function<QString(int fieldIndex)>;

    virtual QString QuoteName(const QString &name) const { return name; }
    // A text made safe to stand between single quotes.
    virtual QString EscapeString(const QString &text) const;
    virtual bool UseTransaction() const { return true; }
    virtual int GetCommitInterval() const { return 1000; }
    virtual QString GetUpsertSql(const QString &schema, const QString &table,
                                 const TValueSource &values, const QStringList &fieldNames,
                                 const QString &keyField) const = 0;
    virtual QString GetParamExpr(const QString &paramName, const QString &convType) const;
    virtual QString GetLobParamExpr(const QString &paramName, const QString &convType) const {
        return GetParamExpr(paramName, convType);
    }
    virtual QString GetNowKeyword() const { return QString(); }
    virtual bool NeedStringToDateFunction() const = 0;
    // Throws "Class: <class> Should implement GetStringToDateFunction" when the dialect needs
    // one and does not supply it.
    virtual QString GetStringToDateFunction(TFieldType fieldType) const;
    // A cheap statement that succeeds only on a live connection; empty when none.
    virtual QString GetClockSql() const { return QString(); }
    virtual QString GetLimitSql(const QString &sql, int /*n*/) const { return sql; }
    virtual QString QuoteTableName(const QString &name) const { return QuoteName(name); }
    virtual QString QuoteFieldName(const QString &name) const { return QuoteName(name); }
    virtual QString GetBlobTypeNames() const { return QStringLiteral("BLOB"); }
    virtual QString GetClobTypeNames() const { return QStringLiteral("CLOB"); }
    // Whether a reader may ask the query for its record count.
    virtual bool CanQueryRecordCount(TUniConnection *connection, const QString &sql) const;
    // Adjusts name=type texts before a table is created (MySQL's row-size rule).
    virtual void AdjustColumnTypes(TNameValueList &columnTypes) const;

    // Quoted table, preceded by the quoted schema and "." when the trimmed schema is not empty.
    QString GetQualifiedName(const QString &schema, const QString &table) const;
    QString JoinQuotedNames(const QStringList &names) const;
    // A name exactly as the catalog spells it, always quoted (close characters doubled, nothing
    // trimmed, a name that looks quoted already is quoted once more); the base leaves it bare.
    virtual QString QuoteExactName(const QString &name) const { return name; }
    // Schema and table by QuoteExactName, joined by "."; no schema part when it is blank.
    QString GetExactQualifiedName(const QString &schema, const QString &table) const;
    // Fraction digits a date/time column of the type keeps: a count of digits, kDatetimeTicks
    // for a type that counts 1/300 s (written with 3 digits), or -1 when its texts go as they
    // are (not a date/time type, or a dialect that keeps every digit it is given).
    static constexpr int kDatetimeTicks = 100;
    virtual int DateFractionLimit(const QString & /*dbType*/) const { return -1; }
    // A single-quoted SQL literal of text (EscapeString inside); a dialect may prefix it
    // (N'...' for Unicode literals).
    virtual QString QuoteString(const QString &text) const;

protected:
    // name unchanged when it is wholly quoted by open...close already; otherwise wrapped with
    // every close inside doubled, so a name cannot end its own quoting.
    static QString QuoteWith(const QString &name, QChar open, QChar close);
    // name wrapped in open...close with every close inside doubled, whatever it looks like.
    static QString QuoteAlways(const QString &name, QChar open, QChar close);
};

} // namespace velmora
