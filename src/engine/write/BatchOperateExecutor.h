// Array execution of a parameterised INSERT, Interval rows at a time; a rejected batch is
// written again row by row as literal statements so that only the bad rows are lost.
// A full batch is sent on a worker thread while the next one is read and bound, so reading and
// writing overlap; its rejections are reported by the Write that completes the next batch (or
// by Flush), and that next batch then waits until the following Write or Flush sends it.
#pragma once

#include "DBWriteExecutor.h"
#include "engine/sql/SqlCreator.h"

#include <future>
#include <memory>

namespace velmora {

class TParam;

class TBatchOperateExecutor : public TDBWriteExecutor {
public:
    TBatchOperateExecutor();
    ~TBatchOperateExecutor() override;

    void Prepare() override;
    void Finish() override;
    void BeginRecord() override;
    void SetValue(qint64 row, int column, const QVariant &value) override;
    bool TakesTypedValues() const override { return true; }
    void Write(qint64 row) override;
    // Sends every batch still held; throws at the first rejected one, leaving the later ones
    // for the next Flush.
    void Flush() override;
    bool HasPendingRows() const override;
    qint64 DropPendingRows() override;

    // Rows per batch from the column weights: dates weigh 2, large objects 5, others 1.
    static int BatchSize(const QList<TColumnClass> &classes);

private:
    struct TBatch {
        std::unique_ptr<TUniQuery> query; // its parameters hold the bound values
        QVector<TParam *> params;
        // The rows' given values, row after row, kept for the retry of a rejected batch; set
        // in place as they come and allocated once, so a row costs no allocation.
        QVector<QVariant> values;
        int rows = 0;
        qint64 firstRow = 0;
    };

    TBatch &Filling() { return m_batches[m_filling]; }
    // Starts sending batch i on the worker.
    void Launch(int i);
    // Waits for the batch being sent; a rejected one is written again row by row, which throws
    // with its bad rows.
    void Settle();

    int m_columns = 0;
    TBatch m_batches[2];
    int m_filling = 0;  // the batch the rows go into
    int m_sending = -1; // the batch on the worker
    int m_waiting = -1; // a full batch held back because the one before it was rejected
    std::future<void> m_sent;
    std::unique_ptr<TUniQuery> m_retryQuery;
};

} // namespace velmora
