/*
 * Turns each row into literal SQL tokens and sends rows as one multi-row INSERT once 100 have
 * gathered or on Flush, keeping each row's QVariant values beside its text. When that statement
 * fails, the rows go to RetryRows through a second query on the same connection.
 * TSimpleUpsertExecutor reuses the token building but writes each row at once: an UPDATE, then an
 * INSERT when the UPDATE changed no row.
 */
#include "ValuesArrayExecutor.h"

#include "base/log/Log.h"
#include "db/uni/UniQuery.h"
#include "engine/sql/SqlCreator.h"

namespace velmora {

TValuesArrayExecutor::TValuesArrayExecutor() = default;
TValuesArrayExecutor::~TValuesArrayExecutor() = default;

void TValuesArrayExecutor::Prepare() {
    m_sqlCreator->PrepareColumns();
    m_interval = 100;
    // A plain INSERT on every server: an INSERT that ignores errors would drop rows unseen.
    m_insertPrefix = m_sqlCreator->LiteralInsertPrefix();
    m_rowTexts.clear();
    m_pendingValues.clear();
    m_rowValues.fill(QVariant(), m_sqlCreator->ColumnCount());
    m_retryQuery = std::make_unique<TUniQuery>(m_query->Connection());
}

void TValuesArrayExecutor::BeginRecord() {
    m_rowTokens.clear();
}

// Columns skipped so far are padded with "null" tokens so the row stays positional; m_rowValues
// was sized in Prepare, so column must be below the column count.
void TValuesArrayExecutor::SetValue(qint64, int column, const QVariant &value) {
    try {
        while (m_rowTokens.size() <= column)
            m_rowTokens.append(QStringLiteral("null"));
        m_rowTokens[column] = m_sqlCreator->LiteralToken(column, value);
        m_rowValues[column] = value;
    } catch (const EVelmora &e) {
        throw EVelmora(ClassName() + QStringLiteral(".SetValue ") +
                       m_sqlCreator->ColumnName(column) + QStringLiteral("\r\n") + e.message());
    }
}

void TValuesArrayExecutor::Write(qint64 row) {
    m_lastRow = row;
    m_rowTexts.append(m_sqlCreator->LiteralRow(m_rowTokens));
    m_pendingValues.append(m_rowValues);
    if (m_rowTexts.size() >= m_interval)
        RunBatch();
}

void TValuesArrayExecutor::Flush() {
    if (!m_rowTexts.isEmpty())
        RunBatch();
}

void TValuesArrayExecutor::RunBatch() {
    // Both lists are taken out before executing, so the next batch starts empty whether this one
    // succeeds or is retried.
    const QStringList texts = std::exchange(m_rowTexts, {});
    const QList<QVector<QVariant>> values = std::exchange(m_pendingValues, {});
    ClearFailures();
    try {
        m_query->SetSQL(m_insertPrefix + QLatin1Char(' ') + texts.join(QStringLiteral(",\r\n")));
        m_query->Execute();
        m_keptRows += texts.size();
        return;
    } catch (const EVelmora &e) {
        TLog::GlobalLogger()->debug(QStringLiteral("TValuesArrayExecutor.RunBatchSql \r\n") +
                                    e.message());
    }
    // The batch's first row index is m_lastRow + 1 minus its size: rows 200 to 299 give 299 + 1 -
    // 100 = 200.
    RetryRows(values, m_lastRow + 1 - texts.size(), *m_retryQuery, false, true);
}

void TSimpleUpsertExecutor::Prepare() {
    TValuesArrayExecutor::Prepare();
    m_interval = 1;
}

void TSimpleUpsertExecutor::Write(qint64 row) {
    m_lastRow = row;
    const QString update = m_sqlCreator->LiteralUpdate(m_rowTokens);
    QString statement = update;
    try {
        m_query->SetSQL(update);
        m_query->Execute();
        // No affected row means no row matched, so the INSERT follows; statement names whichever
        // of the two failed. Each row counts once in m_keptRows, updated or inserted.
        if (m_query->RowsAffected() == 0) {
            statement = m_insertPrefix + QLatin1Char(' ') + m_sqlCreator->LiteralRow(m_rowTokens);
            m_query->SetSQL(statement);
            m_query->Execute();
        }
        ++m_keptRows;
    } catch (const EVelmora &e) {
        CheckConnection(e.message());
        throw EVelmora(statement + QStringLiteral("\r\n") + e.message());
    }
}

} // namespace velmora
