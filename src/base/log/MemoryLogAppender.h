// Keeps time-stamped lines in memory, trimmed to a character cap every 1001st append.
#pragma once

#include "LogAppender.h"

#include <QStringList>

namespace velmora {

class TMemoryLogAppender : public TLogAppender {
public:
    explicit TMemoryLogAppender(int maxLength = 0) : m_maxLength(maxLength) {}

    // Adds stamp + "\t" + text. When MaxLength is not 0, every 1001st call checks the cap: a
    // longer text is replaced by "......" and its last MaxLength - 6 characters.
    void Append(const QString &text) override;

    // All lines, each followed by "\r\n".
    QString Text() const;
    // Empties the lines; AppendCount is kept.
    void Clear() { m_lines.clear(); }

    int AppendCount() const { return m_appendCount; }
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int maxLength) { m_maxLength = maxLength; }

private:
    void SetText(const QString &text);

    int m_appendCount = 0;
    QStringList m_lines;
    int m_maxLength = 0;
};

} // namespace velmora
