// Array execution of a parameterised INSERT, Interval rows at a time; a rejected batch is
// written again row by row as literal statements so that only the bad rows are lost.
// A full batch is sent on a worker thread while the next one is read and bound; its rejections
// are reported by the Write that completes the next batch (or by Flush).
#pragma once

#include "PipelinedExecutor.h"
#include "engine/sql/SqlCreator.h"
#include "engine/write/SourceBytes.h"

#include <memory>

namespace velmora {

class TParam;

class TBatchOperateExecutor : public TPipelinedExecutor {
public:
    TBatchOperateExecutor();
    ~TBatchOperateExecutor() override;

    void Prepare() override;
    void BeginRecord() override;
    void SetValue(qint64 row, int column, const QVariant &value) override;
    void TakeValue(qint64 row, int column, QVariant &value) override;
    bool TakesTypedValues() const override { return true; }
    bool TakesSourceBytes(const std::shared_ptr<const TRawDecoder> &decoder) override;
    bool TakeSource(qint64 row, int column, const char *data, qsizetype size) override;
    void Write(qint64 row) override;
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
        // Values taken as source bytes are kept as those instead.
        TKeptSource source;
        int rows = 0;
        qint64 firstRow = 0;
    };

    TBatch &Filling() { return m_batches[m_filling]; }
    // Empties a batch's kept texts and bytes for its next rows.
    static void Empty(TBatch &b);
    // The batch's rows as the values they were given, for their retry.
    QList<QVector<QVariant>> GivenRows(const TBatch &b, int rows) const;
    // Binds value into the filling batch's row; returns its place among the batch's values.
    QVariant &Bind(int column, const QVariant &value);
    int &SlotRows(int i) override { return m_batches[i].rows; }
    qint64 &SlotFirstRow(int i) override { return m_batches[i].firstRow; }
    void Launch(int i) override;
    void Settle(bool keepEarlier) override;

    int m_columns = 0;
    TBatch m_batches[2];
    std::unique_ptr<TUniQuery> m_retryQuery;
};

} // namespace velmora
