// The view behind progress outputers (a bar and a few texts), the progress step rule and the
// time texts they show.
#pragma once

#include <QString>

namespace velmora {

// How many rows pass between two progress updates of an item of total rows: 1 below 100, 10
// below 1000, 100 up to 9999, else total / 100 rounded up; never more than cap (0 means 1000).
int ProgressStep(qint64 total, int cap);
// The largest progress step the progress outputer may use; set by the application at start.
inline int ProgressStepCap = 0;
// The same with the process-wide cap ProgressStepCap.
int ProgressStep(qint64 total);

// "hh:mm:ss" of a duration, rounded to the nearest second.
QString TimeText(qint64 ms);
// "hh:mm:ss.zzz" of a duration.
QString TimeTextMs(qint64 ms);
// "<p> %" of n out of total; empty when total is not positive.
QString PercentText(qint64 n, qint64 total);
// "<n> <unit> / <total> <unit>    Elapsed: hh:mm:ss    Remaining: hh:mm:ss"; an unknown total
// (not positive) reads "> <n>" and leaves the remaining time at zero.
QString ProgressText(qint64 n, qint64 total, qint64 elapsedMs, const QString &unit);

class TProgressMonitor {
public:
    virtual ~TProgressMonitor() = default;

    qint64 StartTime = 0; // millisecond tick of the start
    QString Unit = QStringLiteral("records");

    int Step() const { return m_step; }
    // 0 (or less) means 1.
    void SetStep(int n) { m_step = n > 0 ? n : 1; }

    // -1: the total is unknown.
    virtual void SetMax(qint64 n) = 0;
    // Shows n done; a monitor may act on multiples of Step only.
    virtual void Progress(qint64 n) = 0;
    virtual void Done(qint64 n) = 0;
    virtual void Reset() = 0;
    virtual void ShowStatus(const QString &text) = 0;
    virtual void ShowMessage(const QString &text) = 0;
    // Adds text to the message shown.
    virtual void AppendMessage(const QString &text) = 0;

private:
    int m_step = 1;
};

} // namespace velmora
