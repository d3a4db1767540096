/*
 * Reads a source's rows through a query that Open rebuilds on each call. The leading statements of
 * the SQL run as a script, the total is counted, and then the last statement streams its rows
 * forward. m_recNo starts at 1 on the first row; Next and GotoIndex advance it, and the value
 * calls read the query's current row after FieldValue's checks. OpenFirst is the sampling path: it
 * limits a table's SQL and logs execution failures instead of throwing.
 */
#include "UniDBReader.h"

#include "base/log/Log.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "db/DBUtils.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "db/uni/UniScript.h"

#include <QDateTime>
#include <QLocale>

namespace velmora {

namespace {

constexpr int kOpenFetchRows = 50;

bool containsWord(const QString &lowerSql, const char *word) {
    return lowerSql.contains(QLatin1String(word));
}

} // namespace

TUniDBReader::TUniDBReader()
    : m_query(std::make_unique<TUniQuery>()), m_script(std::make_unique<TUniScript>()) {
    m_query->SetTrimFixedChar(false);
    m_query->SetUniDirectional(true);
    m_query->SetFetchRows(kOpenFetchRows);
    m_query->SetQueryRecCount(true);
    // Each failing script statement is logged to both loggers; the handler leaves the error action
    // as it receives it.
    m_script->SetOnError([this](const EUniError &error, const QString &statement, TErrorAction &) {
        LogRunError(statement, error.message());
    });
}

TUniDBReader::~TUniDBReader() = default;

void TUniDBReader::SetFetchRows(int n) {
    m_query->SetFetchRows(n);
}

qint64 TUniDBReader::RowsAffected() const {
    return m_query->RowsAffected();
}

void TUniDBReader::SetConnection(TUniConnection *connection) {
    m_query->SetConnection(connection);
    m_script->SetConnection(connection);
    // The helper is dropped before the null check, so clearing the connection also clears the
    // helper. A new connection gets a helper for its own provider.
    m_dbHelper.reset();
    if (!connection)
        return;
    connection->SpecificOptions().insert(QStringLiteral("FetchAll"), QStringLiteral("False"));
    m_query->SetQueryRecCount(true);
    m_dbHelper = TDBObjectFactory::CreateHelper(connection->ProviderName());
}

TUniConnection *TUniDBReader::Connection() const {
    return m_query->Connection();
}

std::unique_ptr<TUniQuery> TUniDBReader::NewQuery() const {
    auto query = std::make_unique<TUniQuery>(m_query->Connection());
    query->SetTrimFixedChar(false);
    query->SetRawRows(true); // a writer may take the source's bytes; the values are the same
    query->SetFetchRows(kOpenFetchRows);
    query->SetQueryRecCount(m_query->QueryRecCount());
    return query;
}

void TUniDBReader::LogRunError(const QString &statement, const QString &message) const {
    TLog::GlobalLogger()->debug(QStringLiteral("Script Error: ") + statement +
                                QStringLiteral("\r\n") + message);
    TLog::GetLogger(QStringLiteral("cmdline"))
        ->error(QStringLiteral("Run sql error: ") + statement + QStringLiteral("\r\n") + message);
}

QString TUniDBReader::RunLeadingStatements(const QString &sql) {
    TUniConnection *connection = Connection();
    if (!connection)
        throw EUniError(QStringLiteral("Connection is not defined"));
    QStringList statements = connection->Backend().SplitScript(sql);
    if (statements.isEmpty())
        return sql;
    // Example: when the split gives "set x = 1" and "select * from t", the first runs through the
    // script and the second is returned for the query.
    const QString last = statements.takeLast();
    for (const QString &statement : statements) {
        m_script->SetSQL(statement);
        m_script->Execute();
    }
    return last;
}

void TUniDBReader::OpenQuery() {
    try {
        m_query->Open();
    } catch (const EVelmora &e) {
        LogRunError(m_query->SQL(), e.message());
        throw;
    }
}

void TUniDBReader::Open() {
    TLogger *log = TLog::GlobalLogger();
    log->debug(QStringLiteral("TUniDBReader.Open"));
    log->debug(m_sql);

    m_query->Close();
    m_query = NewQuery();
    const QString lower = m_sql.toLower();
    // These are plain lower-case substring tests. SQL containing "declare " opens bidirectional.
    // Any " pivot" or " unpivot", even inside a longer word, turns off the query's own record
    // count, which leaves CountRows to use the count statement.
    m_query->SetUniDirectional(!lower.contains(QLatin1String("declare ")));
    m_query->SetQueryRecCount(!containsWord(lower, " pivot") && !containsWord(lower, " unpivot"));

    const QString statement = RunLeadingStatements(m_sql);
    m_query->SetSQL(statement);
    // Counted before the rows stream: a streamed result keeps the connection busy.
    CountRows();
    OpenQuery();
    // Filled only when empty, so names set through SetColumnNames are kept. Close empties them, so
    // a reopen refills them.
    if (m_columnNames.isEmpty())
        for (const TFieldDef &f : m_query->FieldDefs())
            m_columnNames.append(f.name);
    // Replaces the count taken before opening with the query's own count when the query keeps one
    // and the helper accepts this statement. Otherwise the earlier value stays.
    if (m_dbHelper && m_query->QueryRecCount() && m_query->RecordCount() >= 0 &&
        m_dbHelper->CanQueryRecordCount(Connection(), statement))
        m_total = m_query->RecordCount();
    m_recNo = 1;
}

void TUniDBReader::OpenFirst(int n) {
    if (m_sourceKind.compare(QLatin1String("Query"), Qt::CaseInsensitive) == 0) {
        Open();
        return;
    }
    if (m_dbHelper)
        m_sql = m_dbHelper->GetLimitSql(m_sql, n);
    TLog::GlobalLogger()->debug(QStringLiteral("TUniDBReader.OpenFirst"));
    TLog::GlobalLogger()->debug(m_sql);
    m_query->Close();
    m_query->SetUniDirectional(true);
    m_query->SetSQL(m_sql);
    CountRows();
    try {
        try {
            m_query->Execute();
        } catch (const EVelmora &e) {
            // Only an error whose trimmed text is "Invalid expression" gets a second attempt. Any
            // other EVelmora error, or a second failure, reaches the outer catch, which only logs
            // it.
            if (e.message().trimmed() != QLatin1String("Invalid expression"))
                throw;
            m_query->Execute();
        }
    } catch (const EVelmora &e) {
        TLog::GlobalLogger()->debug(QStringLiteral("TUniDBReader.OpenFirst error: ") + e.message());
    }
    if (m_columnNames.isEmpty())
        for (const TFieldDef &f : m_query->FieldDefs())
            m_columnNames.append(f.name);
    m_recNo = 1;
}

void TUniDBReader::CountRows() {
    const QString sql = m_query->SQL().isEmpty() ? m_sql : m_query->SQL();
    // The query's own count is used only while the query is active, keeps a count, gives a count
    // that is not negative, and the helper (if there is one) accepts the statement.
    if (m_query->Active() && m_query->QueryRecCount() && m_query->RecordCount() >= 0 &&
        (!m_dbHelper || m_dbHelper->CanQueryRecordCount(Connection(), sql))) {
        m_total = m_query->RecordCount();
        return;
    }
    // Example: "select * from t" is counted as "select count(1) from (select * from t) a".
    const QString countSql = QStringLiteral("select count(1) from (") + sql + QStringLiteral(") a");
    try {
        TUniQuery count(Connection());
        count.SetSQL(countSql);
        count.Open();
        // A count statement that returns no row gives -1. An EVelmora failure is logged and also
        // gives -1 instead of being thrown.
        m_total = count.Eof() ? -1 : count.Field(0).AsLargeInt();
    } catch (const EVelmora &e) {
        TLog::GlobalLogger()->debug(QStringLiteral("count query error: ") + countSql +
                                    QStringLiteral("\r\n") + e.message());
        m_total = -1;
    }
}

// Resets the total and the position to 0, so a GotoIndex to any row from 1 on afterwards throws
// "Query is not active".
void TUniDBReader::Close() {
    m_columnNames.clear();
    m_query->Close();
    m_total = 0;
    m_recNo = 0;
}

void TUniDBReader::GotoIndex(qint64 n) {
    TLog::GlobalLogger()->debug(QStringLiteral("TUniDBReader.GotoIndex, param index: %1, self "
                                               "index: %2, RecNo: %3")
                                    .arg(n)
                                    .arg(m_recNo)
                                    .arg(m_query && m_query->Active() ? m_recNo : 0));
    if (!m_query)
        throw EVelmora(QStringLiteral("Query is nil"));
    // A request for row 1 from any other position only checks that the query is active and not
    // ended. It does not rewind: from a row above 1, nothing moves.
    if (n == 1 && m_recNo != 1) {
        if (!m_query->Active())
            throw EVelmora(QStringLiteral("Query is not active"));
        if (m_query->Eof())
            throw EVelmora(QStringLiteral("Query is end"));
    } else if (n > m_recNo && !m_query->Active()) {
        throw EVelmora(QStringLiteral("Query is not active"));
    }
    // Past the last row there is nothing to read: the remaining steps only count.
    while (m_recNo < n && !m_query->Eof())
        Next();
    // Example: with 10 rows, GotoIndex(15) reads to the end and then sets the position to 15, with
    // no row behind it.
    if (m_recNo < n)
        m_recNo = n;
}

bool TUniDBReader::HasNext() const {
    return !m_query->Eof();
}

void TUniDBReader::Next() {
    // Counted before the fetch, so a failure names the row being fetched: a failure after row 41
    // reads "before row 42".
    ++m_recNo;
    try {
        m_query->Next();
    } catch (const EVelmora &e) {
        // A failure that leaves rows to read is the row's own; one that ended the result leaves
        // the rest unread, so the read cannot go on.
        if (!m_query->Eof())
            throw;
        const QString message = e.message();
        // The query is closed before the connection is checked. The failure is then raised as
        // EReaderFailed, so the item fails instead of ending early.
        m_query->Close();
        CheckConnectionAfterFailure(Connection(), message);
        throw EReaderFailed(QStringLiteral("Reading stopped before row %1: ").arg(m_recNo) +
                            message);
    }
}

QString TUniDBReader::ColumnName(int i) const {
    if (i < 0 || i >= m_query->FieldCount())
        throw EVelmora(QStringLiteral("Field index out of range: %1").arg(i));
    return m_query->FieldDefs()[i].name;
}

const QVariant &TUniDBReader::FieldValue(int i) const {
    // Checked in this order: an open query, an index within the fields, then a current row. The
    // value is read from the query's current row.
    if (!m_query->Active())
        throw EVelmora(QStringLiteral("Query is not active"));
    if (i < 0 || i >= m_query->FieldCount())
        throw EVelmora(QStringLiteral("Field index out of range: %1").arg(i));
    if (m_query->Eof())
        throw EVelmora(QStringLiteral("Query is end"));
    return m_query->CurrentRow()[i];
}

QString TUniDBReader::RawValue(int i) const {
    const QVariant &v = FieldValue(i);
    return FieldText(m_query->FieldDefs()[i].dataType, v);
}

QString TUniDBReader::FilteredValue(int i) const {
    return RawValue(i);
}

QVariant TUniDBReader::Value(int i) const {
    const QVariant &v = FieldValue(i);
    if (v.isNull())
        return QVariant();
    const TFieldDef &def = m_query->FieldDefs()[i];
    if (IsBinaryKind(def.dataType))
        return v.toByteArray();
    // A bit field of several bits stays a number: a binary destination takes its bytes, any
    // other its digits.
    if (def.dbTypeName.startsWith(QLatin1String("bit")) && v.typeId() == QMetaType::LongLong)
        return v;
    return FieldText(def.dataType, v);
}

QVariant TUniDBReader::TypedValue(int i) const {
    const QVariant &v = FieldValue(i);
    // A text is its own FieldValueText; numbers and dates stay in their type.
    const int type = v.typeId();
    // Texts and typed source values come back as the query holds them. A binary field, or a value
    // of any other type, goes through Value.
    if ((type == QMetaType::QString || IsTypedSourceType(type)) &&
        !IsBinaryKind(m_query->FieldDefs()[i].dataType))
        return v;
    return Value(i);
}

std::shared_ptr<const TRawDecoder> TUniDBReader::SourceDecoder() const {
    return m_query->RawDecoder();
}

bool TUniDBReader::SourceBytes(int i, const char *&data, qsizetype &size) const {
    return m_query->RawValue(i, data, size);
}

bool TUniDBReader::IsBinaryKind(TFieldType type) { return IsBinaryFieldType(type); }

QString TUniDBReader::FieldText(TFieldType type, const QVariant &v) {
    return FieldValueText(type, v);
}

} // namespace velmora
