// One source query and the column selection of TSourceOptions.
#pragma once

#include "SourceOptions.h"
#include "SourcePartOptions.h"

#include <memory>

namespace velmora {

class TQuerySourceOptions : public TSourceOptions {
public:
    TQuerySourceOptions();

    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;
    QString GetDescription() const override;

    QString SourceKind() const override { return QStringLiteral("Query"); }
    // The trimmed query without one trailing ";".
    QString SampleStatement() const override;
    QString ConvertStatement() const override { return SampleStatement(); }

    // The query itself when shorter than 85 characters, else its first 80 and " ...".
    QString GetSourceName() const override;
    QString GetItemName() const override { return QStringLiteral("Data"); }
    void SetItemName(const QString &) override {}

    QString Sql() const { return m_query->Sql; }
    void SetSql(const QString &sql) { m_query->Sql = sql; }

private:
    std::unique_ptr<TSourceQueryOptions> m_query;
};

} // namespace velmora
