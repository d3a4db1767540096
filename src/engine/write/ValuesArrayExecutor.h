// Literal multi-row INSERT statements of 100 rows; a rejected statement is written again row
// by row.
#pragma once

#include "DBWriteExecutor.h"

#include <memory>

namespace velmora {

class TValuesArrayExecutor : public TDBWriteExecutor {
public:
    TValuesArrayExecutor();
    ~TValuesArrayExecutor() override;
    void Prepare() override;
    void BeginRecord() override;
    void SetValue(qint64 row, int column, const QVariant &value) override;
    void Write(qint64 row) override;
    void Flush() override;

protected:
    void RunBatch();

    QString m_insertPrefix;
    QStringList m_rowTokens;
    QVector<QVariant> m_rowValues;
    QStringList m_rowTexts;
    QList<QVector<QVariant>> m_pendingValues;
    std::unique_ptr<TUniQuery> m_retryQuery;
};

// Per row the literal UPDATE, and the literal INSERT when it changed no row.
class TSimpleUpsertExecutor : public TValuesArrayExecutor {
public:
    void Prepare() override;
    void Write(qint64 row) override;
    void Flush() override {}
    bool IsBatch() const override { return false; }
};

} // namespace velmora
