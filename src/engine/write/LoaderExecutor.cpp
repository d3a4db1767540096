#include "LoaderExecutor.h"

#include "base/log/Log.h"
#include "db/uni/UniLoader.h"
#include "db/uni/UniQuery.h"
#include "engine/sql/SqlCreator.h"

namespace velmora {

namespace {

// Whether a value goes through a literal INSERT instead of the bulk path: the driver cannot
// carry long values safely (over 4000 characters or 8000 bytes), and it drops the connection
// in the middle of a load on a value longer than its column, where the server would reject
// just that row.
bool needsLiteralInsert(const QVariant &v, int declaredLength) {
    const bool bytes = v.typeId() == QMetaType::QByteArray;
    if (!bytes && v.typeId() != QMetaType::QString)
        return false;
    const qsizetype n = bytes ? v.toByteArray().size() : v.toString().size();
    return n > (bytes ? 8000 : 4000) || (declaredLength > 0 && n > declaredLength);
}

} // namespace

TLoaderExecutor::TLoaderExecutor() = default;
TLoaderExecutor::~TLoaderExecutor() = default;

void TLoaderExecutor::Prepare() {
    m_sqlCreator->PrepareColumns();
    m_interval = kRowsPerLoad;
    m_columns.clear();
    m_lengths.clear();
    for (int i = 0; i < m_sqlCreator->ColumnCount(); ++i) {
        m_lengths.append(m_sqlCreator->DeclaredLength(i));
        TFieldDef def;
        def.name = m_sqlCreator->ColumnName(i);
        m_columns.append(def); // kinds and sizes from the table itself
    }
    m_row.fill(QVariant(), m_columns.size());
    m_rowValues.fill(QVariant(), m_columns.size());
    m_retryQuery = std::make_unique<TUniQuery>(m_query->Connection());
}

void TLoaderExecutor::BeginRecord() {
    m_rowTooLong = false;
}

void TLoaderExecutor::SetValue(qint64, int column, const QVariant &value) {
    try {
        m_rowValues[column] = value;
        m_row[column] = BindValue(column, value, false);
        // The driver reads date texts itself and knows ISO only with a blank before the time.
        if (m_sqlCreator->ColumnClass(column) == TColumnClass::Date && !m_row[column].isNull())
            m_row[column] = m_row[column].toString().replace(QLatin1Char('T'), QLatin1Char(' '));
        m_rowTooLong = m_rowTooLong || needsLiteralInsert(m_row[column], m_lengths[column]);
    } catch (const EVelmora &e) {
        throw EVelmora(QStringLiteral("TLoaderExecutor.SetValue ") +
                       m_sqlCreator->ColumnName(column) + QStringLiteral("\r\n") + e.message());
    }
}

void TLoaderExecutor::Write(qint64 row) {
    m_lastRow = row;
    if (m_rowTooLong) {
        // Alone and at once; the rows before it are loaded first to keep their order.
        ClearFailures();
        try {
            Load();
        } catch (const EVelmora &) {
            // Reported together with this row's outcome.
        }
        RetryRows({m_rowValues}, row, *m_retryQuery, true);
        return;
    }
    if (m_rows.isEmpty())
        m_firstPendingRow = row;
    m_rows.append(m_row);
    m_pendingValues.append(m_rowValues);
    if (m_rows.size() >= m_interval)
        Load();
}

void TLoaderExecutor::Flush() {
    Load();
}

void TLoaderExecutor::Load() {
    if (m_rows.isEmpty())
        return;
    const QVector<TRow> rows = std::exchange(m_rows, {});
    const QList<QVector<QVariant>> values = std::exchange(m_pendingValues, {});
    ClearFailures();
    try {
        TUniLoader loader(m_query->Connection());
        loader.SetTableName(m_sqlCreator->QualifiedTableName());
        loader.Columns() = m_columns;
        loader.Load(rows);
        m_keptRows += rows.size();
        return;
    } catch (const EVelmora &e) {
        TLog::GlobalLogger()->debug(QStringLiteral("TLoaderExecutor.Load \r\n") + e.message());
        if (e.message().contains(QLatin1String("Communication link failure"))) {
            // The driver gave up the connection in the middle of the load: none of its rows is
            // written and nothing more can be.
            ClearFailures();
            m_failedCount = int(rows.size());
            for (int n = 0; n < rows.size(); ++n)
                m_failedRowIndexes.append(m_firstPendingRow + n);
            m_failedRows = values;
            throw EWriterFailed(QStringLiteral("The bulk load broke the connection: ") +
                                e.message());
        }
    }
    RetryRows(values, m_firstPendingRow, *m_retryQuery);
}

} // namespace velmora
