#include "BatchOperateExecutor.h"

#include <algorithm>

#include "base/log/Log.h"
#include "db/uni/UniQuery.h"
#include "engine/sql/SqlCreator.h"

namespace velmora {

TBatchOperateExecutor::TBatchOperateExecutor() = default;
TBatchOperateExecutor::~TBatchOperateExecutor() = default;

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
    try {
        m_query->SetSQL(sql);
        m_params.clear();
        for (int i = 0; i < n; ++i) {
            TParam &p = m_query->ParamByName(m_sqlCreator->ParamName(i));
            p.SetDataType(ParamType(i));
            p.SetArrayLength(m_interval);
            m_params.append(&p);
        }
    } catch (const EVelmora &e) {
        throw EVelmora(sql + QStringLiteral("\r\n") + e.message());
    }
    m_pendingRows = 0;
    m_retryQuery = std::make_unique<TUniQuery>(m_query->Connection());
    m_rowValues.fill(QVariant(), n);
    m_batchValues.fill(QVariant(), qsizetype(m_interval) * n);
}

void TBatchOperateExecutor::BeginRecord() {}

void TBatchOperateExecutor::SetValue(qint64, int column, const QVariant &value) {
    try {
        m_rowValues[column] = value;
        // The slot is the row's place in the current batch: the run's row numbers go on across
        // the items of a many-to-one run and past every flush.
        m_params[column]->SetValue(BindValue(column, value, false), m_pendingRows);
    } catch (const EVelmora &e) {
        throw EVelmora(QStringLiteral("TBatchOperateExecutor.SetValue ") +
                       m_sqlCreator->ColumnName(column) + QStringLiteral("\r\n") + e.message());
    }
}

void TBatchOperateExecutor::Write(qint64 row) {
    m_lastRow = row;
    std::copy(m_rowValues.cbegin(), m_rowValues.cend(),
              m_batchValues.begin() + qsizetype(m_pendingRows) * m_rowValues.size());
    if (++m_pendingRows >= m_interval)
        RunBatch(m_interval);
}

void TBatchOperateExecutor::Flush() {
    if (m_pendingRows > 0)
        RunBatch(m_pendingRows);
}

void TBatchOperateExecutor::RunBatch(int rows) {
    m_pendingRows = 0;
    ClearFailures();
    try {
        for (TParam *p : m_params)
            p->SetArrayLength(rows);
        m_query->Execute(rows);
        m_keptRows += rows;
        for (TParam *p : m_params)
            p->SetArrayLength(m_interval);
        return;
    } catch (const EVelmora &e) {
        for (TParam *p : m_params)
            p->SetArrayLength(m_interval);
        TLog::GlobalLogger()->debug(QStringLiteral("TBatchOperateExecutor.ExecureBatch \r\n") +
                                    e.message());
    }
    const qsizetype n = m_rowValues.size();
    QList<QVector<QVariant>> values;
    values.reserve(rows);
    for (int r = 0; r < rows; ++r)
        values.append(m_batchValues.mid(r * n, n));
    RetryRows(values, m_lastRow + 1 - rows, *m_retryQuery);
}

} // namespace velmora
