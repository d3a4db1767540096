#include "BatchOperateExecutor.h"

#include <algorithm>

#include "base/log/Log.h"
#include "db/uni/UniQuery.h"
#include "engine/sql/SqlCreator.h"

namespace velmora {

TBatchOperateExecutor::TBatchOperateExecutor() = default;

TBatchOperateExecutor::~TBatchOperateExecutor() {
    WaitForWorker(); // the worker uses a batch's query
}

int TBatchOperateExecutor::BatchSize(const QList<TColumnClass> &classes) {
    int weight = 0;
    for (TColumnClass c : classes)
        weight += c == TColumnClass::Date ? 2 : IsLargeObjectClass(c) ? 5 : 1;
    if (weight < 20)
        return 1000;
    if (weight >= 50)
        return 100;
    static const int sizes[] = {800, 600, 500, 400, 300, 200}; // 20-24, 25-29, ... 45-49
    return sizes[(weight - 20) / 5];
}

void TBatchOperateExecutor::Prepare() {
    const QString sql = m_sqlCreator->BatchInsertStatement();
    const int n = m_sqlCreator->ColumnCount();
    QList<TColumnClass> classes;
    for (int i = 0; i < n; ++i)
        classes.append(m_sqlCreator->ColumnClass(i));
    m_interval = BatchSize(classes);
    for (TBatch &b : m_batches) {
        b.query = std::make_unique<TUniQuery>(m_query->Connection());
        try {
            b.query->SetSQL(sql);
            b.params.clear();
            for (int i = 0; i < n; ++i) {
                TParam &p = b.query->ParamByName(m_sqlCreator->ParamName(i));
                p.SetDataType(ParamType(i));
                p.SetArrayLength(m_interval);
                b.params.append(&p);
            }
        } catch (const EVelmora &e) {
            throw EVelmora(sql + QStringLiteral("\r\n") + e.message());
        }
        b.values.fill(QVariant(), qsizetype(m_interval) * n);
        b.rows = 0;
    }
    ResetSlots();
    m_retryQuery = std::make_unique<TUniQuery>(m_query->Connection());
    m_columns = n;
}

void TBatchOperateExecutor::BeginRecord() {}

QVariant &TBatchOperateExecutor::Bind(int column, const QVariant &value) {
    try {
        // The slot is the row's place in the filling batch: the run's row numbers go on across
        // the items of a many-to-one run and past every flush.
        TBatch &b = Filling();
        b.params[column]->SetValue(BindValue(column, value, false), b.rows);
        return b.values[qsizetype(b.rows) * m_columns + column];
    } catch (const EVelmora &e) {
        throw EVelmora(QStringLiteral("TBatchOperateExecutor.SetValue ") +
                       m_sqlCreator->ColumnName(column) + QStringLiteral("\r\n") + e.message());
    }
}

void TBatchOperateExecutor::SetValue(qint64, int column, const QVariant &value) {
    Bind(column, value) = value;
}

void TBatchOperateExecutor::TakeValue(qint64, int column, QVariant &value) {
    Bind(column, value) = std::move(value);
}

void TBatchOperateExecutor::Write(qint64 row) {
    LaunchWaiting();
    m_lastRow = row;
    AddRow(row);
}

bool TBatchOperateExecutor::HasPendingRows() const {
    return m_sending >= 0 || m_waiting >= 0 || m_batches[m_filling].rows > 0;
}

qint64 TBatchOperateExecutor::DropPendingRows() {
    qint64 dropped = std::exchange(Filling().rows, 0);
    if (m_waiting >= 0)
        dropped += std::exchange(m_batches[std::exchange(m_waiting, -1)].rows, 0);
    return dropped;
}

void TBatchOperateExecutor::Launch(int i) {
    TBatch &b = m_batches[i];
    m_sending = i;
    TUniQuery *query = b.query.get();
    const int rows = b.rows;
    Send([query, rows] { query->Execute(rows); });
}

void TBatchOperateExecutor::Settle(bool keepEarlier) {
    if (m_sending < 0)
        return;
    TBatch &b = m_batches[std::exchange(m_sending, -1)];
    const int rows = std::exchange(b.rows, 0);
    bool rejected = false;
    try {
        m_sent.get();
    } catch (const EVelmora &e) {
        rejected = true;
        TLog::GlobalLogger()->debug(QStringLiteral("TBatchOperateExecutor.ExecureBatch \r\n") +
                                    e.message());
    }
    for (TParam *p : b.params)
        p->SetArrayLength(m_interval);
    if (!rejected) {
        m_keptRows += rows;
        return;
    }
    const qsizetype n = m_columns;
    QList<QVector<QVariant>> values;
    values.reserve(rows);
    for (int r = 0; r < rows; ++r)
        values.append(b.values.mid(r * n, n));
    RetryRows(values, b.firstRow, *m_retryQuery, keepEarlier);
}

} // namespace velmora
