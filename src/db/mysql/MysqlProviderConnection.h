// The MySQL provider over MariaDB Connector/C: streaming reads (mysql_use_result), ":name"
// parameters sent as escaped literals, transactions, catalog metadata and a multi-row INSERT
// loader.
#pragma once

#include "db/uni/ProviderBackend.h"

#include <QStringConverter>

struct st_mysql;
struct st_mysql_res;

namespace velmora {

class TMysqlCursor;

class TMysqlProviderConnection : public TProviderConnection {
public:
    TMysqlProviderConnection();
    ~TMysqlProviderConnection() override;

    // Settings: "UseUnicode" "True" selects a utf8mb4 connection; otherwise the server's
    // default character set is used and texts are decoded from it.
    void Connect(const TConnectionSettings &settings) override;
    void Disconnect() override;
    bool IsConnected() const override;
    QString ServerVersion() const override;
    QString CurrentDatabase() const override;

    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;

    // A statement that returns rows is streamed: the server sends rows as they are fetched,
    // and no other statement can run on this connection until the cursor is closed (the
    // server's "Commands out of sync" error says so).
    std::unique_ptr<TProviderCursor> Execute(const QString &sql, const QVector<TParamValue> &params,
                                             int fetchRows, qint64 &rowsAffected) override;
    QStringList SplitScript(const QString &script) const override;
    std::unique_ptr<TProviderCursor> MetaData(const QString &kind,
                                              const QMap<QString, QString> &restrictions) override;
    std::unique_ptr<TProviderLoader> CreateLoader(const QString &table,
                                                  const QVector<TFieldDef> &columns,
                                                  QVector<TFieldDef> &tableColumns) override;

    // The statement with every ":name" replaced by the literal of row of its parameter.
    QString BindParams(const QString &sql, const QVector<TParamValue> &params, int row) const;
    // An SQL literal for a value (NULL, number, quoted and escaped text, X'..' bytes).
    QString Literal(const QVariant &value, TFieldType dataType = ftUnknown) const;
    void AppendLiteral(QByteArray &out, const QVariant &value, TFieldType dataType) const;
    bool Utf8() const { return m_utf8; }

    // Internal: runs one statement and throws the server's error.
    void Query(const QString &sql);
    void Query(const QByteArray &utf8);
    [[noreturn]] void ThrowError() const;
    void CursorClosed(TMysqlCursor *cursor);
    // Stops the statement this connection is running, from a second connection, so that a
    // result closed before its end need not be read to its end first. False when that failed.
    bool InterruptRunningQuery();

private:
    std::unique_ptr<TProviderCursor> Run(const QString &sql, qint64 &rowsAffected);

    st_mysql *m_mysql = nullptr;
    TConnectionSettings m_settings;
    bool m_utf8 = true;
    bool m_wide = false; // UseUnicode: wide text kinds
    QString m_charsetName;
    TMysqlCursor *m_activeCursor = nullptr;
};

// Splits a MySQL script at ";" (or the DELIMITER in force) outside quoted text, quoted names
// and comments. Statements keep their text; empty ones are dropped.
QStringList SplitMysqlScript(const QString &script);

} // namespace velmora
