// What an SQL window runs, apart from its widgets: a query whose rows are read as the grid
// asks for them, or a script run statement by statement with affected-row counts. Each runner
// has a connection of its own, opened from its side's logon, so that a half-read result never
// holds up the connection the trees, other windows and conversions share.
#pragma once

#include "db/uni/ProviderBackend.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <functional>
#include <memory>

namespace velmora {

class TDBObjectFactory;
class TUniConnection;

// The rows of an open query, fetched in chunks while the view scrolls; read only.
class TSqlResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kChunk = 200;

    explicit TSqlResultModel(QObject *parent = nullptr);
    ~TSqlResultModel() override;

    // Takes an open result and reads its first chunk.
    void Attach(std::unique_ptr<TProviderCursor> cursor);
    // Closes the query (an unread rest is dropped) and empties the model.
    void Release();
    bool HasResult() const { return !m_fields.isEmpty(); }
    bool AllFetched() const { return !m_cursor; }
    const QVector<TFieldDef> &Fields() const { return m_fields; }
    // The grid's text of a value of a column kind: the value's one text form, "(null)" for
    // null and "0x" before the hexadecimal digits of bytes.
    static QString DisplayText(TFieldType type, const QVariant &value);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    // A fetch failed part way; the rows read so far stay.
    void FetchFailed(const QString &message);

private:
    std::unique_ptr<TProviderCursor> m_cursor;
    QVector<TFieldDef> m_fields;
    QVector<TRow> m_rows;
};

class TSqlRunner : public QObject {
    Q_OBJECT
public:
    struct TOutcome {
        bool refused = false;   // another run was in progress
        bool cancelled = false; // a macro prompt was cancelled
        bool query = false;     // ran as a query (the result is in Model())
        bool ok = false;
        bool stopped = false; // Stop() ended a script early
        qint64 affected = 0;
        qint64 recordCount = -1; // of a query, when counting suited it
        int statements = 0;      // of a script
        int ran = 0;             // statements that succeeded
        QString error;
        double seconds = 0;
    };

    // The factory is the side's; only its logon settings and dialect are read.
    explicit TSqlRunner(TDBObjectFactory *factory, QObject *parent = nullptr);
    ~TSqlRunner() override;

    TDBObjectFactory *Factory() const { return m_factory; }
    TSqlResultModel *Model() const { return m_model; }
    // The runner's own connection (null before the first run).
    TUniConnection *Connection() const { return m_connection.get(); }

    // Asks for the value of a macro; false cancels the run.
    using TPrompt = std::function<bool(const QString &name, QString &value)>;
    void SetPrompt(TPrompt prompt) { m_prompt = std::move(prompt); }

    // Trimmed text starting with "select" or "pragma" (any case) runs as a query.
    static bool IsQueryText(const QString &text);
    // DEFINE lines give name=value pairs that replace "&&name"; then each "&name" is asked for.
    // Both only outside string literals, quoted names and comments. The DEFINE lines are
    // taken out of the text. Returns false when a prompt was cancelled.
    bool Prepare(QString &text);

    // Releases the previous result, then runs text as a query or a script.
    TOutcome Run(const QString &text);
    bool IsRunning() const { return m_running; }
    // Asks a running script to stop before its next statement.
    void Stop() { m_stopRequested = true; }
    // Closes the result and the connection.
    void Release();

signals:
    // A running total, shown every 1000 affected rows.
    void Progress(qint64 affected);

private:
    void EnsureConnected();
    void Reconnect();
    TOutcome RunQuery(const QString &text);
    TOutcome RunScript(const QString &text);
    void KeepResponsive();

    TDBObjectFactory *m_factory;
    std::unique_ptr<TUniConnection> m_connection;
    TSqlResultModel *m_model;
    TPrompt m_prompt;
    QElapsedTimer m_lastEvents;
    bool m_running = false;
    bool m_stopRequested = false;
};

// The "&name" macro names of a text outside literals, quoted names and comments, in order of
// first appearance ("&&" is not a macro). backslashEscapes: MySQL's escapes in literals.
QStringList FindMacros(const QString &text, bool backslashEscapes);
// text with every "&name" (outside literals, quoted names and comments) replaced by
// values[name]; names not in values stay as they are. prefix is "&" or "&&".
QString ReplaceMacros(const QString &text, const QString &prefix,
                      const QHash<QString, QString> &values, bool backslashEscapes);

} // namespace velmora
