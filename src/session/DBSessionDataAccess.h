// The sessions' access to both databases through the DB object factories published in
// DBGlobalStore. A side without a factory answers empty lists and reads nothing; a side with
// one asks its dictionary and connection and lets their errors through.
#pragma once

#include "SessionDataAccess.h"

namespace velmora {

class TDBObjectFactory;

class TDBSessionDataAccess : public TSessionDataAccess {
public:
    QString SourceDefaultSchema() override;
    QStringList SourceTables(const QString &schema) override;
    QStringList SourceViews(const QString &schema) override;
    QString SourceLogonDescription() override;
    QString SourceDatabaseName() override;
    QString SourceQualifiedName(const QString &schema, const QString &table) override;
    QString SourceColumnList(const QStringList &columns) override;
    TSourceSample ReadSourceSample(const QString &kind, const QString &schema, const QString &table,
                                   const QString &statement, int maxRows) override;

    QString DestDefaultSchema() override;
    QStringList DestTables(const QString &schema) override;
    QString DestLogonDescription() override;
    QString DestDatabaseName() override;
    QList<TSessionFieldDesc> DestTableFields(const QString &schema, const QString &table) override;
    // Table creation (the create-table command) is not available yet: throws EVelmora.
    QString CreateDestTable(const QString &sourceSchema, const QString &sourceTable,
                            const QStringList &sourceColumns, const QString &destSchema,
                            const QString &destTable) override;
    void RunWaitingIndexes(const QString &destSchema, const QString &destTable) override;

    // A destination type text that holds a date or time ("datetime2", "date", "time(7)"; not
    // SQL Server's row-version "timestamp").
    static bool IsDateTypeText(const QString &dbType);
};

// Publishes one TDBSessionDataAccess in ConvertGlobalStore::DataAccess unless another is set.
void InstallDBSessionDataAccess();

} // namespace velmora
