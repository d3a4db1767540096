#include "SqlRunner.h"

#include "base/log/Log.h"
#include "db/DBDictionary.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "db/uni/UniConnection.h"

#include <QColor>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTime>

namespace velmora {

namespace {

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Calls visit(start, length) for each run of text outside literals, quoted names and comments.
template <class Visit>
void ForEachCodeRun(const QString &text, bool backslashEscapes, Visit visit) {
    const int n = int(text.size());
    int i = 0, runStart = 0;
    auto skipTo = [&](int end) {
        visit(runStart, i - runStart);
        i = end;
        runStart = end;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            int j = i + 1;
            while (j < n && text[j] != close) {
                if (backslashEscapes && c != u'[' && c != u'`' && text[j] == u'\\')
                    ++j;
                ++j;
            }
            skipTo(qMin(n, j + 1));
        } else if ((c == u'-' && i + 1 < n && text[i + 1] == u'-') ||
                   (backslashEscapes && c == u'#')) {
            const int end = text.indexOf(u'\n', i);
            skipTo(end < 0 ? n : end);
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const int end = text.indexOf(QLatin1String("*/"), i + 2);
            skipTo(end < 0 ? n : end + 2);
        } else {
            ++i;
        }
    }
    visit(runStart, n - runStart);
}

// Calls found(position, name) for each "&name" (prefix "&") or "&&name" (prefix "&&") in code.
template <class Found>
void ForEachMacro(const QString &text, const QString &prefix, bool backslashEscapes, Found found) {
    ForEachCodeRun(text, backslashEscapes, [&](int start, int length) {
        const int end = start + length;
        int i = start;
        while (i < end) {
            if (text[i] != u'&') {
                ++i;
                continue;
            }
            int amps = 0;
            while (i + amps < end && text[i + amps] == u'&')
                ++amps;
            int j = i + amps;
            while (j < end && IsNameChar(text[j]))
                ++j;
            if (amps == prefix.size() && j > i + amps)
                found(i, j - i, text.mid(i + amps, j - i - amps));
            i = j > i + amps ? j : i + amps;
        }
    });
}

} // namespace

QStringList FindMacros(const QString &text, bool backslashEscapes) {
    QStringList names;
    ForEachMacro(text, QStringLiteral("&"), backslashEscapes, [&](int, int, const QString &name) {
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    });
    return names;
}

QString ReplaceMacros(const QString &text, const QString &prefix,
                      const QHash<QString, QString> &values, bool backslashEscapes) {
    QString result;
    int copied = 0;
    ForEachMacro(text, prefix, backslashEscapes, [&](int pos, int length, const QString &name) {
        auto it = values.constFind(name.toLower());
        if (it == values.constEnd())
            return;
        result += QStringView(text).mid(copied, pos - copied);
        result += *it;
        copied = pos + length;
    });
    result += QStringView(text).mid(copied);
    return result;
}

// ---- TSqlResultModel ----

TSqlResultModel::TSqlResultModel(QObject *parent) : QAbstractTableModel(parent) {}

TSqlResultModel::~TSqlResultModel() = default;

void TSqlResultModel::Attach(std::unique_ptr<TProviderCursor> cursor) {
    beginResetModel();
    m_rows.clear();
    m_fields = cursor->Fields();
    m_cursor = std::move(cursor);
    endResetModel();
    fetchMore({});
}

void TSqlResultModel::Release() {
    beginResetModel();
    m_cursor.reset();
    m_fields.clear();
    m_rows.clear();
    m_rows.squeeze();
    endResetModel();
}

QString TSqlResultModel::DisplayText(TFieldType type, const QVariant &v) {
    if (v.isNull())
        return QStringLiteral("(null)");
    if (IsBinaryFieldType(type) || v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("0x") + FieldValueText(ftBlob, v);
    return FieldValueText(type, v);
}

int TSqlResultModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TSqlResultModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TSqlResultModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_fields.size())
        return {};
    const QVariant &v = m_rows[index.row()][index.column()];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return DisplayText(m_fields[index.column()].dataType, v);
    if (role == Qt::ForegroundRole && v.isNull())
        return QColor(Qt::gray);
    if (role == Qt::UserRole)
        return v;
    return {};
}

