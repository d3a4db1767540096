/*
 * Sends each message, prefixed with its level, to every attached appender whose threshold it
 * reaches.
 */
#include "Logger.h"

#include <algorithm>

namespace velmora {

void TLogger::RemoveAppender(TLogAppender *appender) {
    // Erase-remove drops every occurrence, so an appender added twice is fully detached.
    m_appenders.erase(std::remove(m_appenders.begin(), m_appenders.end(), appender),
                      m_appenders.end());
}

bool TLogger::HasAppender(const TLogAppender *appender) const {
    return std::find(m_appenders.begin(), m_appenders.end(), appender) != m_appenders.end();
}

void TLogger::log(uint8_t level, const QString &text) {
    // Returns before building the prefixed string when no appender is attached.
    if (m_appenders.empty())
        return;
    const QString prefixed = LogLevelPrefix(level) + text;
    for (TLogAppender *appender : m_appenders)
        if (level >= appender->Level())
            appender->Append(prefixed);
}

} // namespace velmora
