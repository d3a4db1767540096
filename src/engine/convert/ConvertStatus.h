// The counters and texts of the item being converted, and the events through which outputers
// follow it.
#pragma once

#include <QString>
#include <functional>

namespace velmora {

class TConvertStatus {
public:
    using Event = std::function<void(TConvertStatus &)>;

    Event OnStart, OnEnd, OnError, OnTerminate, OnProgress;

    qint64 TotalRows = -1; // -1 when unknown
    qint64 ConvertedRows = 0;
    qint64 ErrorRows = 0;
    qint64 StartTime = 0; // milliseconds of a monotonic clock
    qint64 EndTime = 0;
    QString TerminateReason;
    QString LastError;
    QString SourceDescription;
    QString DestDescription;

    // Counters and texts reset, the clock started, OnStart fired; TotalRows and the
    // descriptions stay.
    void StartRun();
    void EndRun();
    // An item that converted every row without errors takes the converted count as its total.
    void FixTotal();
    qint64 ElapsedMs() const;
    static qint64 TickCount();

    static void Fire(const Event &event, TConvertStatus &status) {
        if (event)
            event(status);
    }
};

} // namespace velmora
