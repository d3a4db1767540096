// Keeps the application's session-file services: the batch file creator offered after a save,
// the check whether a session differs from its file, and the dump of each windowed run.
#pragma once

#include <QString>

namespace velmora {

class TLogonBatchFileCreator;
class TConvertSession;

class TSessionManager {
public:
    void SetLogonBatchFileCreator(TLogonBatchFileCreator *creator) { m_batchFileCreator = creator; }
    TLogonBatchFileCreator *LogonBatchFileCreator() const { return m_batchFileCreator; }

    // True when the session has no file yet or differs from a fresh load of its file (a file
    // that can no longer be read counts as changed).
    static bool IsChanged(const TConvertSession &session);

    // Writes the session's keys to <data folder>/recent.<ext> and logs the file at debug
    // level, so an exception report carries the session. Never throws; returns the path, or
    // an empty text when nothing was written.
    static QString RecentDump(TConvertSession &session);

private:
    TLogonBatchFileCreator *m_batchFileCreator = nullptr;
};

} // namespace velmora
