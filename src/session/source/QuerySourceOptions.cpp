/*
 * Stores one query source: the column selection of TSourceOptions plus the query text held in a
 * TSourceQueryOptions, with both saved, loaded and compared in the same section, base fields
 * first. The sample and convert statements are both the trimmed query, and the source name is the
 * query shortened for display.
 */
#include "QuerySourceOptions.h"

namespace velmora {

TQuerySourceOptions::TQuerySourceOptions() : m_query(std::make_unique<TSourceQueryOptions>()) {}

void TQuerySourceOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    TSourceOptions::SaveToIni(ini, section);
    m_query->SaveToIni(ini, section);
}

void TQuerySourceOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    TSourceOptions::LoadFromIni(ini, section);
    m_query->LoadFromIni(ini, section);
}

bool TQuerySourceOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TQuerySourceOptions>(other);
    // Query texts use the break-insensitive rule of TSourceQueryOptions::Equals; the base column
    // selection is compared after.
    return m_query->Equals(*o.m_query) && TSourceOptions::Equals(other);
}

QString TQuerySourceOptions::GetDescription() const {
    return BaseDescription() + QStringLiteral("\r\nSource:") + GetSourceName() +
           QStringLiteral("\r\nSource field types:\r\n") +
           SelectedColumnNames.join(QLatin1Char(','));
}

QString TQuerySourceOptions::SampleStatement() const {
    QString sql = m_query->Sql.trimmed();
    // Only one ";" is dropped, after trimming: "select 1; " gives "select 1", but "select 1;;"
    // gives "select 1;".
    if (sql.endsWith(QLatin1Char(';')))
        sql.chop(1);
    return sql;
}

QString TQuerySourceOptions::GetSourceName() const {
    const QString &sql = m_query->Sql;
    // A shortened name is 80 plus 4 characters, so it is never longer than a query of 84 returned
    // whole.
    if (sql.size() < 85)
        return sql;
    return sql.left(80) + QStringLiteral(" ...");
}

} // namespace velmora
