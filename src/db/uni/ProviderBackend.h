// What a provider (MySQL over Connector/C, SQL Server over ODBC) implements. The public classes
// (TUniConnection, TUniQuery, TUniScript, TUniLoader, TUniMetaData) sit on top and never know
// which provider they talk to. Every failure is an EUniError with the server's message.
#pragma once

#include "FieldTypes.h"
#include "UniError.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

namespace velmora {

struct TFieldDef {
    QString name;
    TFieldType dataType = ftUnknown;
    int size = 0;      // characters for text, bytes for binary; 0 when unbounded
    int precision = 0; // decimal digits of exact numerics
    int scale = 0;
    bool required = false; // NOT NULL
    bool autoIncrement = false;
    QString dbTypeName; // the server's type name, lower case ("varchar", "int unsigned", ...)
};

using TRow = QVector<QVariant>;

// Array values a writer has put in their bound form itself: a whole number, a double or a
// UTF-16 text per row, so that no QVariant is made for them. A row marked in `set` takes its
// value from here instead of from the parameter's QVariant.
struct TParamColumn {
    std::vector<quint8> set;
    std::vector<qint64> ints;
    std::vector<double> doubles;
    std::vector<qsizetype> textAt; // where the row's text starts in chars
    std::vector<qint32> textSize;
    std::vector<char16_t> chars;   // the rows' texts one after another
    size_t roomAt = 0;             // where TextRoom's room starts

    void Reserve(int rows);
    // Empties the texts for the next batch; the rows' marks are renewed as rows are set.
    void ClearTexts() { chars.clear(); }
    void SetInt(int row, qint64 v) { set[size_t(row)] = 1, ints[size_t(row)] = v; }
    void SetDouble(int row, double v) { set[size_t(row)] = 1, doubles[size_t(row)] = v; }
    // Room for a text of up to size units at the end of chars; CommitText records the text
    // written there as the row's.
    char16_t *TextRoom(qsizetype size);
    void CommitText(int row, qsizetype size);
    void DropRoom() { chars.resize(roomAt); }
    QStringView Text(int row) const {
        return QStringView(chars.data() + textAt[size_t(row)], textSize[size_t(row)]);
    }
    // The row's value as a QVariant of the kind its parameter binds.
    QVariant Value(TFieldType dataType, int row) const;
};

// One statement's parameter: its name (without ':'), kind and values (one per array row).
struct TParamValue {
    QString name;
    TFieldType dataType = ftUnknown; // ftUnknown: derived from the value
    QVector<QVariant> values;        // size 1 for a plain execution
    std::shared_ptr<TParamColumn> column; // rows set in their bound form, if any

    bool IsSet(int row) const { return column && column->set[size_t(row)]; }
};

bool HasParamColumns(const QVector<TParamValue> &params);
// Parameters with every row's value as a QVariant, for a provider that binds value by value.
QVector<TParamValue> WithVariantValues(const QVector<TParamValue> &params);

// Rows as the source sent them: a value's bytes, and a NULL as no bytes. Reading them costs a
// copy of the bytes; the values are made from them only when asked for.
struct TRawRows {
    int columns = 0;
    int count = 0;
    std::vector<char> bytes;
    std::vector<qsizetype> at;   // per value: where its bytes start
    std::vector<qsizetype> size; // per value: how many; -1 for NULL

    void Clear(int columnCount) {
        columns = columnCount, count = 0;
        bytes.clear(), at.clear(), size.clear();
    }
    void Add(const char *data, qsizetype n);
    const char *Data(int row, int column, qsizetype &n) const {
        const size_t k = size_t(row) * size_t(columns) + size_t(column);
        n = size[k];
        return n < 0 ? nullptr : bytes.data() + at[k];
    }
};

// Makes a fetched value from the bytes the source sent for it, as the cursor's rows hold it.
// It outlives its cursor, so that rows kept for later can still be read.
class TRawDecoder {
public:
    virtual ~TRawDecoder() = default;
    virtual QVariant Value(int column, const char *data, qsizetype size) const = 0;
    // What the column's bytes are: its field kind when they are the value's own text (digits,
    // "yyyy-mm-dd hh:mm:ss", UTF-8 text), ftUnknown when only Value can read them.
    virtual TFieldType RawKind(int column) const = 0;
    virtual int Columns() const = 0;
};

// An open result, read forward only.
class TProviderCursor {
public:
    virtual ~TProviderCursor() = default;
    virtual const QVector<TFieldDef> &Fields() const = 0;
    // Appends up to maxRows rows to rows; returns false when the result is exhausted (rows may
    // still have been appended).
    virtual bool Fetch(int maxRows, QVector<TRow> &rows) = 0;
    // The same as raw bytes, for a cursor with a RawDecoder.
    virtual bool FetchRaw(int maxRows, TRawRows &rows) {
        (void)maxRows, (void)rows;
        return false;
    }
    // Null when the cursor cannot give raw rows.
    virtual std::shared_ptr<const TRawDecoder> RawDecoder() const { return nullptr; }
    // Number of rows when known cheaply, else -1.
    virtual qint64 RecordCount() const { return -1; }
};

// Settings of a connection as the public layer holds them.
struct TConnectionSettings {
    QString server;
    int port = 0;
    QString username;
    QString password;
    QString database;
    QMap<QString, QString> specificOptions; // "UseUnicode", "Authentication", "Driver", ...
};

// Receives bulk-loaded rows for one table; Finish makes them durable or throws.
class TProviderLoader {
public:
    virtual ~TProviderLoader() = default;
    virtual void AddRow(const TRow &row) = 0;
    virtual qint64 Finish() = 0; // rows loaded
};

class TProviderConnection {
public:
    virtual ~TProviderConnection() = default;

    virtual void Connect(const TConnectionSettings &settings) = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() const = 0;
    // The full version text of the server, e.g. "10.11.6-MariaDB-0+deb12u1".
    virtual QString ServerVersion() const = 0;
    // The current database (after USE or a script that changed it).
    virtual QString CurrentDatabase() const = 0;

    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    // Whether the server still has the transaction open: some servers end it on an error of
    // their own accord. By default the connection's own view.
    virtual bool ServerInTransaction() { return InTransaction(); }

    // Runs one statement with ":name" parameters (the provider binds them; names repeat to the
    // same value). Returns a cursor when the statement produces rows, else null with
    // rowsAffected set. With arrays of k values per parameter the statement runs k times, all
    // or nothing. fetchRows: rows per round trip the caller intends to read.
    virtual std::unique_ptr<TProviderCursor> Execute(const QString &sql,
                                                     const QVector<TParamValue> &params,
                                                     int fetchRows, qint64 &rowsAffected) = 0;

    // Splits a script into statements by the dialect's rules (";" for MySQL, "GO" lines and
    // ";" for SQL Server), keeping quoted text and comments intact.
    virtual QStringList SplitScript(const QString &script) const = 0;

    // Metadata as a result with the named columns (kind "Tables", "Columns", "Indexes",
    // "IndexColumns"; restrictions "TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE").
    virtual std::unique_ptr<TProviderCursor> MetaData(const QString &kind,
                                                      const QMap<QString, QString> &restrictions) = 0;

    // Bulk load into table (already quoted/qualified as the caller wants) of these columns.
    // tableColumns: the table's own columns where the provider needs them; read from the
    // server when empty (and then kept there), so that the next load of a run can skip that.
    virtual std::unique_ptr<TProviderLoader> CreateLoader(const QString &table,
                                                          const QVector<TFieldDef> &columns,
                                                          QVector<TFieldDef> &tableColumns) = 0;
};

} // namespace velmora
