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
    // The table's own columns as the provider read them for the first load; handing them to
    // the loader of the next load of the same table saves reading them again.
    QVector<TFieldDef> &TableColumns() { return m_tableColumns; }

    // Rows go to the server as they are put; Finish reports the count or throws.
    void PutRow(const TRow &row);
    qint64 Finish();
    // Loads all rows at once; count: the first count rows only.
    qint64 Load(const QVector<TRow> &rows, qsizetype count = -1);

private:
    TUniConnection *m_connection;
    QString m_tableName;
    QVector<TFieldDef> m_columns;
    QVector<TFieldDef> m_tableColumns;
    std::unique_ptr<TProviderLoader> m_loader;
};

} // namespace velmora
