// Metadata answers about one connection: schemas, tables, views, column types and the full
// structure of a table. Nothing is cached; every call asks the server. Schema and table names
// reach the server only as escaped literals or quoted names.
#pragma once

#include "DBHelper.h"
#include "TableInfo.h"

#include <memory>

namespace velmora {

class TUniConnection;

class TDBDictionary : public TObject {
public:
    TDBDictionary();
    ~TDBDictionary() override;

    TUniConnection *Connection() const { return m_connection; }
    // Also makes the dialect helper for the connection's ProviderName.
    void SetConnection(TUniConnection *connection);
    TDBHelper *Helper() const { return m_helper.get(); }

    // Written by the database tree; the dictionary's own queries never read them.
    const QString &CurrentSchema() const { return m_currentSchema; }
    void SetCurrentSchema(const QString &v) { m_currentSchema = v; }
    const QString &CurrentTable() const { return m_currentTable; }
    void SetCurrentTable(const QString &v) { m_currentTable = v; }

    virtual void ReadIndexes(const QString &schema, const QString &table, TTableInfo &info) = 0;
    virtual void ReadExtra(const QString &, const QString &, TTableInfo &) {}
    virtual QString NormalizeName(const QString &name) const { return name; }
    virtual QString GetConnectionDescription() const;
    virtual QStringList GetDatabases() { return GetSchemas(); }
    virtual QStringList GetSchemas() = 0;
    virtual QString GetDefaultSchema() = 0;
    virtual QStringList GetTables(const QString &schema) = 0;
    virtual QStringList GetViews(const QString &schema) = 0;
    // Column name = the server's full type text.
    virtual TNameValueList GetDBFieldTypes(const QString &schema, const QString &table) = 0;
    // A table that does not exist gives empty lists.
    virtual std::unique_ptr<TTableInfo> GetTableInfo(const QString &schema,
                                                     const QString &table) = 0;
    // Columns of single-column unique indexes.
    virtual QStringList GetUniqueKeyColumns(const QString &schema, const QString &table);
    // "drop table " + schema and table quoted exactly as given (names as the catalog lists them).
    virtual QString GetDropTableSql(const QString &schema, const QString &table) const;
    // Major server version where the dialect needs it (SQL Server), else 0.
    virtual int GetServerVersion() { return 0; }

    QString ProviderName() const;
    QString Database() const;
    bool IsServerDatabase() const;
    QString GetQualifiedName(const QString &schema, const QString &table) const;
    QString GetSelectSql(const QString &schema, const QString &table) const;
    QString GetCountSql(const QString &schema, const QString &table) const;
    // Column names of "select * ... where 1=0"; empty on any error.
    QStringList GetFieldNames(const QString &schema, const QString &table);
    bool CanQueryRecordCount(const QString &sql) const;

protected:
    // A single-quoted, escaped literal for text in the dialect's syntax.
    QString Literal(const QString &text) const;
    TDBHelper &HelperRef() const;

private:
    TUniConnection *m_connection = nullptr;
    std::unique_ptr<TDBHelper> m_helper;
    QString m_currentSchema;
    QString m_currentTable;
};

// Answers from the component layer's metadata (kinds "Tables", "Columns", "Indexes",
// "IndexColumns"); the dialect dictionaries replace what their servers answer better.
class TUniDBDictionary : public TDBDictionary {
public:
    void ReadIndexes(const QString &schema, const QString &table, TTableInfo &info) override;
    QStringList GetSchemas() override;
    QString GetDefaultSchema() override;
    QStringList GetTables(const QString &schema) override;
    QStringList GetViews(const QString &schema) override;
    TNameValueList GetDBFieldTypes(const QString &schema, const QString &table) override;
    std::unique_ptr<TTableInfo> GetTableInfo(const QString &schema, const QString &table) override;

protected:
    // TABLE_NAME of metadata kind "Tables" of that type in schema.
    QStringList GetTableNames(const QString &schema, const QString &tableType);
    // The generic structure read through metadata kind "Columns", then indexes and extras.
    std::unique_ptr<TTableInfo> GetGenericTableInfo(const QString &schema, const QString &table);
};

} // namespace velmora
