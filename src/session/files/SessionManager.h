// Opens, saves and remembers session files.
#pragma once

namespace velmora {

class TLogonBatchFileCreator;

class TSessionManager {
public:
    void SetLogonBatchFileCreator(TLogonBatchFileCreator *creator) { m_batchFileCreator = creator; }
    TLogonBatchFileCreator *LogonBatchFileCreator() const { return m_batchFileCreator; }

private:
    TLogonBatchFileCreator *m_batchFileCreator = nullptr;
};

} // namespace velmora
