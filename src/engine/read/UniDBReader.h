// Reads a table or a query of a server through the data-access layer, streaming its rows.
#pragma once

#include "DBReader.h"
#include "db/uni/FieldTypes.h"

#include <memory>

namespace velmora {

class TDBHelper;
class TUniConnection;
class TUniQuery;
class TUniScript;

class TUniDBReader : public TDBReader {
public:
    TUniDBReader();
    ~TUniDBReader() override;

    // Rows per round trip of the current query. Open replaces the query by one fetching 50
    // rows, so this applies to the sampling read (OpenFirst) only.
    virtual void SetFetchRows(int n);
    // Rows affected by the last statement of the query.
    virtual qint64 RowsAffected() const;
    // Total := the open query's record count where the DB helper allows it and the provider
    // knows it; otherwise the result of "select count(1) from (SQL) a", or -1 when that fails.
    // The count statement needs the connection free: Open and OpenFirst count before they
    // start the streamed result.
    virtual void CountRows();
    // Uses connection (not owned) for the queries and makes the DB helper of its provider.
    virtual void SetConnection(TUniConnection *connection);

    TUniConnection *Connection() const;
    TUniQuery *Query() const { return m_query.get(); }
    TDBHelper *DBHelper() const { return m_dbHelper.get(); }

    // Runs SQL as a script whose last statement gives the rows. Throws the server's error.
    void Open() override;
    void Close() override;
    // A table source reads only its first n rows (the SQL is limited and kept so); a query
    // source is opened whole. Failures leave the sample empty.
    void OpenFirst(int n) override;
    // Skips rows by reading them. Throws "Query is not active" (closed or never opened) and
    // "Query is end" (past the last row) when asked to start over at row 1.
    void GotoIndex(qint64 n) override;
    bool HasNext() const override;
    void Next() override;

    // Throw EVelmora for an index outside the fields or when there is no current row.
    QString ColumnName(int i) const override;
    QString RawValue(int i) const override;
    QString FilteredValue(int i) const override;
    QVariant Value(int i) const override;
    QVariant TypedValue(int i) const override;
    std::shared_ptr<const TRawDecoder> SourceDecoder() const override;
    bool SourceBytes(int i, const char *&data, qsizetype &size) const override;

    // Text of a value of field kind type: empty for NULL; upper-case hex for binary kinds;
    // yyyy-mm-dd, hh:nn:ss, yyyy-mm-dd hh:nn:ss for dates and times, with every digit of a
    // fraction for timestamps (".123456"); numbers exact in the C locale (doubles in their
    // shortest round-trip form).
    static QString FieldText(TFieldType type, const QVariant &value);
    static bool IsBinaryKind(TFieldType type);

private:
    std::unique_ptr<TUniQuery> NewQuery() const;
    // Runs every statement but the last through the script; returns the last one.
    QString RunLeadingStatements(const QString &sql);
    void OpenQuery();
    void LogRunError(const QString &statement, const QString &message) const;
    const QVariant &FieldValue(int i) const;

    std::unique_ptr<TUniQuery> m_query;
    std::unique_ptr<TUniScript> m_script;
    std::unique_ptr<TDBHelper> m_dbHelper;
    // Large objects are never unloaded to files by this program.
};

} // namespace velmora
