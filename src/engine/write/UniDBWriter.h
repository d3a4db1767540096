// A writer into a database through the data-access layer. The statements themselves come from
// the write executor chosen for the run.
#pragma once

#include "DBWriter.h"

namespace velmora {

class TDBWriteExecutor;
class TUniConnection;
class TUniQuery;

class TUniDBWriter : public TDBWriter {
public:
    TUniDBWriter();
    ~TUniDBWriter() override;

    void SetConnection(TUniConnection *connection);
    QString Description() const override;

    void BeforeWork() override;
    void AfterWork() override;
    void BeginRecord() override;
    void SetValue(int column, const QVariant &value) override;
    void TakeValue(int column, QVariant &value) override;
    void Write() override;
    bool IsBatch() const override;
    bool TakesTypedValues() const override;
    bool TakesSourceBytes(const std::shared_ptr<const TRawDecoder> &decoder) override;
    bool TakeSource(int column, const char *data, qsizetype size) override;
    void Flush() override;
    bool HasPendingRows() const override;
    qint64 DropPendingRows() override;
    int FailedCount() const override;
    QString ErrorText() const override;
    QString BadRowsText() const override;
    QList<qint64> FailedRowIndexes() const override;
    QList<QVector<QVariant>> FailedRows() const override;
    qint64 KeptRows() const override;

    // An executor a session asks for ("loader", "values_array", ...); empty: the writer's
    // own choice. Writing by key always goes row by row.
    void SetRequestedStrategy(const QString &name) { m_requestedStrategy = name; }
    const QString &Strategy() const { return m_strategy; }
    qint64 RowIndex() const { return m_rowIndex; }
    TUniQuery &Query() const { return *m_query; }
    TDBWriteExecutor *Executor() const { return m_executor.get(); }

protected:
    virtual void ChooseStrategy();
    virtual void CheckDestination() {}
    virtual void PrepareDestination() {}
    virtual void ReleaseDestination() {}
    // The shared rule of the dialect writers: binary large objects and writing by key go row
    // by row, appending and replacing in batches.
    void ChooseByColumnsAndMode();

    std::unique_ptr<TUniQuery> m_query;
    std::unique_ptr<TDBWriteExecutor> m_executor;
    qint64 m_rowIndex = 0;
    qint64 m_keptRows = 0; // of the executor that AfterWork finished
    int m_columnCount = 0; // the written columns, fixed by BeforeWork
    int m_columnsSet = 0;  // columns given a value since BeginRecord
    bool m_skipWork = false;
    QString m_strategy;
    QString m_requestedStrategy;
};

} // namespace velmora
