/*
 * Keeps the counters of one item's run and times it with one process-wide monotonic clock. OnStart
 * fires as a run starts and OnEnd as it ends.
 */
#include "ConvertStatus.h"

#include <QElapsedTimer>

namespace velmora {

qint64 TConvertStatus::TickCount() {
    // The static timer starts on the first call, so every tick is the number of milliseconds since
    // then.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void TConvertStatus::StartRun() {
    ConvertedRows = 0;
    ErrorRows = 0;
    TerminateReason.clear();
    LastError.clear();
    StartTime = TickCount();
    Fire(OnStart, *this);
}

void TConvertStatus::EndRun() {
    EndTime = TickCount();
    Fire(OnEnd, *this);
}

void TConvertStatus::FixTotal() {
    // When any row failed, the total stays as counted at the start.
    if (ConvertedRows != TotalRows && ErrorRows == 0)
        TotalRows = ConvertedRows;
}

qint64 TConvertStatus::ElapsedMs() const {
    return TickCount() - StartTime;
}

} // namespace velmora
