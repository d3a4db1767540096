// What an SQL window runs, apart from its widgets: a query whose rows are read as the grid
// asks for them, or a script run statement by statement with affected-row counts. Each runner
// has a connection of its own, opened from its side's logon, so that a half-read result never
// holds up the connection the trees, other windows and conversions share.
#pragma once

#include "db/uni/ProviderBackend.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <functional>
#include <memory>

namespace velmora {

class TDBObjectFactory;
class TUniConnection;

// The source of a "select" of plain columns from one table, names unquoted as written.
struct TSelectSource {
    QString schema; // empty when the table name has no schema part
    QString table;
};
// Whether sql is a select of "*" or of plain column names (no expressions or aliases) from one
// table, without joins, unions or grouping: then each result column is a column of that table.
// backslashEscapes: MySQL's escapes in literals and its "#" comments.
bool ParseSingleTableSelect(const QString &sql, bool backslashEscapes, TSelectSource &source);

// The rows of an open query, fetched in chunks while the view scrolls. Cells are editable only
// while a writer is set; a value the writer refuses stays shown, marked, with the message.
class TSqlResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kChunk = 200;
    // Writes value into the row's column on the server; throws with the server's message.
    using TWriter = std::function<void(const TRow &row, int column, const QVariant &value)>;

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
    // Cells become editable (bytes excepted) with a writer; none makes the rows read only.
    void SetWriter(TWriter writer) { m_writer = std::move(writer); }
    bool Editable() const { return bool(m_writer); }
    // The message of a refused edit of the cell, empty when it has none.
    QString EditError(const QModelIndex &index) const;
    bool HasEditErrors() const { return !m_pending.isEmpty(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // An edit's text becomes the value: empty text is null for a column that is not text.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    // A fetch failed part way; the rows read so far stay.
    void FetchFailed(const QString &message);
    // The server refused an edit; the edited text stays in the cell.
    void EditFailed(const QString &message);

private:
    struct TPendingEdit {
        QVariant value;
        QString error;
    };

    std::unique_ptr<TProviderCursor> m_cursor;
    QVector<TFieldDef> m_fields;
    QVector<TRow> m_rows;
    TWriter m_writer;
    QMap<std::pair<int, int>, TPendingEdit> m_pending;
};

// Where the rows of a query may be written back: the table and the key that identifies them,
// or why they cannot.
struct TEditTarget {
    bool editable = false;
    QString reason;      // why not, for the user
    QString schema;      // as the catalog spells it
    QString table;       // as the query names it
    QStringList columns; // per result column, the table's spelling
    QVector<int> key;    // result columns of the identifying key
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
    // Closes the result and the connections.
    void Release();
    // Whether the current result's rows can be edited, and why not.
    const TEditTarget &EditTarget() const { return m_editTarget; }
    // Writes one cell of a row of the current result with a parameterised UPDATE on a
    // connection of its own (the query's may still be reading); throws with the server's
    // message, or when no row or more than one was found.
    void WriteCell(const TRow &row, int column, const QVariant &value);

signals:
    // A running total, shown every 1000 affected rows.
    void Progress(qint64 affected);

private:
    std::unique_ptr<TUniConnection> OpenLikeSide() const;
    void EnsureConnected();
    void Reconnect();
    TEditTarget FindEditTarget(const QString &sql) const;
    TOutcome RunQuery(const QString &text);
    TOutcome RunScript(const QString &text);
    void KeepResponsive();

    TDBObjectFactory *m_factory;
    std::unique_ptr<TUniConnection> m_connection;
    std::unique_ptr<TUniConnection> m_editConnection;
    TSqlResultModel *m_model;
    TEditTarget m_editTarget;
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
