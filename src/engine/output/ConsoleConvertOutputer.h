// The outputer of the unattended run when a person may be watching: everything the log
// outputer writes also goes to standard output, with a progress line now and then.
#pragma once

#include "LogConvertOutputer.h"

#include <functional>

namespace velmora {

class TConsoleConvertOutputer : public TLogConvertOutputer {
public:
    using Sink = std::function<void(const QString &line)>;

    // Lines go to standard output (flushed) unless another sink is given.
    TConsoleConvertOutputer();

    void SetSink(Sink sink) { m_sink = std::move(sink); }
    // At most one progress line per interval (1000 ms by default); 0 prints every update.
    void SetProgressInterval(qint64 ms) { m_interval = ms; }

    // Prints the line, then writes it to the run log.
    void Output(const QString &text) override;
    void DoStart() override;
    void DoProgress() override;
    // A last progress line, then the end lines of the log outputer.
    void DoEnd() override;

    // "<n> records / <total> records (p %)    Elapsed: ...    Remaining: ...".
    QString ProgressLine(qint64 elapsedMs) const;

private:
    void Print(const QString &line);

    Sink m_sink;
    qint64 m_interval = 1000;
    qint64 m_lastPrint = 0;
};

} // namespace velmora
