/*
 * Runs a catalog query through the connection's provider and returns each row as a map from column
 * name to value.
 */
#include "UniMetaData.h"

#include "UniConnection.h"

namespace velmora {

QVector<QMap<QString, QVariant>> TUniMetaData::Rows() {
    if (!m_connection)
        throw EUniError(QStringLiteral("Connection is not defined"));
    auto cursor = m_connection->Backend().MetaData(m_kind, m_restrictions);
    QVector<QMap<QString, QVariant>> result;
    if (!cursor)
        return result;
    const QVector<TFieldDef> fields = cursor->Fields();
    QVector<TRow> rows;
    // Fetch appends rows and returns false once the result is exhausted, so this empty loop reads
    // everything in batches of 256, including the last call's rows.
    while (cursor->Fetch(256, rows)) {
    }
    for (const TRow &row : rows) {
        QMap<QString, QVariant> map;
        // A duplicate column name keeps the later value, and a short row leaves its missing
        // columns out.
        for (int i = 0; i < fields.size() && i < row.size(); ++i)
            map.insert(fields[i].name, row[i]);
        result.append(map);
    }
    return result;
}

} // namespace velmora
