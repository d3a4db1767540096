/*
 * Keeps log lines in a list and, once a cap is set, trims the joined text from the front now and
 * then.
 */
#include "MemoryLogAppender.h"

#include <QRegularExpression>

namespace velmora {

void TMemoryLogAppender::Append(const QString &text) {
    m_lines.append(LogTimeStamp() + QLatin1Char('\t') + text);
    // A MaxLength of 0 means no cap and no counting.
    if (m_maxLength == 0)
        return;
    // The counter runs 0..1000, so the check happens on every 1001st call and then starts over.
    if (m_appendCount >= 1000) {
        m_appendCount = 0;
        const QString all = Text();
        if (all.size() > m_maxLength)
            SetText(QStringLiteral("......") + all.right(m_maxLength - 6));
    } else {
        ++m_appendCount;
    }
}

QString TMemoryLogAppender::Text() const {
    QString all;
    for (const QString &line : m_lines) {
        all += line;
        all += QStringLiteral("\r\n");
    }
    return all;
}

void TMemoryLogAppender::SetText(const QString &text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // The trimmed text is split back into lines so that later appends and Text() keep working line
    // by line.
    m_lines = text.split(lineBreak);
    // A text that ends with a line break has no empty line after it.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

} // namespace velmora
