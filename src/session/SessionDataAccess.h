// What the session's options objects need from the two databases: dictionaries, logon
// descriptions, sample reads, destination table structures and table creation.
//
// The options objects reach both sides only through this interface, published in
// ConvertGlobalStore::DataAccess by the layer that owns the connections. Without one (tests,
// tools that only read or write session files) the options objects work on their stored keys
// alone: schema defaults and table lists are empty, no columns are sampled, destination field
// types are unknown and no table is created.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

// One column of a destination table as the session needs it.
struct TSessionFieldDesc {
    QString Name;
    QString DBType;      // the type as the table reports it, e.g. "datetime2(7)"
    bool IsDate = false; // a date/time kind: date formats apply to it
};

struct TSourceSample {
    QStringList ColumnNames;
    QList<QStringList> Rows; // each row as one text per column
};

class TSessionDataAccess {
public:
    virtual ~TSessionDataAccess() = default;

    // Source side (the source DB object factory's dictionary, logon and connection).
    virtual QString SourceDefaultSchema() = 0;
    virtual QStringList SourceTables(const QString &schema) = 0;
    virtual QStringList SourceViews(const QString &schema) = 0;
    virtual QString SourceLogonDescription() = 0;
    virtual QString SourceDatabaseName() = 0;
    virtual QString SourceQualifiedName(const QString &schema, const QString &table) = 0;
    virtual QString SourceColumnList(const QStringList &columns) = 0;
    // The select list that reads columns of a source table with every value exact; by default
    // the quoted column list.
    virtual QString SourceSelectList(const QString & /*schema*/, const QString & /*table*/,
                                     const QStringList &columns) {
        return SourceColumnList(columns);
    }
    // Opens statement for its first maxRows rows; kind is "Table" or "Query". Throws the
    // reader's error when the source cannot be read.
    virtual TSourceSample ReadSourceSample(const QString &kind, const QString &schema,
                                           const QString &table, const QString &statement,
                                           int maxRows) = 0;

    // Destination side.
    virtual QString DestDefaultSchema() = 0;
    virtual QStringList DestTables(const QString &schema) = 0;
    virtual QString DestLogonDescription() = 0;
    virtual QString DestDatabaseName() = 0;
    // The columns of an existing destination table, in table order; empty when it is missing.
    virtual QList<TSessionFieldDesc> DestTableFields(const QString &schema,
                                                     const QString &table) = 0;
    // Creates a missing destination table from a source table (or, with an empty sourceTable,
    // from the sampled query columns) and keeps its index statements waiting; returns the
    // name the table was created under.
    virtual QString CreateDestTable(const QString &sourceSchema, const QString &sourceTable,
                                    const QStringList &sourceColumns, const QString &destSchema,
                                    const QString &destTable) = 0;
    // Runs the waiting index statements of a table created by CreateDestTable.
    virtual void RunWaitingIndexes(const QString &destSchema, const QString &destTable) = 0;
};

} // namespace velmora
