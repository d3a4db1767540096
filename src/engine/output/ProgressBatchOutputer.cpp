/*
 * Forwards batch events to a progress monitor and counts the items that did not fail. The monitor
 * moves only once both the current source name and destination name are known.
 */
#include "ProgressBatchOutputer.h"

#include "MockProgressMonitor.h"
#include "engine/convert/ConvertStatus.h"

namespace velmora {

TProgressBatchOutputer::TProgressBatchOutputer(std::unique_ptr<TProgressMonitor> monitor)
    : m_monitor(monitor ? std::move(monitor) : std::make_unique<TMockProgressMonitor>()) {}

TProgressBatchOutputer::~TProgressBatchOutputer() = default;

void TProgressBatchOutputer::SetUnit(const QString &unit) {
    m_monitor->Unit = unit;
    m_monitor->SetStep(1);
}

void TProgressBatchOutputer::StartBatch() {
    m_monitor->Reset();
    m_monitor->StartTime = TConvertStatus::TickCount();
    m_sourceName.clear();
    m_destName.clear();
    m_done = 0;
    m_converted = 0;
}

void TProgressBatchOutputer::SetItemCount(int n) {
    m_monitor->SetMax(n);
    m_itemCount = n;
    // Above 1000 items the step is about one percent, rounded up: 2500 gives (2500 + 99) / 100 =
    // 25. Up to 1000 the step stays at whatever SetUnit set.
    if (n > 1000)
        m_monitor->SetStep((n + 99) / 100);
}

void TProgressBatchOutputer::SetSourceItem(const QString &name) {
    m_sourceName = name;
    m_destName.clear();
    // A new source clears the destination and the count, so progress waits for the new destination
    // name.
    m_converted = 0;
}

void TProgressBatchOutputer::SetItemStatus(const QString &status) {
    // Every status except "Failed" counts as done, "Partly" included.
    if (status != QLatin1String("Failed"))
        ++m_done;
    Update();
}

void TProgressBatchOutputer::SetConvertedCount(qint64 n) {
    m_converted = n;
    Update();
}

void TProgressBatchOutputer::SetDestItem(const QString &name) {
    m_destName = name;
    Update();
}

void TProgressBatchOutputer::Update() {
    // Progress is reported only when both names are set.
    if (!m_sourceName.isEmpty() && !m_destName.isEmpty())
        m_monitor->Progress(m_done);
}

void TProgressBatchOutputer::SetTotalRecords(qint64 n) {
    m_monitor->AppendMessage(QStringLiteral("Total Records: ") + QString::number(n));
}

void TProgressBatchOutputer::ShowNote(const QString &text) {
    m_monitor->ShowStatus(text);
}

} // namespace velmora
