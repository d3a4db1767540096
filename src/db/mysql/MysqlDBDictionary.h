// MySQL metadata from INFORMATION_SCHEMA. Schema and table names are sent as escaped
// literals, so a name with quotes or backslashes reads its own table and nothing else.
#pragma once

#include "db/DBDictionary.h"

namespace velmora {

class TMysqlDBDictionary : public TUniDBDictionary {
public:
    QStringList GetSchemas() override;
    QString GetDefaultSchema() override { return Database(); }
    QStringList GetTables(const QString &schema) override;
    QStringList GetViews(const QString &schema) override;
    // Column name = lower-cased full COLUMN_TYPE ("int(10) unsigned").
    TNameValueList GetDBFieldTypes(const QString &schema, const QString &table) override;
    std::unique_ptr<TTableInfo> GetTableInfo(const QString &schema, const QString &table) override;

    // A column's default as the catalog reports it, in one form for both servers: a literal
    // quoted ('abc', numbers and b'1' bare), an expression bare, no default empty. MariaDB
    // reports literals quoted already; MySQL reports them bare and marks expressions with
    // DEFAULT_GENERATED in EXTRA (CURRENT_TIMESTAMP without the mark before 8.0).
    // value: COLUMN_DEFAULT (a null QString for SQL NULL); dataType: DATA_TYPE.
    static QString CatalogDefault(const QString &value, const QString &dataType,
                                  const QString &extra, bool mariaDB);

private:
    // Rows of a statement as lists of texts (null values as null QStrings).
    QVector<QStringList> Rows(const QString &sql);
};

} // namespace velmora