QVariant TSqlResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_fields.size() ? m_fields[section].name : QVariant();
    return section + 1;
}

bool TSqlResultModel::canFetchMore(const QModelIndex &parent) const {
    return !parent.isValid() && m_cursor != nullptr;
}

void TSqlResultModel::fetchMore(const QModelIndex &parent) {
    if (parent.isValid() || !m_cursor)
        return;
    QVector<TRow> chunk;
    QString error;
    bool more = false;
    try {
        more = m_cursor->Fetch(kChunk, chunk);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!more)
        m_cursor.reset(); // the connection is free again
    if (!chunk.isEmpty()) {
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + chunk.size() - 1));
        m_rows += chunk;
        endInsertRows();
    }
    if (!error.isEmpty())
        emit FetchFailed(error);
}

// ---- TSqlRunner ----

TSqlRunner::TSqlRunner(TDBObjectFactory *factory, QObject *parent)
    : QObject(parent), m_factory(factory), m_model(new TSqlResultModel(this)) {}

TSqlRunner::~TSqlRunner() {
    Release();
}

bool TSqlRunner::IsQueryText(const QString &text) {
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("select"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("pragma"), Qt::CaseInsensitive);
}

bool TSqlRunner::Prepare(QString &text) {
    const bool mysql = m_factory->Connection()->ProviderName().compare(QLatin1String("MySQL"),
                                                                       Qt::CaseInsensitive) == 0;
    static const QRegularExpression defineLine(QStringLiteral("^\\s*DEFINE\\b(.*)$"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::MultilineOption);
    QHash<QString, QString> defined;
    QString body;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = defineLine.match(line);
        if (!m.hasMatch()) {
            body += line + QLatin1Char('\n');
            continue;
        }
        QString definitions = m.captured(1);
        definitions.replace(QLatin1String(" ="), QLatin1String("="));
        definitions.replace(QLatin1String("= "), QLatin1String("="));
        for (const QString &word : definitions.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const int eq = word.indexOf(QLatin1Char('='));
            if (eq > 0)
                defined.insert(word.left(eq).trimmed().toLower(), word.mid(eq + 1).trimmed());
        }
    }
    body.chop(1);
    if (!defined.isEmpty())
        body = ReplaceMacros(body, QStringLiteral("&&"), defined, mysql);
    QHash<QString, QString> answers;
    for (const QString &name : FindMacros(body, mysql)) {
        QString value;
        if (!m_prompt || !m_prompt(name, value))
            return false;
        answers.insert(name.toLower(), value);
    }
    if (!answers.isEmpty())
        body = ReplaceMacros(body, QStringLiteral("&"), answers, mysql);
    text = body;
    return true;
}

void TSqlRunner::EnsureConnected() {
    if (m_connection && m_connection->Connected())
        return;
    TUniConnection *side = m_factory->Connection();
    if (!side || !side->Connected())
        throw EUniError(QStringLiteral("Connection is not connected"));
    // The side's settings as the logon left them (through its tunnel, if any), on the database
    // the side is using now.
    auto connection = TDBObjectFactory::CreateConnection(m_factory->DBTypeName());
    connection->SetServer(side->Server());
    connection->SetPort(side->Port());
    connection->SetUsername(side->Username());
    connection->SetPassword(side->Password());
    connection->SpecificOptions() = side->Settings().specificOptions;
    connection->SetDatabase(side->Database());
    connection->SetLoginPrompt(false);
    connection->Connect();
    m_connection = std::move(connection);
}

void TSqlRunner::Reconnect() {
    try {
        if (m_connection)
            m_connection->Disconnect();
        EnsureConnected();
    } catch (const std::exception &e) {
        TLog::GlobalLogger()->error(QStringLiteral("SQL window reconnect failed: ") +
                                    QString::fromUtf8(e.what()));
    }
}

