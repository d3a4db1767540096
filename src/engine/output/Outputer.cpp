/*
 * Appends time-stamped lines to the log file, opening and closing it for each line so no handle is
 * held between lines.
 */
#include "Outputer.h"

#include "base/Exception.h"
#include "base/log/LogAppender.h"

#include <QFile>

namespace velmora {

void TOutputer::Output(const QString &text) {
    if (m_logFileName.isEmpty())
        return;
    QFile file(m_logFileName);
    // Append creates a missing file. A failure throws instead of dropping the line.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw EInOutError(QStringLiteral("Cannot open log file \"%1\": %2")
                              .arg(m_logFileName, file.errorString()));
    const QByteArray line =
        (QLatin1Char('[') + LogTimeStamp() + QStringLiteral("] ") + text + QStringLiteral("\r\n"))
            .toUtf8();
    // The flush is checked too, so a write error surfaces here and not later.
    if (file.write(line) != line.size() || !file.flush())
        throw EInOutError(QStringLiteral("Cannot write log file \"%1\": %2")
                              .arg(m_logFileName, file.errorString()));
}

} // namespace velmora
