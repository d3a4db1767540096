/*
 * Adds console printing to the log outputer. Every Output line is printed, then logged. Progress
 * lines are throttled by tick counts measured from DoStart.
 */
#include "ConsoleConvertOutputer.h"

#include "ProgressMonitor.h"
#include "engine/convert/ConvertStatus.h"

#include <cstdio>

namespace velmora {

TConsoleConvertOutputer::TConsoleConvertOutputer()
    : m_sink([](const QString &line) {
          // Each line is converted to the local 8-bit encoding and flushed, so a watcher sees it
          // at once.
          const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
          std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
          std::fflush(stdout);
      }) {}

void TConsoleConvertOutputer::Print(const QString &line) {
    if (m_sink)
        m_sink(line);
}

void TConsoleConvertOutputer::Output(const QString &text) {
    Print(text);
    // The line is printed before it is logged, so it still shows when logging throws.
    TLogConvertOutputer::Output(text);
}

void TConsoleConvertOutputer::DoStart() {
    m_lastPrint = TConvertStatus::TickCount();
}

void TConsoleConvertOutputer::DoProgress() {
    if (!Status())
        return;
    const qint64 now = TConvertStatus::TickCount();
    // With an interval of 1000, updates 200 and 900 ticks after the last print are skipped and one
    // at 1100 prints. An interval of 0 never skips.
    if (now - m_lastPrint < m_interval)
        return;
    m_lastPrint = now;
    Print(ProgressLine(Status()->ElapsedMs()));
}

void TConsoleConvertOutputer::DoEnd() {
    // The closing line ignores the interval and uses the item's own elapsed time.
    if (Status())
        Print(ProgressLine(ItemElapsedMs()));
    TLogConvertOutputer::DoEnd();
}

QString TConsoleConvertOutputer::ProgressLine(qint64 elapsedMs) const {
    const TConvertStatus *status = Status();
    if (!status)
        return QString();
    QString line = ProgressText(status->ConvertedRows, status->TotalRows, elapsedMs,
                                QStringLiteral("records"));
    const QString percent = PercentText(status->ConvertedRows, status->TotalRows);
    // When PercentText gives text, it is placed just before the elapsed part.
    if (!percent.isEmpty())
        line.insert(line.indexOf(QStringLiteral("    Elapsed")),
                    QStringLiteral(" (") + percent + QLatin1Char(')'));
    return line;
}

} // namespace velmora
