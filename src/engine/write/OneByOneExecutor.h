// One parameterised statement per row (INSERT, UPDATE or upsert), committed every Interval
// rows. Rows since the last commit are kept until it, so a row error after which the server
// dropped the transaction costs no earlier row.
#pragma once

#include "DBWriteExecutor.h"

#include <memory>

namespace velmora {

class TParam;

class TOneByOneExecutor : public TDBWriteExecutor {
public:
    // Rows (0-based) whose dates are logged when they fail.
    static constexpr qint64 kLoggedDateRows = 20;

    TOneByOneExecutor();
    ~TOneByOneExecutor() override;

    void SetQuery(TUniQuery *query) override;
    void Prepare() override;
    void Finish() override;
    void SetValue(qint64 row, int column, const QVariant &value) override;
    void Write(qint64 row) override;
    bool IsBatch() const override { return false; }

    bool UseTransaction() const;
    // Rows written since the last commit (kept to be written again).
    int UncommittedRows() const { return int(m_uncommitted.size()); }

private:
    void Execute(const QVector<QVariant> &values);
    void CommitIfDue(qint64 row);
    // Commits the open transaction and, with startNext, opens the next; throws EWriterFailed
    // (EConnectionLost when the server is gone) when the commit fails.
    void Commit(bool startNext);
    void ReplayUncommitted();

    QString m_allDates;
    QString m_provider;
    std::unique_ptr<TDBHelper> m_dbHelper;
    QVector<TParam *> m_params;
    QVector<QVariant> m_values; // the current row's bound values
    QList<QVector<QVariant>> m_uncommitted;
};

} // namespace velmora
