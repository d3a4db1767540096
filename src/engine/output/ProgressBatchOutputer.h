// Shows a many-item run as items done out of items on a progress monitor.
#pragma once

#include "BatchOutputer.h"
#include "ProgressMonitor.h"

#include <memory>

namespace velmora {

class TProgressBatchOutputer : public TBatchOutputer {
public:
    // Without a monitor the outputer shows nothing (a mock monitor).
    explicit TProgressBatchOutputer(std::unique_ptr<TProgressMonitor> monitor = nullptr);
    ~TProgressBatchOutputer() override;

    TProgressMonitor &Monitor() { return *m_monitor; }
    const QString &SourceName() const { return m_sourceName; }
    const QString &DestName() const { return m_destName; }
    // Items finished without "Failed".
    int Done() const { return m_done; }
    qint64 Converted() const { return m_converted; }
    int ItemCount() const { return m_itemCount; }

    // Unit of the monitor's texts, step 1.
    void SetUnit(const QString &unit);

    void SetSourceItem(const QString &name) override;
    void SetItemStatus(const QString &status) override;
    void SetConvertedCount(qint64 n) override;
    void SetDestItem(const QString &name) override;
    void StartBatch() override;
    void SetItemCount(int n) override;
    void SetTotalRecords(qint64 n) override;
    void ShowNote(const QString &text) override;

private:
    void Update();

    std::unique_ptr<TProgressMonitor> m_monitor;
    QString m_sourceName;
    QString m_destName;
    int m_done = 0;
    qint64 m_converted = 0;
    int m_itemCount = 0;
};

} // namespace velmora
