// Array execution of a parameterised INSERT, Interval rows at a time; a rejected batch is
// written again row by row as literal statements so that only the bad rows are lost.
#pragma once

#include "DBWriteExecutor.h"
#include "engine/sql/SqlCreator.h"

#include <memory>

namespace velmora {

class TParam;

class TBatchOperateExecutor : public TDBWriteExecutor {
public:
    TBatchOperateExecutor();
    ~TBatchOperateExecutor() override;

    void Prepare() override;
    void BeginRecord() override;
    void SetValue(qint64 row, int column, const QVariant &value) override;
    void Write(qint64 row) override;
    void Flush() override;

    // Rows per batch from the column weights: dates weigh 2, large objects 5, others 1.
    static int BatchSize(const QList<TColumnClass> &classes);

private:
    void RunBatch(int rows);

    QVector<QVariant> m_rowValues;
    // The values of the current batch, row after row, kept for the retry of a rejected batch;
    // allocated once, so a row costs no allocation.
    QVector<QVariant> m_batchValues;
    int m_pendingRows = 0;
    QVector<TParam *> m_params;
    std::unique_ptr<TUniQuery> m_retryQuery;
};

} // namespace velmora
