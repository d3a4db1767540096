// Destination tables from a source table's structure or from a query's field kinds, created
// without a dialog (the dialog paths build on the same commands).
#pragma once

#include "TableCreator.h"
#include "formats/typemap/DBFieldTypeMap.h"

#include <memory>

namespace velmora {

class TDBDictionary;
class TSqlExecutor;

// Maps a source table's structure to a destination definition: defaults, types, indexes and
// keys as the destination dialect accepts them.
class TTableInfoMapper {
public:
    // The dictionary that reads the source table (the source side's).
    explicit TTableInfoMapper(TDBDictionary *sourceDictionary);
    // Destination major version for the type map (12 unless set).
    void SetDestServerVersion(int version) { m_destVersion = version; }

    std::unique_ptr<TTableInfo> Map(const QString &sourceDialect, const QString &sourceSchema,
                                    const QString &sourceTable, const QString &destDialect,
                                    const QString &destSchema, const QString &destTable);

    // ((0)) -> 0, ('abc') -> abc, N'x' -> x, 'it''s' -> it's.
    static QString SimplifyDefaultValue(const QString &value);
    // A MySQL column default as the destination takes it: "NULL", a number, a string's value,
    // kClockDefault for the current time; other expressions are dropped (empty, logged).
    static QString MysqlDefault(const QString &value, const QString &column);

private:
    void ConvertDefaultsBySource(TTableInfo &info, const QString &sourceKey,
                                 const QString &destKey) const;
    void ConvertDefaultsByDest(TTableInfo &info, const QString &destKey) const;
    void DropUnindexableIndexes(TTableInfo &info, const QString &destKey) const;

    TDBDictionary *m_sourceDictionary;
    int m_destVersion = 12;
};

// Maps a query's field kinds (name=ftKind) to destination types.
class TTableCreateHelper {
public:
    void MapKinds(const TNameValueList &fieldKinds, const QString &destDBType);
    const TNameValueList &MappedFields() const { return m_mapped; }
    QString TableName;

private:
    TNameValueList m_mapped;
};

// Creates destination tables through the destination side's SQL executor.
class TCreateDestTableCommand {
public:
    TCreateDestTableCommand(const QString &destDBType, TSqlExecutor *executor);
    ~TCreateDestTableCommand();

    // Maps the source table and creates it without its indexes; they wait for ExecuteIndexes
    // (after the rows are written). Returns the table name.
    QString CreateFromSourceTable(TTableInfoMapper &mapper, const QString &sourceDialect,
                                  const QString &sourceSchema, const QString &sourceTable,
                                  const QString &destDialect, const QString &destSchema,
                                  const QString &destTable);
    bool ExecuteIndexes();
    QStringList IndexErrors() const;
    // A table of name=type columns (an entry without a name part is a bare field name); returns
    // the cleaned table name.
    QString CreateFromFieldList(const QString &schema, const QString &table,
                                const TNameValueList &fields);

    TTableCreator *Creator() const { return m_creator.get(); }

private:
    std::unique_ptr<TTableCreator> m_creator;
    std::unique_ptr<TTableInfo> m_tableInfo;
};

} // namespace velmora