void TSqlRunner::Release() {
    m_model->Release();
    if (m_connection)
        m_connection->Disconnect();
    m_connection.reset();
}

void TSqlRunner::KeepResponsive() {
    if (m_lastEvents.elapsed() < 40)
        return;
    QCoreApplication::processEvents();
    m_lastEvents.restart();
}

TSqlRunner::TOutcome TSqlRunner::Run(const QString &text) {
    if (m_running) {
        TOutcome refused;
        refused.refused = true;
        return refused;
    }
    m_running = true;
    m_stopRequested = false;
    QElapsedTimer clock;
    clock.start();
    m_lastEvents.start();
    TOutcome outcome;
    m_model->Release();
    TLog::GlobalLogger()->info(QStringLiteral("Run SQL: ") + text);
    try {
        EnsureConnected();
        outcome = IsQueryText(text) ? RunQuery(text) : RunScript(text);
    } catch (const std::exception &e) {
        outcome.ok = false;
        outcome.error = QString::fromUtf8(e.what());
    }
    outcome.seconds = clock.elapsed() / 1000.0;
    m_running = false;
    return outcome;
}

TSqlRunner::TOutcome TSqlRunner::RunQuery(const QString &text) {
    TOutcome outcome;
    outcome.query = true;
    QString sql = text.trimmed();
    while (sql.endsWith(QLatin1Char(';')))
        sql = sql.chopped(1).trimmed();
    TDBHelper *helper = m_factory->Dictionary()->Helper();
    const bool count = helper->CanQueryRecordCount(m_connection.get(), sql) &&
                       !sql.startsWith(QLatin1String("pragma"), Qt::CaseInsensitive) &&
                       !sql.contains(QLatin1String(" pivot"), Qt::CaseInsensitive);
    TProviderConnection &backend = m_connection->Backend();
    if (count) {
        // A count the server can give is shown; one it cannot give switches counting off.
        try {
            qint64 affected = 0;
            auto cursor = backend.Execute(QStringLiteral("select count(*) from (") + sql +
                                              QStringLiteral(") velmora_count"),
                                          {}, 1, affected);
            QVector<TRow> rows;
            if (cursor) {
                while (cursor->Fetch(1, rows) && rows.isEmpty()) {
                }
                if (!rows.isEmpty())
                    outcome.recordCount = rows[0].value(0).toLongLong();
            }
        } catch (const std::exception &) {
            outcome.recordCount = -1;
        }
    }
    qint64 affected = 0;
    auto cursor = backend.Execute(sql, {}, TSqlResultModel::kChunk, affected);
    if (cursor)
        m_model->Attach(std::move(cursor));
    else
        outcome.affected = affected;
    outcome.ok = true;
    return outcome;
}

TSqlRunner::TOutcome TSqlRunner::RunScript(const QString &text) {
    TOutcome outcome;
    TProviderConnection &backend = m_connection->Backend();
    const QStringList statements = backend.SplitScript(text);
    outcome.statements = int(statements.size());
    for (const QString &statement : statements) {
        if (m_stopRequested) {
            outcome.stopped = true;
            return outcome;
        }
        try {
            qint64 affected = 0;
            auto cursor = backend.Execute(statement, {}, TSqlResultModel::kChunk, affected);
            // A statement with rows counts nothing; its rows are not shown by a script.
            cursor.reset();
            if (affected > 0) {
                const qint64 before = outcome.affected;
                outcome.affected += affected;
                if (outcome.affected / 1000 != before / 1000) {
                    emit Progress(outcome.affected / 1000 * 1000);
                    QCoreApplication::processEvents();
                    m_lastEvents.restart();
                }
            }
            ++outcome.ran;
        } catch (const std::exception &e) {
            outcome.error = QString::fromUtf8(e.what());
            // The failed statement may have left the session in a state of its own (an open
            // transaction on some servers): start over on a fresh connection.
            Reconnect();
            return outcome;
        }
        KeepResponsive();
    }
    outcome.ok = true;
    return outcome;
}

} // namespace velmora
