// Converts column type texts between dialects through a generic type vocabulary
// (source type -> generic type -> destination type), with the destination's size rules.
#pragma once

#include "db/TableInfo.h"

#include <memory>

namespace velmora {

class TDBHelper;

// A DB type or provider name as the type maps key it: normalised and lower-cased ("mysql",
// "mssql", ...); empty when it names none of the known dialects.
QString DialectKey(const QString &dbTypeOrProviderName);

class TDBFieldTypeMap {
public:
    TDBFieldTypeMap();
    ~TDBFieldTypeMap();

    void SetSource(const QString &name);
    // Also makes the destination's dialect helper (for its column-type adjustments).
    void SetDestination(const QString &name);
    // The destination server's major version (12 unless set); versions 8 and below get the
    // pre-2005 large-object types.
    void SetDestServerVersion(int version) { m_destVersion = version; }
    // The major version number of a server version text: "15.00.2000", "Microsoft SQL Server
    // 8.00.2039" or a whole @@version text ("Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 ...")
    // give 15, 8 and 15; the year of a product name is not a version. 12 when there is none.
    static int ParseServerVersion(const QString &fullVersionText);

    // Every type converted (and the destination helper's adjustments applied) when source and
    // destination differ; otherwise a copy with the same-dialect corrections.
    TNameValueList ConvertTypes(const TNameValueList &types) const;
    // Empty when no source or destination table is selected.
    QString ConvertType(const QString &typeText) const;

    const QString &SourceKey() const { return m_sourceKey; }
    const QString &DestKey() const { return m_destKey; }

private:
    QString ApplySizeRules(QString result) const;
    // MySQL types whose SQL Server form depends on more than the generic type: unsigned
    // ranges, bit widths, binary lengths, wide decimals, and dates and times on 2008 and later.
    bool MysqlToMsSql(const QString &lowerType, QString &result) const;
    QString SameDialectCorrection(QString type) const;
    QString OldServerTypes(QString type) const;

    QString m_sourceName, m_destName, m_sourceKey, m_destKey;
    int m_destVersion = 12;
    std::unique_ptr<TDBHelper> m_destHelper;
};

// Maps field kinds of a query's result ("ftInteger") to destination type texts.
class TFieldKindTypeMap {
public:
    void SetDestination(const QString &name) { m_destKey = DialectKey(name); }
    // "ftInteger" -> "int"; a kind the table lacks maps like "unknown". Strings use the
    // configured default field type when one is set.
    QString MapKind(const QString &kindName) const;

private:
    QString m_destKey;
};

} // namespace velmora
