// The sessions' access to both databases through the DB object factories published in
// DBGlobalStore. A side without a factory answers empty lists and reads nothing; a side with
// one asks its dictionary and connection and lets their errors through.
#pragma once

#include "SessionDataAccess.h"

#include <map>
#include <memory>

namespace velmora {

class TDBObjectFactory;
class TCreateDestTableCommand;

class TDBSessionDataAccess : public TSessionDataAccess {
public:
    TDBSessionDataAccess();
    ~TDBSessionDataAccess() override;

    QString SourceDefaultSchema() override;
    QStringList SourceTables(const QString &schema) override;
    QStringList SourceViews(const QString &schema) override;
    QString SourceLogonDescription() override;
    QString SourceDatabaseName() override;
    QString SourceQualifiedName(const QString &schema, const QString &table) override;
    QString SourceColumnList(const QStringList &columns) override;
    // MySQL sends FLOAT values as text of six digits, which is not always the stored value:
    // they are read as DOUBLE (x + 0E0), which is exact, under their own names.
    QString SourceSelectList(const QString &schema, const QString &table,
                             const QStringList &columns) override;
    TSourceSample ReadSourceSample(const QString &kind, const QString &schema, const QString &table,
                                   const QString &statement, int maxRows) override;

    QString DestDefaultSchema() override;
    QStringList DestTables(const QString &schema) override;
    QString DestLogonDescription() override;
    QString DestDatabaseName() override;
    QList<TSessionFieldDesc> DestTableFields(const QString &schema, const QString &table) override;
    // From a source table's structure, through the destination's executor; its indexes wait
    // for RunWaitingIndexes. A query source is not supported yet (EVelmora).
    QString CreateDestTable(const QString &sourceSchema, const QString &sourceTable,
                            const QStringList &sourceColumns, const QString &destSchema,
                            const QString &destTable) override;
    void RunWaitingIndexes(const QString &destSchema, const QString &destTable) override;

    // Whether a query text may be run to sample its columns: a single SELECT (or WITH) that
    // writes no file. statements: the text split by the source dialect.
    static bool IsSampleSafeQuery(const QString &statement, const QStringList &statements);

    // A destination type text that holds a date or time ("datetime2", "date", "time(7)"; not
    // SQL Server's row-version "timestamp").
    static bool IsDateTypeText(const QString &dbType);

private:
    // Created tables whose index statements wait for their rows, by "schema.table".
    std::map<QString, std::unique_ptr<TCreateDestTableCommand>> m_waitingIndexes;
};

// Publishes one TDBSessionDataAccess in ConvertGlobalStore::DataAccess unless another is set.
void InstallDBSessionDataAccess();

} // namespace velmora
