/*
 * Writes each log message as one line to a file that it opens and closes on every call.
 */
#include "FileLogAppender.h"

#include "../Exception.h"

#include <QFile>

namespace velmora {

void TFileLogAppender::Append(const QString &text) {
    if (m_fileName.isEmpty())
        return;
    QFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw EInOutError(QStringLiteral("Cannot open log file \"%1\": %2")
                              .arg(m_fileName, file.errorString()));
    // "\r\n" is the line end whatever the platform.
    const QByteArray line =
        (QStringLiteral("[") + LogTimeStamp() + QStringLiteral("] ") + text + QStringLiteral("\r\n"))
            .toLocal8Bit();
    // A short write is treated as a failure too, not just an error return.
    if (file.write(line) != line.size())
        throw EInOutError(QStringLiteral("Cannot write log file \"%1\": %2")
                              .arg(m_fileName, file.errorString()));
}

} // namespace velmora
