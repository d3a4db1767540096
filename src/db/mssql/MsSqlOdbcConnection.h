// The "SQL Server" provider: a connection through ODBC (unixODBC) and a driver named by the
// specific option "Driver" (the FreeTDS driver by default), logging on with the "Authentication"
// option ("auServer": user and password; "auWindows": the driver's integrated login only).
#pragma once

#include "db/uni/ProviderBackend.h"

namespace velmora {

class TMsSqlOdbcCursor;
class TMsSqlArrayInsert;

// Owner of one ODBC handle (environment, connection or statement); frees it on destruction.
struct TOdbcHandleDeleter {
    short type;
    void operator()(void *handle) const noexcept;
};
using TOdbcHandle = std::unique_ptr<void, TOdbcHandleDeleter>;

class TMsSqlOdbcConnection : public TProviderConnection {
public:
    // The driver used when "Driver" is not set.
    static QString DefaultDriver();

    TMsSqlOdbcConnection();
    ~TMsSqlOdbcConnection() override;

    void Connect(const TConnectionSettings &settings) override;
    void Disconnect() override;
    bool IsConnected() const override;
    QString ServerVersion() const override;
    QString CurrentDatabase() const override;

    void StartTransaction() override;
    // Without an open transaction: ends one held by CommitAndHoldNext.
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return m_inTransaction; }
    // Asks the server (@@TRANCOUNT): some errors make it roll the transaction back.
    bool ServerInTransaction() override;

    // With k > 1 values per parameter the statement runs for every value set inside one
    // transaction (a savepoint when the caller's transaction is open): all sets or none. An
    // INSERT ... VALUES (...) runs prepared with parameter arrays, or as multi-row INSERTs when
    // some value must be bound on its own; any other statement once per set.
    std::unique_ptr<TProviderCursor> Execute(const QString &sql, const QVector<TParamValue> &params,
                                             int fetchRows, qint64 &rowsAffected) override;
    QStringList SplitScript(const QString &script) const override;
    std::unique_ptr<TProviderCursor> MetaData(const QString &kind,
                                              const QMap<QString, QString> &restrictions) override;
    // Bulk copy through the driver's bcp interface; rows are sent as they come and committed by
    // Finish. table is passed to the driver as it is (quote names that need it).
    std::unique_ptr<TProviderLoader> CreateLoader(const QString &table,
                                                  const QVector<TFieldDef> &columns,
                                                  QVector<TFieldDef> &tableColumns) override;

    // Internal: the open result that holds the connection's only result stream.
    void CursorClosed(TMsSqlOdbcCursor *cursor);
    void *Dbc() const { return m_dbc.get(); }
    // Commits the transaction StartTransaction began and begins the next one in the same round
    // trip. That one is held for the next StartTransaction; any other statement commits it
    // first, empty as it is.
    void CommitAndHoldNext();

private:
    void *NewStatement();
    // Ends a held transaction (see CommitAndHoldNext) before another statement runs.
    void EndHeldTransaction();
    // Reads the rest of an open result into memory so that another statement can run.
    void DetachActiveCursor();
    // Runs a statement without parameters and discards any result.
    void ExecSimple(const QString &sql);
    std::unique_ptr<TProviderCursor> ExecuteArray(const QString &sql, const QStringList &markers,
                                                  const QVector<int> &paramOf,
                                                  const QVector<TParamValue> &params, int rows,
                                                  qint64 &rowsAffected);

    TOdbcHandle m_env;
    TOdbcHandle m_dbc;
    bool m_connected = false;
    bool m_inTransaction = false;
    bool m_heldTransaction = false; // begun ahead by CommitAndHoldNext, nothing written in it
    QString m_serverVersion;
    TMsSqlOdbcCursor *m_activeCursor = nullptr;
    std::unique_ptr<TMsSqlArrayInsert> m_arrayInsert; // the last array INSERT, kept prepared
};

} // namespace velmora
