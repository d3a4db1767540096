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

// One statement's parameter: its name (without ':'), kind and values (one per array row).
struct TParamValue {
    QString name;
    TFieldType dataType = ftUnknown; // ftUnknown: derived from the value
    QVector<QVariant> values;        // size 1 for a plain execution
};

// An open result, read forward only.
class TProviderCursor {
public:
    virtual ~TProviderCursor() = default;
    virtual const QVector<TFieldDef> &Fields() const = 0;
    // Appends up to maxRows rows to rows; returns false when the result is exhausted (rows may
    // still have been appended).
    virtual bool Fetch(int maxRows, QVector<TRow> &rows) = 0;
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
