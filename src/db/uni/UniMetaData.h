// Catalog information as a result: kinds "Tables", "Columns", "Indexes", "IndexColumns".
#pragma once

#include "UniQuery.h"

namespace velmora {

class TUniMetaData {
public:
    explicit TUniMetaData(TUniConnection *connection = nullptr) : m_connection(connection) {}
    void SetConnection(TUniConnection *c) { m_connection = c; }
    const QString &MetaDataKind() const { return m_kind; }
    void SetMetaDataKind(const QString &kind) { m_kind = kind; }
    QMap<QString, QString> &Restrictions() { return m_restrictions; }

    // The rows, each a map of column name to value.
    QVector<QMap<QString, QVariant>> Rows();

private:
    TUniConnection *m_connection;
    QString m_kind;
    QMap<QString, QString> m_restrictions;
};

} // namespace velmora
