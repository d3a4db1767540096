// Bulk load of rows into one table through the provider's fastest path.
#pragma once

#include "ProviderBackend.h"

namespace velmora {

class TUniConnection;

class TUniLoader {
public:
    explicit TUniLoader(TUniConnection *connection = nullptr) : m_connection(connection) {}
    ~TUniLoader();
    void SetConnection(TUniConnection *c) { m_connection = c; }
    const QString &TableName() const { return m_tableName; }
    void SetTableName(const QString &name) { m_tableName = name; }
    QVector<TFieldDef> &Columns() { return m_columns; }

    // Rows go to the server as they are put; Finish reports the count or throws.
    void PutRow(const TRow &row);
    qint64 Finish();
    // Loads all rows at once; count: the first count rows only.
    qint64 Load(const QVector<TRow> &rows, qsizetype count = -1);

private:
    TUniConnection *m_connection;
    QString m_tableName;
    QVector<TFieldDef> m_columns;
    std::unique_ptr<TProviderLoader> m_loader;
};

} // namespace velmora
