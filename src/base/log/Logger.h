// A named logger: forwards each message to its appenders whose threshold the level reaches.
#pragma once

#include "LogAppender.h"

#include <vector>

namespace velmora {

class TLogger {
public:
    // The logger does not own its appenders; whoever creates one frees it, after detaching it.
    void AddAppender(TLogAppender *appender) { m_appenders.push_back(appender); }
    void RemoveAppender(TLogAppender *appender);
    bool HasAppender(const TLogAppender *appender) const;

    void log(uint8_t level, const QString &text);
    void debug(const QString &text) { log(llDebug, text); }
    void info(const QString &text) { log(llInfo, text); }
    void error(const QString &text) { log(llError, text); }

private:
    std::vector<TLogAppender *> m_appenders;
};

} // namespace velmora
