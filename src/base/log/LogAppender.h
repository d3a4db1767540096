// Base of log appenders: receives prefixed messages at or above its threshold.
#pragma once

#include <QString>
#include <cstdint>

namespace velmora {

enum TLogLevel : uint8_t { llDebug = 0, llInfo = 1, llWarn = 2, llError = 3, llFatal = 4 };

// "[debug]\t" ... "[fatal]\t"; any level outside 1..4 gets the debug prefix.
QString LogLevelPrefix(uint8_t level);

// The current local time as "yyyy-mm-dd hh:mm:ss:zzz", ':' being the locale's time separator.
QString LogTimeStamp();

class TLogAppender {
public:
    virtual ~TLogAppender() = default;
    virtual void Append(const QString &text) = 0;

    uint8_t Level() const { return m_level; }
    void SetDebugLevel() { m_level = llDebug; }
    void SetInfoLevel() { m_level = llInfo; }
    void SetErrorLevel() { m_level = llError; }

private:
    uint8_t m_level = llDebug;
};

} // namespace velmora
