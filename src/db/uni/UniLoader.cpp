/*
 * Wraps a provider loader that is made on the first PutRow, so the table and columns must be set
 * before then. Finish hands the loader over and returns its count, and the next PutRow starts a
 * new load.
 */
#include "UniLoader.h"

#include "UniConnection.h"

namespace velmora {

TUniLoader::~TUniLoader() = default;

void TUniLoader::PutRow(const TRow &row) {
    if (!m_loader) {
        if (!m_connection)
            throw EUniError(QStringLiteral("Connection is not defined"));
        m_loader = m_connection->Backend().CreateLoader(m_tableName, m_columns, m_tableColumns);
    }
    m_loader->AddRow(row);
}

qint64 TUniLoader::Finish() {
    if (!m_loader)
        return 0;
    auto loader = std::move(m_loader);
    return loader->Finish();
}

qint64 TUniLoader::Load(const QVector<TRow> &rows, qsizetype count) {
    // A negative count loads every row; a count above the size is capped, e.g. 10 of 4 rows loads
    // 4.
    const qsizetype n = count < 0 ? rows.size() : qMin(count, rows.size());
    for (qsizetype r = 0; r < n; ++r)
        PutRow(rows[r]);
    return Finish();
}

} // namespace velmora
