// What every database reader knows: the SQL it runs, the source it describes (a table or a
// query), the column names and the expected row count.
#pragma once

#include "DataReader.h"

#include <QStringList>

namespace velmora {

class TDBReader : public TDataReader {
public:
    // "Table" or "Query".
    const QString &SourceKind() const { return m_sourceKind; }
    void SetSourceKind(const QString &kind) { m_sourceKind = kind; }
    const QString &SQL() const { return m_sql; }
    void SetSQL(const QString &sql) { m_sql = sql; }
    const QString &Schema() const { return m_schema; }
    void SetSchema(const QString &schema) { m_schema = schema; }
    const QString &TableName() const { return m_tableName; }
    void SetTableName(const QString &name) { m_tableName = name; }
    // Filled from the result's fields on opening when empty; emptied by closing.
    const QStringList &ColumnNames() const { return m_columnNames; }
    void SetColumnNames(const QStringList &names) { m_columnNames = names; }

    qint64 TotalRows() const override { return m_total; }
    int ColumnCount() const override { return int(m_columnNames.size()); }
    // "From Table: schema.table", or "From Query: " + the SQL (a long SQL shortened to its
    // first 40 and last 20 characters).
    QString SourceDescription() const override;
    // <documents>/Velmora/<lower-cased table name>_bad.csv; the folder is created. The name is
    // reduced to one safe file-name component, so the file is always inside that folder.
    QString BadFileName() const override;

    // The file-name component BadFileName uses for a table name: path separators, control
    // characters and characters illegal in file names become '_', a name of dots alone is
    // replaced, the length is bounded; empty gives "query".
    static QString SafeFileNameComponent(const QString &tableName);

protected:
    QString m_sourceKind = QStringLiteral("Table");
    QString m_sql;
    QString m_schema;
    QString m_tableName;
    qint64 m_total = 0;
    QStringList m_columnNames;
};

} // namespace velmora
