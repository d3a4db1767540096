// The data-access layer's bulk load, 2000 rows per load; a rejected load is written again row
// by row as literal statements.
#pragma once

#include "DBWriteExecutor.h"
#include "db/uni/ProviderBackend.h"

#include <memory>

namespace velmora {

class TLoaderExecutor : public TDBWriteExecutor {
public:
    static constexpr int kRowsPerLoad = 2000;

    TLoaderExecutor();
    ~TLoaderExecutor() override;
    void Prepare() override;
    void BeginRecord() override;
    void SetValue(qint64 row, int column, const QVariant &value) override;
    void Write(qint64 row) override;
    void Flush() override;

private:
    void Load();

    QVector<TFieldDef> m_columns;
    QVector<int> m_lengths; // declared lengths of sized text and binary columns, else 0
    TRow m_row;
    QVector<QVariant> m_rowValues;
    bool m_rowTooLong = false;
    QVector<TRow> m_rows;
    QList<QVector<QVariant>> m_pendingValues;
    qint64 m_firstPendingRow = 0;
    std::unique_ptr<TUniQuery> m_retryQuery;
};

} // namespace velmora
