// SQL Server metadata from INFORMATION_SCHEMA and the sys catalog views. Schema and table names
// travel as bound Unicode parameters, so any name reads its own table and nothing else.
#pragma once

#include "db/DBDictionary.h"

#include <QVariant>

namespace velmora {

class TMsSqlDBDictionary : public TUniDBDictionary {
public:
    QStringList GetDatabases() override;
    // Schemas except the fixed database roles (db_owner, ...).
    QStringList GetSchemas() override;
    QString GetDefaultSchema() override { return QStringLiteral("dbo"); }
    QStringList GetTables(const QString &schema) override;
    QStringList GetViews(const QString &schema) override;
    // Column name = type text: decimal(p,s), nvarchar(n|MAX), nchar(n), int.
    TNameValueList GetDBFieldTypes(const QString &schema, const QString &table) override;
    // Columns, primary key, indexes and identity columns; SQL Server 2000 gets the generic
    // reading, its catalog lacks the views used here.
    std::unique_ptr<TTableInfo> GetTableInfo(const QString &schema, const QString &table) override;
    // From "select @@version": the text between "Microsoft SQL Server" and the next "-" as an
    // integer (2000 for SQL Server 2000); 0 when it is not one or there is no row.
    int GetServerVersion() override;
    // The version number of a "select @@version" text.
    static int ParseServerVersion(const QString &versionText);

private:
    // Rows of a statement whose ":schema" and ":table" are bound to the given names.
    QVector<QVector<QVariant>> Rows(const QString &sql, const QString &schema = QString(),
                                    const QString &table = QString());
};

} // namespace velmora
