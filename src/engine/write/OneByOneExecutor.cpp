/*
 * Writes one statement execution per row. Prepare binds the row statement's parameters once and
 * opens a transaction when the provider's helper asks for one. SetValue fills m_values column by
 * column, and Write executes the row and keeps a copy in m_uncommitted until CommitIfDue commits
 * every m_interval rows. m_keptRows counts stored rows: each row at once without a transaction, or
 * the whole batch at each commit with one. When a row fails and the transaction has been lost, the
 * kept rows are executed again in a new transaction before the row's own error is thrown.
 */
#include "OneByOneExecutor.h"

#include "base/Exception.h"
#include "base/log/Log.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "engine/sql/SqlCreator.h"

namespace velmora {

TOneByOneExecutor::TOneByOneExecutor() = default;
TOneByOneExecutor::~TOneByOneExecutor() = default;

void TOneByOneExecutor::SetQuery(TUniQuery *query) {
    TDBWriteExecutor::SetQuery(query);
    // The helper is chosen by the connection's provider name, so SetQuery must run before Prepare
    // or UseTransaction; while there is no helper, UseTransaction is false.
    m_dbHelper = TDBObjectFactory::CreateHelper(query->Connection()->ProviderName());
}

bool TOneByOneExecutor::UseTransaction() const {
    return m_dbHelper && m_dbHelper->UseTransaction();
}

void TOneByOneExecutor::Prepare() {
    m_allDates.clear();
    m_uncommitted.clear();
    TUniConnection *connection = m_query->Connection();
    m_provider = connection->ProviderName().toLower();
    m_interval = m_dbHelper->GetCommitInterval();
    // A single transaction already open on the connection is rolled back, so the run starts its
    // own transaction instead of joining a leftover one.
    if (UseTransaction() && connection->TransactionCount() == 1 && connection->InTransaction())
        connection->Rollback();
    const QString sql = m_sqlCreator->RowStatement();
    try {
        m_query->SetSQL(sql);
        const int n = m_sqlCreator->ColumnCount();
        m_params.clear();
        m_values.fill(QVariant(), n);
        for (int i = 0; i < n; ++i) {
            TParam &p = m_query->ParamByName(m_sqlCreator->ParamName(i));
            // Each parameter holds one value, because each execution writes one row.
            p.SetArrayLength(1);
            p.SetDataType(ParamType(i));
            m_params.append(&p);
        }
        if (UseTransaction())
            connection->StartTransaction();
    } catch (const EVelmora &e) {
        // The statement text is put before the error, so a failed prepare shows which SQL caused
        // it.
        throw EVelmora(sql + QStringLiteral("\r\n") + e.message());
    }
}

void TOneByOneExecutor::SetValue(qint64 row, int column, const QVariant &value) {
    try {
        // The slot is cleared first, so a BindValue failure leaves no value from the previous row
        // in this column.
        m_values[column] = QVariant();
        // The dates of a row are logged when one of the first rows fails; later rows need no
        // such text.
        if (row <= kLoggedDateRows && !value.isNull() &&
            m_sqlCreator->ColumnClass(column) == TColumnClass::Date)
            m_allDates += m_sqlCreator->ColumnName(column) + QStringLiteral("=>\"") +
                          value.toString().trimmed() + QStringLiteral("\"    ");
        m_values[column] = BindValue(column, value, true);
    } catch (const EVelmora &e) {
        throw EVelmora(QStringLiteral("TOneByOneExecutor.SetValue ") +
                       m_sqlCreator->ColumnName(column) + QStringLiteral("\r\n") + e.message());
    }
}

void TOneByOneExecutor::Execute(const QVector<QVariant> &values) {
    for (int i = 0; i < m_params.size(); ++i)
        m_params[i]->SetValue(values[i]);
    m_query->Execute();
}

void TOneByOneExecutor::CommitIfDue(qint64 row) {
    // Rows are 0-based, so with an interval of 1000 the commits fall after rows 999, 1999 and so
    // on.
    if (!UseTransaction() || (row + 1) % m_interval != 0)
        return;
    Commit(true);
}

void TOneByOneExecutor::Commit(bool startNext) {
    TUniConnection *connection = m_query->Connection();
    try {
        connection->Commit();
        // The rows count as kept only after the commit succeeds.
        m_keptRows += m_uncommitted.size();
        m_uncommitted.clear();
        if (startNext)
            connection->StartTransaction();
    } catch (const EVelmora &e) {
        // Rows counted as written since the last commit are not kept.
        CheckConnection(e.message());
        throw EWriterFailed(QStringLiteral("Commit failed: ") + e.message());
    }
}

void TOneByOneExecutor::ReplayUncommitted() {
    TUniConnection *connection = m_query->Connection();
    TLog::GlobalLogger()->error(QStringLiteral("The server rolled back the open transaction; ") +
                               QString::number(m_uncommitted.size()) +
                               QStringLiteral(" rows since the last commit are written again."));
    connection->StartTransaction();
    // A row that fails during the replay throws out of here, and Write turns that into
    // EWriterFailed.
    for (const QVector<QVariant> &values : std::as_const(m_uncommitted))
        Execute(values);
}

void TOneByOneExecutor::Write(qint64 row) {
    m_lastRow = row;
    try {
        Execute(m_values);
    } catch (const EVelmora &e) {
        // With kLoggedDateRows at 20, a failure in any of rows 0 to 20 logs that row's date values
        // once.
        if (row <= kLoggedDateRows && !m_allDates.isEmpty()) {
            TLog::GlobalLogger()->error(QStringLiteral("In TUniDBWriter.Write, All Date: ") +
                                        m_allDates);
            m_allDates.clear();
        }
        const QString message = m_query->SQL() + QStringLiteral("\r\n") + e.message();
        CheckConnection(e.message());
        // If the server dropped the transaction, the rows since the last commit are executed
        // again, so the failure costs only this row.
        if (UseTransaction() && TransactionLost()) {
            try {
                ReplayUncommitted();
            } catch (const EVelmora &replay) {
                throw EWriterFailed(QStringLiteral("Rows since the last commit could not be written "
                                              "again after the server rolled back: ") +
                               replay.message());
            }
        }
        // A failed row still counts toward the interval, so commits stay tied to row indexes
        // whether or not the row was written.
        CommitIfDue(row);
        throw EVelmora(message);
    }
    if (UseTransaction())
        m_uncommitted.append(m_values);
    else
        ++m_keptRows;
    m_allDates.clear();
    CommitIfDue(row);
}

void TOneByOneExecutor::Finish() {
    m_allDates.clear();
    // Commit(false) opens no further transaction. If it fails, it throws before m_uncommitted is
    // cleared.
    if (UseTransaction())
        Commit(false);
    m_uncommitted.clear();
}

} // namespace velmora
